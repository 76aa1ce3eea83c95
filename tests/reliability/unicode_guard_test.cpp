// Characters that have broken other terminals' cell models: a combining mark arriving while the
// cursor waits to wrap, joiner sequences, invisible and direction-changing characters in the last
// column, and a hundred thousand combining marks in a row. Each code point takes its own cell and
// wraps like any character, no cell text outgrows its storage, and every row survives archiving.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/terminal_screen.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"

namespace plumvane {
namespace {

struct Placement {
    std::int64_t row, column;
    std::string text;
};

struct UnicodeCase {
    const char* name;
    std::int64_t columns;
    std::string input;  // escaped notation
    std::vector<Placement> cells;
    bool firstRowWrapped;
    bool wrapPending;
};

void PrintTo(const UnicodeCase& c, std::ostream* out) { *out << c.name; }

const UnicodeCase cases[] = {
    {"combining_mark_after_a_full_row_wraps",
     5,
     "abcde\\u{301}",
     {{0, 4, "e"}, {1, 0, "\u0301"}},
     true,
     false},
    {"joiner_sequence_is_one_cell_per_code_point",
     10,
     "\\u{1f468}\\u{200d}\\u{1f469}\\u{200d}\\u{1f467}",
     {{0, 0, "\U0001F468"},
      {0, 1, "\u200D"},
      {0, 2, "\U0001F469"},
      {0, 3, "\u200D"},
      {0, 4, "\U0001F467"}},
     false,
     false},
    {"zero_width_space_in_the_last_column",
     80,
     "\\e[80G\\u{200b}",
     {{0, 79, "\u200B"}},
     false,
     true},
    {"byte_order_mark_in_the_last_column",
     80,
     "\\e[80G\\u{feff}",
     {{0, 79, "\uFEFF"}},
     false,
     true},
    {"right_to_left_override_in_the_last_column_then_text",
     80,
     "\\e[80G\\u{202e}x",
     {{0, 79, "\u202E"}, {1, 0, "x"}},
     true,
     false},
};

class UnicodeGuard : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeGuard, OneCellPerCodePointAndArchivedIntact) {
    const UnicodeCase& c = GetParam();
    TerminalScreen screen = screenOfSize(c.columns, 3);
    feedEscaped(screen, c.input);
    ASSERT_EQ(checkInvariants(screen), std::nullopt);
    for (const Placement& p : c.cells)
        EXPECT_EQ(screen.cells[p.row][p.column].text.view(), p.text)
            << "row " << p.row << " column " << p.column;
    EXPECT_EQ(screen.lines[0].wrapped, c.firstRowWrapped);
    EXPECT_EQ(screen.wrapPending, c.wrapPending);

    // Scrolling the whole screen off archives every row; each must restore to what it showed.
    const std::vector<Row> shown = screen.cells;
    feedEscaped(screen, "\\e[3S");
    ASSERT_EQ(screen.scrollback.size(), shown.size());
    for (std::size_t r = 0; r < shown.size(); ++r)
        EXPECT_EQ(screen.scrollback[r].restoredCells(), shown[r]) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Characters,
                         UnicodeGuard,
                         ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnicodeGuard, HundredThousandCombiningMarksFillRowsAndArchiveIntact) {
    constexpr int marks = 100'000;
    TerminalScreen screen = screenOfSize(80, 24);
    std::string stream = "a";
    for (int i = 0; i < marks; ++i) stream += "\u0301";
    screen.feed(stream);
    ASSERT_EQ(checkInvariants(screen), std::nullopt);

    // Cell k of the stream lands on absolute row k / 80, column k % 80.
    const auto expected = [](std::int64_t k) { return k == 0 ? std::string("a") : "\u0301"; };
    const std::int64_t total = marks + 1;
    ASSERT_EQ(screen.historyCount() + screen.row, (total - 1) / 80);
    std::vector<Cell> cells;
    for (std::int64_t r = 0; r < screen.historyCount(); ++r) {
        screen.scrollback[static_cast<std::size_t>(r)].restoreInto(cells);
        for (std::int64_t c = 0; c < 80; ++c)
            ASSERT_EQ(cells[static_cast<std::size_t>(c)].text.view(), expected(r * 80 + c))
                << "archived row " << r << " column " << c;
        ASSERT_TRUE(screen.scrollback[static_cast<std::size_t>(r)].info().wrapped);
    }
    const std::int64_t last = total - screen.historyCount() * 80;
    for (std::int64_t k = 0; k < last; ++k)
        ASSERT_EQ(screen.cells[k / 80][k % 80].text.view(),
                  expected(screen.historyCount() * 80 + k));
}

}  // namespace
}  // namespace plumvane
