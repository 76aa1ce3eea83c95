// How the parser tells printable text from everything else in a chunk: printable ASCII runs,
// and UTF-8 characters that are whole and well-formed. Shared by the byte-by-byte parser and
// the paths that take runs of text at once, which must draw the line in exactly the same place.
#pragma once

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

// What a byte says as the first of a character: the length of its sequence (0 when it starts
// none) and the range the second byte must lie in, built from the rules above.
struct LeadByte {
    std::uint8_t length = 0;
    std::uint8_t secondLow = 0xFF;
    std::uint8_t secondHigh = 0;
};
inline constexpr std::array<LeadByte, 256> leadBytes = [] {
    std::array<LeadByte, 256> table{};
    for (int b = 0xC2; b <= 0xF4; ++b) {
        const auto lead = static_cast<std::uint8_t>(b);
        LeadByte& entry = table[static_cast<std::size_t>(b)];
        entry.length = static_cast<std::uint8_t>(sequenceLength(lead));
        for (int second = 0xBF; second >= 0x80; --second)
            if (secondByteFits(lead, static_cast<std::uint8_t>(second)))
                entry.secondLow = static_cast<std::uint8_t>(second);
        for (int second = 0x80; second <= 0xBF; ++second)
            if (secondByteFits(lead, static_cast<std::uint8_t>(second)))
                entry.secondHigh = static_cast<std::uint8_t>(second);
    }
    return table;
}();

// The length of the well-formed UTF-8 character at the start of `bytes` when all of it is there,
// else 0 (a printable ASCII byte is not counted: it never needs decoding). Text in other scripts
// asks this of every character, so it is a table lookup and a few comparisons.
inline std::size_t wholeCharacterLength(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    const LeadByte lead = leadBytes[bytes[0]];
    if (lead.length == 0 || bytes.size() < lead.length) return 0;
    if (bytes[1] < lead.secondLow || bytes[1] > lead.secondHigh) return 0;
    if (lead.length > 2 && (bytes[2] & 0xC0) != 0x80) return 0;
    if (lead.length > 3 && (bytes[3] & 0xC0) != 0x80) return 0;
    return lead.length;
}

// The length of a character already known to be well-formed, from its lead byte alone.
constexpr std::size_t knownCharacterLength(std::uint8_t lead) { return leadBytes[lead].length; }

// How many bytes at the start are printable ASCII: every byte of text the parser takes passes
// through here, twice when a run is archived ahead, so it looks at sixteen bytes at a time where
// the processor can (as signed bytes, printable ASCII is exactly 0x1F < b < 0x7F, since bytes
// from 0x80 up are negative) and eight elsewhere. For a byte b below 0x80, b + 0x60 keeps the
// high bit clear exactly when b < 0x20, and b + 1 sets it exactly when b = 0x7F; a byte from 0x80
// up is caught by its own high bit, and the carry it may send upwards only disturbs bytes after
// the first bad one.
inline std::size_t printableRunLength(std::span<const std::uint8_t> bytes) {
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i belowSpace = _mm_set1_epi8(0x1F);
    const __m128i delete_ = _mm_set1_epi8(0x7F);
    for (; n + 16 <= bytes.size(); n += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + n));
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(x, belowSpace), _mm_cmplt_epi8(x, delete_));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(printable));
        if (mask != 0xFFFF) return n + static_cast<std::size_t>(std::countr_one(mask));
    }
#else
    constexpr std::uint64_t high = 0x8080808080808080u;
    for (; n + 8 <= bytes.size(); n += 8) {
        std::uint64_t x;
        std::memcpy(&x, bytes.data() + n, sizeof x);
        const std::uint64_t bad =
            (x & high) | (~(x + 0x6060606060606060u) & high) | ((x + 0x0101010101010101u) & high);
        static_assert(std::endian::native == std::endian::little);
        if (bad) return n + static_cast<std::size_t>(std::countr_zero(bad)) / 8;
    }
#endif
    while (n < bytes.size() && isPrintableASCII(bytes[n])) ++n;
    return n;
}

}  // namespace plumvane
