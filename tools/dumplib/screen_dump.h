// The two ways plumvane-dump prints a screen, shared with the tests so that a failing test shows
// a screen exactly as the driver does. Rows are written as their text: the cell texts from
// column 0 through the last cell whose text is not " " (the archive's trimming rule).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/terminal_screen.h"

namespace plumvane {

std::string rowText(std::span<const Cell> cells);
std::string rowText(const ArchivedRow& row);

// The grid's row texts, top row first.
std::vector<std::string> gridTexts(const TerminalScreen& screen);
// The scrollback's row texts, oldest first.
std::vector<std::string> scrollbackTexts(const TerminalScreen& screen);

// Rows of cells with their line records, as a JSON array in the grid's row format.
std::string rowsJson(const std::vector<Row>& cells,
                     const std::vector<LineInfo>& lines,
                     bool withCells = false);

// One line per grid row; with `history`, the scrollback rows come first, oldest first.
std::string dumpText(const TerminalScreen& screen, bool history = false);

// The whole screen as one JSON object: size, cursor, modes, rendition, parser state, the grid,
// the saved primary screen, the scrollback and the resize tail. With `cells`, every row also
// lists the text of each of its cells.
std::string dumpJson(const TerminalScreen& screen, bool cells = false);

}  // namespace plumvane
