// The screen's invariants, checked by tests, fuzzers and benchmarks after every operation (not by
// the application).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/terminal_screen.h"

namespace plumvane {

// The first broken rule, described with where it broke, or none when all hold:
//  - the grid: cells and lines have the same row count >= 1, every row has `columns` >= 1 cells;
//  - the cursor lies in the grid, wrapPending only on the last column, the saved cursor in range;
//  - 0 <= scrollTop <= scrollBottom <= rows - 1;
//  - every row: 0 <= extent <= columns and every cell at or after extent is the default blank;
//    a row marked uniform holds its first cell everywhere; no row is left stale (staleEnd 0);
//  - every cell text is well-formed UTF-8 of 1...12 bytes, the rendition's text is " ";
//  - a saved primary screen has the grid's size, the same row rules, its cursors in range, and
//    historyCount is 0 while it is kept;
//  - every scrollback and resize-tail row has width = columns, its text decodes to at most width
//    cells, extent <= width, style columns strictly increase below width, and a plain-ASCII row
//    has no styles and only bytes 0x20...0x7E;
//  - parser state: parameters hold at most 128 bytes, utf8Length is 0, 2, 3 or 4, a pending
//    sequence exists only in the normal state and is shorter than its length, and no bytes are
//    kept when none is pending;
//  - screenEpoch never decreases (against `previousEpoch`).
// Deliberately not checked, because the model allows them:
//  - that an extent is minimal: coloured blanks and erased-over content may leave it past the last
//    visible character;
//  - that a wrapped flag matches the content: a wrapped row may be erased to blanks afterwards,
//    and the grid's last row may be wrapped into the resize tail;
//  - what the archived rows hold: they are history, not a function of the grid;
//  - the alternate screen's own extents against its content beyond the blank-cell rule.
// Well-formed UTF-8 as the screen stores it: no overlong forms, surrogates or values past U+10FFFF.
bool isWellFormedUtf8(std::string_view text);

std::optional<std::string> checkInvariants(const TerminalScreen& screen,
                                           std::int64_t previousEpoch = 0);

}  // namespace plumvane
