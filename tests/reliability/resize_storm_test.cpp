// Resize storms over a long history: widths flipping between 80 and 81 and a window being dragged
// through many sizes while the view is scrolled back. The logical lines of the primary screen
// must come out exactly as they went in, and the top row the view asked to keep must stay on the
// screen. A fixed count of resizes; ctest's timeout is the cap on the time they take.
#include <chrono>
#include <iostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/terminal_screen.h"
#include "fuzz/ops/fuzz_ops.h"
#include "tests/support/invariants.h"

namespace plumvane {
namespace {

// About a hundred thousand rows (lines of up to two rows) in the optimised build, a
// thirteenth of that under the sanitizers.
#if defined(__SANITIZE_ADDRESS__)
constexpr int historyLines = 5'000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int historyLines = 5'000;
#else
constexpr int historyLines = 65'000;
#endif
#else
constexpr int historyLines = 65'000;
#endif

// Lines of every length up to two rows, so that narrowing by one column wraps some of them and
// widening joins them again; every tenth is coloured.
TerminalScreen longHistory() {
    TerminalScreen screen(80, 24);
    std::mt19937 random(11);
    std::string chunk;
    for (int i = 0; i < historyLines; ++i) {
        if (i % 10 == 0) chunk += "\x1b[3" + std::to_string(i % 8) + "m";
        chunk += "line " + std::to_string(i) + " ";
        chunk += std::string(random() % 150, static_cast<char>('a' + i % 26));
        chunk += i % 10 == 0 ? "\x1b[0m\r\n" : "\r\n";
        if (chunk.size() > 60000) {
            screen.feed(chunk);
            chunk.clear();
        }
    }
    screen.feed(chunk + "prompt$ ");
    return screen;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ResizeStorm, AlternatingWidthsKeepEveryLine) {
    TerminalScreen screen = longHistory();
    const std::vector<std::string> content = primaryLogicalLines(screen);
    ASSERT_GE(screen.historyCount(), historyLines);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        screen.resize(i % 2 == 0 ? 81 : 80, 24, std::nullopt);
        ASSERT_EQ(screen.rowCount(), 24);
    }
    std::cout << "200 width changes over " << screen.historyCount()
              << " archived rows: " << secondsSince(start) << " s\n";
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
    EXPECT_EQ(screen.columns, 80);
    EXPECT_TRUE(primaryLogicalLines(screen) == content) << "the content changed";
}

// 60 size events a second for 5 seconds, as a window edge being dragged, with the view
// scrolled back to the middle of the history: each result is where the view scrolls to next.
TEST(ResizeStorm, DraggedWindowKeepsTheLinesAndTheTopRowOnScreen) {
    TerminalScreen screen = longHistory();
    const std::vector<std::string> content = primaryLogicalLines(screen);
    std::optional<std::int64_t> top = screen.historyCount() / 2;
    std::mt19937 random(5);

    const auto start = std::chrono::steady_clock::now();
    std::int64_t columns = 80, rows = 24;
    for (int event = 0; event < 300; ++event) {
        columns = std::clamp<std::int64_t>(columns + static_cast<int>(random() % 7) - 3, 20, 200);
        rows = std::clamp<std::int64_t>(rows + static_cast<int>(random() % 5) - 2, 2, 80);
        top = screen.resize(columns, rows, top);
        ASSERT_TRUE(top.has_value()) << "the scrolled-back view lost its place at event " << event;
        ASSERT_GE(*top, 0);
        ASSERT_LT(*top, screen.historyCount() + screen.rowCount());
    }
    std::cout << "300 drag events over " << screen.historyCount()
              << " archived rows: " << secondsSince(start) << " s\n";
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
    EXPECT_TRUE(primaryLogicalLines(screen) == content) << "the content changed";
}

}  // namespace
}  // namespace plumvane
