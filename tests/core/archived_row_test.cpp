// The archived row encoding: exact bytes and colour runs for the documented examples, and
// restoring gives back the row that was archived.
#include "core/archived_row.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/archived_text.h"
#include "core/block_pool.h"

namespace plumvane {
namespace {

// Rows are built from cell lists, archived, and compared with byte and run lists written out by
// hand, then restored and compared with the input padded to the row's width. The helpers build
// cells, colour a range of them, and copy a row's text and runs into vectors for comparison.
// Further tests change a row's width, flag or owner and check what must stay the same, and random
// rows go through the same round trip. The walker tests decode the byte text directly, using the
// one-cell call as the reference for the batched one. The last test measures heap use per row
// against a fixed budget.
const Color red = Color::indexed(1);
const Color green = Color::indexed(2);
const Color blue = Color::indexed(4);
const Color fg = Color::defaultForeground();
const Color bg = Color::defaultBackground();

// One cell per element; "" stays the empty text.
std::vector<Cell> cellsOf(std::initializer_list<std::string_view> texts, std::size_t width = 0) {
    std::vector<Cell> cells;
    for (std::string_view t : texts) cells.push_back({CellText(t), fg, bg});
    // Pads but does not cut: a width below the number of texts, such as the default 0, leaves the
    // list as it is. cellsOf({}, 80) is eighty blanks.
    if (cells.size() < width) cells.resize(width, Cell::blank());
    return cells;
}

// Takes ints so that character literals and hex values up to 0xFF can share one braced list; the
// range constructor then converts each to a byte.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

std::vector<std::uint8_t> textOf(const ArchivedRow& row) {
    return {row.text().begin(), row.text().end()};
}
std::vector<StyleChange> stylesOf(const ArchivedRow& row) {
    return {row.styles().begin(), row.styles().end()};
}

// The cells and width go in; text, styles and plain are what must come out. The width may exceed
// the number of cells. Plain covers colour as well as text: a single red "A" is stored as one
// ASCII byte, yet its row is not plain.
struct EncodingCase {
    std::string_view name;
    std::vector<Cell> cells;
    std::int64_t width;
    std::vector<std::uint8_t> text;
    std::vector<StyleChange> styles;
    bool plain;
};

// Colours the half-open range [from, to) of its own copy. The caller keeps to within the number of
// cells, since the indexing is unchecked.
std::vector<Cell> colouredAt(
    std::vector<Cell> cells, std::size_t from, std::size_t to, Color f, Color b) {
    for (std::size_t i = from; i < to; ++i) cells[i].foreground = f, cells[i].background = b;
    return cells;
}

// A printable ASCII cell is stored as its own byte; other cells become 0xFF, a length and their
// bytes, so "é" is FF 02 C3 A9 and an empty text is FF 00. Blanks after the last other cell are
// dropped from the text, but their colours stay in the runs. A run is listed where the colour pair
// changes, starting from the default pair. One that reaches the row's full width is left open,
// while with 79 cells in a width of 80 a red last cell needs a closing entry at column 79.
const EncodingCase kEncodingCases[] = {
    {"mixed_text_trims_trailing_spaces",
     cellsOf({"a", "é", " ", "x", " ", " "}),
     6,
     bytes({0x61, 0xFF, 0x02, 0xC3, 0xA9, 0x20, 0x78}),
     {},
     false},
    {"blank_row_is_empty", cellsOf({}, 80), 80, {}, {}, true},
    {"five_letters",
     cellsOf({"h", "e", "l", "l", "o"}, 80),
     80,
     bytes({'h', 'e', 'l', 'l', 'o'}),
     {},
     true},
    {"red_capital_A",
     colouredAt(cellsOf({"A"}, 80), 0, 1, red, bg),
     80,
     bytes({0x41}),
     {{0, red, bg}, {1, fg, bg}},
     false},
    {"blue_trailing_blanks_keep_their_run",
     colouredAt(cellsOf({"a"}, 80), 70, 80, fg, blue),
     80,
     bytes({0x61}),
     {{70, fg, blue}},
     false},
    {"e_acute", cellsOf({"é"}), 1, bytes({0xFF, 0x02, 0xC3, 0xA9}), {}, false},
    {"empty_text_is_not_trimmed", cellsOf({"", " "}), 2, bytes({0xFF, 0x00}), {}, false},
    {"DEL_is_escaped", cellsOf({"\x7F"}), 1, bytes({0xFF, 0x01, 0x7F}), {}, false},
    {"narrow_row_closes_its_last_run",
     colouredAt(cellsOf({}, 79), 78, 79, red, bg),
     80,
     {},
     {{78, red, bg}, {79, fg, bg}},
     false},
    {"narrow_row_with_default_last_run_needs_no_close",
     cellsOf({"a"}, 79),
     80,
     bytes({'a'}),
     {},
     true},
    {"inverse_default_pair_is_a_run",
     colouredAt(cellsOf({"a", "b"}), 1, 2, bg, fg),
     2,
     bytes({'a', 'b'}),
     {{1, bg, fg}},
     false},
};

// Holds no state; it lets each table entry run and fail as a test of its own.
class Encoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, BytesRunsAndRestore) {
    const EncodingCase& c = GetParam();
    const LineInfo info{static_cast<std::int64_t>(c.cells.size()), true};
    const ArchivedRow row(c.cells, c.width, info);
    EXPECT_EQ(textOf(row), c.text);
    EXPECT_EQ(stylesOf(row), c.styles);
    EXPECT_EQ(row.isPlainASCII(), c.plain);
    EXPECT_EQ(row.width(), c.width);
    EXPECT_EQ(row.info(), info);

    // Restoring yields a full width of cells, including the trimmed blanks and columns the input
    // never had. The 79-cell cases therefore expect an 80th default blank.
    std::vector<Cell> expected = c.cells;
    expected.resize(static_cast<std::size_t>(c.width), Cell::blank());
    EXPECT_EQ(row.restoredCells(), expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(ArchivedRow,
                         Encoding,
                         testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchivedRow, AsciiConstructorTrimsAndMatchesTheCellsForm) {
    // The eight characters end in three spaces, which are trimmed, while the space inside stays.
    // The same eight cells passed one by one must give an equal row.
    const ArchivedRow ascii(std::string_view("ls -l   "), 10, {8, false});
    EXPECT_EQ(textOf(ascii), bytes({'l', 's', ' ', '-', 'l'}));
    EXPECT_TRUE(ascii.isPlainASCII());
    EXPECT_TRUE(ascii.styles().empty());
    const ArchivedRow cells(cellsOf({"l", "s", " ", "-", "l", " ", " ", " "}), 10, {8, false});
    EXPECT_EQ(ascii, cells);

    const ArchivedRow empty(std::string_view(""), 4, {0, false});
    EXPECT_TRUE(empty.text().empty());
    EXPECT_EQ(empty.restoredCells(), cellsOf({}, 4));
}

TEST(ArchivedRow, AsciiConstructorKeepsThePlainPromiseForStrayBytes) {
    // The stray byte takes the escaped form: of the two 0x01 bytes expected after 0xFF, the first
    // is the length and the second the content.
    const ArchivedRow row(std::string_view("a\x01"), 2, {2, false});
    EXPECT_FALSE(row.isPlainASCII());
    EXPECT_EQ(textOf(row), bytes({'a', 0xFF, 0x01, 0x01}));
}

TEST(ArchivedRow, AsciiConstructorFindsAStrayByteAnywhere) {
    // Bytes are checked eight at a time and then one by one: try every position of both parts.
    for (const unsigned char stray : {0x00, 0x1F, 0x7F, 0x80, 0xC3, 0xFF}) {
        // Nineteen bytes are two groups of eight and three left over, so positions 0 to 15 fall in
        // the groups and 16 to 18 in the single-byte part. 0x1F and 0x7F lie just outside the
        // printable range 0x20 to 0x7E.
        for (std::size_t at = 0; at < 19; ++at) {
            std::string ascii(19, 'x');
            ascii[at] = static_cast<char>(stray);
            const ArchivedRow row(ascii, 19, {19, false});
            EXPECT_FALSE(row.isPlainASCII()) << int(stray) << " at " << at;
        }
    }
    // Space and tilde are the two ends of the printable range. The final "x" keeps the eighteen
    // spaces from being trailing ones, which would be trimmed.
    for (const char edge : {' ', '~', '!'}) {
        const std::string ascii = std::string(18, edge) + "x";
        EXPECT_TRUE(ArchivedRow(ascii, 19, {19, false}).isPlainASCII()) << edge;
    }
}

// A row of `from` cells, all with the foreground lastRun, is taken to width `to`; expected lists
// its runs afterwards.
struct WidthCase {
    std::string_view name;
    std::int64_t from, to;
    Color lastRun;
    std::vector<StyleChange> expected;
};

TEST(ArchivedRow, WithWidthClosesAColouredLastRunOnlyWhenGrowing) {
    // A green run left open at width 80 would spread over the twenty new columns, so growing to
    // 100 adds a default entry at column 80. Shrinking exposes no new columns, and a default row
    // has no run to close.
    const WidthCase cases[] = {
        {"grow_green", 80, 100, green, {{0, green, bg}, {80, fg, bg}}},
        {"shrink_green", 100, 80, green, {{0, green, bg}}},
        {"grow_default", 80, 100, fg, {}},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cells = colouredAt(cellsOf({"x"}, static_cast<std::size_t>(c.from)), 0,
                                      static_cast<std::size_t>(c.from), c.lastRun, bg);
        const ArchivedRow row(cells, c.from, {1, false});
        const ArchivedRow copied = row.withWidth(c.to);
        // The rvalue call gets a throwaway copy, because row is still compared with the results
        // below.
        ArchivedRow source = row;
        const ArchivedRow moved = std::move(source).withWidth(c.to);
        EXPECT_EQ(stylesOf(copied), c.expected);
        EXPECT_EQ(copied, moved);
        EXPECT_EQ(copied.width(), c.to);
        EXPECT_EQ(textOf(copied), textOf(row));
        EXPECT_EQ(copied.info(), row.info());
        EXPECT_EQ(copied.isPlainASCII(), row.isPlainASCII());
        // The gained cells restore as default blanks, the kept ones as they were.
        std::vector<Cell> expected = cells;
        // The resize works both ways: it appends twenty blanks when growing from 80 to 100 and
        // keeps the first eighty cells when shrinking.
        expected.resize(static_cast<std::size_t>(c.to), Cell::blank());
        EXPECT_EQ(copied.restoredCells(), expected);
    }
}

TEST(ArchivedRow, WithWidthDropsRunsThatStartPastTheNewWidth) {
    // Red cells 0..9 then the default pair from 10: narrowing to 10 leaves only the red run, so
    // every run column stays inside the row.
    const auto cells = colouredAt(cellsOf({"a"}, 80), 0, 10, red, bg);
    const ArchivedRow row = ArchivedRow(cells, 80, {10, false}).withWidth(10);
    EXPECT_EQ(stylesOf(row), (std::vector<StyleChange>{{0, red, bg}}));
    EXPECT_EQ(textOf(row), bytes({'a'}));
    EXPECT_EQ(row.restoredCells(), std::vector<Cell>(cells.begin(), cells.begin() + 10));
}

TEST(ArchivedRow, SetWrappedChangesOnlyTheFlag) {
    ArchivedRow row(cellsOf({"a", "b"}), 2, {2, true});
    // Taken before the flag changes, so that the later comparison shows the cells were left alone.
    const std::vector<Cell> before = row.restoredCells();
    row.setWrapped(false);
    EXPECT_EQ(row.info(), (LineInfo{2, false}));
    EXPECT_EQ(row.restoredCells(), before);
    EXPECT_TRUE(row.isPlainASCII());
}

TEST(ArchivedRow, CopyAndMoveKeepTheContent) {
    // A coloured row with an escaped cell, and a plain one, whose block holds its text alone.
    const ArchivedRow originals[] = {
        ArchivedRow(colouredAt(cellsOf({"é", "b"}), 1, 2, red, blue), 4, {2, true}),
        ArchivedRow(cellsOf({"p", "l", "a", "i", "n"}), 6, {5, true})};
    for (const ArchivedRow& original : originals) {
        ArchivedRow copy = original;
        EXPECT_EQ(copy, original);
        EXPECT_EQ(textOf(copy), textOf(original));
        EXPECT_EQ(copy.textCellCount(), original.textCellCount());
        ArchivedRow moved = std::move(copy);
        EXPECT_EQ(moved, original);
        // Assignment is tried on a row with no content first, and further down on one that already
        // holds a row.
        ArchivedRow assigned;
        assigned = moved;
        EXPECT_EQ(assigned, original);
        EXPECT_EQ(assigned.restoredCells(), original.restoredCells());
        assigned = ArchivedRow(std::string_view("zz"), 4, {2, false});
        EXPECT_NE(assigned, original);
        EXPECT_EQ(textOf(assigned), bytes({'z', 'z'}));
        EXPECT_EQ(assigned.textCellCount(), 2u);
    }
    // By now the copies have been moved from and overwritten. An original that shared storage with
    // its copy could show it here.
    EXPECT_TRUE(originals[1].isPlainASCII());
    EXPECT_EQ(textOf(originals[1]), bytes({'p', 'l', 'a', 'i', 'n'}));
}

TEST(ArchivedRow, RestoresEveryKindOfRandomRow) {
    const std::string_view texts[] = {
        "a", " ",       "é",    "€", "😀",
        "",  "e\u0301", "\x7F", "~", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"};
    const Color colors[] = {fg, bg, red, Color::rgb(0x123456), Color::indexed(200)};
    // The fixed seed gives the same rows on every run, so a reported row number can be reproduced.
    std::mt19937 random(7);
    // Reused for all rows, so restoreInto must replace what an earlier, perhaps longer, row left
    // behind.
    std::vector<Cell> restored;
    for (int n = 0; n < 2000; ++n) {
        const std::size_t count = random() % 40;
        // Up to two columns wider than the cells, which brings in rows whose last run needs
        // closing. Count and width can both be zero.
        const std::int64_t width = static_cast<std::int64_t>(count + random() % 3);
        std::vector<Cell> cells(count);
        const bool coloured = random() % 2;
        for (Cell& cell : cells) {
            cell.text = CellText(texts[random() % std::size(texts)]);
            // Half the rows stay uncoloured; in the others about one cell in four draws its
            // colours. The draw includes both defaults, so inverse and default pairs turn up too.
            if (coloured && random() % 4 == 0) {
                cell.foreground = colors[random() % std::size(colors)];
                cell.background = colors[random() % std::size(colors)];
            }
        }
        const ArchivedRow row(cells, width, {static_cast<std::int64_t>(count), false});
        std::vector<Cell> expected = cells;
        expected.resize(static_cast<std::size_t>(width), Cell::blank());
        row.restoreInto(restored);
        ASSERT_EQ(restored, expected) << "row " << n;
        // Columns must strictly increase, so no two runs start at the same cell. Starting at 1
        // also makes the loop skip rows with no run or one.
        for (std::size_t i = 1; i < row.styles().size(); ++i)
            ASSERT_LT(row.styles()[i - 1].column, row.styles()[i].column);
        for (const StyleChange& s : row.styles()) ASSERT_LT(s.column, width);
    }
}

TEST(ArchivedCellWalker, ReadsMultiByteLengthsAndStopsAtTheEnd) {
    // Lengths are stored seven bits at a time, lowest first, with the high bit set when another
    // byte follows: C8 01 is 72 + 1 * 128 = 200.
    std::vector<std::uint8_t> text = {0xFF, 0xC8, 0x01};
    text.insert(text.end(), 200, 'q');
    text.push_back('z');
    ArchivedCellWalker walker(text);
    EXPECT_EQ(walker.next().bytes.size(), 200u);
    EXPECT_EQ(walker.next().bytes, "z");
    EXPECT_TRUE(walker.done());

    // A length that runs past the end gives the bytes that exist and ends the walk.
    const std::vector<std::uint8_t> cut = {'a', 0xFF, 0x09, 'b'};
    ArchivedCellWalker short_(cut);
    EXPECT_EQ(short_.next().bytes, "a");
    EXPECT_EQ(short_.next().bytes, "b");
    EXPECT_TRUE(short_.done());
}

// Taking cells in runs walks the same cells as taking them one by one, on well-formed texts
// (one-byte, escaped and escaped blank cells, two-byte lengths) and on malformed ones (an escape
// as the last byte, a length running past the end).
TEST(ArchivedCellWalker, CellsInRunsAreTheCellsOneByOne) {
    std::vector<std::vector<std::uint8_t>> pieces = {{'a'},
                                                     {' '},
                                                     {0xFF, 0x02, 0xC3, 0xA9},
                                                     {0xFF, 0x03, 0xE4, 0xB8, 0xAD},
                                                     {0xFF, 0x01, ' '},
                                                     {0xFF, 0x00}};
    pieces.push_back({0xFF, 0x81, 0x01});  // 129 bytes: a two-byte length, kept rare below
    pieces.back().insert(pieces.back().end(), 129, 'q');
    // The empty end leaves the text well formed. The others cut a cell after the escape, within
    // its content, or within its length; 85 01 announces 5 + 128 = 133 bytes where one is left.
    const std::vector<std::vector<std::uint8_t>> malformedEnds = {
        {}, {0xFF}, {0xFF, 0x09, 'b'}, {0xFF, 0x02, 0xC3}, {0xFF, 0x85}, {0xFF, 0x85, 0x01, 'q'}};
    std::mt19937 random(5);
    for (int n = 0; n < 3000; ++n) {
        std::vector<std::uint8_t> text;
        const int cells = static_cast<int>(random() % 40);
        for (int c = 0; c < cells; ++c) {
            // With fewer than forty cells, only the cell at index 7 can draw from the full list,
            // so a text holds at most one long piece.
            const auto& piece =
                pieces[random() % (c % 50 == 7 ? pieces.size() : pieces.size() - 1)];
            text.insert(text.end(), piece.begin(), piece.end());
        }
        const auto& end = malformedEnds[random() % malformedEnds.size()];
        text.insert(text.end(), end.begin(), end.end());

        // Both walkers read the same bytes; after each batch the single-step one catches up, and
        // their positions must agree.
        ArchivedCellWalker inRuns(text), oneByOne(text);
        while (!inRuns.done()) {
            const std::size_t from = inRuns.position();
            // Asks for 1 to 12 cells and never zero, since the loop ends only once this walker has
            // moved to the end.
            const ArchivedCellWalker::Cells got = inRuns.nextCells(1 + random() % 12);
            // The expected summary of the batch. For "a", a space, "é" and a space, it is 4 cells
            // in 7 bytes, with nonBlankEnd 6 and nonBlankCells 3. Both non-blank figures stay 0
            // when the batch is all blanks.
            std::size_t count = 0, nonBlankEnd = 0, nonBlankCells = 0;
            bool escaped = false;
            // The second condition stops a count that is too large from driving the walker past
            // the end; the comparison of counts then reports it.
            while (count < got.count && !oneByOne.done()) {
                // Checked before next() moves the position, and only at a cell's first byte, where
                // 0xFF marks an escape.
                escaped = escaped || text[oneByOne.position()] == archiveEscape;
                const bool blank = oneByOne.next().isSpace();
                ++count;
                if (!blank) {
                    nonBlankEnd = oneByOne.position() - from;
                    nonBlankCells = count;
                }
            }
            ASSERT_EQ(got.count, count) << "text " << n;
            ASSERT_EQ(got.bytes.size(), oneByOne.position() - from) << "text " << n;
            ASSERT_EQ(inRuns.position(), oneByOne.position()) << "text " << n;
            ASSERT_EQ(got.nonBlankEnd, nonBlankEnd) << "text " << n;
            ASSERT_EQ(got.nonBlankCells, nonBlankCells) << "text " << n;
            ASSERT_EQ(got.escaped, escaped) << "text " << n;
        }
        // Fails if the batched walker finished while cells were left over.
        ASSERT_TRUE(oneByOne.done()) << "text " << n;
    }
}

TEST(ArchivedCell, InvalidUtf8BecomesReplacementCharacters) {
    // Each maximal broken prefix gives one replacement character: E2 82 could still have become a
    // character, so it counts once. ED cannot be followed by A0, so the three surrogate bytes
    // count separately. The NUL case passes its length, because a view made from the plain literal
    // would be empty.
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"\xC3\xA9", "\xC3\xA9"},
        {"\x80", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},  // one maximal prefix, one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not text
        {"a\xFF", "a\xEF\xBF\xBD"},
        {std::string_view("\0", 1), "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(ArchivedCell{c.in}.cellText().view(), c.out) << c.in;
}

// Bytes the heap holds per row, measured through the allocator's own count. Sanitizers replace
// the allocator, so the figure only means something in a normal build.
std::size_t heapBytesPerRow(const std::function<ArchivedRow()>& make) {
#if defined(__SANITIZE_ADDRESS__)
    // Zero stands for "not measured", and the budget test skips when it sees it.
    return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The check is nested because a compiler without __has_feature could not parse the call, even
    // behind defined() in the same condition.
    return 0;
#endif
#endif
    // Enough rows that the pool's last, partly filled region is a small share of the total.
    constexpr std::size_t count = 200000;
    std::vector<ArchivedRow> rows;  // reserved: only the rows' own heap blocks are counted
    rows.reserve(count);
    // Heap chunks, mapped chunks, and the regions the block pool maps itself.
    const auto live = [] {
        return mallinfo2().uordblks + mallinfo2().hblkhd + block_pool::mappedBytes();
    };
    // Read after the reserve, so the vector's own array is in both readings and cancels out.
    const std::size_t before = live();
    for (std::size_t i = 0; i < count; ++i) rows.push_back(make());
    const std::size_t after = live();
    // Division rounds down, so fixed overhead below 200000 bytes in total vanishes; the blank
    // row's expected 0 relies on this.
    return (after - before) / count;
}

TEST(ArchivedRow, MemoryPerRowStaysWithinItsBudget) {
    const std::vector<Cell> ascii(80, Cell{CellText('x'), fg, bg});
    const std::size_t text = heapBytesPerRow([&] { return ArchivedRow(ascii, 80, {80, false}); });
    // The text row is the one tested for zero, because a blank row's real figure is zero as well.
    if (text == 0) GTEST_SKIP() << "the allocator is replaced in this build";
    const std::size_t blank = heapBytesPerRow([] {
        return ArchivedRow(cellsOf({}, 80), 80, {0, false});
    });
    std::vector<Cell> runs = ascii;  // eight runs of ten cells, each its own colour
    // Cells 0 to 9 get index 1 and cells 70 to 79 index 8. The last run reaches the full width and
    // needs no closing entry, which makes exactly eight.
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i].foreground = Color::indexed(static_cast<std::uint8_t>(i / 10 + 1));
    const ArchivedRow sample(runs, 80, {80, false});
    ASSERT_EQ(sample.styles().size(), 8u);
    const std::size_t coloured = heapBytesPerRow([&] {
        return ArchivedRow(runs, 80, {80, false});
    });
    // The row object lies in the reserved array, outside the heap figure, so its size is added to
    // each total.
    const std::size_t record = sizeof(ArchivedRow);
    std::cout << "bytes per archived row: blank " << record + blank << ", 80-column ASCII "
              << record + text << ", 8 colour runs " << record + coloured << "\n";
    EXPECT_EQ(blank, 0u);
    // Eighty of these bytes are the text itself, leaving 32 for the record and the block's
    // overhead. The coloured limit adds 24 bytes for each of eight runs, 304 in all.
    EXPECT_LE(record + text, 112u);
    EXPECT_LE(record + coloured, 112u + 24u * 8u);
}

}  // namespace
}  // namespace plumvane
