// Properties of resize over random (seeded) streams: the logical lines of the primary screen's
// history survive any sequence of sizes, and the screen's invariants hold after every resize, on
// the primary and on the alternate screen.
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

// Text, colours, multi-byte and combining characters, line ends and cursor motion.
constexpr std::string_view kTextPieces[] = {
    "a",
    "hello",
    " ",
    "   ",
    "\\r\\n",
    "\\r\\n",
    "\\n",
    "\\r",
    "\\t",
    "\\u{e9}",
    "\\u{4e2d}\\u{6587}",
    "e\\u{301}",
    "\\u{1f600}",
    "\\e[31m",
    "\\e[44m",
    "\\e[0m",
    "\\e[7m",
    "\\e[38;5;200m",
    "\\e[48;2;1;2;3m",
    "\\e[H",
    "\\e[5;3H",
    "\\e[A",
    "\\e[2K",
    "\\e7",
    "\\e8",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
    "\\e[0K",
};
// Everything else a program does to the screen's history and modes.
constexpr std::string_view kScreenPieces[] = {
    "\\e[?1049h", "\\e[?1049l", "\\e[3J", "\\e[2;5r", "\\e[r",   "\\eM",   "\\e[L",
    "\\e[M",      "\\e[3S",     "\\e[2T", "\\e[J",    "\\e[1J",  "\\e[2J", "\\e[5P",
    "\\e[4@",     "\\e[9X",     "\\ec",   "\\e[99B",  "\\e[99C",
};

std::string randomStream(std::mt19937& random, int pieces, bool screenPieces) {
    std::string out;
    for (int i = 0; i < pieces; ++i) {
        if (screenPieces && random() % 8 == 0)
            out += kScreenPieces[random() % std::size(kScreenPieces)];
        else
            out += kTextPieces[random() % std::size(kTextPieces)];
    }
    return out;
}

// The primary screen's logical lines, oldest first: rows joined across wrapped flags, trailing
// default blanks trimmed, trailing empty lines dropped (resizing may drop or add blank rows at
// the bottom, and nothing else).
std::vector<Row> logicalLines(const TerminalScreen& screen) {
    std::vector<std::pair<Row, bool>> rows;
    for (const ArchivedRow& row : screen.scrollback)
        rows.emplace_back(row.restoredCells(), row.info().wrapped);
    const auto& cells = screen.normalScreen ? screen.normalScreen->cells : screen.cells;
    const auto& lines = screen.normalScreen ? screen.normalScreen->lines : screen.lines;
    for (std::size_t r = 0; r < cells.size(); ++r) rows.emplace_back(cells[r], lines[r].wrapped);
    for (auto it = screen.resizeTail.rbegin(); it != screen.resizeTail.rend(); ++it)
        rows.emplace_back(it->restoredCells(), it->info().wrapped);

    std::vector<Row> out;
    Row line;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        line.insert(line.end(), rows[i].first.begin(), rows[i].first.end());
        if (rows[i].second && i + 1 < rows.size()) continue;
        while (!line.empty() && line.back() == Cell::blank()) line.pop_back();
        out.push_back(std::move(line));
        line.clear();
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string linesText(const std::vector<Row>& lines) {
    std::string out;
    for (const Row& line : lines) out += rowText(line) + "\n";
    return out;
}

TEST(ResizeProperty, LogicalLinesSurviveEverySequenceOfSizes) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        TerminalScreen screen(1 + random() % 40, 1 + random() % 12);
        const std::string input = randomStream(random, 120, false);
        feedEscaped(screen, input);
        if (seed % 4 == 0) feedEscaped(screen, "\\e[?1049hon the alternate screen");
        const std::vector<Row> expected = logicalLines(screen);
        for (int step = 0; step < 12; ++step) {
            const std::int64_t columns = 1 + random() % 60, rows = 1 + random() % 16;
            screen.resize(columns, rows, std::nullopt);
            ASSERT_EQ(linesText(logicalLines(screen)), linesText(expected))
                << "seed " << seed << " step " << step << " to " << columns << "x" << rows
                << "\ninput " << input;
            ASSERT_EQ(logicalLines(screen), expected) << "colours changed, seed " << seed;
        }
    }
}

TEST(ResizeProperty, NarrowingAndWideningBackRestoresTheLines) {
    // Rows themselves may differ afterwards (a wrapped row whose continuation was erased joins
    // its line and leaves no empty row behind), but the lines and the cursor's column do not.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        TerminalScreen screen(10 + random() % 50, 3 + random() % 10);
        feedEscaped(screen, randomStream(random, 150, false) + "\\e[0m\\r\\n\\e[99B");
        const TerminalScreen before = screen;
        for (const std::int64_t columns : {1 + random() % 9, 61 + random() % 40}) {
            screen.resize(columns, before.rowCount(), std::nullopt);
            screen.resize(before.columns, before.rowCount(), std::nullopt);
        }
        ASSERT_EQ(linesText(logicalLines(screen)), linesText(logicalLines(before)))
            << "seed " << seed;
        EXPECT_EQ(logicalLines(screen), logicalLines(before)) << "seed " << seed;
        EXPECT_EQ(screen.column, before.column) << "seed " << seed;
        EXPECT_EQ(checkInvariants(screen), std::nullopt);
    }
}

TEST(ResizeProperty, InvariantsHoldAfterEveryResizeAndFeed) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        TerminalScreen screen(1 + random() % 80, 1 + random() % 30);
        std::int64_t epoch = screen.screenEpoch;
        for (int step = 0; step < 40; ++step) {
            const std::string input = randomStream(random, 1 + random() % 30, true);
            feedEscaped(screen, input);
            ASSERT_EQ(checkInvariants(screen, epoch), std::nullopt) << "after feeding " << input;
            epoch = screen.screenEpoch;

            // Mostly everyday sizes, sometimes the extremes.
            const bool extreme = random() % 10 == 0;
            const std::int64_t columns = extreme ? 1 + random() % 300 : 1 + random() % 90;
            const std::int64_t rows = extreme ? 1 + random() % 100 : 1 + random() % 30;
            const std::int64_t lastRow = screen.historyCount() + screen.rowCount() - 1;
            std::optional<std::int64_t> top;
            if (random() % 2) top = static_cast<std::int64_t>(random() % (lastRow + 20)) - 10;
            const bool alternate = screen.normalScreen.has_value();
            const std::optional<std::int64_t> result = screen.resize(columns, rows, top);
            ASSERT_EQ(checkInvariants(screen, epoch), std::nullopt)
                << "seed " << seed << " step " << step << " resize to " << columns << "x" << rows
                << "\n"
                << dumpText(screen, true);
            epoch = screen.screenEpoch;
            if (alternate) {
                EXPECT_EQ(result, std::nullopt);
            } else if (result) {
                EXPECT_TRUE(top.has_value());
                EXPECT_GE(*result, 0);
                EXPECT_LE(*result, screen.historyCount() + screen.rowCount() - 1);
            }
        }
    }
}

// The first row of line `line` (counted from 0) among archived rows.
std::int64_t firstRowOfLine(const ArchivedRows& rows, std::int64_t line) {
    std::int64_t r = 0;
    for (; line > 0 && r < static_cast<std::int64_t>(rows.size()); ++r)
        if (!rows[static_cast<std::size_t>(r)].info().wrapped) --line;
    return r;
}

// A history long enough to be rewrapped in several ranges side by side (on a machine with more
// than one core): its lines survive a width change, and the view's top row goes to the row that
// holds its first cell.
TEST(ResizeProperty, LinesOfALongHistorySurviveAWidthChange) {
    std::mt19937 random(17);
    TerminalScreen original(20, 6);
    while (original.historyCount() < 40000) feedEscaped(original, randomStream(random, 400, false));
    const std::vector<Row> expected = logicalLines(original);
    const std::int64_t top = original.historyCount() / 2;
    std::int64_t line = 0, offset = 0;  // where the top row starts: its line and the cells before
    for (std::int64_t r = 0; r < top; ++r) {
        const bool wrapped = original.scrollback[static_cast<std::size_t>(r)].info().wrapped;
        line += wrapped ? 0 : 1;
        offset = wrapped ? offset + original.columns : 0;
    }
    for (const std::int64_t columns : {13, 31, 7}) {
        TerminalScreen screen = original;
        const std::optional<std::int64_t> newTop = screen.resize(columns, 6, top);
        EXPECT_EQ(linesText(logicalLines(screen)), linesText(expected)) << "at " << columns;
        EXPECT_EQ(logicalLines(screen), expected) << "colours changed at " << columns;
        EXPECT_EQ(checkInvariants(screen), std::nullopt);
        EXPECT_EQ(newTop, firstRowOfLine(screen.scrollback, line) + offset / columns)
            << "at " << columns;
    }
}

}  // namespace
}  // namespace plumvane
