// Queries over history and grid together: the rows to draw at a scroll offset, row widths, word
// ranges and copied text, with archived rows answered from their encoded form exactly as the
// same rows answer while they are still on the grid.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/terminal_screen.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

// A screen whose rows hold "L0", "L1", ... with `history` of them scrolled into the scrollback.
TerminalScreen numberedScreen(int columns, int rows, int history) {
    TerminalScreen screen(columns, rows);
    std::string bytes;
    for (int i = 0; i < history + rows; ++i) {
        if (i > 0) bytes += "\r\n";
        bytes += "L" + std::to_string(i);
    }
    screen.feed(bytes);
    return screen;
}

std::vector<std::string> textsOf(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) out.push_back(rowText(row));
    return out;
}

std::vector<std::string> numbered(int from, int count) {
    std::vector<std::string> out;
    for (int i = from; i < from + count; ++i) out.push_back("L" + std::to_string(i));
    return out;
}

TEST(VisibleRows, ShowHistoryThenGridAtEachOffset) {
    const TerminalScreen screen = numberedScreen(10, 24, 100);
    ASSERT_EQ(screen.historyCount(), 100);
    const struct {
        std::int64_t offset;
        std::vector<std::string> rows;
    } cases[] = {
        {0, numbered(100, 24)},
        {-3, numbered(100, 24)},
        {10,
         [] {
             auto rows = numbered(90, 10);
             for (auto& r : numbered(100, 14)) rows.push_back(r);
             return rows;
         }()},
        {24, numbered(76, 24)},
        {500, numbered(0, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::vector<Row> rows = screen.visibleRows(c.offset);
        EXPECT_EQ(textsOf(rows), c.rows);
        for (const Row& row : rows) EXPECT_EQ(row.size(), 10u);
    }
    EXPECT_EQ(screen.visibleRows(0), screen.cells);
}

TEST(VisibleRows, AlternateScreenShowsItsGridOnly) {
    TerminalScreen screen = numberedScreen(10, 4, 20);
    feedEscaped(screen, "\\e[?1049hALT");
    EXPECT_EQ(screen.historyCount(), 0);
    EXPECT_EQ(screen.visibleRows(7), screen.cells);
    EXPECT_EQ(screen.rowWidth(0), 10);
    EXPECT_EQ(screen.rowWidth(4), 0);
}

TEST(VisibleRows, IntoReusesItsStorageOnceWarm) {
    // Once every row has its size, drawing at any offset writes into the same row buffers: no
    // buffer moves, so nothing was allocated.
    const TerminalScreen screen = numberedScreen(80, 24, 100);
    std::vector<Row> rows;
    screen.visibleRowsInto(12, rows);
    const Row* table = rows.data();
    std::vector<const Cell*> buffers;
    for (const Row& row : rows) buffers.push_back(row.data());
    for (std::int64_t offset : {12, 0, 30, 5, 100}) {
        screen.visibleRowsInto(offset, rows);
        EXPECT_EQ(rows, screen.visibleRows(offset));
        ASSERT_EQ(rows.data(), table);
        for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].data(), buffers[i]);
    }
}

TEST(RowWidth, CoversHistoryAndGridOnly) {
    const TerminalScreen screen = numberedScreen(7, 3, 5);
    const std::int64_t cases[][2] = {{-1, 0}, {0, 7}, {4, 7}, {5, 7}, {7, 7}, {8, 0}, {1000, 0}};
    for (const auto& c : cases) EXPECT_EQ(screen.rowWidth(c[0]), c[1]) << c[0];
}

// A row of text fed on a fresh screen, then asked about while it is on the grid (row 0) and,
// after enough line feeds to push it into the history, as archived row 0.
struct QueryCase {
    std::string_view name;
    std::string_view row;  // escaped, fed on a 20-column screen
    std::int64_t column;
    std::int64_t start, end;
};

const QueryCase kWordCases[] = {
    {"inside_a_word", "  hello world", 3, 2, 6},
    {"on_a_space_between_words", "ab   cd", 3, 2, 4},
    {"past_the_end_of_the_text", "0123456789", 15, 10, 19},
    {"far_past_the_row", "0123456789", 500, 10, 19},
    {"negative_column_is_column_0", "word here", -5, 0, 3},
    {"trailing_word_reaches_its_end", "xx yyy", 4, 3, 5},
    {"multibyte_letters_are_one_word", "\\u{e9}t\\u{e9} x", 1, 0, 2},
    {"blank_row_is_one_run", "", 7, 0, 19},
    {"leading_blanks", "   abc", 0, 0, 2},
    {"full_row_word", "abcdefghijklmnopqrst", 19, 0, 19},
};

class Word : public testing::TestWithParam<QueryCase> {};

TEST_P(Word, SameOnTheGridAndArchived) {
    const QueryCase& c = GetParam();
    TerminalScreen screen(20, 3);
    feedEscaped(screen, c.row);
    const auto onGrid = screen.wordRange(0, c.column);
    EXPECT_EQ(onGrid.first, (Position{0, c.start}));
    EXPECT_EQ(onGrid.second, (Position{0, c.end}));
    feedEscaped(screen, "\\r\\n\\n\\n");
    ASSERT_EQ(screen.historyCount(), 1);
    EXPECT_EQ(screen.wordRange(0, c.column), onGrid);
}

INSTANTIATE_TEST_SUITE_P(Snapshot, Word, testing::ValuesIn(kWordCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(WordRange, OutOfRangeRowsComeBackUnchanged) {
    const TerminalScreen screen = numberedScreen(10, 2, 3);
    for (std::int64_t row : {-1, 5, 99}) {
        const auto range = screen.wordRange(row, 4);
        EXPECT_EQ(range.first, (Position{row, 4}));
        EXPECT_EQ(range.second, (Position{row, 4}));
    }
}

TEST(Text, ReadsHistoryAndGridInOrder) {
    TerminalScreen screen(8, 3);
    // "abcdefghij" wraps onto a second row; then a short line, a blank line and two more.
    feedEscaped(screen, "abcdefghij\\r\\nx  y\\r\\n\\r\\nlast\\r\\nend");
    ASSERT_EQ(screen.historyCount(), 3);
    // Absolute rows: 0 "abcdefgh" (wrapped), 1 "ij", 2 "x  y", 3 "", 4 "last", 5 "end".
    const struct {
        std::string_view name;
        Position from, to;
        std::string_view text;
    } cases[] = {
        {"one_row_without_trailing_blanks", {2, 0}, {2, 7}, "x  y"},
        {"wrapped_rows_are_not_joined", {0, 0}, {1, 7}, "abcdefgh\nij"},
        {"history_into_grid", {1, 1}, {4, 1}, "j\nx  y\n\nla"},
        {"inner_columns", {0, 2}, {0, 4}, "cde"},
        {"blanks_inside_the_range_only_before_text", {2, 1}, {2, 2}, ""},
        {"negative_start_counts_from_the_first_row", {-4, -2}, {0, 1}, "ab"},
        {"past_the_end_stops_at_the_last_row", {4, 0}, {99, 99}, "last\nend"},
        {"one_past_the_end_is_empty", {6, 0}, {6, 5}, ""},
        {"before_the_start_is_empty", {-3, 0}, {-1, 5}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(screen.text(c.from, c.to), c.text) << c.name;
}

TEST(Text, EmptyCellTextAddsNothingButKeepsTheBlanksBeforeIt) {
    TerminalScreen screen(6, 2);
    feedEscaped(screen, "a");
    screen.cells[0][3].text = CellText();
    screen.lines[0].extent = 4;
    EXPECT_EQ(screen.text({0, 0}, {0, 5}), "a  ");
    EXPECT_EQ(screen.wordRange(0, 1), std::make_pair(Position{0, 1}, Position{0, 2}));
    const std::string onGrid = screen.text({0, 0}, {0, 5});
    const auto wordOnGrid = screen.wordRange(0, 3);
    feedEscaped(screen, "\\r\\n\\n");
    ASSERT_EQ(screen.historyCount(), 1);
    EXPECT_EQ(screen.text({0, 0}, {0, 5}), onGrid);
    EXPECT_EQ(screen.wordRange(0, 3), wordOnGrid);
}

// Random rows of words, blanks, multi-byte and combining characters and colours: every word range
// and a spread of text ranges give the same answer before and after the rows are archived.
TEST(Queries, ArchivedRowsAnswerLikeGridRows) {
    const std::string_view pieces[] = {"a",       "bc",        " ",          "  ",
                                       "\\u{e9}", "\\u{4e2d}", "e\\u{301}",  "\\e[31m",
                                       "\\e[44m", "\\e[0m",    "\\u{1f600}", "\\e[7m"};
    std::mt19937 random(11);
    for (int n = 0; n < 60; ++n) {
        const int columns = 1 + static_cast<int>(random() % 30);
        const int rows = 64;  // tall enough that the input never scrolls
        TerminalScreen screen(columns, rows);
        std::string input;
        for (int i = 0; i < 25; ++i) input += pieces[random() % std::size(pieces)];
        feedEscaped(screen, input);
        const std::int64_t lastRow = screen.row;
        std::vector<std::pair<Position, Position>> words;
        std::vector<std::string> texts;
        const auto ask = [&](auto&& record) {
            for (std::int64_t r = 0; r <= lastRow; ++r)
                for (std::int64_t c = -1; c <= columns; ++c) record(r, c);
        };
        ask([&](std::int64_t r, std::int64_t c) {
            words.push_back(screen.wordRange(r, c));
            texts.push_back(screen.text({r, c}, {lastRow, columns - 1 - c}));
        });
        std::string scroll = "\\e[0m";
        for (int i = 0; i < rows; ++i) scroll += "\\r\\n";
        feedEscaped(screen, scroll);
        ASSERT_EQ(screen.historyCount(), lastRow + 1);
        ASSERT_EQ(checkInvariants(screen), std::nullopt);
        std::size_t i = 0;
        ask([&](std::int64_t r, std::int64_t c) {
            ASSERT_EQ(screen.wordRange(r, c), words[i])
                << "input " << input << " at " << r << "," << c;
            ASSERT_EQ(screen.text({r, c}, {lastRow, columns - 1 - c}), texts[i])
                << "input " << input << " at " << r << "," << c;
            ++i;
        });
    }
}

}  // namespace
}  // namespace plumvane
