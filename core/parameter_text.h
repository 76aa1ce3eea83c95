// Reading the parameter text of a control sequence: splitting it into pieces and reading a piece
// as a number. Shared by the parameter parser, the mode setter and the rendition, so that every
// function reads "5", "+5", "" and "5:1" the same way. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace plumvane {

// An optional + or -, then one or more decimal digits and nothing else, within the signed 64-bit
// range. Anything else (empty, an intermediate byte, a colon, a marker, an overflow) is no number.
// The magnitude is gathered as unsigned with an overflow check, so "-9223372036854775808" reads
// and no input reaches signed overflow.
inline std::optional<std::int64_t> readInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Up to 18 digits cannot leave the range (10^18 < 2^63): the numbers sequences carry take
    // this loop, without the overflow test and its division per digit.
    if (text.size() <= 18) {
        std::int64_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return negative ? -value : value;
    }
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(magnitude);
}

// A number 0...255 (a palette index or a colour component), with the same notation.
inline std::optional<std::uint8_t> readByte(std::string_view text) {
    const auto value = readInteger(text);
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Whether a piece holds `c`; pieces are a few bytes long, so a plain loop beats a library call.
inline bool holds(std::string_view piece, char c) {
    for (const char x : piece)
        if (x == c) return true;
    return false;
}

// Walks a text split at `separator`, empty pieces included: "" is one empty piece and "1;" is
// "1" and "". No allocation, so the hot SGR path stays free of it.
class PieceReader {
public:
    explicit PieceReader(std::string_view text, char separator = ';')
        : rest_(text), separator_(separator) {}

    bool done() const { return done_; }

    std::optional<std::string_view> next() {
        if (done_) return std::nullopt;
        std::size_t cut = 0;
        while (cut < rest_.size() && rest_[cut] != separator_) ++cut;
        std::string_view piece = rest_.substr(0, cut);
        if (cut == rest_.size()) {
            done_ = true;
            rest_ = {};
        } else {
            rest_.remove_prefix(cut + 1);
        }
        return piece;
    }

    // Pieces not yet taken.
    std::size_t remaining() const {
        if (done_) return 0;
        std::size_t count = 1;
        for (char c : rest_) count += c == separator_;
        return count;
    }

private:
    std::string_view rest_;
    char separator_;
    bool done_ = false;
};

}  // namespace plumvane
