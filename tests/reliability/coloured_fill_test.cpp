// Coloured blanks take shortcuts: erases skip rows that already hold the erase cell everywhere
// and copy the rest in blocks, and a blank row of one colour is archived as one run without
// looking at each cell. A row that differs from the erase cell anywhere (first cell, last cell,
// one colour in the middle) must still come out filled, and an archived row of coloured blanks
// must restore exactly, with the run closed where its cells end.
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

TEST(ColouredBlankRows, ArchiveAsOneRunAndRestoreExactly) {
    TerminalScreen screen = screenOfSize(33, 4);
    // The first scroll archives the default rows and brings in blue ones, the second archives
    // those and brings in inverse bold green-on-blue ones, the third archives those.
    feedEscaped(screen, "\\e[44m\\e[4S\\e[1;7;32m\\e[4S\\e[4S");
    ASSERT_EQ(screen.scrollback.size(), 12u);
    const Cell blue{CellText::space(), Color::defaultForeground(), Color::indexed(4)};
    // Bold brightens green to 10, and inverse swaps it with the blue background still set.
    const Cell inverseGreen{CellText::space(), Color::indexed(4), Color::indexed(10)};
    for (std::size_t r = 4; r < 12; ++r) {
        const Cell expected = r < 8 ? blue : inverseGreen;
        const ArchivedRow& row = screen.scrollback[r];
        EXPECT_EQ(row.restoredCells(), std::vector<Cell>(33, expected)) << "row " << r;
        EXPECT_TRUE(row.text().empty());
        EXPECT_FALSE(row.isPlainASCII());
        ASSERT_EQ(row.styles().size(), 1u);
        EXPECT_EQ(row.styles()[0], (StyleChange{0, expected.foreground, expected.background}));
    }
    // Fewer cells than the width: the run ends where the cells do.
    const ArchivedRow narrow(std::vector<Cell>(10, blue), 33, LineInfo{10, false});
    std::vector<Cell> restored(10, blue);
    restored.resize(33, Cell::blank());
    EXPECT_EQ(narrow.restoredCells(), restored);
    EXPECT_EQ(narrow.styles().size(), 2u);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

}  // namespace
}  // namespace plumvane
