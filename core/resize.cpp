// Resizing: a change of height moves rows between the grid, the scrollback and the resize tail;
// a change of width rewraps the primary screen's whole history through the Reflow builder; the
// alternate screen is only cut or padded.
#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "core/reflow.h"
#include "core/terminal_screen.h"

namespace plumvane {

namespace {

using Grid = TerminalScreen::Grid;

// The last row that holds content or continues on the next one; none for a blank grid.
std::optional<std::int64_t> lastContentRow(const std::vector<LineInfo>& lines) {
    for (auto r = static_cast<std::int64_t>(lines.size()) - 1; r >= 0; --r) {
        const LineInfo& info = lines[static_cast<std::size_t>(r)];
        if (info.extent > 0 || info.wrapped) return r;
    }
    return std::nullopt;
}

ArchivedRow archived(const Row& row, const LineInfo& info) {
    return ArchivedRow(std::span<const Cell>(row), static_cast<std::int64_t>(row.size()), info);
}

// An archived row back in the grid, `width` cells wide whatever width it was stored with.
void appendRestored(Grid& grid, const ArchivedRow& row, std::int64_t width) {
    Row cells = row.restoredCells();
    cells.resize(static_cast<std::size_t>(width), Cell::blank());
    grid.cells.push_back(std::move(cells));
    LineInfo info = row.info();
    info.extent = std::min(info.extent, width);
    grid.lines.push_back(info);
}

void padWithBlankRows(Grid& grid, std::int64_t rows, std::int64_t width) {
    const auto count = static_cast<std::size_t>(rows);
    if (grid.cells.size() >= count) return;
    grid.cells.resize(count, Row(static_cast<std::size_t>(width), Cell::blank()));
    grid.lines.resize(count, LineInfo{});
}

// The rows above the cursor that no longer fit go to the scrollback, the rows below the new
// bottom onto the resize tail; absolute row numbers of the rows that stay do not change.
void shrinkHeight(Grid& grid, std::int64_t newRows, ArchivedRows& scrollback, ArchivedRows& tail) {
    const auto oldRows = static_cast<std::int64_t>(grid.cells.size());
    const std::int64_t up = grid.cursor.row - newRows + 1;
    const std::int64_t top = std::max<std::int64_t>(up, 0);
    const std::int64_t bottom = top + newRows;
    for (std::int64_t r = 0; r < up; ++r)
        scrollback.push_back(archived(grid.cells[static_cast<std::size_t>(r)],
                                      grid.lines[static_cast<std::size_t>(r)]));
    // While the tail holds rows, every row down to the old bottom goes onto it so that it stays
    // contiguous with the grid; otherwise blank rows below the last content are dropped.
    const std::int64_t contentEnd =
        !tail.empty() ? oldRows
                      : std::max<std::int64_t>(lastContentRow(grid.lines).value_or(-1) + 1, 1);
    for (std::int64_t r = contentEnd - 1; r >= bottom; --r)
        tail.push_back(archived(grid.cells[static_cast<std::size_t>(r)],
                                grid.lines[static_cast<std::size_t>(r)]));
    grid.cells.erase(grid.cells.begin() + bottom, grid.cells.end());
    grid.lines.erase(grid.lines.begin() + bottom, grid.lines.end());
    grid.cells.erase(grid.cells.begin(), grid.cells.begin() + top);
    grid.lines.erase(grid.lines.begin(), grid.lines.begin() + top);
    grid.cursor.row -= top;
    if (grid.savedCursor)
        grid.savedCursor->row =
            std::clamp<std::int64_t>(grid.savedCursor->row - top, 0, newRows - 1);
}

// Rows come back from the resize tail first (they were below the grid), then from the
// scrollback above it.
void growHeight(Grid& grid,
                std::int64_t newRows,
                std::int64_t width,
                ArchivedRows& scrollback,
                ArchivedRows& tail) {
    const std::int64_t extra = newRows - static_cast<std::int64_t>(grid.cells.size());
    const std::int64_t fromTail = std::min(static_cast<std::int64_t>(tail.size()), extra);
    const std::int64_t fromHistory =
        std::min(static_cast<std::int64_t>(scrollback.size()), extra - fromTail);
    Grid grown;
    grown.cells.reserve(static_cast<std::size_t>(newRows));
    grown.lines.reserve(static_cast<std::size_t>(newRows));
    const auto historyStart = scrollback.end() - fromHistory;
    for (auto it = historyStart; it != scrollback.end(); ++it) appendRestored(grown, *it, width);
    scrollback.erase(historyStart, scrollback.end());
    std::move(grid.cells.begin(), grid.cells.end(), std::back_inserter(grown.cells));
    grown.lines.insert(grown.lines.end(), grid.lines.begin(), grid.lines.end());
    for (std::int64_t i = 0; i < fromTail; ++i) {
        appendRestored(grown, tail.back(), width);
        tail.pop_back();
    }
    grown.cursor = grid.cursor;
    grown.cursor.row += fromHistory;
    grown.savedCursor = grid.savedCursor;
    if (grown.savedCursor) grown.savedCursor->row += fromHistory;
    grid = std::move(grown);
}

// Feeds grid rows 0 ... last with the cursor, the saved cursor and the anchor, and returns last:
// blank rows below the content and the cursor are not carried (the cut pads the grid again),
// except while the resize tail continues below the grid.
std::int64_t feedGrid(Reflow& builder,
                      Grid& grid,
                      std::int64_t history,
                      bool tailHeld,
                      std::optional<std::int64_t> topRow) {
    const auto rows = static_cast<std::int64_t>(grid.cells.size());
    Cursor& cursor = grid.cursor;
    cursor.row = std::clamp<std::int64_t>(cursor.row, 0, std::max<std::int64_t>(rows, 1) - 1);
    const std::int64_t last =
        tailHeld ? rows - 1 : std::max(cursor.row, lastContentRow(grid.lines).value_or(cursor.row));
    for (std::int64_t r = 0; r <= last && r < rows; ++r) {
        std::optional<Reflow::RowCursor> rowCursor;
        if (r == cursor.row) rowCursor = Reflow::RowCursor{cursor.column, cursor.wrapPending};
        std::optional<std::int64_t> savedColumn;
        if (grid.savedCursor && grid.savedCursor->row == r)
            savedColumn = std::max<std::int64_t>(grid.savedCursor->column, 0);
        const LineInfo& info = grid.lines[static_cast<std::size_t>(r)];
        builder.appendCells(grid.cells[static_cast<std::size_t>(r)], info.extent, info.wrapped,
                            rowCursor, savedColumn, topRow && history + r == *topRow);
    }
    grid.cells.clear();
    grid.lines.clear();
    return last;
}

// The grid shows the last rows of the rewrapped content but never starts below the cursor's row;
// the rows above it become the scrollback, the rows below it the resize tail (nearest row last).
Grid cutRows(Reflow& builder,
             std::int64_t newColumns,
             std::int64_t newRows,
             ArchivedRows& scrollback,
             ArchivedRows& resizeTail) {
    ArchivedRows& rows = builder.rows;
    const auto total = static_cast<std::int64_t>(rows.size());
    const Cursor placed =
        builder.cursor.value_or(Cursor{std::max<std::int64_t>(total - 1, 0), 0, false});
    const std::int64_t above = std::min(std::max<std::int64_t>(total - newRows, 0), placed.row);
    const std::int64_t end = std::min(total, above + newRows);
    Grid grid;
    grid.cells.reserve(static_cast<std::size_t>(newRows));
    grid.lines.reserve(static_cast<std::size_t>(newRows));
    for (std::int64_t i = above; i < end; ++i)
        appendRestored(grid, rows[static_cast<std::size_t>(i)], newColumns);
    padWithBlankRows(grid, newRows, newColumns);
    for (std::int64_t i = total - 1; i >= end; --i)
        resizeTail.push_back(std::move(rows[static_cast<std::size_t>(i)]));
    rows.resize(static_cast<std::size_t>(above));
    scrollback = std::move(rows);

    grid.cursor = Cursor{placed.row - above, placed.column, placed.wrapPending};
    if (builder.savedCursor)
        grid.savedCursor =
            Position{std::clamp<std::int64_t>(builder.savedCursor->row - above, 0, newRows - 1),
                     std::min(newColumns - 1, builder.savedCursor->column)};
    return grid;
}

}  // namespace

std::optional<std::int64_t> TerminalScreen::resize(std::int64_t newColumns,
                                                   std::int64_t newRows,
                                                   std::optional<std::int64_t> topRow) {
    newColumns = std::clamp<std::int64_t>(newColumns, 1, maxColumns);
    newRows = std::clamp<std::int64_t>(newRows, 1, maxRows);
    if (topRow) topRow = std::clamp<std::int64_t>(*topRow, 0, historyCount() + rowCount() - 1);
    if (newColumns == columns && newRows == rowCount()) {
        if (normalScreen) return std::nullopt;
        return topRow;
    }

    std::optional<std::int64_t> result;
    if (normalScreen) {
        if (newColumns == columns)
            *normalScreen = changeHeight(std::move(*normalScreen), newRows);
        else
            *normalScreen =
                reflow(std::move(*normalScreen), newColumns, newRows, std::nullopt).first;
        fitAlternateScreen(newColumns, newRows);
    } else {
        Grid grid{std::move(cells), std::move(lines), Cursor{row, column, wrapPending},
                  savedCursor};
        if (newColumns == columns) {
            grid = changeHeight(std::move(grid), newRows);
            result = topRow;
        } else {
            std::tie(grid, result) = reflow(std::move(grid), newColumns, newRows, topRow);
        }
        cells = std::move(grid.cells);
        lines = std::move(grid.lines);
        row = grid.cursor.row;
        column = grid.cursor.column;
        wrapPending = grid.cursor.wrapPending;
        savedCursor = grid.savedCursor;
    }

    columns = newColumns;
    scrollTop = 0;
    scrollBottom = newRows - 1;
    ++screenEpoch;
    if (!result) return std::nullopt;
    return std::clamp<std::int64_t>(*result, 0,
                                    static_cast<std::int64_t>(scrollback.size()) + newRows - 1);
}

void TerminalScreen::fitAlternateScreen(std::int64_t newColumns, std::int64_t newRows) {
    const std::int64_t oldRows = rowCount();
    const std::int64_t drop = std::max<std::int64_t>(row - newRows + 1, 0);
    const std::int64_t keepEnd = std::min(drop + newRows, oldRows);
    std::vector<Row> kept;
    std::vector<LineInfo> keptLines;
    kept.reserve(static_cast<std::size_t>(newRows));
    keptLines.reserve(static_cast<std::size_t>(newRows));
    for (std::int64_t r = drop; r < keepEnd; ++r) {
        Row& cellsOfRow = cells[static_cast<std::size_t>(r)];
        cellsOfRow.resize(static_cast<std::size_t>(newColumns), Cell::blank());
        kept.push_back(std::move(cellsOfRow));
        // Wrapped flags are not carried: the alternate screen is never rewrapped. The extent is
        // cut with the row, so every cell at or after it is still blank.
        const std::int64_t extent = lines[static_cast<std::size_t>(r)].extent;
        keptLines.push_back(LineInfo{std::min(extent, newColumns), false});
    }
    cells = std::move(kept);
    lines = std::move(keptLines);
    cells.resize(static_cast<std::size_t>(newRows),
                 Row(static_cast<std::size_t>(newColumns), Cell::blank()));
    lines.resize(static_cast<std::size_t>(newRows), LineInfo{});
    row = std::clamp<std::int64_t>(row - drop, 0, newRows - 1);
    column = std::clamp<std::int64_t>(column, 0, newColumns - 1);
    wrapPending = false;
    // Restoring clamps anyway; keeping the saved cursor inside the grid keeps it a valid position.
    if (savedCursor)
        savedCursor = Position{std::clamp<std::int64_t>(savedCursor->row, 0, newRows - 1),
                               std::clamp<std::int64_t>(savedCursor->column, 0, newColumns - 1)};
}

TerminalScreen::Grid TerminalScreen::changeHeight(Grid grid, std::int64_t newRows) {
    const auto oldRows = static_cast<std::int64_t>(grid.cells.size());
    const std::int64_t width =
        grid.cells.empty() ? columns : static_cast<std::int64_t>(grid.cells.front().size());
    grid.cursor.row =
        std::clamp<std::int64_t>(grid.cursor.row, 0, std::max<std::int64_t>(oldRows, 1) - 1);
    if (newRows < oldRows)
        shrinkHeight(grid, newRows, scrollback, resizeTail);
    else
        growHeight(grid, newRows, width, scrollback, resizeTail);
    padWithBlankRows(grid, newRows, width);
    return grid;
}

std::pair<TerminalScreen::Grid, std::optional<std::int64_t>> TerminalScreen::reflow(
    Grid grid, std::int64_t newColumns, std::int64_t newRows, std::optional<std::int64_t> topRow) {
    const auto oldHistory = static_cast<std::int64_t>(scrollback.size());
    Reflow builder(newColumns);

    {
        ArchivedRows history = std::exchange(scrollback, {});
        feedHistory(builder, history, topRow, historyThreads(history.size()));
    }
    const std::int64_t last = feedGrid(builder, grid, oldHistory, !resizeTail.empty(), topRow);
    ArchivedRows tail = std::exchange(resizeTail, {});
    for (auto it = tail.rbegin(); it != tail.rend(); ++it)
        builder.appendConsumed(std::move(*it), false);
    if (builder.lineLength > 0) builder.finishLine();

    const auto total = static_cast<std::int64_t>(builder.rows.size());
    Grid result = cutRows(builder, newColumns, newRows, scrollback, resizeTail);
    if (!result.savedCursor && grid.savedCursor) {
        // Saved on a blank row below everything that was carried: it keeps its screen row.
        result.savedCursor =
            Position{std::clamp<std::int64_t>(grid.savedCursor->row, 0, newRows - 1),
                     std::clamp<std::int64_t>(grid.savedCursor->column, 0, newColumns - 1)};
    }
    std::optional<std::int64_t> newTop;
    if (builder.anchoredRow) {
        newTop = builder.anchoredRow;
    } else if (topRow) {
        // The old top row was a blank row below the last one carried: it keeps its distance.
        newTop = *topRow + total - oldHistory - last - 1;
    }
    return {std::move(result), newTop};
}

}  // namespace plumvane
