// Printable ASCII written into the cursor's row: the one place cells are made from text bytes,
// shared by putASCII and the parser's loop over sequences and the texts between them, which
// takes one run after nearly every sequence and has these inlined.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/effective_colours.h"
#include "core/terminal_screen.h"
#include "core/text_scan.h"

namespace plumvane {

#if defined(__SSE2__)
// Four cells of one-byte texts at `out`, from the four bytes at `bytes`, in the colours given as
// cell words: eighty bytes, five sixteen-byte stores. Each store is its part of the cells'
// colours with the one text byte that falls in it moved into place.
struct FourASCIICells {
    __m128i colours[5];

    FourASCIICells(std::uint64_t middle, std::uint32_t tail) {
        const auto fg = static_cast<int>(middle >> 32);
        const auto bg = static_cast<int>(tail);
        colours[0] = _mm_set_epi32(fg, 0, 0, 0);
        colours[1] = _mm_set_epi32(0, 0, 0, bg);
        colours[2] = _mm_set_epi32(0, 0, bg, fg);
        colours[3] = _mm_set_epi32(0, bg, fg, 0);
        colours[4] = _mm_set_epi32(bg, fg, 0, 0);
    }

    void store(Cell* out, const std::uint8_t* bytes) const {
        std::int32_t word;
        std::memcpy(&word, bytes, sizeof word);
        const __m128i x = _mm_cvtsi32_si128(word);
        // The text bytes of the four cells sit at bytes 0, 20, 40 and 60 of the group.
        const __m128i lowByte = _mm_cvtsi32_si128(0xFF);
        auto* const to = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(to, _mm_or_si128(colours[0], _mm_and_si128(x, lowByte)));
        _mm_storeu_si128(
            to + 1, _mm_or_si128(colours[1],
                                 _mm_and_si128(_mm_slli_si128(x, 3), _mm_slli_si128(lowByte, 4))));
        _mm_storeu_si128(
            to + 2, _mm_or_si128(colours[2],
                                 _mm_and_si128(_mm_slli_si128(x, 6), _mm_slli_si128(lowByte, 8))));
        _mm_storeu_si128(
            to + 3, _mm_or_si128(colours[3],
                                 _mm_and_si128(_mm_slli_si128(x, 9), _mm_slli_si128(lowByte, 12))));
        _mm_storeu_si128(to + 4, colours[4]);
    }
};
#endif

// Cells [0, n) at `out` from the n printable bytes at `bytes` (n at least 1). Texts between
// sequences are one to sixteen bytes long, at random: a loop over the cells would leave at a
// different count each time, mispredicted nearly every run. Instead groups of four are stored at
// fixed places, the last of them moved back to end at the run's end (cells written twice get the
// same values twice), so that only runs shorter than four and longer than sixteen branch on
// their length.
[[gnu::always_inline]] inline void storeASCIICells(
    Cell* out, const std::uint8_t* bytes, std::size_t n, std::uint64_t middle, std::uint32_t tail) {
#if defined(__SSE2__)
    if (n >= 4) {
        const FourASCIICells four(middle, tail);
        std::size_t at = 0;
        for (; at + 16 < n; at += 16)
            for (std::size_t g = 0; g < 16; g += 4) four.store(out + at + g, bytes + at + g);
        const std::size_t last = n - 4;
        for (std::size_t g = 0; g < 16; g += 4) {
            const std::size_t place = std::min(at + g, last);
            four.store(out + place, bytes + place);
        }
        return;
    }
    // One to three cells: the first, the second and the last, the second being the last too
    // where there are fewer.
    storeASCIICell(out[0], bytes[0], middle, tail);
    const std::size_t second = std::min<std::size_t>(1, n - 1);
    storeASCIICell(out[second], bytes[second], middle, tail);
    storeASCIICell(out[n - 1], bytes[n - 1], middle, tail);
#else
    for (std::size_t i = 0; i < n; ++i) storeASCIICell(out[i], bytes[i], middle, tail);
#endif
}

// Printable bytes known to fit the cursor's row from the cursor on, in the colours given as cell
// words (see storeASCIICell). The row's record is updated once; a segment that fills the row
// leaves the wrap pending.
[[gnu::always_inline]] inline void putASCIISegment(TerminalScreen& screen,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::uint64_t middle,
                                                   std::uint32_t tail) {
    screen.writeIntoStaleRow(screen.row, screen.column,
                             screen.column + static_cast<std::int64_t>(bytes.size()));
    Cell* const out = screen.cells[static_cast<std::size_t>(screen.row)].data() + screen.column;
    storeASCIICells(out, bytes.data(), bytes.size(), middle, tail);
    screen.column += static_cast<std::int64_t>(bytes.size());
    LineInfo& line = screen.lines[static_cast<std::size_t>(screen.row)];
    line.extent = std::max(line.extent, screen.column);
    line.uniform = false;
    line.textSlot = 0;
    if (screen.column == screen.columns) {
        screen.column = screen.columns - 1;
        screen.wrapPending = true;
    }
}

// The printable bytes at the start of `bytes` that fit the cursor's row from the cursor on;
// returns how many it wrote. Runs between colour changes are a few bytes long: sixteen are looked
// at in one go, which is enough to find where nearly all of them end.
[[gnu::always_inline]] inline std::size_t putASCIIInRow(TerminalScreen& screen,
                                                        std::span<const std::uint8_t> bytes,
                                                        std::uint64_t middle,
                                                        std::uint32_t tail) {
    const std::size_t limit =
        std::min(static_cast<std::size_t>(screen.columns - screen.column), bytes.size());
    std::size_t n = 0;
    if (bytes.size() >= 16 && (n = printablePrefix16(bytes.data())) < 16)
        n = std::min(n, limit);
    else
        n = printableRunLength(bytes.first(limit));
    if (n > 0) putASCIISegment(screen, bytes.first(n), middle, tail);
    return n;
}

// The same in the colours of the screen's rendition: the run that follows a control sequence.
[[gnu::always_inline]] inline std::size_t putRenditionRunInRow(
    TerminalScreen& screen, std::span<const std::uint8_t> bytes) {
    const auto [foreground, background] = effectiveColours(
        screen.rendition.foreground, screen.rendition.background, screen.bold, screen.inverse);
    return putASCIIInRow(screen, bytes, middleWord(foreground), tailWord(background));
}

}  // namespace plumvane
