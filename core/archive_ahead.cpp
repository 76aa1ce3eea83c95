// Archiving ahead: a run of plain text printed at the bottom of a scroll region never needs its
// rows as cells until the end. While the cursor sits on the region's bottom row, every line feed
// and autowrap takes the region's top row away (to the scrollback when the region is the whole
// main screen, nowhere otherwise) and brings in a default blank row, so the region at any moment
// holds the rows above the cursor that have not yet scrolled away and the last rows the run
// printed. Those rows are kept as bytes in a ring; each one that would scroll off is archived
// straight from its bytes or dropped, and only the rows left at the end of the run are written
// into the region as cells (core/printed_rows.h).
#include <algorithm>
#include <span>

#include "core/plain_run.h"
#include "core/terminal_screen.h"

namespace plumvane {

namespace {

// Whether a run scrolls at all, found with a walk that stops at its first scroll.
struct FirstScroll {
    bool found = false;
    struct Writer {
        void ascii(const std::uint8_t*, std::size_t) {}
        void cell(const std::uint8_t*, std::size_t, std::uint32_t) {}
    };
    Writer startCells(std::int64_t) { return {}; }
    void endCells(Writer, std::int64_t) {}
    bool lineEnd(bool) {
        found = true;
        return false;
    }
};

}  // namespace

// The conditions under which every scroll of a plain run takes the top row of the scroll region
// away and brings in a default blank row at its bottom, and the cursor's row holds nothing that
// the run's first row would have to be merged with.
bool TerminalScreen::canArchiveAhead() const {
    return row == scrollBottom && lines[static_cast<std::size_t>(row)].extent == 0 &&
           isDefaultBlank(eraseCell());
}

TerminalScreen::ArchivedAhead TerminalScreen::archiveAhead(std::span<const std::uint8_t> bytes) {
    // A run that stays on the cursor's row (text between colour changes, a prompt) is printed
    // the ordinary way: the ring would cost more than the one row it saves.
    RunCursor cursor{column, wrapPending};
    FirstScroll first;
    const std::size_t looked = walkPlainRun(bytes, columns, cursor, first);
    if (!first.found) return {0, looked};

    const std::int64_t rows = scrollBottom - scrollTop + 1;
    const bool reachesBottom = scrollBottom == rowCount() - 1;
    const bool archive = scrollTop == 0 && reachesBottom && !normalScreen;

    // The ring hears of every scroll; while it is not yet full, each scroll also takes the next
    // row above the cursor away, as scrollRegion would, and the first does what a scroll does
    // besides moving rows.
    struct RegionRun {
        TerminalScreen& screen;
        bool archive;
        bool reachesBottom;
        std::int64_t above;     // rows above the cursor still in the region
        std::int64_t gone = 0;  // of those, the ones taken away
        bool scrolled = false;

        using Writer = PrintedRows::Writer;
        Writer startCells(std::int64_t at) { return screen.printedRows_.startCells(at); }
        void endCells(const Writer& writer, std::int64_t at) {
            screen.printedRows_.endCells(writer, at);
        }
        bool lineEnd(bool wrapped) {
            if (!scrolled) {
                scrolled = true;
                if (reachesBottom) screen.discardResizeTail();
                if (!archive) screen.breakWrapAbove(screen.scrollTop);
            }
            if (gone < above) {
                if (archive) screen.archiveRow(screen.scrollTop + gone);
                ++gone;
            }
            return screen.printedRows_.lineEnd(wrapped);
        }
    };
    RegionRun run{*this, archive, reachesBottom, rows - 1};
    printedRows_.start(columns, rows, archive ? &scrollback : nullptr);
    cursor = {column, wrapPending};
    const std::size_t taken = walkPlainRun(bytes, columns, cursor, run);

    // The rows above the cursor that are left move up to the top of the region, and the ring's
    // rows come in below them, in the storage of the rows that went.
    const auto top = static_cast<std::ptrdiff_t>(scrollTop);
    const auto end = top + static_cast<std::ptrdiff_t>(rows);
    const auto moved = static_cast<std::ptrdiff_t>(run.gone);
    if (moved > 0 && moved < rows - 1) {
        std::rotate(cells.begin() + top, cells.begin() + top + moved, cells.begin() + end);
        std::rotate(lines.begin() + top, lines.begin() + top + moved, lines.begin() + end);
    }
    // The ring's rows are written from the old extents of the rows whose storage they take; rows
    // archived were written in full as they left, and rows that only moved may stay stale.
    const auto firstWritten =
        static_cast<std::int64_t>(end) - static_cast<std::int64_t>(printedRows_.held());
    writeStaleRows(firstWritten, end);
    printedRows_.writeInto(cells, lines, static_cast<std::size_t>(firstWritten));
    column = cursor.column;
    wrapPending = cursor.wrapPending;
    return {taken, taken};
}

}  // namespace plumvane
