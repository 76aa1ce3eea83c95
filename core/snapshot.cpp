// Read-only queries over history and grid together, in absolute rows: the rows to draw at a
// scroll offset, and the width, word and text queries of selection and copy. Archived rows are
// answered from their encoded text; only the rows that are drawn are restored to cells.
#include <algorithm>

#include "core/archived_text.h"
#include "core/terminal_screen.h"

namespace plumvane {

namespace {

// Calls visit(column, bytes) for the stored cells of an absolute row from column 0 until it
// returns false. Cells of an archived row past the end of its text are not visited: they are
// blanks. Rows outside the screen visit nothing.
template <typename Visit>
void forEachStoredCell(const TerminalScreen& screen, std::int64_t row, Visit&& visit) {
    const std::int64_t history = screen.historyCount();
    if (row < 0) return;
    if (row < history) {
        const ArchivedRow& archived = screen.scrollback[static_cast<std::size_t>(row)];
        std::int64_t column = 0;
        for (ArchivedCellWalker walker(archived.text());
             !walker.done() && column < archived.width(); ++column)
            if (!visit(column, walker.next().bytes)) return;
        return;
    }
    if (row - history >= screen.rowCount()) return;
    const Row& cells = screen.cells[static_cast<std::size_t>(row - history)];
    for (std::size_t column = 0; column < cells.size(); ++column)
        if (!visit(static_cast<std::int64_t>(column), cells[column].text.view())) return;
}

bool isBlank(std::string_view text) { return text.size() == 1 && text[0] == ' '; }

}  // namespace

std::vector<Row> TerminalScreen::visibleRows(std::int64_t scrollOffset) const {
    std::vector<Row> rows;
    visibleRowsInto(scrollOffset, rows);
    return rows;
}

void TerminalScreen::visibleRowsInto(std::int64_t scrollOffset, std::vector<Row>& rows) const {
    const std::int64_t gridRows = rowCount();
    const std::int64_t history = historyCount();
    const std::int64_t back = std::clamp<std::int64_t>(scrollOffset, 0, history);
    const std::int64_t fromHistory = std::min(back, gridRows);
    const std::int64_t first = history - back;
    rows.resize(static_cast<std::size_t>(gridRows));
    for (std::int64_t i = 0; i < fromHistory; ++i)
        scrollback[static_cast<std::size_t>(first + i)].restoreInto(
            rows[static_cast<std::size_t>(i)]);
    for (std::int64_t i = 0; i < gridRows - fromHistory; ++i)
        rows[static_cast<std::size_t>(fromHistory + i)] = cells[static_cast<std::size_t>(i)];
}

std::int64_t TerminalScreen::rowWidth(std::int64_t absoluteRow) const {
    const std::int64_t history = historyCount();
    if (absoluteRow < 0) return 0;
    if (absoluteRow < history) return scrollback[static_cast<std::size_t>(absoluteRow)].width();
    if (absoluteRow - history < rowCount())
        return static_cast<std::int64_t>(
            cells[static_cast<std::size_t>(absoluteRow - history)].size());
    return 0;
}

// Walks the row once from the left: a run starts at every change between blank and non-blank,
// and the run holding the clicked cell ends before the first change after it. An archived row's
// cells past its text are one blank run up to the row's end.
std::pair<Position, Position> TerminalScreen::wordRange(std::int64_t absoluteRow,
                                                        std::int64_t column) const {
    const std::int64_t width = rowWidth(absoluteRow);
    if (width == 0) return {{absoluteRow, column}, {absoluteRow, column}};
    const std::int64_t clicked = std::clamp<std::int64_t>(column, 0, width - 1);
    std::int64_t start = 0;
    std::int64_t visited = 0;
    std::optional<std::int64_t> end;
    bool previousBlank = false;
    forEachStoredCell(*this, absoluteRow, [&](std::int64_t c, std::string_view text) {
        const bool blank = isBlank(text);
        if (c > 0 && blank != previousBlank) {
            if (c > clicked) {
                end = c - 1;
                return false;
            }
            start = c;
        }
        previousBlank = blank;
        visited = c + 1;
        return true;
    });
    if (!end) {
        // The run reaches the stored cells' end; blanks after it continue a blank run or start one.
        const bool trailingBlanks = visited < width;
        if (trailingBlanks && visited > 0 && !previousBlank) {
            if (clicked >= visited)
                start = visited;
            else
                end = visited - 1;
        }
        if (!end) end = width - 1;
    }
    return {{absoluteRow, start}, {absoluteRow, *end}};
}

std::string TerminalScreen::text(Position from, Position to) const {
    const std::int64_t total = historyCount() + rowCount();
    std::string out;
    if (total < 1 || from.row >= total || to.row < 0) return out;
    const std::int64_t first = std::max<std::int64_t>(from.row, 0);
    const std::int64_t last = std::min(total - 1, to.row);
    for (std::int64_t r = first; r <= last; ++r) {
        if (r > first) out += '\n';
        const std::int64_t width = rowWidth(r);
        const std::int64_t lo = r == from.row ? std::max<std::int64_t>(from.column, 0) : 0;
        const std::int64_t hi = r == to.row ? std::min(width - 1, to.column) : width - 1;
        if (hi < lo) continue;
        // Blanks are written only once a non-blank cell follows them, so trailing blanks of the
        // range (and the unstored ones of an archived row) add nothing.
        std::int64_t pendingBlanks = 0;
        forEachStoredCell(*this, r, [&](std::int64_t c, std::string_view cellText) {
            if (c > hi) return false;
            if (c < lo) return true;
            if (isBlank(cellText)) {
                ++pendingBlanks;
            } else {
                out.append(static_cast<std::size_t>(pendingBlanks), ' ');
                pendingBlanks = 0;
                out += cellText;
            }
            return true;
        });
    }
    return out;
}

}  // namespace plumvane
