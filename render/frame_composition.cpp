#include "render/frame_composition.h"

#include <algorithm>

#include "render/palette.h"

namespace plumvane {

FrameRows frameRows(const TerminalScreen& screen, std::int64_t scrollOffset, Frame& frame) {
    std::int64_t history = screen.historyCount();
    // The caller keeps the offset within the history; clamping here keeps the cursor and the
    // selection on the rows actually shown when it does not (for example right after the
    // alternate screen took the history away).
    std::int64_t k = std::clamp<std::int64_t>(scrollOffset, 0, history);
    FrameRows rows;
    rows.columns = screen.columns;
    rows.rowCount = screen.rowCount();
    rows.firstRow = history - k;
    if (k < 1) {
        rows.rows = screen.cells;  // the grid itself: nothing is copied at the bottom
    } else {
        screen.visibleRowsInto(k, frame.historyRows);  // reuses the rows of the last frame
        rows.rows = frame.historyRows;
    }
    if (screen.cursorVisible) rows.cursor = Position{screen.row + k, screen.column};
    return rows;
}

void composeRecords(const FrameRows& rows,
                    const std::optional<Selection>& selection,
                    SelectionColors colors,
                    GlyphAtlas& atlas,
                    Frame& frame) {
    const std::uint32_t selectedText = colors.text.value_or(selectedTextFallbackRGB);
    const std::uint32_t selectedBackground =
        colors.background.value_or(selectedTextBackgroundFallbackRGB);
    const auto columns = static_cast<std::size_t>(std::max<std::int64_t>(rows.columns, 0));
    const auto rowCount = static_cast<std::size_t>(std::max<std::int64_t>(rows.rowCount, 0));
    frame.records.resize(columns * rowCount);
    static const Row noRow;
    static const Cell blank = Cell::blank();

    for (std::size_t i = 0; i < rowCount; ++i) {
        const Row& row = i < rows.rows.size() ? rows.rows[i] : noRow;
        const auto absoluteRow = rows.firstRow + static_cast<std::int64_t>(i);
        CellRecord* out = frame.records.data() + i * columns;
        for (std::size_t j = 0; j < columns; ++j) {
            const Cell& cell = j < row.size() ? row[j] : blank;
            std::uint32_t fg = resolveColor(cell.foreground);
            std::uint32_t bg = resolveColor(cell.background);
            const Position display{static_cast<std::int64_t>(i), static_cast<std::int64_t>(j)};
            const Position absolute{absoluteRow, static_cast<std::int64_t>(j)};
            if (rows.cursor == display) {
                // A light block with the text in the cell's own background colour; the cursor
                // wins over the selection so it stays visible inside one.
                fg = bg;
                bg = cursorBlockRGB;
            } else if (selection && selection->first <= absolute && absolute <= selection->second) {
                // Text keeps its own colour unless it is the default or would vanish on the
                // highlight.
                if (cell.foreground.kind() == Color::Kind::defaultForeground ||
                    fg == selectedBackground)
                    fg = selectedText;
                bg = selectedBackground;
            }
            out[j] = CellRecord{atlas.glyphOffset(cell.text), fg, bg, 0};
        }
    }
}

bool composeFrame(const TerminalScreen& screen,
                  std::int64_t scrollOffset,
                  const std::optional<Selection>& selection,
                  SelectionColors colors,
                  GlyphAtlas& atlas,
                  std::int64_t maxCells,
                  Frame& frame) {
    const std::int64_t columns = screen.columns;
    const std::int64_t rowCount = screen.rowCount();
    if (columns < 1 || rowCount < 1 || columns > maxCells / rowCount) return false;
    composeRecords(frameRows(screen, scrollOffset, frame), selection, colors, atlas, frame);
    GlyphSize glyph = atlas.glyphSize();
    frame.grid = {static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rowCount),
                  static_cast<std::uint32_t>(glyph.width),
                  static_cast<std::uint32_t>(glyph.height)};
    return true;
}

}  // namespace plumvane
