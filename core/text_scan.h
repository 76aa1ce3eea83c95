// How the parser tells printable text from everything else in a chunk: printable ASCII runs,
// and UTF-8 characters that are whole and well-formed. Shared by the byte-by-byte parser and
// the paths that take runs of text at once, which must draw the line in exactly the same place.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plumvane {

constexpr bool isContinuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }
constexpr bool isPrintableASCII(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// The second byte of a sequence is narrower than 80...BF for four lead bytes: that is where
// over-long forms (E0, F0), UTF-16 surrogates (ED) and code points past U+10FFFF (F4) are refused.
constexpr bool secondByteFits(std::uint8_t lead, std::uint8_t second) {
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return isContinuation(second);
    }
}

// The length a sequence started by `lead` must reach, or 0 when `lead` starts none.
constexpr std::int64_t sequenceLength(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The length of the well-formed UTF-8 character at the start of `bytes` when all of it is there,
// else 0 (a printable ASCII byte is not counted: it never needs decoding).
constexpr std::size_t wholeCharacterLength(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    const auto length = static_cast<std::size_t>(sequenceLength(bytes[0]));
    if (length == 0 || bytes.size() < length || !secondByteFits(bytes[0], bytes[1])) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(bytes[k])) return 0;
    return length;
}

// What a byte says as the first byte of one cell's text, printable ASCII or a UTF-8 character:
// how many bytes the cell takes (0 when the byte starts none), and what the next bytes must be,
// read as one little-endian word of four: the second byte no further than `secondRange` above
// `secondLow`, and the bits `mask` of the word equal to `want` (the third and fourth bytes are
// continuation bytes where the length reaches them; a byte that starts no cell wants what no
// masked word can be). Built from the rules above.
struct CellStart {
    std::uint8_t length;
    std::uint8_t secondLow;
    std::uint8_t secondRange;
    std::uint32_t mask;
    std::uint32_t want;
};
inline constexpr std::array<CellStart, 256> cellStarts = [] {
    std::array<CellStart, 256> table{};
    for (CellStart& entry : table) entry.want = 1;
    for (int b = 0x20; b <= 0x7E; ++b) table[static_cast<std::size_t>(b)] = {1, 0, 0xFF, 0, 0};
    for (int b = 0xC2; b <= 0xF4; ++b) {
        const auto lead = static_cast<std::uint8_t>(b);
        CellStart& entry = table[static_cast<std::size_t>(b)];
        entry.length = static_cast<std::uint8_t>(sequenceLength(lead));
        int low = 0xBF, high = 0x80;
        for (int second = 0x80; second <= 0xBF; ++second) {
            if (!secondByteFits(lead, static_cast<std::uint8_t>(second))) continue;
            low = std::min(low, second);
            high = std::max(high, second);
        }
        entry.secondLow = static_cast<std::uint8_t>(low);
        entry.secondRange = static_cast<std::uint8_t>(high - low);
        entry.mask = entry.want = 0;
        for (std::uint8_t k = 2; k < entry.length; ++k) {
            entry.mask |= std::uint32_t{0xC0} << (8 * k);
            entry.want |= std::uint32_t{0x80} << (8 * k);
        }
    }
    return table;
}();

// Whether the little-endian word `word` starts with one cell's text: printable ASCII or a whole
// well-formed UTF-8 character of up to four bytes. Text in other scripts asks this of every
// character, mixed with ASCII from one byte to the next, so it decides without branching on
// what the bytes are: one table lookup and a few operations.
inline bool startsCell(std::uint32_t word) {
    static_assert(std::endian::native == std::endian::little);
    const CellStart& start = cellStarts[word & 0xFF];
    const auto second = static_cast<std::uint8_t>(word >> 8);
    return (static_cast<std::uint8_t>(second - start.secondLow) <= start.secondRange) &
           ((word & start.mask) == start.want);
}

// The bytes of a cell's text already known to start a cell, from its first byte alone. Worked
// out from the byte's high nibble rather than looked up: where one cell's length gives the next
// cell's address, a table load would lengthen that chain by a load.
constexpr std::size_t knownCellLength(std::uint8_t first) {
    constexpr std::uint64_t byHighNibble = 0x4322'0000'1111'1111u;  // 8...B start no cell
    return (byHighNibble >> ((first >> 2) & 0x3C)) & 0xF;
}
static_assert(
    [] {
        for (std::size_t b = 0; b < 256; ++b)
            if (cellStarts[b].length != 0 &&
                knownCellLength(static_cast<std::uint8_t>(b)) != cellStarts[b].length)
                return false;
        return true;
    }(),
    "knownCellLength must agree with the table for every byte that starts a cell");

// How many of the sixteen bytes at `p` are printable ASCII before the first that is not. Where
// the processor can, all sixteen are compared at once: b is printable ASCII exactly when b + 1,
// as a signed byte, is above 0x20 (0x7F becomes -128, bytes from 0x80 up become negative or 0,
// and control bytes stay at or below 0x20). Elsewhere eight at a time: for a byte b below 0x80,
// b + 0x60 keeps the high bit clear exactly when b < 0x20, and b + 1 sets it exactly when
// b = 0x7F; a byte from 0x80 up is caught by its own high bit, and the carry it may send upwards
// only disturbs bytes after the first bad one.
inline std::size_t printablePrefix16(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i printable =
        _mm_cmpgt_epi8(_mm_add_epi8(x, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
    return static_cast<std::size_t>(
        std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable))));
#else
    constexpr std::uint64_t high = 0x8080808080808080u;
    for (std::size_t half = 0; half < 16; half += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + half, sizeof x);
        const std::uint64_t bad =
            (x & high) | (~(x + 0x6060606060606060u) & high) | ((x + 0x0101010101010101u) & high);
        static_assert(std::endian::native == std::endian::little);
        if (bad) return half + static_cast<std::size_t>(std::countr_zero(bad)) / 8;
    }
    return 16;
#endif
}

// How many bytes at the start are printable ASCII: every byte of text the parser prints passes
// through here.
inline std::size_t printableRunLength(std::span<const std::uint8_t> bytes) {
    std::size_t n = 0;
    for (; n + 16 <= bytes.size(); n += 16) {
        const std::size_t prefix = printablePrefix16(bytes.data() + n);
        if (prefix < 16) return n + prefix;
    }
    while (n < bytes.size() && isPrintableASCII(bytes[n])) ++n;
    return n;
}

}  // namespace plumvane
