// The fuzzers' view of their input: a byte reader that never runs past the end. Once the input
// is used up every read gives 0, so any prefix of an input is itself a valid input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace plumvane {

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool done() const { return position_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - position_; }

    std::uint8_t byte() { return done() ? 0 : bytes_[position_++]; }
    std::uint16_t word() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // Up to `count` bytes (fewer at the end of the input).
    std::span<const std::uint8_t> take(std::size_t count) {
        const std::size_t n = count < remaining() ? count : remaining();
        const std::span<const std::uint8_t> out = bytes_.subspan(position_, n);
        position_ += n;
        return out;
    }
    std::span<const std::uint8_t> rest() { return take(remaining()); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace plumvane
