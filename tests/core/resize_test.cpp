// Resize as stories: a screen is built by feeding bytes, then resized to each following frame's
// size, and the whole history side (scrollback, grid, resize tail, cursors, top row) is compared
// after every step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/terminal_screen.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

// `wrapped` is true when the logical line goes on in the row below, so `{"abcdefgh", true},
// {"ij"}` is one line of ten characters on eight columns. `text` does not own its characters: they
// are literals in the stories and strings in `Observed::storage` for the actual state.
struct Line {
    std::string_view text;
    bool wrapped = false;
    bool operator==(const Line&) const = default;
};

// Designated initialisers must follow the order of declaration, so moving a field breaks the
// stories. Leaving out `tail` or `savedCursor` still checks that there is none.
struct Frame {
    int columns, rows;
    // An absolute row: the history counts from 0 and the grid goes on after it, so with two rows
    // of history the grid starts at 2. Unused in the first frame, which is not resized.
    std::optional<std::int64_t> top = {};  // the view's top row given to resize
    std::string_view then = {};            // bytes fed after the resize (escaped)
    std::vector<Line> history = {};        // oldest first
    std::vector<Line> grid = {};           // top first; rows not listed are blank and unwrapped
    std::vector<Line> tail = {};           // the row directly below the grid first
    int cursorRow = 0, cursorColumn = 0;
    bool wrapPending = false;
    // What `resize` must return: empty when the frame gives no `top`, and on the alternate screen
    // even when it gives one.
    std::optional<std::int64_t> topOut = {};
    std::optional<Position> savedCursor = {};
};

// Frames build on one another: each resize starts from the state the previous frame left. At least
// one frame is needed, since the test takes the first without looking.
struct ReflowStory {
    std::string_view name;
    std::string_view input;  // escaped, fed at the first frame's size
    std::vector<Frame> frames;
};

// In `growing_takes_the_tail_first_then_the_history` going from two rows to five needs three more:
// the tail gives `4` and `5`, the history gives `1`, and the cursor moves from row 0 to row 1 with
// its cell. In `saved_cursor_moves_with_its_cell` offset 6 in the line becomes row 6 / 4 = 1,
// column 6 % 4 = 2 at four columns; once the grid has one row, that cell is in the history and the
// saved row is held at 0.
const ReflowStory kStories[] = {
    {"height_change_moves_rows_above_the_cursor_to_history_and_back",
     "0\\r\\n1\\r\\n2\\r\\n3\\r\\n4\\r\\n5",
     {
         {.columns = 5,
          .rows = 6,
          .grid = {{"0"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}},
          .cursorRow = 5,
          .cursorColumn = 1},
         {.columns = 5,
          .rows = 4,
          .history = {{"0"}, {"1"}},
          .grid = {{"2"}, {"3"}, {"4"}, {"5"}},
          .cursorRow = 3,
          .cursorColumn = 1},
         {.columns = 5,
          .rows = 6,
          .grid = {{"0"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}},
          .cursorRow = 5,
          .cursorColumn = 1},
     }},
    {"shrink_with_the_cursor_at_the_top_keeps_rows_below_in_the_tail",
     "a\\r\\nb\\r\\nc\\r\\nd\\e[H",
     {
         {.columns = 5, .rows = 6, .grid = {{"a"}, {"b"}, {"c"}, {"d"}}},
         {.columns = 5, .rows = 2, .grid = {{"a"}, {"b"}}, .tail = {{"c"}, {"d"}}},
         {.columns = 5, .rows = 6, .grid = {{"a"}, {"b"}, {"c"}, {"d"}}},
     }},
    {"line_feed_at_the_bottom_discards_the_tail",
     "a\\r\\nb\\r\\nc\\r\\nd\\e[H",
     {
         {.columns = 5, .rows = 6, .grid = {{"a"}, {"b"}, {"c"}, {"d"}}},
         {.columns = 5,
          .rows = 2,
          .then = "\\e[2;1H\\n",
          .history = {{"a"}},
          .grid = {{"b"}},
          .cursorRow = 1},
         {.columns = 5, .rows = 6, .grid = {{"a"}, {"b"}}, .cursorRow = 2},
     }},
    {"growing_takes_the_tail_first_then_the_history",
     "0\\r\\n1\\r\\n2\\r\\n3\\r\\n4\\r\\n5\\e[H",
     {
         {.columns = 5, .rows = 4, .history = {{"0"}, {"1"}}, .grid = {{"2"}, {"3"}, {"4"}, {"5"}}},
         {.columns = 5,
          .rows = 2,
          .history = {{"0"}, {"1"}},
          .grid = {{"2"}, {"3"}},
          .tail = {{"4"}, {"5"}}},
         {.columns = 5,
          .rows = 5,
          .history = {{"0"}},
          .grid = {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}},
          .cursorRow = 1},
     }},
    {"narrowing_cuts_a_line_and_widening_rejoins_it",
     "abcdefghij",
     {
         {.columns = 8,
          .rows = 3,
          .grid = {{"abcdefgh", true}, {"ij"}},
          .cursorRow = 1,
          .cursorColumn = 2},
         {.columns = 4,
          .rows = 3,
          .grid = {{"abcd", true}, {"efgh", true}, {"ij"}},
          .cursorRow = 2,
          .cursorColumn = 2},
         // The text now fills the row exactly: the cursor waits on the last column.
         {.columns = 10,
          .rows = 3,
          .grid = {{"abcdefghij"}},
          .cursorColumn = 9,
          .wrapPending = true},
         {.columns = 20, .rows = 3, .grid = {{"abcdefghij"}}, .cursorColumn = 10},
     }},
    {"lines_the_shell_broke_itself_stay_apart",
     "abcd\\r\\nefgh",
     {
         {.columns = 4,
          .rows = 2,
          .grid = {{"abcd"}, {"efgh"}},
          .cursorRow = 1,
          .cursorColumn = 3,
          .wrapPending = true},
         {.columns = 8, .rows = 2, .grid = {{"abcd"}, {"efgh"}}, .cursorRow = 1, .cursorColumn = 4},
     }},
    {"cursor_inside_a_wrapped_line_keeps_its_cell",
     "abcdefghij\\e[1;3H",
     {
         {.columns = 4,
          .rows = 3,
          .grid = {{"abcd", true}, {"efgh", true}, {"ij"}},
          .cursorColumn = 2},
         // Four rows do not fit under a cursor on the first: the last goes to the tail.
         {.columns = 3,
          .rows = 3,
          .grid = {{"abc", true}, {"def", true}, {"ghi", true}},
          .tail = {{"j"}},
          .cursorColumn = 2},
         {.columns = 4,
          .rows = 3,
          .grid = {{"abcd", true}, {"efgh", true}, {"ij"}},
          .cursorColumn = 2},
     }},
    {"top_row_on_a_continuation_follows_its_first_cell",
     "abcdefgh\\r\\nxy\\r\\nz",
     {
         {.columns = 4,
          .rows = 2,
          .history = {{"abcd", true}, {"efgh"}},
          .grid = {{"xy"}, {"z"}},
          .cursorRow = 1,
          .cursorColumn = 1},
         {.columns = 8,
          .rows = 2,
          .top = 1,
          .history = {{"abcdefgh"}},
          .grid = {{"xy"}, {"z"}},
          .cursorRow = 1,
          .cursorColumn = 1,
          .topOut = 0},
         {.columns = 2,
          .rows = 2,
          .top = 0,
          .history = {{"ab", true}, {"cd", true}, {"ef", true}, {"gh"}},
          .grid = {{"xy"}, {"z"}},
          .cursorRow = 1,
          .cursorColumn = 1,
          .topOut = 0},
         // A height change keeps absolute rows: row 4 is still "xy".
         {.columns = 2,
          .rows = 3,
          .top = 4,
          .history = {{"ab", true}, {"cd", true}, {"ef", true}},
          .grid = {{"gh"}, {"xy"}, {"z"}},
          .cursorRow = 2,
          .cursorColumn = 1,
          .topOut = 4},
     }},
    {"top_row_below_the_content_keeps_its_distance",
     "ab\\r\\ncd\\e[H",
     {
         {.columns = 4, .rows = 4, .grid = {{"ab"}, {"cd"}}},
         {.columns = 2, .rows = 4, .top = 3, .grid = {{"ab"}, {"cd"}}, .topOut = 3},
     }},
    {"alternate_screen_is_cut_while_the_primary_is_rewrapped",
     "abcdefghij\\e[?1049h12345678",
     {
         {.columns = 8, .rows = 3, .grid = {{"12345678"}}, .cursorColumn = 7, .wrapPending = true},
         {.columns = 4, .rows = 3, .top = 0, .grid = {{"1234"}}, .cursorColumn = 3},
         {.columns = 4,
          .rows = 3,
          .then = "\\e[?1049l",
          .grid = {{"abcd", true}, {"efgh", true}, {"ij"}},
          .cursorRow = 2,
          .cursorColumn = 2},
     }},
    {"alternate_screen_drops_rows_above_the_cursor",
     "\\e[?1049ha\\r\\nb\\r\\nc\\r\\nd",
     {
         {.columns = 3,
          .rows = 4,
          .grid = {{"a"}, {"b"}, {"c"}, {"d"}},
          .cursorRow = 3,
          .cursorColumn = 1},
         {.columns = 5, .rows = 2, .grid = {{"c"}, {"d"}}, .cursorRow = 1, .cursorColumn = 1},
     }},
    {"empty_screen_stays_empty", "", {{.columns = 5, .rows = 3}, {.columns = 7, .rows = 2}}},
    {"cursor_line_goes_to_the_bottom_with_history_above",
     "0\\r\\n1\\r\\n2\\r\\n3\\r\\n4\\r\\n5\\e[2J\\e[Hx\\r\\ny",
     {
         {.columns = 4,
          .rows = 4,
          .history = {{"0"}, {"1"}},
          .grid = {{"x"}, {"y"}},
          .cursorRow = 1,
          .cursorColumn = 1},
         {.columns = 5,
          .rows = 4,
          .grid = {{"0"}, {"1"}, {"x"}, {"y"}},
          .cursorRow = 3,
          .cursorColumn = 1},
     }},
    {"blank_rows_below_the_cursor_are_not_carried",
     "ab\\r\\n\\r\\n",
     {
         {.columns = 4, .rows = 5, .grid = {{"ab"}}, .cursorRow = 2},
         {.columns = 1, .rows = 5, .grid = {{"a", true}, {"b"}}, .cursorRow = 3},
     }},
    {"saved_cursor_moves_with_its_cell",
     "abcdef\\e7\\r\\n",
     {
         {.columns = 10,
          .rows = 3,
          .grid = {{"abcdef"}},
          .cursorRow = 1,
          .savedCursor = Position{0, 6}},
         {.columns = 4,
          .rows = 3,
          .grid = {{"abcd", true}, {"ef"}},
          .cursorRow = 2,
          .savedCursor = Position{1, 2}},
         {.columns = 4,
          .rows = 1,
          .history = {{"abcd", true}, {"ef"}},
          .savedCursor = Position{0, 2}},
     }},
    {"saved_cursor_below_the_content_keeps_its_row",
     "ab\\e[3;5H\\e7\\e[H",
     {
         {.columns = 6, .rows = 3, .grid = {{"ab"}}, .savedCursor = Position{2, 4}},
         {.columns = 3, .rows = 3, .grid = {{"ab"}}, .savedCursor = Position{2, 2}},
     }},
};

std::vector<Line> linesOf(const std::vector<std::string>& texts, auto wrappedAt) {
    std::vector<Line> out;
    for (std::size_t i = 0; i < texts.size(); ++i) out.push_back({texts[i], wrappedAt(i)});
    return out;
}

// The state as Lines; the strings live in `storage` so the views stay valid.
struct Observed {
    // Index 0 is the history, 1 the grid, 2 the tail. A copied `Observed` would still view the
    // strings of the original, so it is filled in place through a reference.
    std::vector<std::string> storage[3];
    std::vector<Line> history, grid, tail;
};

// Expects an empty `Observed`: the tail texts are appended, while the history and grid texts are
// assigned.
void observe(const TerminalScreen& screen, Observed& o) {
    o.storage[0] = scrollbackTexts(screen);
    o.history =
        linesOf(o.storage[0], [&](std::size_t i) { return screen.scrollback[i].info().wrapped; });
    o.storage[1] = gridTexts(screen);
    o.grid = linesOf(o.storage[1], [&](std::size_t i) { return screen.lines[i].wrapped; });
    // `resizeTail` keeps the row nearest the grid last, the reverse of `Frame::tail`. With `c` and
    // `d` below the grid it holds `d`, `c`, and i = 0 reads index 1, which is `c`.
    const std::size_t n = screen.resizeTail.size();
    for (std::size_t i = 0; i < n; ++i)
        o.storage[2].push_back(rowText(screen.resizeTail[n - 1 - i]));
    // The views are taken after the last `push_back`: a growing vector moves its strings, and a
    // short string may carry its characters inside itself.
    o.tail = linesOf(o.storage[2],
                     [&](std::size_t i) { return screen.resizeTail[n - 1 - i].info().wrapped; });
}

void expectFrame(const TerminalScreen& screen, const Frame& f) {
    Observed o;
    observe(screen, o);
    std::vector<Line> grid = f.grid;
    grid.resize(static_cast<std::size_t>(f.rows), Line{});
    EXPECT_EQ(screen.columns, f.columns);
    EXPECT_EQ(screen.rowCount(), f.rows);
    // `normalScreen` holds the primary screen while the alternate one is shown. The history is not
    // compared then, so such frames need not list it.
    if (!screen.normalScreen) {
        EXPECT_EQ(o.history, f.history);
    }
    EXPECT_EQ(o.grid, grid);
    EXPECT_EQ(o.tail, f.tail);
    EXPECT_EQ(screen.row, f.cursorRow);
    EXPECT_EQ(screen.column, f.cursorColumn);
    EXPECT_EQ(screen.wrapPending, f.wrapPending);
    EXPECT_EQ(screen.savedCursor, f.savedCursor);
    // No story sets a scroll region, so the region must span the whole grid and follow each new
    // height: 0 to 3 for four rows.
    EXPECT_EQ(screen.scrollTop, 0);
    EXPECT_EQ(screen.scrollBottom, f.rows - 1);
}

class Story : public testing::TestWithParam<ReflowStory> {};

TEST_P(Story, Frames) {
    const ReflowStory& story = GetParam();
    const Frame& first = story.frames.front();
    TerminalScreen screen(first.columns, first.rows);
    // Fed at the first frame's width, so the wrapped flags there come from printing and not from a
    // resize.
    feedEscaped(screen, story.input);
    {
        // The braces around this end the trace here; otherwise failures in later frames would be
        // labelled with frame 0 as well.
        SCOPED_TRACE("frame 0");
        expectFrame(screen, first);
    }
    for (std::size_t i = 1; i < story.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Frame& f = story.frames[i];
        const std::int64_t epoch = screen.screenEpoch;
        // Has to be worked out before `resize`, because afterwards the sizes would agree in either
        // case.
        const bool sameSize = f.columns == screen.columns && f.rows == screen.rowCount();
        const std::optional<std::int64_t> top = screen.resize(f.columns, f.rows, f.top);
        EXPECT_EQ(top, f.topOut);
        // A real change of size raises the epoch by exactly one, on the alternate screen too; the
        // same size leaves it.
        EXPECT_EQ(screen.screenEpoch, sameSize ? epoch : epoch + 1);
        // Fatal, because later frames would build on a broken screen. It comes before `then` is
        // fed, so a failure here points to the resize and not to the new bytes.
        ASSERT_EQ(checkInvariants(screen, epoch), std::nullopt) << dumpText(screen, true);
        feedEscaped(screen, f.then);
        expectFrame(screen, f);
    }
}

INSTANTIATE_TEST_SUITE_P(Resize, Story, testing::ValuesIn(kStories), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(Resize, SameSizeChangesNothing) {
    TerminalScreen screen(6, 3);
    // At six columns `abcdefgh` takes two rows, and with `1`, `2` and `3` that makes five: two in
    // the history and three in the grid, absolute rows 0 to 4. That is why a top of 99 comes back
    // as 4. The scroll region is set so that the comparison with `before` would notice a reset.
    feedEscaped(screen, "abcdefgh\\r\\n1\\r\\n2\\r\\n3\\e[2;3r");
    const TerminalScreen before = screen;
    EXPECT_EQ(screen.resize(6, 3, 1), 1);
    EXPECT_EQ(screen.resize(6, 3, std::nullopt), std::nullopt);
    EXPECT_EQ(screen.resize(6, 3, 99), 4);  // clamped to the last absolute row
    EXPECT_EQ(screen, before);
    // The alternate screen has no top row to report, so even an unchanged size with a valid `top`
    // must give an empty result.
    feedEscaped(screen, "\\e[?1049h");
    EXPECT_EQ(screen.resize(6, 3, 1), std::nullopt);
}

TEST(Resize, AlternateScreenAlwaysAnswersNone) {
    TerminalScreen screen(6, 3);
    // Four lines on three rows leave `1` in the history and the cursor on `4`. The first resize
    // changes the height and the second the width, both with the alternate screen shown. Back on
    // the primary, the lost row must have pushed `2` into the history, leaving `3` and `4` in the
    // grid.
    feedEscaped(screen, "1\\r\\n2\\r\\n3\\r\\n4\\e[?1049h");
    EXPECT_EQ(screen.resize(6, 2, 0), std::nullopt);
    EXPECT_EQ(screen.resize(3, 2, 0), std::nullopt);
    feedEscaped(screen, "\\e[?1049l");
    EXPECT_EQ(rowTexts(screen), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(scrollbackTexts(screen), (std::vector<std::string>{"1", "2"}));
}

TEST(Resize, ColouredRowsRewrapWithTheirColours) {
    TerminalScreen screen(6, 2);
    // The first line has eight cells in three colourings: `abcdef` fills row 0 and `gh` wraps to
    // row 1. The next row is two spaces on a coloured background: blank as text but not default
    // cells, so trimming by text alone would lose them. With the cursor's empty row that makes
    // four rows, two of them in the history.
    feedEscaped(screen, "\\e[31mab\\e[44mcdef\\e[0mgh\\r\\n\\e[42m  \\e[0m\\r\\n");
    // Fatal, because the next statement indexes two history rows.
    ASSERT_EQ(screen.historyCount(), 2);
    const std::vector<Row> before = {screen.scrollback[0].restoredCells(),
                                     screen.scrollback[1].restoredCells(), screen.cells[0]};
    // Four columns cut the eight-cell line after `abcd`, in the middle of a run of one colour;
    // going back to six must rejoin the run. Whole cells are compared below, since equal texts
    // would not show a lost colour.
    screen.resize(4, 2, std::nullopt);
    screen.resize(6, 2, std::nullopt);
    ASSERT_EQ(screen.historyCount(), 2);
    EXPECT_EQ(screen.scrollback[0].restoredCells(), before[0]);
    EXPECT_EQ(screen.scrollback[1].restoredCells(), before[1]);
    EXPECT_EQ(screen.cells[0], before[2]);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

}  // namespace
}  // namespace plumvane
