// Printable ASCII written into the cursor's row: the one place cells are made from text bytes,
// shared by putASCII and the loop over coloured runs, which takes one run after every colour
// change and has these inlined.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/effective_colours.h"
#include "core/terminal_screen.h"
#include "core/text_scan.h"

namespace plumvane {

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
    for (std::size_t i = 0; i < bytes.size(); ++i) storeASCIICell(out[i], bytes[i], middle, tail);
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
