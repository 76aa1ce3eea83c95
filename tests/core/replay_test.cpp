// Replay tables: bytes in, the screen out. Each case is a size, an input in the escape notation of
// plumvane-dump --text, and the expected row texts, cursor and changed flag. Rows not listed must
// be empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

// The tables fill this by position, so field order is part of each entry. A field added at the end
// with a default, like `wrapPending`, leaves existing entries valid; one put in the middle shifts
// the values after it.
struct ReplayCase {
    std::string_view name;
    // The size is columns first while the cursor is row first: `5, 2` with cursor `0, 3` is five
    // columns by two rows, cursor on row 0, column 3.
    int columns, rows;
    // Owns its text because some entries are joined at run time, and a view would outlive the
    // temporary string.
    std::string input;
    std::vector<std::string> grid;
    // Counted from 0, unlike the parameters in the input: `\e[2;3f` ends at row 1, column 2.
    int cursorRow, cursorColumn;
    // The result of feeding the whole input. It can be true with nothing visibly different: a
    // backspace at column 0 reports a change, a lone BEL does not.
    bool changed;
    // Set when a character has filled the last column and the cursor still stands on it. At five
    // columns `abcde` ends at column 4 with this true; `abcdef` wraps and ends with it false.
    bool wrapPending = false;
};

// `n` must not be negative: the cast would turn it into a huge size and the constructor would
// throw.
std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string repeated(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `ReplayCase`. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }

class Replay : public testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, Screen) {
    const ReplayCase& c = GetParam();
    TerminalScreen screen = screenOfSize(c.columns, c.rows);
    const bool changed = feedEscaped(screen, c.input);
    std::vector<std::string> expected = c.grid;
    // Pads with empty strings so that unlisted rows are compared too: `{"ab"}` on two rows becomes
    // `{"ab", ""}`. An entry must not list more rows than the screen has, since the excess would
    // be cut off here.
    expected.resize(static_cast<std::size_t>(c.rows));
    EXPECT_EQ(rowTexts(screen), expected) << dumpText(screen);
    EXPECT_EQ(screen.row, c.cursorRow);
    EXPECT_EQ(screen.column, c.cursorColumn);
    EXPECT_EQ(screen.wrapPending, c.wrapPending);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

// GoogleTest needs these names to be unique within a table and made of letters, digits and
// underscores.
std::string caseName(const testing::TestParamInfo<ReplayCase>& info) {
    return std::string(info.param.name);
}

// In `wrap_below_region_overwrites_column_0` the region is rows 0 and 1 and the cursor starts on
// row 2. `abc` fills that row; the wrap for `d` can neither go below the last row nor scroll a
// region the cursor is outside of, so `d` lands on column 0 and gives `dbc`.
const ReplayCase printing[] = {
    {"text_fits", 5, 2, "abc", {"abc"}, 0, 3, true},
    {"full_row_waits_on_last_column", 5, 2, "abcde", {"abcde"}, 0, 4, true, true},
    {"next_character_wraps", 5, 2, "abcdef", {"abcde", "f"}, 1, 1, true},
    {"one_column_screen_pends_after_each", 1, 3, "ab", {"a", "b"}, 1, 0, true, true},
    {"wrap_on_last_row_scrolls", 3, 2, "abcdefg", {"def", "g"}, 1, 1, true},
    {"wrap_below_region_overwrites_column_0",
     3,
     3,
     "\\e[1;2r\\e[3;1Habcd",
     {"", "", "dbc"},
     2,
     1,
     true},
    {"utf8_characters_take_one_cell_each",
     5,
     1,
     "\\u{e9}\\u{20ac}\\u{1f600}x",
     {"\u00e9\u20ac\U0001F600x"},
     0,
     4,
     true},
    {"printing_over_text_replaces_it", 5, 1, "abcde\\rXY", {"XYcde"}, 0, 2, true},
};
INSTANTIATE_TEST_SUITE_P(Printing, Replay, testing::ValuesIn(printing), caseName);

// Tab stops lie eight columns apart, but the last column holds the cursor: in
// `HT_stops_at_last_column` `\e[79G` goes to column 78, the tab stops at 79 instead of 80, and the
// `X` written there leaves the wrap pending.
const ReplayCase controls[] = {
    {"BS_moves_left", 10, 2, "ab\\b", {"ab"}, 0, 1, true},
    {"BS_at_column_0_stays_but_reports", 10, 2, "\\b", {}, 0, 0, true},
    {"BS_cancels_wrap_pending", 5, 2, "abcde\\bX", {"abcXe"}, 0, 4, true},
    {"HT_from_0_to_8", 20, 1, "\\tX", {spaces(8) + "X"}, 0, 9, true},
    {"HT_from_8_to_16", 20, 1, "12345678\\tX", {"12345678" + spaces(8) + "X"}, 0, 17, true},
    {"HT_stops_at_last_column", 80, 1, "\\e[79G\\tX", {spaces(79) + "X"}, 0, 79, true, true},
    {"HT_writes_no_cells", 20, 1, "abcdefghij\\r\\t", {"abcdefghij"}, 0, 8, true},
    {"LF_keeps_the_column", 10, 2, "ab\\ncd", {"ab", "  cd"}, 1, 4, true},
    {"VT_and_FF_are_line_feeds", 10, 3, "a\\vb\\fc", {"a", " b", "  c"}, 2, 3, true},
    {"LF_at_bottom_scrolls", 10, 2, "a\\nb\\nc", {" b", "  c"}, 1, 3, true},
    {"CR_returns_to_column_0", 10, 1, "ab\\rX", {"Xb"}, 0, 1, true},
    {"other_C0_and_DEL_are_ignored",
     10,
     1,
     "a\\a\\x00\\x01\\x0e\\x1a\\x1c\\x1f\\x7fb",
     {"ab"},
     0,
     2,
     true},
    {"BEL_alone_changes_nothing", 10, 1, "\\a", {}, 0, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Controls, Replay, testing::ValuesIn(controls), caseName);

// `\e(` swallows one byte even if that is ESC, so `\e(\e[AX` prints `[AX`. Inside a string, ESC
// with `X` or `c` after it does not end the string or act on the screen. Byte 9C there is part of
// a UTF-8 character: if it ended the string, the last case would show `xok` instead of `ok`.
const ReplayCase escapes[] = {
    {"ESC_7_8_save_and_restore", 10, 3, "\\e[2;3H\\e7\\e[H\\e8X", {"", "  X"}, 1, 3, true},
    {"ESC_7_alone_reports_nothing", 10, 3, "\\e7", {}, 0, 0, false},
    {"ESC_8_without_save_homes", 10, 3, "abc\\e8X", {"Xbc"}, 0, 1, true},
    {"ESC_D_at_bottom_scrolls", 3, 2, "a\\e[2;1Hb\\eD", {"b"}, 1, 1, true},
    {"ESC_E_next_line", 10, 2, "ab\\eEc", {"ab", "c"}, 1, 1, true},
    {"ESC_M_on_top_scrolls_down", 3, 3, "a\\eMb", {" b", "a"}, 0, 2, true},
    {"ESC_M_below_top_moves_up", 10, 3, "\\e[3;1H\\eMX", {"", "X"}, 1, 1, true},
    {"ESC_M_above_region_stops_at_row_0", 10, 4, "\\e[2;3r\\eM\\eMX", {"X"}, 0, 1, true},
    {"ESC_M_on_region_top_scrolls_region",
     5,
     4,
     "a\\r\\nb\\r\\nc\\r\\nd\\e[2;3r\\e[2;1H\\eM",
     {"a", "", "b", "d"},
     1,
     0,
     true},
    {"ESC_c_resets", 10, 2, "abc\\r\\nd\\ecX", {"X"}, 0, 1, true},
    {"unlisted_ESC_final_is_ignored", 10, 1, "\\eZ\\e=\\e>", {}, 0, 0, false},
    {"ESC_paren_B_is_swallowed", 10, 1, "\\e(BX", {"X"}, 0, 1, true},
    {"ESC_paren_swallows_a_following_ESC", 10, 1, "\\e(\\e[AX", {"[AX"}, 0, 3, true},
    {"ESC_ESC_then_bracket_prints", 10, 1, "\\e\\e[A", {"[A"}, 0, 2, true},
    {"OSC_with_BEL_changes_nothing", 10, 1, "\\e]0;title\\a", {}, 0, 0, false},
    {"OSC_with_ST_is_skipped", 10, 1, "\\e]0;title\\e\\\\X", {"X"}, 0, 1, true},
    {"OSC_ESC_X_stays_in_the_string", 10, 1, "\\e]0;title\\eXhidden", {}, 0, 0, false},
    {"string_ends_at_BEL_after_ESC_X", 10, 1, "\\e]0;t\\eXhidden\\ashown", {"shown"}, 0, 5, true},
    {"DCS_PM_APC_are_skipped", 10, 1, "\\ePq#0\\e\\\\\\e^pm\\e\\\\\\e_apc\\aX", {"X"}, 0, 1, true},
    {"ESC_c_inside_a_string_does_not_reset", 10, 1, "ab\\e]0;\\ec\\aX", {"abX"}, 0, 3, true},
    {"C1_byte_9C_inside_OSC_does_not_end_it", 10, 1, "\\e]0;\\xc3\\x9cx\\aok", {"ok"}, 0, 2, true},
};
INSTANTIATE_TEST_SUITE_P(Escapes, Replay, testing::ValuesIn(escapes), caseName);

// In `CSI_keeps_128_parameter_bytes` 127 zeros and the `5` use up the limit; the 72 zeros after it
// are dropped, so the cursor moves 5 columns and not to the edge. In
// `intermediate_spoils_its_piece` the space makes the `2` void, and `A` falls back to one row:
// from row 2 to row 1.
const ReplayCase sequences[] = {
    {"CR_inside_CSI_abandons_it", 10, 2, "\\e[1\\r2A", {"2A"}, 0, 2, true},
    {"CAN_inside_CSI_abandons_it", 10, 2, "\\e[12\\x18AB", {"AB"}, 0, 2, true},
    {"ESC_inside_CSI_starts_over", 10, 2, "x\\e[5\\e[CX", {"x X"}, 0, 3, true},
    {"CSI_keeps_128_parameter_bytes",
     80,
     1,
     "\\e[" + repeated("0", 127) + "5" + repeated("0", 72) + "C",
     {},
     0,
     5,
     true},
    {"CSI_greater_u_acts_as_restore", 10, 3, "\\e[2;3H\\e[s\\e[H\\e[>1uX", {"", "  X"}, 1, 3, true},
    {"CSI_s_reports_nothing", 10, 3, "\\e[s", {}, 0, 0, false},
    {"CUU_stops_at_row_0", 10, 5, "\\e[3;1H\\e[5A", {}, 0, 0, true},
    {"CUU_is_not_held_by_the_region",
     10,
     10,
     "\\e[6;10r\\e[8;1H" + repeated("\\e[A", 8),
     {},
     0,
     0,
     true},
    {"CUD_and_VPR", 10, 10, "\\e[2B\\e[3e", {}, 5, 0, true},
    {"CUD_stops_at_last_row", 10, 5, "\\e[99B", {}, 4, 0, true},
    {"CUF_and_HPR", 10, 2, "\\e[2C\\e[3a", {}, 0, 5, true},
    {"CUF_stops_at_last_column", 10, 2, "\\e[65535C", {}, 0, 9, true},
    {"CUB", 10, 2, "\\e[8G\\e[3D", {}, 0, 4, true},
    {"CNL_and_CPL", 10, 6, "\\e[5G\\e[3E", {}, 3, 0, true},
    {"CPL_goes_to_column_0", 10, 6, "\\e[5;5H\\e[2F", {}, 2, 0, true},
    {"CHA_and_HPA", 10, 2, "\\e[4G\\e[2`x", {" x"}, 0, 2, true},
    {"CHA_0_is_column_1", 10, 2, "\\e[5G\\e[0G", {}, 0, 0, true},
    {"CUP_home_forms", 10, 5, "\\e[3;3H\\e[H\\e[2;2H\\e[0;0H\\e[4;4H\\e[;H", {}, 0, 0, true},
    {"CUP_row_only", 12, 12, "\\e[10H", {}, 9, 0, true},
    {"CUP_clamps_to_the_grid", 10, 5, "\\e[999;999H", {}, 4, 9, true},
    {"CUP_empty_row", 10, 5, "\\e[;5H", {}, 0, 4, true},
    {"HVP", 10, 5, "\\e[2;3f", {}, 1, 2, true},
    {"VPA_keeps_the_column", 10, 5, "\\e[4G\\e[3d", {}, 2, 3, true},
    {"CUP_cancels_wrap_pending", 3, 2, "abc\\e[1;3HX", {"abX"}, 0, 2, true, true},
    {"cursor_motion_cancels_wrap", 3, 2, "abc\\e[Dx", {"axc"}, 0, 2, true},
    {"DA_and_DSR_are_ignored", 10, 1, "\\e[c\\e[>c\\e[6n\\e[?6n\\e[5n", {}, 0, 0, false},
    {"unlisted_finals_are_ignored",
     10,
     1,
     "\\e[3I\\e[2Z\\e[b\\e[g\\e[4h\\e[4l\\e[q\\e[t",
     {},
     0,
     0,
     false},
    {"private_non_mode_final_is_ignored", 10, 2, "\\e[?2J\\e[?5A", {}, 0, 0, false},
    {"intermediate_spoils_its_piece", 10, 5, "\\e[3;3H\\e[2 A", {}, 1, 2, true},
};
INSTANTIATE_TEST_SUITE_P(Sequences, Replay, testing::ValuesIn(sequences), caseName);

// Must be defined before `editing`: objects in one file are initialised in order of definition,
// and the table reads this string while it is built. `\r\n` is needed because a line feed alone
// keeps the column.
const std::string threeRows = "abc\\r\\ndef\\r\\nghi";

// Scrolling and line edits stay inside the region. In `IL_inside_region_loses_rows_below_it` the
// region is rows 0 to 2: inserting at row 1 moves `b` to row 2 and drops `c`, while `d` on row 3
// stays. In `SU_in_region` the cursor is expected at 0, 0 because setting the region homes it; the
// scroll itself leaves the cursor alone.
const ReplayCase editing[] = {
    {"ED_0_below", 5, 3, threeRows + "\\e[2;2H\\e[J", {"abc", "d"}, 1, 1, true},
    {"ED_1_above", 5, 3, threeRows + "\\e[2;2H\\e[1J", {"", "  f", "ghi"}, 1, 1, true},
    {"ED_2_all_keeps_cursor", 5, 3, threeRows + "\\e[2;2H\\e[2J", {}, 1, 1, true},
    {"ED_4_does_nothing", 5, 3, "\\e[4J", {}, 0, 0, false},
    {"EL_0_right", 5, 3, "abcde\\e[3G\\e[K", {"ab"}, 0, 2, true},
    {"EL_1_left", 5, 3, "abcde\\e[3G\\e[1K", {"   de"}, 0, 2, true},
    {"EL_2_line", 5, 3, "abcde\\e[3G\\e[2K", {}, 0, 2, true},
    {"EL_4_does_nothing", 5, 3, "\\e[4K", {}, 0, 0, false},
    {"EL_keeps_wrap_pending", 5, 3, "abcde\\e[1K", {}, 0, 4, true, true},
    {"ECH", 10, 1, "abcdef\\e[3G\\e[2X", {"ab  ef"}, 0, 2, true},
    {"ECH_stops_at_the_edge", 10, 1, "abcdef\\e[3G\\e[65535X", {"ab"}, 0, 2, true},
    {"ICH_shifts_right", 10, 1, "abcdef\\e[3G\\e[2@", {"ab  cdef"}, 0, 2, true},
    {"ICH_pushes_cells_off_the_edge", 6, 1, "abcdef\\e[2G\\e[2@", {"a  bcd"}, 0, 1, true},
    {"ICH_at_last_column_replaces_it", 5, 1, "abcde\\e[5G\\e[2@", {"abcd"}, 0, 4, true},
    {"ICH_huge_count", 80, 1, "abc\\e[2G\\e[65535@", {"a"}, 0, 1, true},
    {"DCH_shifts_left", 10, 1, "abcdefgh\\e[3G\\e[3P", {"abfgh"}, 0, 2, true},
    {"DCH_huge_count", 10, 1, "abcdefgh\\e[3G\\e[65535P", {"ab"}, 0, 2, true},
    {"IL_inserts_at_the_cursor_row",
     5,
     3,
     threeRows + "\\e[2;1H\\e[L",
     {"abc", "", "def"},
     1,
     0,
     true},
    {"DL_deletes_at_the_cursor_row", 5, 3, threeRows + "\\e[2;1H\\e[M", {"abc", "ghi"}, 1, 0, true},
    {"IL_huge_count_clears_to_the_bottom",
     5,
     3,
     threeRows + "\\e[2;1H\\e[65535L",
     {"abc"},
     1,
     0,
     true},
    {"IL_outside_region_does_nothing", 5, 3, "\\e[2;3r\\e[L", {}, 0, 0, true},
    {"IL_inside_region_loses_rows_below_it",
     5,
     4,
     "a\\r\\nb\\r\\nc\\r\\nd\\e[1;3r\\e[2;1H\\e[L",
     {"a", "", "b", "d"},
     1,
     0,
     true},
    {"SU_scrolls_up", 5, 3, threeRows + "\\e[S", {"def", "ghi"}, 2, 3, true},
    {"SD_scrolls_down", 5, 3, threeRows + "\\e[T", {"", "abc", "def"}, 2, 3, true},
    {"SU_in_region", 5, 4, "a\\r\\nb\\r\\nc\\r\\nd\\e[2;3r\\e[S", {"a", "c", "", "d"}, 0, 0, true},
    {"SD_huge_count", 5, 3, threeRows + "\\e[65535T", {}, 2, 3, true},
    {"erasing_keeps_the_cursor_and_wrap", 3, 2, "abc\\e[2J", {}, 0, 2, true, true},
};
INSTANTIATE_TEST_SUITE_P(Editing, Replay, testing::ValuesIn(editing), caseName);

}  // namespace
}  // namespace plumvane
