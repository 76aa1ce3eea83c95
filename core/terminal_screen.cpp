// The screen model's primitives: construction, printing with autowrap, line feed, cursor
// placement, region scrolling with the hand-over to the scrollback, erasing, and the bookkeeping
// of each row's extent and wrapped flag. The parser and the control functions are built on these.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "core/ascii_segment.h"
#include "core/effective_colours.h"
#include "core/terminal_screen.h"
#include "core/text_scan.h"

namespace plumvane {

namespace {

// Records are swapped as bytes, in the two loads a side that a row's swap takes: std::swap and a
// copy through a buffer both go by the stack, and the first reads back part of a wider store.
void swapRecords(LineInfo& a, LineInfo& b) {
#if defined(__SSE2__)
    static_assert(sizeof(LineInfo) == 24 && std::is_trivially_copyable_v<LineInfo>);
    auto* const pa = reinterpret_cast<unsigned char*>(&a);
    auto* const pb = reinterpret_cast<unsigned char*>(&b);
    const __m128i headA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
    const __m128i headB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
    std::uint64_t tailA = 0, tailB = 0;
    std::memcpy(&tailA, pa + 16, sizeof tailA);
    std::memcpy(&tailB, pb + 16, sizeof tailB);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pa), headB);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pb), headA);
    std::memcpy(pa + 16, &tailB, sizeof tailB);
    std::memcpy(pb + 16, &tailA, sizeof tailA);
#else
    std::swap(a, b);
#endif
}

// Moves the rows [first + n, end) n places towards `first` (or, for a negative n, the rows
// [first, end + n) -n places away from it), each with its line record, in one pass of swaps:
// every row that moves is touched once, where a rotation touches every row of the range. The
// rows that leave come round into the places left, in no particular order: they are blanked
// next, and blanking reads only a row's own record.
void shiftRows(std::vector<Row>& cells,
               std::vector<LineInfo>& lines,
               std::ptrdiff_t first,
               std::ptrdiff_t end,
               std::ptrdiff_t n) {
    Row* const rows = cells.data();
    LineInfo* const records = lines.data();
    if (n > 0) {
        for (std::ptrdiff_t i = first; i + n < end; ++i) {
            rows[i].swap(rows[i + n]);
            swapRecords(records[i], records[i + n]);
        }
    } else {
        for (std::ptrdiff_t i = end - 1; i + n >= first; --i) {
            rows[i].swap(rows[i + n]);
            swapRecords(records[i], records[i + n]);
        }
    }
}

// Writes `blank` into the n cells from `out`. Fills are mostly a few cells long (the gap an erase
// or a text leaves in a stale row) and their lengths vary from call to call, so the branches are
// few and chosen by length class, as a library copy does, without its call. Cells are 20 bytes:
// four of them are exactly five 16-byte words, built once from the cell's five 32-bit words, and
// every fill ends with a store that ends exactly where the cells do, overlapping what came before
// it, instead of a loop over the last cells. A copy from a run of blanks kept for the purpose was
// no faster for whole rows and slower for short fills.
void fillCells(Cell* out, std::size_t n, const Cell& blank) {
    static_assert(sizeof(Cell) == 20 && std::is_trivially_copyable_v<Cell>,
                  "cells are stored as bytes");
#if defined(__SSE2__)
    const auto* cell = reinterpret_cast<const unsigned char*>(&blank);
    std::uint32_t last = 0;
    std::memcpy(&last, cell + 16, sizeof last);
    // The 32-bit words of the cell are d0...d4; the period is d0 d1 d2 d3 | d4 d0 d1 d2 |
    // d3 d4 d0 d1 | d2 d3 d4 d0 | d1 d2 d3 d4.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell));
    const __m128i t = _mm_cvtsi32_si128(static_cast<int>(last));
    const __m128i w0 = x;
    const __m128i w1 = _mm_or_si128(_mm_slli_si128(x, 4), t);
    const __m128i w2 =
        _mm_or_si128(_mm_slli_si128(x, 8), _mm_unpacklo_epi32(_mm_srli_si128(x, 12), t));
    const __m128i w3 = _mm_or_si128(_mm_or_si128(_mm_srli_si128(x, 8), _mm_slli_si128(t, 8)),
                                    _mm_slli_si128(x, 12));
    const __m128i w4 = _mm_or_si128(_mm_srli_si128(x, 4), _mm_slli_si128(t, 12));
    auto* p = reinterpret_cast<unsigned char*>(out);
    unsigned char* const end = p + n * sizeof(Cell);
    const auto store = [](unsigned char* at, __m128i word) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), word);
    };
    const auto storeGroup = [&](unsigned char* at) {
        store(at, w0);
        store(at + 16, w1);
        store(at + 32, w2);
        store(at + 48, w3);
        store(at + 64, w4);
    };
    if (n >= 4) {
        // Groups of four from the start, then the four cells that end the fill.
        unsigned char* const lastGroup = end - 80;
        for (; p < lastGroup; p += 80) storeGroup(p);
        storeGroup(lastGroup);
    } else if (n >= 2) {
        // The 16 bytes before the end start 4 bytes into a cell, the 32 before it 8 bytes in.
        store(p, w0);
        store(p + 16, w1);
        store(end - 32, w3);
        store(end - 16, w4);
    } else if (n == 1) {
        store(p, w0);
        store(end - 16, w4);
    }
#else
    for (std::size_t i = 0; i < n; ++i) out[i] = blank;
#endif
}

}  // namespace

TerminalScreen::TerminalScreen(std::int64_t columns, std::int64_t rows)
    : columns(std::clamp<std::int64_t>(columns, 1, maxColumns)) {
    const std::int64_t height = std::clamp<std::int64_t>(rows, 1, maxRows);
    cells.assign(static_cast<std::size_t>(height),
                 Row(static_cast<std::size_t>(this->columns), Cell::blank()));
    lines.assign(static_cast<std::size_t>(height), LineInfo{});
    scrollBottom = height - 1;
}

std::optional<TerminalScreen::MouseTracking> TerminalScreen::mouseTrackingFromRaw(
    std::int64_t raw) {
    switch (raw) {
        case 9: return MouseTracking::x10;
        case 1000: return MouseTracking::button;
        case 1002: return MouseTracking::drag;
        case 1003: return MouseTracking::motion;
        default: return std::nullopt;
    }
}

// The cursor may rest on the last column with wrapPending set: the next printable character
// wraps first, while CR or any cursor motion cancels the wrap. Full-screen programs draw the
// bottom-right cell and expect no scroll from it.
void TerminalScreen::put(CellText text) {
    if (wrapPending) {
        column = 0;
        lineFeed(true);
    }
    writeStaleRow(row);
    const auto [foreground, background] = effectiveColors();
    cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
        Cell{text, foreground, background};
    LineInfo& line = lines[static_cast<std::size_t>(row)];
    line.extent = std::max(line.extent, column + 1);
    line.uniform = false;
    line.textSlot = 0;
    if (column + 1 < columns)
        ++column;
    else
        wrapPending = true;
}

// Printing is the hot path: a run of ASCII fills the rest of the cursor's row in one loop, with
// one extent update, and wraps exactly where put would. The parser sends runs of every length
// here, down to one byte, so feeding a byte at a time and feeding whole chunks must agree.
void TerminalScreen::putASCII(std::span<const std::uint8_t> bytes) {
    const auto [foreground, background] = effectiveColors();
    const std::uint64_t middle = middleWord(foreground);
    const std::uint32_t tail = tailWord(background);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (wrapPending) {
            column = 0;
            lineFeed(true);
        }
        const std::size_t n =
            std::min(static_cast<std::size_t>(columns - column), bytes.size() - at);
        putASCIISegment(*this, bytes.subspan(at, n), middle, tail);
        at += n;
    }
}

// A line feed below the scroll region stops at the last row without scrolling; the row it
// cannot leave stays unwrapped, so a wrapping character there overwrites its column 0.
void TerminalScreen::lineFeed(bool wrapped) {
    wrapPending = false;
    if (row == scrollBottom) {
        scrollRegion(scrollTop, 1, true, wrapped);
        return;
    }
    const std::int64_t next = std::min(rowCount() - 1, row + 1);
    lines[static_cast<std::size_t>(row)].wrapped = wrapped && next != row;
    row = next;
}

namespace {

static_assert(offsetof(LineInfo, wrapped) == 8 && offsetof(LineInfo, uniform) == 9 &&
                  offsetof(LineInfo, textSlot) == 12 && offsetof(LineInfo, staleEnd) == 16 &&
                  offsetof(LineInfo, writtenFrom) == 18 && offsetof(LineInfo, writtenTo) == 20 &&
                  sizeof(LineInfo) == 24 && std::is_trivially_copyable_v<LineInfo> &&
                  std::endian::native == std::endian::little,
              "blanking writes line records as three words in this layout");

// A cell as the three words it is stored and compared as. Cells handled as structures go
// through the stack, where a whole read of one stored in pieces waits for the pieces.
struct CellWords {
    std::uint64_t head;
    std::uint64_t middle;
    std::uint32_t tail;

    static CellWords of(const Cell& cell) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&cell);
        CellWords words;
        std::memcpy(&words.head, bytes, sizeof words.head);
        std::memcpy(&words.middle, bytes + 8, sizeof words.middle);
        std::memcpy(&words.tail, bytes + 16, sizeof words.tail);
        return words;
    }
    bool heldBy(const Cell& cell) const {
        const CellWords other = of(cell);
        return ((head ^ other.head) | (middle ^ other.middle) | (tail ^ other.tail)) == 0;
    }
    void storeInto(Cell& cell) const {
        auto* bytes = reinterpret_cast<unsigned char*>(&cell);
        std::memcpy(bytes, &head, sizeof head);
        std::memcpy(bytes + 8, &middle, sizeof middle);
        std::memcpy(bytes + 16, &tail, sizeof tail);
    }
};

// One of two addresses without a branch: which is a toss-up, and only one may be touched.
template <typename T>
[[gnu::always_inline]] inline T* pick(bool second, T* a, T* b) {
    const auto mask = -static_cast<std::uintptr_t>(second);
    return reinterpret_cast<T*>((reinterpret_cast<std::uintptr_t>(a) & ~mask) |
                                (reinterpret_cast<std::uintptr_t>(b) & mask));
}

// The words of a blanked row's record before its stale cells: the extent, then wrapped,
// uniform and textSlot.
template <bool isDefault>
[[gnu::always_inline]] inline void renewRecord(LineInfo& line, std::int64_t columns) {
    auto* const bytes = reinterpret_cast<unsigned char*>(&line);
    const std::int64_t extent = isDefault ? 0 : columns;
    constexpr std::uint64_t uniformOnly = std::uint64_t{1} << 8;
    std::memcpy(bytes, &extent, sizeof extent);
    std::memcpy(bytes + 8, &uniformOnly, sizeof uniformOnly);
}

// Gives a row the cells of `blank` (see blankRow) through its first cell and its record, the
// record written as its three words: the extent; wrapped, uniform and textSlot; then staleEnd,
// writtenFrom and writtenTo. Whether a row holds content decides each case, and on redraws that
// is a toss-up row by row, so the cases are chosen by conditional moves and by which address is
// read or written rather than by branches. `isDefault` says that `blank` is the default blank.
// The row's cells are not touched when its record shows them to hold default blanks already;
// `scratch` takes the reads and writes that are not needed.
template <bool isDefault>
[[gnu::always_inline]] inline void blankFirstCell(
    Row& target, LineInfo& line, CellWords blank, std::int64_t columns, Cell& scratch) {
    // Cells from `written` on are default blanks already.
    const std::int64_t staleEnd = line.staleEnd;
    const std::int64_t staleWritten = std::max<std::int64_t>(staleEnd, line.writtenTo);
    const std::int64_t extentWritten = std::min(line.extent, columns);
    const std::int64_t written = staleEnd > 0 ? staleWritten : extentWritten;
    const bool uniform = line.uniform;
    // A row that holds `blank` everywhere keeps its stale cells as its record has them: a
    // coloured screen cleared again is not written out again. A row with nothing before its
    // extent holds default blanks.
    bool kept;
    bool holdsBlank;
    if constexpr (isDefault) {
        holdsBlank = line.extent == 0;
        kept = uniform & holdsBlank;
    } else {
        kept = uniform & blank.heldBy(*pick<const Cell>(!uniform, target.data(), &scratch));
        holdsBlank = kept;
    }
    // With default blanks, the cells from the second on need writing only up to `written`.
    const std::uint64_t fresh =
        isDefault ? (written > 1 ? static_cast<std::uint64_t>(written) : 0)
                  : static_cast<std::uint64_t>(std::max<std::int64_t>(written, 1));
    auto* const bytes = reinterpret_cast<unsigned char*>(&line);
    std::uint64_t staleWord;
    std::memcpy(&staleWord, bytes + 16, sizeof staleWord);
    staleWord = kept ? staleWord : fresh;
    renewRecord<isDefault>(line, columns);
    std::memcpy(bytes + 16, &staleWord, sizeof staleWord);
    blank.storeInto(*pick(holdsBlank, target.data(), &scratch));
}

// Whether a row holds `blank` everywhere by what is known of it without writing cells: for
// default blanks, by its record alone (its extent says so, and a stale one that is still uniform
// holds its first cell everywhere); for others, a uniform row whose first cell is the blank.
// Such a row only needs renewRecord, keeping its stale cells as its record has them.
template <bool isDefault>
[[gnu::always_inline]] inline bool holdsBlankAlready(const Row& target,
                                                     const LineInfo& line,
                                                     CellWords blank) {
    if constexpr (isDefault)
        return (line.extent <= 0) & ((line.staleEnd == 0) | line.uniform);
    else
        return line.uniform && blank.heldBy(target.front());
}

// The rows from the first that holds anything but the blank on: each is a toss-up, and goes
// without branches.
template <bool isDefault>
[[gnu::always_inline]] inline void blankMixedRows(Row* rows,
                                                  LineInfo* records,
                                                  std::int64_t first,
                                                  std::int64_t end,
                                                  CellWords blank,
                                                  std::int64_t columns) {
    Cell scratch;
    for (std::int64_t r = first; r < end; ++r)
        blankFirstCell<isDefault>(rows[r], records[r], blank, columns, scratch);
}

// Rows that hold the blank already are taken first with branches, which are always right when
// a screen is cleared that is empty or cleared already, as resets and repeated clears do. The
// few rows that inserted and deleted lines of redraws blank are a toss-up from the first on,
// and go without.
template <bool isDefault>
[[gnu::always_inline]] inline void blankRowsOf(Row* rows,
                                               LineInfo* records,
                                               std::int64_t first,
                                               std::int64_t end,
                                               CellWords blank,
                                               std::int64_t columns) {
    constexpr std::int64_t fewRows = 4;
    std::int64_t r = first;
    if (end - first > fewRows)
        for (; r < end && holdsBlankAlready<isDefault>(rows[r], records[r], blank); ++r)
            renewRecord<isDefault>(records[r], columns);
    if (r < end) blankMixedRows<isDefault>(rows, records, r, end, blank, columns);
}

}  // namespace

// Gives row `index` the cells of `blank` and a fresh line record: empty for default blanks,
// full for coloured ones. Only what can differ is written: nothing but the record when the row
// already holds `blank` everywhere, and for default blanks only the cells before the old extent
// (the rest already are default blanks), which keeps repeated clears and scrolls cheap. Inside a
// feed only the first cell is written and the row left stale (see LineInfo).
void TerminalScreen::blankRow(std::int64_t index, const Cell& blank, bool isDefault) {
    // Resets and screen switches blank every row of empty screens one by one: their rows are
    // renewed here, without the call.
    LineInfo& line = lines[static_cast<std::size_t>(index)];
    if (isDefault && holdsBlankAlready<true>(cells[static_cast<std::size_t>(index)], line, {})) {
        renewRecord<true>(line, columns);
        return;
    }
    blankRows(index, index + 1, blank, isDefault);
}

void TerminalScreen::blankRows(std::int64_t first,
                               std::int64_t end,
                               const Cell& blank,
                               bool isDefault) {
    // The constant, not the argument, for default blanks: callers build that in pieces just
    // before the call, and reading it whole waits for the pieces.
    if (isDefault)
        blankRowsOf<true>(cells.data(), lines.data(), first, end, CellWords::of(Cell::blank()),
                          columns);
    else
        blankRowsOf<false>(cells.data(), lines.data(), first, end, CellWords::of(blank), columns);
    if (!staleBlanks_.allowed) writeStaleRows(first, end);
}

namespace {

void fillColumns(Row& row, std::int64_t from, std::int64_t to, const Cell& blank) {
    if (from < to) fillCells(row.data() + from, static_cast<std::size_t>(to - from), blank);
}

}  // namespace

void TerminalScreen::writeStaleCells(std::int64_t index, std::int64_t from) {
    Row& target = cells[static_cast<std::size_t>(index)];
    LineInfo& line = lines[static_cast<std::size_t>(index)];
    const Cell blank = target.front();
    const std::int64_t end = isDefaultBlank(blank) ? line.staleEnd : columns;
    from = std::max<std::int64_t>(from, 1);
    if (line.writtenFrom < line.writtenTo) {
        fillColumns(target, from, std::min<std::int64_t>(line.writtenFrom, end), blank);
        fillColumns(target, std::max<std::int64_t>(from, line.writtenTo), end, blank);
    } else {
        fillColumns(target, from, end, blank);
    }
    line.staleEnd = 0;
    line.writtenFrom = 0;
    line.writtenTo = 0;
}

void TerminalScreen::fillRun(std::int64_t index,
                             std::int64_t from,
                             std::int64_t to,
                             const Cell& blank) {
    if (from >= to) return;
    writeIntoStaleRow(index, from, to);
    fillColumns(cells[static_cast<std::size_t>(index)], from, to, blank);
}

// Cells between those written before and [from, to) are written out, so that what is written
// stays one run of columns; the first cell, which holds the blank, is never part of it.
void TerminalScreen::widenStaleWindow(std::int64_t index, std::int64_t from, std::int64_t to) {
    // The first cell, which holds the blank, is overwritten: the row cannot stay stale.
    if (from == 0) {
        writeStaleCells(index, to);
        return;
    }
    Row& target = cells[static_cast<std::size_t>(index)];
    LineInfo& line = lines[static_cast<std::size_t>(index)];
    if (line.writtenFrom < line.writtenTo) {
        fillColumns(target, to, line.writtenFrom, target.front());
        fillColumns(target, line.writtenTo, from, target.front());
        from = std::min<std::int64_t>(from, line.writtenFrom);
        to = std::max<std::int64_t>(to, line.writtenTo);
    }
    line.writtenFrom = static_cast<std::uint16_t>(from);
    line.writtenTo = static_cast<std::uint16_t>(to);
}

// Cells that leave the written run join the stale ones, which the record then counts up to its old
// end; only cells strictly inside the run are written.
bool TerminalScreen::unwriteStaleCells(std::int64_t index, std::int64_t from, std::int64_t to) {
    LineInfo& line = lines[static_cast<std::size_t>(index)];
    const std::int64_t runFrom = line.writtenFrom;
    const std::int64_t runTo = line.writtenTo;
    from = std::max(from, runFrom);
    to = std::min(to, runTo);
    if (from >= to) return runFrom >= runTo;
    if (from > runFrom && to < runTo) {
        Row& target = cells[static_cast<std::size_t>(index)];
        fillColumns(target, from, to, target.front());
        return false;
    }
    line.staleEnd = std::max(line.staleEnd, line.writtenTo);
    const bool emptied = from == runFrom && to == runTo;
    line.writtenFrom = emptied ? 0 : static_cast<std::uint16_t>(from == runFrom ? to : runFrom);
    line.writtenTo = emptied ? 0 : static_cast<std::uint16_t>(from == runFrom ? runTo : from);
    return emptied;
}

void TerminalScreen::writeStaleRows(std::int64_t from, std::int64_t to) {
    for (std::int64_t r = from; r < to; ++r) writeStaleRow(r);
}

// Every cell at or after the extent is a default blank, which encodes to nothing, so only the
// cells before it are read; the record keeps the row's full width. A row still as a plain run
// wrote it is copied from the run's text instead.
void TerminalScreen::archiveRow(std::int64_t index) {
    writeStaleRow(index);
    const auto i = static_cast<std::size_t>(index);
    if (printedRows_.archiveWritten(cells[i], lines[i], scrollback)) return;
    const std::span<const Cell> row(cells[i]);
    const auto extent = std::clamp<std::int64_t>(lines[i].extent, 0, columns);
    scrollback.emplace_back(row.first(std::min(row.size(), static_cast<std::size_t>(extent))),
                            static_cast<std::int64_t>(row.size()), lines[i]);
}

// Rows move as whole vectors with their line records, never cell by cell; the rows that leave
// the region come round to the other end and are blanked in place, so their storage is reused
// for the rows that enter.
void TerminalScreen::scrollRegion(std::int64_t top, std::int64_t count, bool archive, bool wrap) {
    top = std::clamp<std::int64_t>(top, 0, scrollBottom);
    const std::int64_t n = std::min(scrollBottom - top + 1, count < 0 ? -count : count);
    const Cell blank = eraseCell();
    const bool isDefault = isDefaultBlank(blank);
    const std::int64_t last = rowCount() - 1;
    // Every inserted or deleted line scrolls the last row, and there is rarely a tail to drop:
    // asked here, without the call.
    if (scrollBottom == last && !resizeTail.empty()) discardResizeTail();

    const auto first = static_cast<std::ptrdiff_t>(top);
    const auto end = static_cast<std::ptrdiff_t>(scrollBottom + 1);
    if (count > 0) {
        lines[static_cast<std::size_t>(scrollBottom)].wrapped = wrap;
        if (archive && top == 0 && !normalScreen && scrollBottom == last) {
            for (std::int64_t r = 0; r < n; ++r) archiveRow(r);
        } else {
            breakWrapAbove(top);
        }
        shiftRows(cells, lines, first, end, n);
        blankRows(scrollBottom - n + 1, scrollBottom + 1, blank, isDefault);
        return;
    }
    breakWrapAbove(top);
    const std::int64_t e = scrollBottom + 1 - n;
    if (e > top) lines[static_cast<std::size_t>(e - 1)].wrapped = false;
    shiftRows(cells, lines, first, end, -n);
    blankRows(top, top + n, blank, isDefault);
}

// Default blanks are empty space for `extent`, coloured blanks are content (they must survive
// archiving and reflow with their colour).
void TerminalScreen::erase(std::int64_t atRow, std::int64_t from, std::int64_t to) {
    const Cell blank = eraseCell();
    eraseWith(atRow, from, to, blank, isDefaultBlank(blank));
}

void TerminalScreen::eraseWith(
    std::int64_t atRow, std::int64_t from, std::int64_t to, const Cell& blank, bool isDefault) {
    if (atRow < 0 || atRow >= rowCount()) return;
    to = std::clamp<std::int64_t>(to, 0, columns);
    from = std::clamp<std::int64_t>(from, 0, to);
    // The whole row leaves exactly what a blanked row is, which may stay stale.
    if (from == 0 && to == columns) {
        blankRow(atRow, blank, isDefault);
        return;
    }
    LineInfo& line = lines[static_cast<std::size_t>(atRow)];
    // Cells at and after the extent already are default blanks.
    const std::int64_t writeEnd = isDefault ? std::min(to, line.extent) : to;
    bool uniform = line.uniform;
    if (from < writeEnd) {
        Row& target = cells[static_cast<std::size_t>(atRow)];
        // A row of `blank` everywhere stays as it is, whatever part of it is erased, and a stale
        // row of it only loses written cells.
        if (!(uniform && target.front() == blank)) {
            if (line.staleEnd > 0 && target.front() == blank) {
                uniform = unwriteStaleCells(atRow, from, writeEnd);
            } else {
                fillRun(atRow, from, writeEnd, blank);
                uniform = false;
            }
        }
    }
    line.uniform = uniform || (from == 0 && to == columns);
    line.textSlot = 0;
    if (!isDefault)
        line.extent = std::max(line.extent, to);
    else if (line.extent <= to)
        line.extent = std::min(line.extent, from);
    if (to == columns) line.wrapped = false;
}

// Row `atRow` stops being the continuation of the row above it (on row 0, of the newest archived
// row, which continues onto the grid).
void TerminalScreen::breakWrapAbove(std::int64_t atRow) {
    if (atRow >= 1) {
        if (atRow <= rowCount()) lines[static_cast<std::size_t>(atRow - 1)].wrapped = false;
        return;
    }
    if (atRow == 0) clearNewestArchivedWrap();
}

void TerminalScreen::clearNewestArchivedWrap() {
    if (!normalScreen && !scrollback.empty()) scrollback.back().setWrapped(false);
}

void TerminalScreen::discardResizeTail() {
    if (normalScreen || resizeTail.empty()) return;
    resizeTail.clear();
    lines.back().wrapped = false;
}

}  // namespace plumvane
