// How a run of plain text moves the cursor along the bottom row of a screen that scrolls under
// it: the column and the pending wrap exactly as put and lineFeed keep them, and every scroll the
// run makes. One walk serves both counting the scrolls of a run and building its rows, so the
// two can never disagree about where a row ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/text_scan.h"

namespace plumvane {

struct RunCursor {
    std::int64_t column = 0;
    bool wrapPending = false;
};

// Plain text is printable ASCII and whole well-formed UTF-8 characters (one cell each), CR, and
// LF, VT and FF, as long as no text lands on a cell its row already has. The sink hears of
// every row segment written, `cells(column, bytes, count)` (`count` cells from `column`, which
// is at or past the row's extent; all of them ASCII when `count` is the size of `bytes`), and of
// every scroll, `lineEnd(wrapped)`, which returns false to stop the walk just after that
// scroll. Returns the bytes taken: the walk ends at the first byte that is not plain text (a
// character the chunk cuts short included), at text that would write over its row, or where the
// sink stopped it; a stop at an autowrap leaves the wrapping character untaken, with the cursor
// at column 0.
template <typename Sink>
std::size_t walkPlainRun(std::span<const std::uint8_t> bytes,
                         std::int64_t columns,
                         RunCursor& cursor,
                         Sink& sink) {
    std::size_t i = 0;
    // Where the printable ASCII run found last ends: a run longer than a row is looked for once.
    std::size_t printableEnd = 0;
    // The cursor row's extent: the walk covers rows that are only ever written from their end.
    std::int64_t extent = 0;
    const auto lineEnd = [&](bool wrapped) {
        extent = 0;
        return sink.lineEnd(wrapped);
    };
    while (i < bytes.size()) {
        const std::uint8_t byte = bytes[i];
        if (byte == '\r') {
            cursor = {0, false};
            ++i;
            continue;
        }
        if (byte == '\n' || byte == '\v' || byte == '\f') {
            cursor.wrapPending = false;
            ++i;
            if (!lineEnd(false)) return i;
            continue;
        }
        // Text that would land on cells already written (after a CR, a backspace's worth of
        // going back) ends the walk.
        if (!cursor.wrapPending && cursor.column < extent) break;
        // One row segment: as many cells as the row has room for, from where the next character
        // goes (column 0 of the next row when a wrap is pending).
        const std::int64_t room = columns - (cursor.wrapPending ? 0 : cursor.column);
        std::size_t end = i;
        std::int64_t cells = 0;
        while (cells < room && end < bytes.size()) {
            if (isPrintableASCII(bytes[end])) {
                if (end >= printableEnd)
                    printableEnd = end + printableRunLength(bytes.subspan(end));
                const auto n =
                    std::min(static_cast<std::int64_t>(printableEnd - end), room - cells);
                end += static_cast<std::size_t>(n);
                cells += n;
                continue;
            }
            const std::size_t length = wholeCharacterLength(bytes.subspan(end));
            if (length == 0) break;
            end += length;
            ++cells;
        }
        if (cells == 0) break;
        // put: a pending wrap goes to column 0 of the next row before the character is written.
        if (cursor.wrapPending) {
            cursor = {0, false};
            if (!lineEnd(true)) return i;
        }
        sink.cells(cursor.column, bytes.subspan(i, end - i), cells);
        cursor.column += cells;
        extent = cursor.column;
        if (cursor.column == columns) cursor = {columns - 1, true};
        i = end;
    }
    return i;
}

}  // namespace plumvane
