// The Reflow builder on its own: old rows in, rows of the new width out, with the cursor, the
// saved cursor and the anchor carried through the rewrap.
#include "core/reflow.h"
#include "core/archived_text.h"
#include "core/block_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace plumvane {
namespace {

// One old row fed to the builder, as text (one ASCII character per cell).
struct OldRow {
    std::string_view text;
    int width;
    int extent;
    bool wrapped = false;
    std::optional<Reflow::RowCursor> cursor = {};
    std::optional<std::int64_t> savedColumn = {};
    bool anchor = false;
    bool archivedAscii = false;  // fed through appendASCII instead of appendCells
};

struct NewRow {
    std::string_view text;  // trailing spaces trimmed, as archived
    std::int64_t extent;
    bool wrapped = false;
};

struct BuilderCase {
    std::string_view name;
    int columns;
    std::vector<OldRow> input;
    std::vector<NewRow> rows;
    std::optional<Cursor> cursor = {};
    std::optional<Position> savedCursor = {};
    std::optional<std::int64_t> anchoredRow = {};
};

std::vector<Cell> cellsOf(std::string_view text, int width) {
    std::vector<Cell> cells(static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < text.size(); ++i) cells[i].text = CellText(text[i]);
    return cells;
}

std::string textOf(const ArchivedRow& row) {
    std::string out;
    for (const Cell& cell : row.restoredCells()) out += cell.text.view();
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

const BuilderCase kCases[] = {
    {"ten_letters_cut_at_four",
     4,
     {{"abcdefghij", 10, 10}},
     {{"abcd", 4, true}, {"efgh", 4, true}, {"ij", 2, false}}},
    {"wrapped_row_joins_its_continuation",
     12,
     {{"abcdefghij", 10, 10, true}, {"kl", 10, 2}},
     {{"abcdefghijkl", 12, false}}},
    {"pending_wrap_survives_narrowing",
     5,
     {{"0123456789", 10, 10, false, Reflow::RowCursor{9, true}}},
     {{"01234", 5, true}, {"56789", 5, false}},
     Cursor{1, 4, true}},
    {"pending_wrap_ends_when_the_line_fits",
     20,
     {{"0123456789", 10, 10, false, Reflow::RowCursor{9, true}}},
     {{"0123456789", 10, false}},
     Cursor{0, 10, false}},
    {"cursor_in_blank_space_extends_the_line",
     12,
     {{"", 10, 0, false, Reflow::RowCursor{3, false}}},
     {{"", 3, false}},
     Cursor{0, 3, false}},
    {"cursor_right_after_text_that_fills_the_row",
     4,
     {{"abcd", 10, 4, false, Reflow::RowCursor{4, false}}},
     {{"abcd", 4, false}},
     Cursor{0, 3, true}},
    {"cursor_beyond_text_on_a_boundary_gets_a_new_row",
     4,
     {{"ab", 10, 2, false, Reflow::RowCursor{4, false}}},
     {{"ab", 4, true}, {"", 0, false}},
     Cursor{1, 0, false}},
    {"cursor_on_a_wrapped_row_inside_its_line",
     4,
     {{"abcdefghij", 10, 10, true, Reflow::RowCursor{6, false}}, {"kl", 10, 2}},
     {{"abcd", 4, true}, {"efgh", 4, true}, {"ijkl", 4, false}},
     Cursor{1, 2, false}},
    {"empty_row_stays_an_empty_row", 4, {{"", 10, 0}}, {{"", 0, false}}},
    {"saved_cursor_past_the_line_is_pulled_back",
     20,
     {{"", 40, 0, false, {}, 30}},
     {{"", 0, false}},
     {},
     Position{0, 19}},
    {"saved_cursor_follows_its_cell",
     4,
     {{"abcdefgh", 10, 8, false, {}, 5}},
     {{"abcd", 4, true}, {"efgh", 4, false}},
     {},
     Position{1, 1}},
    {"anchor_lands_on_the_row_of_its_first_cell",
     4,
     {{"abcdef", 6, 6, true}, {"ghij", 6, 4, false, {}, {}, true}},
     {{"abcd", 4, true}, {"efgh", 4, true}, {"ij", 2, false}},
     {},
     {},
     1},
    {"ascii_rows_keep_their_trailing_spaces_when_wrapped",
     3,
     {{"ab", 4, 2, true, {}, {}, false, true}, {"c", 4, 1, false, {}, {}, false, true}},
     {{"ab", 3, true}, {" c", 2, false}}},
    {"ascii_row_after_cells_joins_as_cells",
     8,
     {{"abc", 3, 3, true}, {"defg", 4, 4, false, {}, {}, false, true}},
     {{"abcdefg", 7, false}}},
    {"cells_after_ascii_move_the_bytes_over",
     8,
     {{"abc", 3, 3, true, {}, {}, false, true}, {"defg", 4, 4}},
     {{"abcdefg", 7, false}}},
};

class Builder : public testing::TestWithParam<BuilderCase> {};

TEST_P(Builder, Rows) {
    const BuilderCase& c = GetParam();
    Reflow reflow(c.columns);
    for (const OldRow& old : c.input) {
        const std::vector<Cell> cells = cellsOf(old.text, old.width);
        if (old.archivedAscii) {
            const ArchivedRow row(old.text, old.width, {old.extent, old.wrapped});
            ASSERT_TRUE(row.isPlainASCII());
            reflow.appendASCII(row, old.anchor);
        } else {
            reflow.appendCells(cells, old.extent, old.wrapped, old.cursor, old.savedColumn,
                               old.anchor);
        }
    }
    if (reflow.lineLength > 0) reflow.finishLine();

    ASSERT_EQ(reflow.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const ArchivedRow& row = reflow.rows[i];
        EXPECT_EQ(textOf(row), c.rows[i].text);
        EXPECT_EQ(row.info(), (LineInfo{c.rows[i].extent, c.rows[i].wrapped}));
        EXPECT_EQ(row.width(), c.columns);
    }
    EXPECT_EQ(reflow.cursor, c.cursor);
    EXPECT_EQ(reflow.savedCursor, c.savedCursor);
    EXPECT_EQ(reflow.anchoredRow, c.anchoredRow);
    EXPECT_EQ(reflow.encodedChunk.cells, 0);
    EXPECT_TRUE(reflow.chunk.empty());
}

INSTANTIATE_TEST_SUITE_P(Reflow, Builder, testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(Reflow, PlainAsciiInputStaysPlainAscii) {
    // Bytes in, bytes out: a line made only of archived ASCII rows is never turned into cells.
    Reflow reflow(3);
    reflow.appendASCII(ArchivedRow(std::string_view("abcd"), 4, {4, true}), false);
    reflow.appendASCII(ArchivedRow(std::string_view("ef"), 4, {2, false}), false);
    ASSERT_EQ(reflow.rows.size(), 2u);
    for (const ArchivedRow& row : reflow.rows) EXPECT_TRUE(row.isPlainASCII());
    EXPECT_EQ(textOf(reflow.rows[0]), "abc");
    EXPECT_EQ(textOf(reflow.rows[1]), "def");
}

TEST(Reflow, WholeRowsKeepTheirColoursAndMarkTheAnchor) {
    std::vector<Cell> cells = cellsOf("ab", 10);
    cells[1].foreground = Color::indexed(3);
    Reflow reflow(4);
    const ArchivedRow row(cells, 10, {2, false});
    ASSERT_TRUE(reflow.fitsWhole(row));
    reflow.appendWhole(ArchivedRow(row), true);
    EXPECT_EQ(reflow.anchoredRow, 0);
    EXPECT_EQ(reflow.lineStart, 1);
    ASSERT_EQ(reflow.rows.size(), 1u);
    EXPECT_EQ(reflow.rows[0].width(), 4);
    std::vector<Cell> expected(cells.begin(), cells.begin() + 4);
    EXPECT_EQ(reflow.rows[0].restoredCells(), expected);
    EXPECT_FALSE(reflow.fitsWhole(ArchivedRow(cells, 10, {5, false})));
    EXPECT_FALSE(reflow.fitsWhole(ArchivedRow(cells, 10, {2, true})));
}

std::size_t walkedCells(const ArchivedRow& row) {
    std::size_t cells = 0;
    for (ArchivedCellWalker walker(row.text()); !walker.done(); walker.next()) ++cells;
    return cells;
}

// Rewraps `history` at `columns` both ways, restoring every row and appending its cells, and in
// the encoded form, and expects the same rows, anchor and cursor; returns the encoded rows.
ArchivedRows rewrapBothWays(const ArchivedRows& history, std::int64_t columns, int n) {
    Reflow byCells(columns), encoded(columns);
    for (std::size_t r = 0; r < history.size(); ++r) {
        const ArchivedRow& row = history[r];
        const bool anchor = r == 3;
        byCells.appendCells(row.restoredCells(), row.info().extent, row.info().wrapped,
                            std::nullopt, std::nullopt, anchor);
        if (row.isPlainASCII())
            encoded.appendASCII(row, anchor);
        else
            encoded.appendArchived(row, anchor);
    }
    // A grid row joining the line after archived ones goes through the cells path.
    const std::vector<Cell> gridRow = {Cell{CellText("z"), Color::indexed(1), Color::rgb(5)}};
    byCells.appendCells(gridRow, 1, false, Reflow::RowCursor{0, false}, std::nullopt, false);
    encoded.appendCells(gridRow, 1, false, Reflow::RowCursor{0, false}, std::nullopt, false);
    EXPECT_EQ(encoded.rows.size(), byCells.rows.size()) << "case " << n;
    for (std::size_t i = 0; i < std::min(encoded.rows.size(), byCells.rows.size()); ++i) {
        EXPECT_EQ(encoded.rows[i], byCells.rows[i]) << "case " << n << " row " << i;
        // A recorded cell count is what walking the text finds.
        if (const auto cells = encoded.rows[i].textCellCount()) {
            EXPECT_EQ(*cells, walkedCells(encoded.rows[i])) << "case " << n << " row " << i;
        }
    }
    EXPECT_EQ(encoded.anchoredRow, byCells.anchoredRow);
    EXPECT_EQ(encoded.cursor, byCells.cursor);
    return std::move(encoded.rows);
}

// Archived rows are rewrapped in their encoded form; the rows that come out must be exactly those
// that restoring every row and appending its cells gives. Rows cut by a rewrap record their cell
// counts, which the next rewrap uses instead of walking: a second rewrap pins that path.
TEST(Reflow, EncodedRewrapEqualsTheCellsRewrap) {
    const std::string_view texts[] = {"a", " ", " ", "é", "中", "", "\x7F", "\xEF\xBF\xBD"};
    const Color colors[] = {Color::defaultForeground(), Color::defaultBackground(),
                            Color::indexed(1), Color::rgb(0x102030)};
    std::mt19937 random(5);
    for (int n = 0; n < 600; ++n) {
        const std::int64_t oldWidth = 1 + random() % 12;
        ArchivedRows history;
        for (int r = 0; r < 12; ++r) {
            std::vector<Cell> cells(static_cast<std::size_t>(oldWidth));
            const auto used = static_cast<std::size_t>(random() % (oldWidth + 1));
            // plain, multi-byte, coloured, coloured ASCII (cut at byte offsets like plain rows)
            const int kind = random() % 4;
            for (std::size_t c = 0; c < used; ++c) {
                const bool ascii = kind == 0 || kind == 3;
                cells[c].text = CellText(ascii ? texts[random() % 2] : texts[random() % 8]);
                if (kind >= 2 && random() % 3 == 0) {
                    cells[c].foreground = colors[random() % 4];
                    cells[c].background = colors[random() % 4];
                }
            }
            history.emplace_back(cells, oldWidth,
                                 LineInfo{static_cast<std::int64_t>(used), random() % 2 == 0});
        }
        const ArchivedRows once = rewrapBothWays(history, 1 + random() % 12, n);
        if (HasFailure()) return;
        rewrapBothWays(once, 1 + random() % 12, n);
        if (HasFailure()) return;
    }
}

// A history of short and wrapping lines of every kind of row: plain, coloured, multi-byte.
ArchivedRows randomHistory(std::mt19937& random, std::int64_t width, int rows) {
    const std::string_view texts[] = {"a", "b", " ", "é", "中", "\x7F"};
    ArchivedRows history;
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell> cells(static_cast<std::size_t>(width));
        const auto used = static_cast<std::size_t>(random() % (width + 1));
        const int kind = random() % 3;
        for (std::size_t c = 0; c < used; ++c) {
            cells[c].text = CellText(kind == 0 ? texts[random() % 3] : texts[random() % 6]);
            if (kind == 2 && random() % 4 == 0) cells[c].foreground = Color::indexed(random() % 8);
        }
        // Runs of wrapped rows of every length, one long enough to cover several ranges.
        const bool wrapped = (r > rows / 2 && r < rows / 2 + 40) || random() % 3 == 0;
        history.emplace_back(cells, width,
                             LineInfo{wrapped ? width : static_cast<std::int64_t>(used), wrapped});
    }
    return history;
}

// Rewrapping a history in ranges side by side gives the rows, the anchor and the builder state
// that one builder feeding every row gives, and every block the ranges' arenas allocated goes
// back with the rows.
TEST(Reflow, HistoryInRangesEqualsOneRange) {
    const std::size_t slabsBefore = block_pool::slabCount();
    std::mt19937 random(11);
    for (int n = 0; n < 60; ++n) {
        const std::int64_t width = 1 + random() % 20;
        const int rows = n == 0 ? 0 : static_cast<int>(random() % 400);
        const ArchivedRows history = randomHistory(random, width, rows);
        ArchivedRows last = history;  // the history ends on a wrapped row: its line goes on
        if (!last.empty()) last.back().setWrapped(true);
        for (const ArchivedRows* h : {&history, static_cast<const ArchivedRows*>(&last)}) {
            const std::int64_t columns = 1 + random() % 24;
            const std::optional<std::int64_t> topRow =
                rows > 0 && n % 4 != 0 ? std::optional<std::int64_t>(random() % rows)
                                       : std::nullopt;
            // Some cases start with rows already in the builder, whole lines.
            const auto before = static_cast<std::size_t>(n % 3);
            const auto startWith = [&](Reflow& builder) {
                for (std::size_t i = 0; i < before; ++i)
                    builder.appendConsumed(
                        ArchivedRow(std::string_view("pre"), 3, LineInfo{3, false}), false);
            };
            Reflow one(columns);
            startWith(one);
            ArchivedRows whole = *h;
            feedHistory(one, whole, topRow, 1);
            for (const std::size_t threads : {2u, 3u, 7u, 500u}) {
                Reflow split(columns);
                startWith(split);
                ArchivedRows parts = *h;
                feedHistory(split, parts, topRow, threads);
                ASSERT_EQ(split.rows.size(), one.rows.size()) << "case " << n << " " << threads;
                for (std::size_t i = 0; i < one.rows.size(); ++i)
                    ASSERT_EQ(split.rows[i], one.rows[i]) << "case " << n << " row " << i;
                EXPECT_EQ(split.anchoredRow, one.anchoredRow) << "case " << n;
                EXPECT_EQ(split.lineStart, one.lineStart) << "case " << n;
                EXPECT_EQ(split.lineLength, one.lineLength) << "case " << n;
                // The unfinished last line is held the same way.
                Reflow ended = one;
                ended.finishLine();
                split.finishLine();
                ASSERT_EQ(split.rows.size(), ended.rows.size()) << "case " << n;
                for (std::size_t i = 0; i < ended.rows.size(); ++i)
                    ASSERT_EQ(split.rows[i], ended.rows[i]) << "case " << n << " row " << i;
            }
        }
    }
    EXPECT_EQ(block_pool::slabCount(), slabsBefore);
}

}  // namespace
}  // namespace plumvane
