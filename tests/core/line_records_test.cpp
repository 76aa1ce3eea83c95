// Line records, modes and the scroll region after a stream: the state that archiving, reflow and
// the input encoders read, which the row texts do not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {

// Feeds escaped streams to small screens and compares the state behind the text: each row's extent
// and wrap flag, the terminal modes and the scroll region. Three table-driven suites build a new
// screen for each case, feed it and compare fields, so cases do not depend on one another; a
// further test computes its expectation by rotating a model of the rows. Each test also runs
// checkInvariants. GoogleTest finds PrintTo by argument-dependent lookup, so an overload must
// stand in the namespace of the type it prints.
void PrintTo(const LineInfo& line, std::ostream* out) {
    *out << "{" << line.extent << (line.wrapped ? ", wrapped}" : "}");
}

namespace {

// A row's wrapped flag means that its text runs on into the row below, not that it is full: five
// letters on five columns leave it false, and the sixth sets it. Operations that part the two rows
// must clear it, or later joining of wrapped rows would connect unrelated text.
struct LineCase {
    std::string_view name;
    int columns, rows;
    std::string_view input;
    std::vector<LineInfo> lines;  // rows not listed must be {0, false}
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineRecords : public testing::TestWithParam<LineCase> {};

TEST_P(LineRecords, AfterStream) {
    const LineCase& c = GetParam();
    TerminalScreen screen = screenOfSize(c.columns, c.rows);
    feedEscaped(screen, c.input);
    std::vector<LineInfo> expected = c.lines;
    // Fills in default records for the rows a case leaves out; ED_2_empties_every_row lists none
    // and so expects three. A list longer than the screen would be cut here without notice.
    expected.resize(static_cast<std::size_t>(c.rows));
    EXPECT_EQ(screen.lines, expected) << dumpJson(screen);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

// Extent reaches through the last column with content, and coloured or inverse blanks count as
// content. After twenty letters, a default erase from column 5 to the end leaves 5, while a
// coloured erase of columns 2 and 3 on an empty row gives 4. In the region case, "abcde" first
// wraps into "fghij"; writing "p" scrolls "fghij" out of rows 1 and 2, so row 0 loses its wrap
// while "klmno", now on row 1, keeps its own.
const LineCase lineCases[] = {
    {"full_row_is_not_wrapped_yet", 5, 2, "abcde", {{5, false}}},
    {"autowrap_marks_the_row", 5, 2, "abcdef", {{5, true}, {1, false}}},
    {"CR_LF_after_a_full_row_is_no_wrap", 5, 2, "abcde\\r\\nf", {{5, false}, {1, false}}},
    {"LF_leaving_a_row_clears_its_wrap", 5, 3, "abcdef\\e[1;1H\\n", {{5, false}, {1, false}}},
    {"default_erase_to_the_end_lowers_extent",
     30,
     1,
     "aaaaaaaaaaaaaaaaaaaa\\e[6G\\e[K",
     {{5, false}}},
    {"default_erase_inside_keeps_extent", 30, 1, "aaaaaaaaaaaaaaaaaaaa\\e[3G\\e[2X", {{20, false}}},
    {"coloured_erase_raises_extent", 30, 1, "\\e[41m\\e[3G\\e[2X", {{4, false}}},
    {"inverse_erase_counts_as_content", 10, 1, "\\e[7m\\e[K", {{10, false}}},
    {"erasing_through_the_last_column_ends_the_wrap",
     5,
     2,
     "abcdef\\e[1;3H\\e[K",
     {{2, false}, {1, false}}},
    {"coloured_rows_scrolled_in_are_full", 10, 2, "ab\\e[44m\\e[S", {{0, false}, {10, false}}},
    {"default_rows_scrolled_in_are_empty", 10, 2, "ab\\r\\ncd\\e[S", {{2, false}, {0, false}}},
    {"wrap_at_region_bottom_breaks_the_row_above_it",
     5,
     4,
     "\\e[2;3rabcdefghijklmnop",
     {{5, false}, {5, true}, {1, false}}},
    {"wrap_at_screen_bottom_keeps_the_moved_wrap", 3, 2, "abcdefgh", {{3, true}, {2, false}}},
    {"ICH_inside_content_grows_extent", 10, 1, "abc\\e[1G\\e[2@", {{5, false}}},
    {"ICH_grows_extent_at_most_to_columns", 5, 1, "abcd\\e[1G\\e[9@", {{5, false}}},
    {"ICH_past_content_leaves_extent", 10, 1, "ab\\e[6G\\e[2@", {{2, false}}},
    {"coloured_ICH_past_content_raises_extent", 10, 1, "ab\\e[41m\\e[5G\\e[2@", {{6, false}}},
    {"DCH_shrinks_extent", 10, 1, "abcdef\\e[2G\\e[2P", {{4, false}}},
    {"DCH_at_the_cursor_past_content", 10, 1, "abc\\e[2G\\e[5P", {{1, false}}},
    {"coloured_DCH_fills_the_row", 10, 1, "abc\\e[42m\\e[2G\\e[P", {{10, false}}},
    {"IL_clears_the_wrap_into_the_moved_block",
     5,
     3,
     "abcdefgh\\e[2;1H\\e[L",
     {{5, false}, {0, false}, {3, false}}},
    {"DL_clears_the_wrap_above", 5, 3, "abcdefghijk\\e[2;1H\\e[M", {{5, false}, {1, false}}},
    {"SD_clears_the_new_last_row_of_the_region",
     5,
     3,
     "abcdefghijklm\\e[T",
     {{0, false}, {5, true}, {5, false}}},
    {"ED_2_empties_every_row", 5, 3, "abcdefgh\\e[2J", {}},
    {"reverse_index_scroll_breaks_the_wrap_above",
     5,
     3,
     "abcdefgh\\e[2;3r\\e[2;1H\\eM",
     {{5, false}, {0, false}, {3, false}}},
};
// The case name becomes part of the test name, so it must be unique in its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Core, LineRecords, testing::ValuesIn(lineCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Lines inserted, deleted and scrolled by every count from one to past the region, at the top,
// in the middle and on the last row: each row's text and record move together, as a rotation
// of the rows below the cursor (or of the whole region) would move them, and the rows that come
// in are empty.
TEST(LineRecords, RowsAndRecordsMoveTogether) {
    constexpr int rows = 12;
    // Row r holds r + 1 letters, so that every record differs.
    std::string fill;
    std::vector<std::string> texts;
    // Gives "a", "bb", "ccc" and so on up to twelve letters. Each row is placed by cursor address
    // and is shorter than the 20 columns, so filling the screen neither wraps nor scrolls.
    for (int r = 0; r < rows; ++r) {
        texts.emplace_back(static_cast<std::size_t>(r + 1), static_cast<char>('a' + r));
        fill += "\\e[" + std::to_string(r + 1) + ";1H" + texts.back();
    }
    for (const char final : {'L', 'M', 'S', 'T'}) {
        for (const int at : {0, 5, rows - 1}) {
            for (int n = 1; n <= rows + 1; ++n) {
                SCOPED_TRACE(testing::Message() << n << final << " on row " << at);
                TerminalScreen screen = screenOfSize(20, rows);
                feedEscaped(screen, fill + "\\e[" + std::to_string(at + 1) + ";1H\\e[" +
                                        std::to_string(n) + final);
                // S and T move the whole region wherever the cursor is, while L and M start at the
                // cursor's row.
                const bool whole = final == 'S' || final == 'T';
                const int top = whole ? 0 : at;
                // Caps the count at the rows available, which also keeps the iterators below in
                // range: 13 lines on row 5 clear the 7 rows from there down.
                const int k = std::min(n, rows - top);
                std::vector<std::string> expected = texts;
                if (final == 'L' || final == 'T') {
                    // Rows move down and the last k come round to the top, where they are blanked.
                    // With L, n = 2 on row 5, old rows 5 to 9 land on 7 to 11, and rows 5 and 6
                    // become empty.
                    std::rotate(expected.begin() + top, expected.end() - k, expected.end());
                    std::fill(expected.begin() + top, expected.begin() + top + k, "");
                } else {
                    // The mirror case: with M, n = 2 on row 5, old rows 7 to 11 land on 5 to 9,
                    // and rows 10 and 11 become empty.
                    std::rotate(expected.begin() + top, expected.begin() + top + k, expected.end());
                    std::fill(expected.end() - k, expected.end(), "");
                }
                // Each letter takes one cell and no row wraps, so the text length is the expected
                // extent.
                std::vector<LineInfo> records;
                for (const std::string& text : expected)
                    records.push_back({static_cast<std::int64_t>(text.size()), false});
                EXPECT_EQ(rowTexts(screen), expected);
                EXPECT_EQ(screen.lines, records);
                EXPECT_EQ(checkInvariants(screen), std::nullopt);
            }
        }
    }
}

// The defaults are the modes of a screen that has been sent no mode sequence, so a case names only
// the fields that differ. Designated initialisers must keep the order declared here.
struct Modes {
    bool applicationCursorKeys = false;
    bool bracketedPaste = false;
    // No value means that mouse reporting is off; PrintTo shows it as -1.
    std::optional<TerminalScreen::MouseTracking> mouseTracking = std::nullopt;
    bool sgrMouse = false;
    bool cursorVisible = true;
    bool operator==(const Modes&) const = default;
};

void PrintTo(const Modes& m, std::ostream* out) {
    *out << "{appCursor " << m.applicationCursorKeys << ", paste " << m.bracketedPaste << ", mouse "
         << (m.mouseTracking ? static_cast<int>(*m.mouseTracking) : -1) << ", sgr " << m.sgrMouse
         << ", cursor " << m.cursorVisible << "}";
}

// Values are matched to fields by position, and four of them are bool, so reordering Modes without
// this list would still compile and compare the wrong modes.
Modes modesOf(const TerminalScreen& s) {
    return {s.applicationCursorKeys, s.bracketedPaste, s.mouseTracking, s.sgrMouse,
            s.cursorVisible};
}

struct ModeCase {
    std::string_view name;
    std::string_view setup;  // fed first; its result is not checked
    std::string_view input;
    Modes modes;
    // The expected result of feeding input alone. Cursor visibility and alternate screen sequences
    // report true; cursor key, paste and mouse modes report false although they change state.
    bool changed;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ModeSetting : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeSetting, Modes) {
    const ModeCase& c = GetParam();
    TerminalScreen screen = screenOfSize(10, 3);
    feedEscaped(screen, c.setup);
    // The feed must come before modesOf reads the screen. The modes compared include what setup
    // left on, unlike the change result.
    EXPECT_EQ(feedEscaped(screen, c.input), c.changed);
    EXPECT_EQ(modesOf(screen), c.modes);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

using MT = TerminalScreen::MouseTracking;

// The mouse modes share one value: 1000 followed by 1003 leaves motion, and resetting 9 turns
// reporting off even when 1002 is active. The question mark counts only at the start of the
// parameters, so "1?25l" leaves the cursor visible.
const ModeCase modeCases[] = {
    {"application_cursor_keys_alone_reports_nothing",
     "",
     "\\e[?1h",
     {.applicationCursorKeys = true},
     false},
    {"cursor_hide_reports_a_change", "", "\\e[?25l", {.cursorVisible = false}, true},
    {"several_modes_in_one_sequence", "\\e[?1h", "\\e[?1;25l", {.cursorVisible = false}, true},
    {"cursor_show", "\\e[?25l", "\\e[?25h", {}, true},
    {"bracketed_paste", "", "\\e[?2004h", {.bracketedPaste = true}, false},
    {"sgr_mouse_is_independent", "\\e[?1000h", "\\e[?1006h\\e[?1000l", {.sgrMouse = true}, false},
    {"x10_mouse", "", "\\e[?9h", {.mouseTracking = MT::x10}, false},
    {"motion_mouse", "", "\\e[?1003h", {.mouseTracking = MT::motion}, false},
    {"a_mouse_mode_replaces_the_last",
     "\\e[?1000h",
     "\\e[?1002h",
     {.mouseTracking = MT::drag},
     false},
    {"resetting_any_mouse_mode_turns_reporting_off", "\\e[?1000h\\e[?1002h", "\\e[?9l", {}, false},
    {"modes_apply_in_order",
     "",
     "\\e[?1000;1003;2004h",
     {.bracketedPaste = true, .mouseTracking = MT::motion},
     false},
    {"unknown_private_mode_is_ignored", "", "\\e[?12h\\e[?7l\\e[?66666h", {}, false},
    {"modes_without_question_mark_are_not_private", "", "\\e[25l\\e[1h\\e[2004h", {}, false},
    {"alternate_screen_reports_a_change", "", "\\e[?1049h", {}, true},
    {"leaving_when_not_entered_still_reports", "", "\\e[?47l", {}, true},
    {"private_marker_only_counts_first", "", "\\e[1?25l", {}, false},
};
INSTANTIATE_TEST_SUITE_P(Core, ModeSetting, testing::ValuesIn(modeCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct RegionCase {
    std::string_view name;
    int rows;
    std::string_view input;
    // Numbered from zero with both ends included, while the sequence counts from one: "2;5r" gives
    // 1 and 4.
    int top, bottom;
    bool changed;
    bool homed;  // the cursor went to the top-left corner
};

void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.name; }

class ScrollRegion : public testing::TestWithParam<RegionCase> {};

TEST_P(ScrollRegion, Bounds) {
    const RegionCase& c = GetParam();
    TerminalScreen screen = screenOfSize(10, c.rows);
    feedEscaped(screen, "\\e[2;5H");  // a cursor off home shows whether the region homed it
    EXPECT_EQ(feedEscaped(screen, c.input), c.changed);
    EXPECT_EQ(screen.scrollTop, c.top);
    EXPECT_EQ(screen.scrollBottom, c.bottom);
    // The starting column is 4, so the cursor is off home even on a one-row screen, where the row
    // cannot show it.
    EXPECT_EQ(screen.row == 0 && screen.column == 0, c.homed);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

// A region needs at least two rows. On ten rows, "10r" would run from row 9 to row 9 and is
// ignored, leaving bounds and cursor alone. In the "10;9r" case the region is ignored too, and the
// change comes from the scroll after it, which is why changed is true while homed is false.
const RegionCase regionCases[] = {
    {"top_only", 10, "\\e[3r", 2, 9, true, true},
    {"restored_by_empty_r", 10, "\\e[3r\\e[r", 0, 9, true, true},
    {"top_and_bottom", 10, "\\e[2;5r", 1, 4, true, true},
    {"bottom_beyond_the_screen_is_the_last_row", 10, "\\e[2;1000r", 1, 9, true, true},
    {"zero_parameters_mean_full_screen", 10, "\\e[0;0r", 0, 9, true, true},
    {"one_row_region_is_ignored", 10, "\\e[4;4r", 0, 9, false, false},
    {"inverted_region_is_ignored", 10, "\\e[5;3r", 0, 9, false, false},
    {"top_below_the_screen_is_ignored", 10, "\\e[10r", 0, 9, false, false},
    {"bottom_above_top_after_10_9", 10, "\\e[10;9r\\e[S", 0, 9, true, false},
    {"one_row_screen_never_sets_one", 1, "\\e[r", 0, 0, false, false},
    {"one_row_screen_with_bounds", 1, "\\e[1;1r", 0, 0, false, false},
};
INSTANTIATE_TEST_SUITE_P(Core, ScrollRegion, testing::ValuesIn(regionCases), [](const auto& info) {
    return std::string(info.param.name);
});

}  // namespace
}  // namespace plumvane
