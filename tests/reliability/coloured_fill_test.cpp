// Coloured erases skip rows that already hold the erase cell everywhere and copy the rest in
// blocks. A row that differs from the erase cell anywhere (first cell, last cell, one colour in
// the middle) must still come out filled, for every kind of coloured erase.
#include <string>

#include <gtest/gtest.h>

#include "core/terminal_screen.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"

namespace plumvane {
namespace {

struct FillCase {
    const char* name;
    std::string before;  // escaped: leaves rows almost, but not quite, filled with red blanks
    std::string erase;   // escaped: a coloured erase of the whole screen or of row 0
};

void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }

const FillCase cases[] = {
    {"last_cell_differs", "\\e[41m\\e[2J\\e[1;33Hx", "\\e[41m\\e[2J"},
    {"first_cell_differs", "\\e[41m\\e[2J\\e[1;1H\\e[0mx", "\\e[41m\\e[2J"},
    {"middle_cell_other_colour", "\\e[41m\\e[2J\\e[1;17H\\e[42m \\e[0m", "\\e[41m\\e[2J"},
    {"same_text_other_background", "\\e[42m\\e[2J", "\\e[41m\\e[2J"},
    {"bold_inverse_erase", "\\e[41m\\e[2J\\e[3;5Hy", "\\e[1;7;31m\\e[2J"},
    {"erase_line_over_a_differing_tail", "\\e[41m\\e[2J\\e[1;33Hz\\e[1;1H", "\\e[41m\\e[K"},
    {"erase_characters_over_text", "\\e[41m\\e[2J\\e[1;1Habc\\e[1;1H", "\\e[41m\\e[33X"},
};

class ColouredFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(ColouredFill, EveryErasedCellHoldsTheEraseCell) {
    const FillCase& c = GetParam();
    TerminalScreen screen = screenOfSize(33, 4);
    feedEscaped(screen, c.before);
    feedEscaped(screen, c.erase);
    const Cell blank = screen.eraseCell();
    const bool wholeScreen = c.erase.find("[2J") != std::string::npos;
    for (std::size_t r = 0; r < (wholeScreen ? screen.cells.size() : 1); ++r)
        for (std::size_t col = 0; col < screen.cells[r].size(); ++col)
            ASSERT_EQ(screen.cells[r][col], blank) << "row " << r << " column " << col;
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Erases, ColouredFill, ::testing::ValuesIn(cases), [](const auto& info) {
    return std::string(info.param.name);
});

}  // namespace
}  // namespace plumvane
