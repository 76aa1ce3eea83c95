// Rows filled with one cell carry a marker that lets erases, character shifts and archiving skip
// reading their cells. The marker is a cache: over random streams of coloured fills, partial
// writes, scrolls, screen switches, resets and resizes it must never sit on a row that holds
// another cell anywhere, and a screen whose markers are all dropped after every step (so that no
// shortcut is ever taken) must end up identical, grid and history.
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

// Colours (including inverse and bold, which change the erase cell), whole and partial fills,
// shifts with small and huge counts, scrolls in and out of a region, writes that break a uniform
// row at its first, last or a middle cell, motions, screen switches and resets.
constexpr std::string_view pieces[] = {
    "\\e[41m",
    "\\e[44m",
    "\\e[7m",
    "\\e[1;31m",
    "\\e[0m",
    "\\e[38;5;21m",
    "\\e[48;2;1;2;3m",
    "\\e[2J",
    "\\e[J",
    "\\e[1J",
    "\\e[K",
    "\\e[1K",
    "\\e[2K",
    "\\e[5X",
    "\\e[3@",
    "\\e[2P",
    "\\e[65535@",
    "\\e[65535P",
    "\\e[65535X",
    "\\e[L",
    "\\e[3M",
    "\\e[S",
    "\\e[4S",
    "\\e[65535S",
    "\\e[2T",
    "\\eM",
    "\\eD",
    "\\e[2;4r",
    "\\e[r",
    "x",
    "ab",
    " ",
    "\\u{e9}",
    "\\r\\n",
    "\\n",
    "\\e[H",
    "\\e[3;7H",
    "\\e[9999;9999H",
    "\\e[G",
    "\\e[?1049h",
    "\\e[?1049l",
    "\\ec",
};

// Drops every marker, so the next operation has to work from the cells alone.
void forgetMarkers(TerminalScreen& screen) {
    for (LineInfo& line : screen.lines) line.uniform = false;
    if (screen.normalScreen)
        for (LineInfo& line : screen.normalScreen->lines) line.uniform = false;
}

TEST(UniformRows, MarkersOnlyOnUniformRowsAndShortcutsChangeNothing) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        const std::int64_t columns = 3 + static_cast<std::int64_t>(random() % 9);
        const std::int64_t rows = 2 + static_cast<std::int64_t>(random() % 5);
        TerminalScreen marked = screenOfSize(columns, rows);
        TerminalScreen unmarked = screenOfSize(columns, rows);
        std::string history;
        for (int step = 0; step < 1500; ++step) {
            if (random() % 60 == 0) {
                const auto c = 1 + static_cast<std::int64_t>(random() % 12);
                const auto r = 1 + static_cast<std::int64_t>(random() % 7);
                marked.resize(c, r, std::nullopt);
                unmarked.resize(c, r, std::nullopt);
                history += "<resize " + std::to_string(c) + "x" + std::to_string(r) + ">";
            } else {
                const std::string_view piece = pieces[random() % std::size(pieces)];
                feedEscaped(marked, piece);
                feedEscaped(unmarked, piece);
                history += piece;
            }
            forgetMarkers(unmarked);
            ASSERT_EQ(checkInvariants(marked), std::nullopt)
                << "seed " << seed << " after " << history;
            ASSERT_EQ(marked, unmarked)
                << "seed " << seed << " after " << history << "\nwith markers:\n"
                << dumpJson(marked) << "\nwithout:\n"
                << dumpJson(unmarked);
        }
    }
}

// The shortcuts themselves: a uniform coloured row is archived as one run without its cells
// being read, erasing it again with the same cell keeps it marked, and anything else written
// into it clears the marker.
TEST(UniformRows, WhichOperationsKeepTheMarker) {
    struct Case {
        const char* after;  // escaped, fed after a red clear of the whole screen
        bool row0Uniform;
    };
    const Case cases[] = {
        {"", true},
        {"\\e[2J", true},
        {"\\e[K", true},
        {"\\e[1;3H\\e[1K", true},
        {"\\e[5X", true},
        {"\\e[3@", true},
        {"\\e[2P", true},
        {"x", false},
        {"\\u{e9}", false},
        {"\\e[1;3H\\e[0m\\e[K", false},
        {"\\e[0m\\e[2K", true},
        {"\\e[44m\\e[3@", false},
        {"\\e[44m\\e[2P", false},
        {"\\e[44m\\e[1;3H\\e[1K", false},
    };
    for (const Case& c : cases) {
        TerminalScreen screen = screenOfSize(10, 3);
        feedEscaped(screen, "\\e[41m\\e[2J");
        feedEscaped(screen, c.after);
        EXPECT_EQ(screen.lines[0].uniform, c.row0Uniform) << c.after;
        EXPECT_EQ(checkInvariants(screen), std::nullopt) << c.after;
    }
}

// A feed leaves the rows it blanks partly written until it ends; the primitives called on their
// own write every cell at once, the same cells the sequence fed gives.
TEST(UniformRows, BlankingOutsideAFeedWritesEveryCell) {
    struct Case {
        const char* fed;  // escaped: the same blanking as `direct` does
        void (*direct)(TerminalScreen&);
    };
    const Case cases[] = {
        {"\\e[2S", [](TerminalScreen& s) { s.scrollRegion(s.scrollTop, 2, true, false); }},
        {"\\e[2T", [](TerminalScreen& s) { s.scrollRegion(s.scrollTop, -2, false, false); }},
        {"\\ec", [](TerminalScreen& s) { s.reset(); }},
        {"\\e[2;3r\\e[3;1H\\e[L",
         [](TerminalScreen& s) {
             s.scrollTop = 1;
             s.scrollBottom = 2;
             s.setCursor(2, 0);
             s.scrollRegion(2, -1, false, false);
         }},
    };
    for (const char* colour : {"\\e[0m", "\\e[44m"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << colour << " then " << c.fed);
            TerminalScreen fed = screenOfSize(10, 4);
            feedEscaped(fed, "abcdefghij\\r\\nklmnopq\\r\\n\\e[41m\\e[K\\e[0mrs\\r\\ntuvwxyz");
            feedEscaped(fed, colour);
            TerminalScreen direct = fed;
            feedEscaped(fed, c.fed);
            c.direct(direct);
            EXPECT_EQ(checkInvariants(direct), std::nullopt);
            EXPECT_EQ(direct.cells, fed.cells);
            EXPECT_EQ(direct.lines, fed.lines);
        }
    }
}

TEST(UniformRows, ArchivedUniformRowIsOneRun) {
    TerminalScreen screen = screenOfSize(10, 3);
    feedEscaped(screen, "\\e[41m\\e[2J\\e[3S");
    ASSERT_EQ(screen.scrollback.size(), 3u);
    const Cell red{CellText::space(), Color::defaultForeground(), Color::indexed(1)};
    for (const ArchivedRow& row : screen.scrollback) {
        EXPECT_TRUE(row.text().empty());
        ASSERT_EQ(row.styles().size(), 1u);
        EXPECT_EQ(row.styles()[0], (StyleChange{0, red.foreground, red.background}));
        EXPECT_EQ(row.restoredCells(), std::vector<Cell>(10, red));
    }
    // Fewer cells than the width: the run is closed where they end.
    const ArchivedRow narrow(std::vector<Cell>(4, red), 10, LineInfo{4, false, true});
    std::vector<Cell> restored(4, red);
    restored.resize(10, Cell::blank());
    EXPECT_EQ(narrow.restoredCells(), restored);
    // Default blanks marked uniform are an empty row.
    const ArchivedRow blank(std::vector<Cell>(10), 10, LineInfo{0, false, true});
    EXPECT_TRUE(blank.isPlainASCII());
    EXPECT_TRUE(blank.styles().empty());
}

}  // namespace
}  // namespace plumvane
