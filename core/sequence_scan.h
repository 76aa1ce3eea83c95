// How far the parameter and intermediate bytes of a control sequence reach, looked at sixteen
// bytes at once: whole sequences inside a chunk are found this way by the parser, and the
// archiving ahead of coloured text turns away sequences that are not SGR by the final byte this
// finds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace plumvane {

// What parameterPrefix16 returns when the sixteen bytes do not tell.
inline constexpr std::size_t unknownParameterEnd = 16;

// Where the parameter bytes at `p` end, and the byte there, from the sixteen bytes at `p`:
// `length` is unknownParameterEnd (and `next` means nothing) when all sixteen are parameter
// bytes.
struct ParameterEnd {
    std::size_t length;
    std::uint8_t next;
};

// The bytes 0x20...0x3F are exactly those whose top three bits are 001, so the first byte that
// is none is the lowest non-zero byte of each word masked to those bits and compared with 001:
// no carries, and the byte after the parameters comes out of the same words. The kind of a
// sequence is decided on that byte and programs send kinds in no order a branch could predict:
// found from registers, the decision comes several cycles sooner than through a sixteen-byte
// comparison and a load of the byte it finds. The first eight bytes hold the end of nearly every
// sequence (cursor motions, erasures, shifts, short colours), and where the next sequence starts
// waits for this one's end: the second word is only looked at when the first has none, which
// keeps it off that chain.
inline ParameterEnd parameterEnd16(const std::uint8_t* p) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t topBits = 0xE0E0E0E0E0E0E0E0u;
    constexpr std::uint64_t parameterBits = 0x2020202020202020u;
    std::uint64_t low, high;
    std::memcpy(&low, p, sizeof low);
    const std::uint64_t lowOutside = (low & topBits) ^ parameterBits;
    if (lowOutside != 0) [[likely]] {
        const auto bit = static_cast<unsigned>(std::countr_zero(lowOutside));
        return {bit / 8, static_cast<std::uint8_t>(low >> (bit & 56))};
    }
    std::memcpy(&high, p + 8, sizeof high);
    const std::uint64_t highOutside = (high & topBits) ^ parameterBits;
    const auto bit = static_cast<unsigned>(std::countr_zero(highOutside));
    return {8 + bit / 8, static_cast<std::uint8_t>(high >> (bit & 56))};
}

// The number of bytes 0x20...0x3F at the start of `bytes` when a byte outside that range comes
// within the first sixteen, else unknownParameterEnd (also when fewer than sixteen bytes
// remain: the caller then scans byte by byte).
inline std::size_t parameterPrefix16(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 16) return unknownParameterEnd;
    return parameterEnd16(bytes.data()).length;
}

}  // namespace plumvane
