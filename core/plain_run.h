// How a run of plain text moves the cursor along the bottom row of a screen that scrolls under
// it: the column and the pending wrap exactly as put and lineFeed keep them, and every scroll the
// run makes. One walk serves both counting the scrolls of a run and building its rows, so the
// two can never disagree about where a row ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/text_scan.h"

namespace plumvane {

struct RunCursor {
    std::int64_t column = 0;
    bool wrapPending = false;
};

// The bytes a walk reads, with the last places a word of four bytes and one of eight can be
// read from.
struct RunBytes {
    const std::uint8_t* stop;
    const std::uint8_t* lastWord;
    const std::uint8_t* lastEight;

    explicit RunBytes(std::span<const std::uint8_t> bytes)
        : stop(bytes.data() + bytes.size()),
          lastWord(bytes.size() >= 4 ? stop - 3 : bytes.data()),
          lastEight(bytes.size() >= 8 ? stop - 7 : bytes.data()) {}
};

inline std::uint32_t wordAt(const std::uint8_t* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Writes the cells of plain text at `p`, at most `room`, and returns how many; `p` moves past
// them. ASCII goes sixteen bytes at a time while it lasts: whole blocks are taken on the scan's
// verdict alone, so that the next block's address never waits for this one's count, and the
// block where the ASCII or the room ends is counted once. Then a cell at a time, two a step while
// two fit and eight bytes are left: the second cell's word is cut from the same eight bytes,
// shifted by the first cell's length, so the step to the next pair waits for one load, not two.
template <typename Writer>
[[gnu::always_inline]] inline std::int64_t writeSegment(const std::uint8_t*& p,
                                                        const RunBytes& bytes,
                                                        std::int64_t room,
                                                        Writer& writer) {
    std::int64_t cells = 0;
    // ASCII takes a byte per cell: as many as there is room for and the bytes reach.
    const std::int64_t asciiRoom = std::min<std::int64_t>(room, bytes.stop - p);
    while (cells + 16 <= asciiRoom && printablePrefix16(p) == 16) {
        writer.ascii(p, 16);
        p += 16;
        cells += 16;
    }
    if (cells < room && bytes.stop - p >= 16) {
        const auto n = std::min(static_cast<std::int64_t>(printablePrefix16(p)), room - cells);
        writer.ascii(p, static_cast<std::size_t>(n));
        p += n;
        cells += n;
    }
    const auto take = [&](std::uint32_t word) {
        if (!startsCell(word)) return false;
        const std::size_t n = knownCellLength(static_cast<std::uint8_t>(word));
        writer.cell(p, n, word);
        p += n;
        ++cells;
        return true;
    };
    while (room - cells >= 2 && p < bytes.lastEight) {
        std::uint64_t eight;
        std::memcpy(&eight, p, sizeof eight);
        const auto first = static_cast<std::uint32_t>(eight);
        if (!take(first)) return cells;
        const std::size_t shift = 8 * knownCellLength(static_cast<std::uint8_t>(first));
        if (!take(static_cast<std::uint32_t>(eight >> shift))) return cells;
    }
    while (cells < room && p < bytes.lastWord && take(wordAt(p))) {
    }
    return cells;
}

// Plain text is printable ASCII and whole well-formed UTF-8 characters (one cell each), CR, and
// LF, VT and FF, as long as no text lands on a cell its row already has. The sink hears of every
// row segment: `startCells(column)` (at or past the row's extent) gives a writer, which is told
// each piece of the segment, `ascii(p, n)` for n printable ASCII bytes (sixteen may be read at
// p) or `cell(p, n, word)` for one cell of n bytes whose first four bytes are `word`, and which
// goes back with the column after the segment to `endCells(writer, column)`. (The writer is a
// value of the walk's own, so what it keeps stays in registers while bytes are written.) The sink
// hears of every scroll through `lineEnd(wrapped)`, which returns false to stop the walk just
// after that scroll. Returns the bytes taken: the walk ends at the first byte that is not plain
// text, at text that would write over its row, at text in the last three bytes (whose characters
// may be cut short: the byte-by-byte path reads them), or where the sink stopped it; a stop at
// an autowrap leaves the wrapping character untaken, with the cursor at column 0.
template <typename Sink>
std::size_t walkPlainRun(std::span<const std::uint8_t> bytes,
                         std::int64_t columns,
                         RunCursor& cursor,
                         Sink& sink) {
    const RunBytes run(bytes);
    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* p = begin;
    // The cursor row's extent: the walk covers rows that are only ever written from their end.
    std::int64_t extent = 0;
    const auto lineEnd = [&](bool wrapped) {
        extent = 0;
        return sink.lineEnd(wrapped);
    };
    while (p < run.stop) {
        const std::uint8_t byte = *p;
        if (byte == '\r') {
            cursor = {0, false};
            ++p;
            continue;
        }
        if (byte == '\n' || byte == '\v' || byte == '\f') {
            cursor.wrapPending = false;
            ++p;
            if (!lineEnd(false)) break;
            continue;
        }
        if (p >= run.lastWord || !startsCell(wordAt(p))) break;
        if (!cursor.wrapPending && cursor.column < extent) break;
        // put: a pending wrap goes to column 0 of the next row before the character is written.
        if (cursor.wrapPending) {
            cursor = {0, false};
            if (!lineEnd(true)) break;
        }
        // One row segment, as many cells as the row has room for.
        auto writer = sink.startCells(cursor.column);
        cursor.column += writeSegment(p, run, columns - cursor.column, writer);
        sink.endCells(writer, cursor.column);
        extent = cursor.column;
        if (cursor.column == columns) cursor = {columns - 1, true};
    }
    return static_cast<std::size_t>(p - begin);
}

}  // namespace plumvane
