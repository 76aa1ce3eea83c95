// One frame as data: the screen's rows at a scroll offset, the cursor and the selection turned
// into one 16-byte record per cell, plus the grid uniform. No GL here: the renderer uploads what
// this produces and issues one draw, and tests compare the records exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/terminal_screen.h"
#include "render/glyph_atlas.h"

namespace plumvane {

struct CellRecord {
    std::uint32_t glyph = 0;       // byte offset of the glyph's bitmap in the atlas
    std::uint32_t foreground = 0;  // 0xRRGGBB
    std::uint32_t background = 0;  // 0xRRGGBB
    std::uint32_t reserved = 0;
    bool operator==(const CellRecord&) const = default;
};
static_assert(sizeof(CellRecord) == 16, "the shader reads four 32-bit values per cell");
static_assert(std::is_trivially_copyable_v<CellRecord>);

struct GridUniform {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t glyphWidth = 0;
    std::uint32_t glyphHeight = 0;
    bool operator==(const GridUniform&) const = default;
};
static_assert(sizeof(GridUniform) == 16);

// A closed range of absolute positions (history rows from the oldest, then the grid), lower
// bound first.
using Selection = std::pair<Position, Position>;

// The platform's selected-text colours as 0xRRGGBB; absent ones take the fallbacks.
struct SelectionColors {
    std::optional<std::uint32_t> text;
    std::optional<std::uint32_t> background;
    bool operator==(const SelectionColors&) const = default;
};

// What a frame shows, independent of where the rows came from.
struct FrameRows {
    std::span<const Row> rows;  // display rows, top first; missing or short rows draw blank
    std::int64_t columns = 1;
    std::int64_t rowCount = 1;
    std::int64_t firstRow = 0;       // absolute row of rows[0]
    std::optional<Position> cursor;  // display row and column of the cursor block
};

// Reused from frame to frame, so steady drawing allocates nothing per cell.
struct Frame {
    std::vector<CellRecord> records;  // row by row, top first: index row * columns + column
    GridUniform grid;
    std::vector<Row> historyRows;  // rows restored from the history when scrolled back
};

// The rows of `screen` at `scrollOffset` (clamped into 0...historyCount). At the bottom the
// grid is read in place; scrolled back, the screen restores the history rows.
FrameRows frameRows(const TerminalScreen& screen, std::int64_t scrollOffset, Frame& frame);

// Fills frame.records (rowCount x columns, nothing else) from `rows`. The atlas must have been
// prepared.
void composeRecords(const FrameRows& rows,
                    const std::optional<Selection>& selection,
                    SelectionColors colors,
                    GlyphAtlas& atlas,
                    Frame& frame);

// frameRows, then composeRecords, then the grid uniform. False, with nothing composed, when the
// grid has more than `maxCells` cells (the most the GPU can address in one buffer).
bool composeFrame(const TerminalScreen& screen,
                  std::int64_t scrollOffset,
                  const std::optional<Selection>& selection,
                  SelectionColors colors,
                  GlyphAtlas& atlas,
                  std::int64_t maxCells,
                  Frame& frame);

}  // namespace plumvane
