// How far the parameter and intermediate bytes of a control sequence reach, looked at sixteen
// bytes at once: whole sequences inside a chunk are found this way by the parser, and the
// archiving ahead of coloured text turns away sequences that are not SGR by the final byte this
// finds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plumvane {

// What parameterPrefix16 returns when the sixteen bytes do not tell.
inline constexpr std::size_t unknownParameterEnd = 16;

// The number of bytes 0x20...0x3F at the start of `bytes` when a byte outside that range comes
// within the first sixteen, else unknownParameterEnd (also when fewer than sixteen bytes remain
// or the processor offers no sixteen-byte comparison: the caller then scans byte by byte).
inline std::size_t parameterPrefix16(std::span<const std::uint8_t> bytes) {
#if defined(__SSE2__)
    if (bytes.size() < 16) return unknownParameterEnd;
    // Compared as signed bytes: those from 0x80 up are negative, and so outside the range.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x1F)),
                                         _mm_cmplt_epi8(x, _mm_set1_epi8(0x40)));
    const unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(inside)) & 0xFFFFu;
    return outside == 0 ? unknownParameterEnd : static_cast<std::size_t>(std::countr_zero(outside));
#else
    (void)bytes;
    return unknownParameterEnd;
#endif
}

}  // namespace plumvane
