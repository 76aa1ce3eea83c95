// Archiving ahead: a run of plain text that scrolls a whole scroll region away never needs its
// rows as cells until the end. While the cursor sits on the region's bottom row, every line feed
// and autowrap takes the region's top row away (to the scrollback when the region is the whole
// main screen, nowhere otherwise) and brings in a default blank row, so the region at any moment
// holds the last rows the run printed. Those rows are kept as bytes in a ring; each one that
// would scroll off is archived straight from its bytes or dropped, and only the rows left at
// the end of the run are written into the region as cells (core/printed_rows.h).
#include <span>

#include "core/plain_run.h"
#include "core/terminal_screen.h"

namespace plumvane {

namespace {

// Counts the scrolls of a run up to `limit`, where it stops the walk: only whether the run
// scrolls that far matters.
struct ScrollCounter {
    std::int64_t limit = 0;
    std::int64_t scrolls = 0;
    struct Writer {
        void ascii(const std::uint8_t*, std::size_t) {}
        void cell(const std::uint8_t*, std::size_t, std::uint32_t) {}
    };
    Writer startCells(std::int64_t) { return {}; }
    void endCells(Writer, std::int64_t) {}
    bool lineEnd(bool) { return ++scrolls < limit; }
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
    const std::int64_t rows = scrollBottom - scrollTop + 1;
    // A run that does not scroll the region away is printed the ordinary way: the ring would
    // cost more than the rows it saves. Only its first region's worth is looked at to find out.
    RunCursor cursor{column, wrapPending};
    ScrollCounter counter{rows};
    const std::size_t looked = walkPlainRun(bytes, columns, cursor, counter);
    if (counter.scrolls < rows) return {0, looked};

    // What the scrolls do besides moving rows, as scrollRegion does it once per scroll; then
    // the first rows - 1 scrolls take the region above the cursor, as they would one by one.
    const bool reachesBottom = scrollBottom == rowCount() - 1;
    const bool archive = scrollTop == 0 && reachesBottom && !normalScreen;
    if (reachesBottom) discardResizeTail();
    if (archive) {
        for (std::int64_t r = 0; r + 1 < rows; ++r) archiveRow(r);
    } else {
        breakWrapAbove(scrollTop);
    }
    cursor = {column, wrapPending};
    printedRows_.start(columns, rows, archive ? &scrollback : nullptr);
    const std::size_t taken = walkPlainRun(bytes, columns, cursor, printedRows_);
    printedRows_.writeInto(cells, lines, static_cast<std::size_t>(scrollTop));
    column = cursor.column;
    wrapPending = cursor.wrapPending;
    return {taken, taken};
}

}  // namespace plumvane
