// The alternate screen and full reset: what is kept, what is dropped, and the epoch that tells the
// view its row numbers changed meaning.
#include <gtest/gtest.h>

#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

using Texts = std::vector<std::string>;

// A primary screen with history, a saved cursor, a wrapped row and the cursor off home.
TerminalScreen primaryWithHistory() {
    // Six rows result on a grid of three, as "abcdefg" wraps after five columns. "one", "two" and
    // "three" go to the history; "four", "abcde" and "fg" stay visible. The cursor is saved at (1,
    // 1), counted from zero, and then moves to (0, 3), so the tests can tell the saved position
    // from the current one.
    TerminalScreen screen = screenOfSize(5, 3);
    feedEscaped(screen, "one\\r\\ntwo\\r\\nthree\\r\\nfour\\r\\nabcdefg\\e[2;2H\\e7\\e[1;4H");
    return screen;
}

TEST(AlternateScreen, EnteringShowsABlankGridAndKeepsThePrimary) {
    TerminalScreen screen = primaryWithHistory();
    const TerminalScreen before = screen;
    // The red background is set before the switch, to show that the new grid does not take it
    // over.
    EXPECT_TRUE(feedEscaped(screen, "\\e[41m\\e[?1049h"));
    EXPECT_EQ(rowTexts(screen), (Texts{"", "", ""}));
    // The alternate screen is blank with default colours whatever the rendition.
    for (const Row& row : screen.cells)
        for (const Cell& cell : row) EXPECT_EQ(cell, Cell::blank());
    ASSERT_TRUE(screen.normalScreen);
    EXPECT_EQ(screen.normalScreen->cells, before.cells);
    EXPECT_EQ(screen.normalScreen->lines, before.lines);
    EXPECT_EQ(screen.normalScreen->cursor, (Cursor{0, 3, false}));
    EXPECT_EQ(screen.normalScreen->savedCursor, (Position{1, 1}));
    // The alternate screen starts without a saved cursor of its own; the primary's waits in
    // normalScreen.
    EXPECT_EQ(screen.savedCursor, std::nullopt);
    EXPECT_EQ(cursorOf(screen), (Position{0, 0}));
    EXPECT_EQ(screen.screenEpoch, before.screenEpoch + 1);
    // The count is zero on the alternate screen although the rows remain in scrollback, as the
    // next line shows.
    EXPECT_EQ(screen.historyCount(), 0);
    EXPECT_EQ(screen.scrollback, before.scrollback);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

TEST(AlternateScreen, EnterTwiceLeaveOnceReturnsToTheFirstPrimary) {
    TerminalScreen screen = primaryWithHistory();
    const TerminalScreen before = screen;
    feedEscaped(screen, "\\e[?1049hALT\\e[?1049h");
    EXPECT_EQ(rowTexts(screen)[0], "ALT");  // entering again keeps the alternate content
    // The region is narrowed on the alternate screen, so the checks below show that leaving
    // restores the full height, rows 0 to 2. The epoch grows by two in all, because the second
    // entry changed nothing.
    feedEscaped(screen, "\\e[2;3r\\e[?1049l");
    EXPECT_EQ(rowTexts(screen), rowTexts(before));
    EXPECT_EQ(screen.lines, before.lines);
    EXPECT_EQ(cursorOf(screen), cursorOf(before));
    EXPECT_EQ(screen.savedCursor, before.savedCursor);
    EXPECT_EQ(screen.normalScreen, std::nullopt);
    EXPECT_EQ(screen.screenEpoch, before.screenEpoch + 2);
    EXPECT_EQ(screen.scrollTop, 0);
    EXPECT_EQ(screen.scrollBottom, 2);

    // Leaving again only resets the scroll region, and still reports a change.
    feedEscaped(screen, "\\e[2;3r");
    const TerminalScreen left = screen;
    EXPECT_TRUE(feedEscaped(screen, "\\e[?1049l"));
    EXPECT_EQ(screen.scrollBottom, 2);
    // Copying the region and the cursor back from the snapshot takes them out of the comparison,
    // so it covers the remaining fields, the epoch among them.
    screen.scrollTop = left.scrollTop;
    screen.scrollBottom = left.scrollBottom;
    screen.row = left.row;
    screen.column = left.column;
    EXPECT_EQ(screen, left);
}

TEST(AlternateScreen, AllThreeModeNumbersSwitch) {
    for (const char* mode : {"47", "1047", "1049"}) {
        TerminalScreen screen = primaryWithHistory();
        feedEscaped(screen, std::string("\\e[?") + mode + "h");
        EXPECT_TRUE(screen.normalScreen) << mode;
        feedEscaped(screen, std::string("\\e[?") + mode + "l");
        EXPECT_FALSE(screen.normalScreen) << mode;
        TerminalScreen expected = primaryWithHistory();
        // Entering and leaving each add one to the epoch. Everything else must equal an untouched
        // primary, so 47 and 1047 have to bring back the cursor just as 1049 does.
        expected.screenEpoch += 2;
        EXPECT_EQ(screen, expected) << mode;
    }
}

TEST(AlternateScreen, SavedCursorOfTheAlternateScreenIsForgotten) {
    TerminalScreen screen = primaryWithHistory();
    // The position (2, 2) is saved on the alternate screen. After leaving, the restore must find
    // the primary's (1, 1) again.
    feedEscaped(screen, "\\e[?1049h\\e[3;3H\\e7\\e[?1049l\\e8");
    EXPECT_EQ(cursorOf(screen), (Position{1, 1}));
}

TEST(AlternateScreen, NothingIsArchivedAndTheHistoryIsUntouched) {
    TerminalScreen screen = primaryWithHistory();
    const ArchivedRows history = screen.scrollback;
    ASSERT_FALSE(history.empty());
    // Tries several ways in which rows could reach or clear the history: line feeds past the
    // bottom of three rows, an explicit scroll by five, then erasing the history and the display.
    feedEscaped(screen, "\\e[?1049h1\\r\\n2\\r\\n3\\r\\n4\\r\\n5\\e[5S\\e[3J\\e[2J");
    EXPECT_EQ(screen.scrollback, history);
    EXPECT_EQ(screen.historyCount(), 0);
    // A false result means that the input changed nothing.
    EXPECT_FALSE(feedEscaped(screen, "\\e[3J"));  // no history to clear from here
    feedEscaped(screen, "\\e[?1049l");
    EXPECT_EQ(screen.scrollback, history);
    EXPECT_EQ(screen.historyCount(), static_cast<std::int64_t>(history.size()));
}

TEST(AlternateScreen, ReusedRowsComeBackBlank) {
    TerminalScreen screen = screenOfSize(6, 3);
    // Fills the alternate grid with text and a blue erase, leaves it and enters again, so that any
    // rows kept for reuse would still hold the old content.
    feedEscaped(screen, "\\e[?1049habc\\r\\ndef\\e[44m\\e[K\\e[0m\\e[?1049l\\e[?1049h");
    EXPECT_EQ(screen, [] {
        TerminalScreen expected = screenOfSize(6, 3);
        // The expected screen makes the same switches and colour changes but never prints, so
        // comparing the whole state finds any trace left of the first visit.
        feedEscaped(expected, "\\e[44m\\e[0m\\e[?1049h\\e[?1049l\\e[?1049h");
        return expected;
    }());
    for (const Row& row : screen.cells)
        for (const Cell& cell : row) EXPECT_EQ(cell, Cell::blank());
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

TEST(AlternateScreen, ModesAndRenditionAreNotSaved) {
    TerminalScreen screen = screenOfSize(5, 2);
    // All of these are set on the alternate screen and must still hold after leaving: they belong
    // to the terminal, not to one of its two grids.
    feedEscaped(screen, "\\e[?1049h\\e[1;31m\\e[?2004h\\e[?1h\\e[?1049l");
    EXPECT_TRUE(screen.bold);
    EXPECT_EQ(screen.rendition.foreground, Color::indexed(1));
    EXPECT_TRUE(screen.bracketedPaste);
    EXPECT_TRUE(screen.applicationCursorKeys);
}

// After a reset every field is what a fresh screen has, except the width, the history (its newest
// row no longer continues onto the grid) and the epoch.
void expectFreshApartFromHistory(const TerminalScreen& screen, const TerminalScreen& before) {
    TerminalScreen expected = screenOfSize(before.columns, before.rowCount());
    expected.scrollback = before.scrollback;
    // The grid row that this one continued onto is gone, so a wrapped mark would join the history
    // to unrelated new text.
    if (!expected.scrollback.empty()) expected.scrollback.back().setWrapped(false);
    expected.screenEpoch = before.screenEpoch + 1;
    EXPECT_EQ(screen, expected) << dumpJson(screen);
    // Passing the earlier epoch lets the invariants be checked against the state before the reset.
    EXPECT_EQ(checkInvariants(screen, before.screenEpoch), std::nullopt);
}

TEST(FullReset, EveryFieldStartsAfresh) {
    TerminalScreen screen = screenOfSize(5, 3);
    // Moves many fields off their defaults, so that one forgotten by the reset shows up in the
    // comparison. The sixteen letters fill four rows of five columns; with three rows visible,
    // "abcde" becomes the newest history row and is marked as wrapped.
    feedEscaped(screen,
                "one\\r\\ntwo\\r\\nthree\\r\\nabcdefghijklmnop\\e[2;3r\\e[1;7m\\e[?1;25;1000;1006;"
                "2004l\\e[?25l\\e[?2004h\\e[?1h\\e[?9h\\e[?1006h\\e7\\e[44m\\e[2;2H\\e[J");
    // Makes sure the setup worked: without a wrapped last row, the clearing of that mark would go
    // untested.
    ASSERT_TRUE(screen.scrollback.back().info().wrapped);
    const TerminalScreen before = screen;
    EXPECT_TRUE(feedEscaped(screen, "\\ec"));
    expectFreshApartFromHistory(screen, before);
}

TEST(FullReset, DropsTheSavedPrimaryScreen) {
    TerminalScreen screen = primaryWithHistory();
    // The reset happens on the alternate screen. A fresh screen has no normalScreen, so the
    // comparison fails if the primary is brought back or kept.
    feedEscaped(screen, "\\e[?1049hALT\\e[2;2H");
    const TerminalScreen before = screen;
    feedEscaped(screen, "\\ec");
    expectFreshApartFromHistory(screen, before);
}

TEST(FullReset, ClearsAPendingCharacterAndTheParameters) {
    TerminalScreen screen = screenOfSize(5, 2);
    feedEscaped(screen, "ab\\e[12;");
    // The reset arrives as its own sequence after the parser left the CSI.
    feedEscaped(screen, "\\x18\\xe2\\x82");
    ASSERT_NE(screen.utf8Length, 0);
    const TerminalScreen before = screen;
    feedEscaped(screen, "\\ec");  // the ESC first ends the pending character with U+FFFD
    EXPECT_EQ(screen.utf8Length, 0);
    EXPECT_TRUE(screen.utf8.empty());
    EXPECT_EQ(screen.escape, TerminalScreen::Escape::normal);
    EXPECT_EQ(screen.screenEpoch, before.screenEpoch + 1);
    // The replacement character is printed before the reset takes effect, so the grid is blank
    // again afterwards.
    EXPECT_EQ(rowTexts(screen), (Texts{"", ""}));
}

TEST(FullReset, KeepsTheHistoryAndEmptiesTheResizeTail) {
    TerminalScreen screen = primaryWithHistory();
    // Added directly to the field, so the test does not depend on how a resize fills it. The
    // expected screen has an empty tail, while the history must stay.
    screen.resizeTail.emplace_back(std::string_view("tail"), screen.columns, LineInfo{4, false});
    const TerminalScreen before = screen;
    feedEscaped(screen, "\\ec");
    expectFreshApartFromHistory(screen, before);
}

}  // namespace
}  // namespace plumvane
