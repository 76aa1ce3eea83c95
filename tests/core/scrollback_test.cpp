// The hand-over of rows to the scrollback: which scrolls archive, in what order and with which
// line records, which operations end the continuation from the newest archived row onto the
// grid, clearing the history, and what an archived row costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/heap_counter.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

// What a case expects of one archived row. Equality goes member by member, so comparing two
// vectors checks the number of rows, their order, their texts and their wrap marks at once.
struct Archived {
    std::string text;
    // False unless given, so {"abc"} in a case says that the next row does not continue this one.
    bool wrapped = false;
    bool operator==(const Archived&) const = default;
};

// The quotes make leading blanks and empty rows visible in a failure message, as in " b" or "".
void PrintTo(const Archived& a, std::ostream* out) {
    *out << '"' << a.text << '"' << (a.wrapped ? " wrapped" : "");
}

// The input holds its escapes as plain text until feedEscaped decodes them. The expected rows run
// from the oldest to the newest.
struct ArchiveCase {
    std::string_view name;
    int columns, rows;
    std::string_view input;
    std::vector<Archived> scrollback;
};

void PrintTo(const ArchiveCase& c, std::ostream* out) { *out << c.name; }

// Walks from the front, which is the oldest row: a, b, c and d fed on a two-row screen give a,
// then b.
std::vector<Archived> archivedOf(const TerminalScreen& screen) {
    std::vector<Archived> rows;
    for (const ArchivedRow& row : screen.scrollback)
        rows.push_back({rowText(row), row.info().wrapped});
    return rows;
}

class Archiving : public testing::TestWithParam<ArchiveCase> {};

// Many cases begin with "abcdefgh" on 3 columns and 2 rows. The text needs the rows abc, def and
// gh, so abc is archived as wrapped and def becomes row 0 of the grid. What follows in the input
// shows whether def still counts as the continuation of abc: erasing the whole screen ends it,
// erasing row 0 alone does not.
TEST_P(Archiving, Scrollback) {
    const ArchiveCase& c = GetParam();
    TerminalScreen screen = screenOfSize(c.columns, c.rows);
    feedEscaped(screen, c.input);
    EXPECT_EQ(archivedOf(screen), c.scrollback) << dumpText(screen, true);
    // The cast gives both sides the same signed type, since size() is unsigned.
    EXPECT_EQ(screen.historyCount(), static_cast<std::int64_t>(c.scrollback.size()));
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

const ArchiveCase archiveCases[] = {
    {"line_feeds_archive_in_order", 5, 2, "a\\r\\nb\\r\\nc\\r\\nd", {{"a"}, {"b"}}},
    {"blank_rows_archive_as_empty_rows", 5, 2, "\\n\\n\\n", {{""}, {""}}},
    {"autowrap_archives_the_wrapped_row", 3, 2, "abcdefgh", {{"abc", true}}},
    {"index_and_next_line_archive", 5, 2, "a\\eDb\\eEc\\eE", {{"a"}, {" b"}}},
    {"region_below_row_0_archives_nothing", 5, 3, "\\e[2;3r\\e[3;1Ha\\nb\\nc", {}},
    {"region_above_the_last_row_archives_nothing", 5, 3, "a\\e[1;2r\\e[2;1H\\n\\n\\n", {}},
    {"line_feed_below_the_region_archives_nothing", 5, 3, "\\e[1;2r\\e[3;1H\\n\\n", {}},
    {"SU_archives_n_rows_limited_to_the_screen",
     5,
     3,
     "abc\\r\\ndef\\r\\nghi\\e[5S",
     {{"abc"}, {"def"}, {"ghi"}}},
    {"SU_keeps_a_wrap_that_stays_continued", 3, 2, "abcdefgh\\e[S", {{"abc", true}, {"def", true}}},
    {"SD_archives_nothing", 5, 3, "abc\\r\\ndef\\e[5T", {}},
    {"IL_and_DL_archive_nothing", 5, 3, "abc\\r\\ndef\\e[H\\e[2M\\e[3L", {}},
    {"ED_2_ends_the_continuation", 3, 2, "abcdefgh\\e[2J", {{"abc"}}},
    {"ED_0_at_home_ends_the_continuation", 3, 2, "abcdefgh\\e[H\\e[J", {{"abc"}}},
    {"ED_0_elsewhere_keeps_it", 3, 2, "abcdefgh\\e[1;2H\\e[J", {{"abc", true}}},
    {"ED_1_on_the_last_cell_ends_it", 3, 2, "abcdefgh\\e[2;3H\\e[1J", {{"abc"}}},
    {"ED_1_elsewhere_keeps_it", 3, 2, "abcdefgh\\e[2;2H\\e[1J", {{"abc", true}}},
    {"reverse_index_on_row_0_ends_it", 3, 2, "abcdefgh\\e[H\\eM", {{"abc"}}},
    {"DL_on_row_0_ends_it", 3, 2, "abcdefgh\\e[H\\e[M", {{"abc"}}},
    {"IL_on_row_0_ends_it", 3, 2, "abcdefgh\\e[H\\e[L", {{"abc"}}},
    {"SD_ends_it", 3, 2, "abcdefgh\\e[T", {{"abc"}}},
    {"full_reset_ends_it_and_keeps_the_rows", 3, 2, "abcdefgh\\ec", {{"abc"}}},
    {"erasing_row_0_in_place_keeps_it", 3, 2, "abcdefgh\\e[H\\e[2K", {{"abc", true}}},
    {"ED_3_empties_the_history", 3, 2, "abcdefgh\\e[3J", {}},
};
// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Core, Archiving, testing::ValuesIn(archiveCases), [](const auto& info) {
    return std::string(info.param.name);
});

// With a single row, the line feed archives it at once. The red A is column 0 and bc follow in the
// default colours. Column 70 counts from 1, so the three blue erased cells are columns 69 to 71,
// and the row's extent is 72.
TEST(Scrollback, ArchivedRowKeepsItsLineRecordAndColours) {
    TerminalScreen screen = screenOfSize(80, 1);
    feedEscaped(screen, "\\e[31mA\\e[0mbc\\e[44m\\e[70G\\e[3X\\n");
    ASSERT_EQ(screen.scrollback.size(), 1u);
    const ArchivedRow& row = screen.scrollback[0];
    EXPECT_EQ(row.width(), 80);
    EXPECT_EQ(row.info(), (LineInfo{72, false}));
    const std::vector<StyleChange> styles(row.styles().begin(), row.styles().end());
    const Color fg = Color::defaultForeground(), bg = Color::defaultBackground();
    // A change holds from its column up to the next one, so the blue run needs the closing change
    // at 72.
    EXPECT_EQ(
        styles,
        (std::vector<StyleChange>{
            {0, Color::indexed(1), bg}, {1, fg, bg}, {69, fg, Color::indexed(4)}, {72, fg, bg}}));
    // The grid row that came in while blue was selected is blue all over.
    EXPECT_EQ(screen.lines[0], (LineInfo{80, false}));
    EXPECT_EQ(screen.cells[0][0].background, Color::indexed(4));
}

// On two rows the third line pushes a into the history, so only the middle one of the three clears
// finds something to remove.
TEST(Scrollback, ClearingReportsAndChangesTheEpochOnlyWhenThereIsHistory) {
    TerminalScreen screen = screenOfSize(5, 2);
    EXPECT_FALSE(feedEscaped(screen, "\\e[3J"));
    EXPECT_EQ(screen.screenEpoch, 0);
    feedEscaped(screen, "a\\r\\nb\\r\\nc");
    const std::vector<std::string> grid = rowTexts(screen);
    EXPECT_TRUE(feedEscaped(screen, "\\e[3J"));
    EXPECT_EQ(screen.screenEpoch, 1);
    EXPECT_EQ(rowTexts(screen), grid);  // the grid is not touched
    EXPECT_FALSE(feedEscaped(screen, "\\e[3J"));
    EXPECT_EQ(screen.screenEpoch, 1);
}

// What history costs: a blank row is the record alone (12 bytes, at most 16 allowed here); a
// default-coloured ASCII row adds one heap block holding its text. The vector of records may
// hold up to twice its size while it grows, hence 2 x 16 per row on top.
TEST(Scrollback, ArchivedRowCost) {
    // Large enough that fixed costs hardly count in the average per row.
    constexpr int rows = 100'000;
    struct Workload {
        std::string_view name;
        std::string line;
        std::int64_t maxBytesPerRow;
    };
    const Workload workloads[] = {
        {"blank", "\\n", 2 * 16},
        {"ascii80", std::string(80, 'x') + "\\r\\n", 2 * 16 + 80 + 8 + 16},
    };
    for (const Workload& w : workloads) {
        TerminalScreen screen = screenOfSize(80, 24);
        // Decoded once and before the first measurement, so this buffer is not counted as history.
        const std::string line = bytesOf(w.line);
        feedEscaped(screen, "\\n");  // the scrollback's first allocation aside
        const std::int64_t before = liveHeapBytes();
        for (int i = 0; i < rows; ++i) screen.feed(line);
        const std::int64_t perRow = (liveHeapBytes() - before) / rows;
        EXPECT_LE(perRow, w.maxBytesPerRow) << w.name;
        // The first line feeds only move the cursor down the 24-row grid and archive nothing. The
        // bound allows for them, and shows that the average was not low because rows were missing.
        EXPECT_GE(static_cast<std::int64_t>(screen.scrollback.size()), rows - 24) << w.name;
        std::cout << w.name << ": " << perRow << " bytes per archived row\n";

        const std::int64_t full = liveHeapBytes();
        feedEscaped(screen, "\\e[3J");
        const auto record = static_cast<std::int64_t>(sizeof(ArchivedRow));
        // Blank rows own no text block, so their memory is that of the records. Emptying a vector
        // while keeping its capacity would therefore fail here.
        EXPECT_LT(liveHeapBytes(), full - rows * record)
            << w.name << ": clearing gives memory back";
    }
}

}  // namespace
}  // namespace plumvane
