// What history costs per archived row (blank, plain text, coloured text, and blank rows made
// 65535 at a time by a short scroll sequence), that nothing but the history grows while it
// fills, and that erasing it gives the memory back down to what the screen held before.
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "core/terminal_screen.h"
#include "tests/support/heap_counter.h"
#include "tests/support/invariants.h"

namespace plumvane {
namespace {

// A million rows in the optimised build; the sanitizer build runs a tenth of them, which shows
// the same costs in a tenth of the time.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t archivedRows = 100'000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::int64_t archivedRows = 100'000;
#else
constexpr std::int64_t archivedRows = 1'000'000;
#endif
#else
constexpr std::int64_t archivedRows = 1'000'000;
#endif

// Bytes the screen may hold after erasing beyond what it held before it had any history.
constexpr std::int64_t scratchSlack = 4096;

constexpr std::int64_t columns = 80;
constexpr std::int64_t rows = 24;

struct HistoryFill {
    const char* name;
    std::string chunk;  // fed repeatedly
    std::int64_t rowsPerChunk;
    std::int64_t maxBytesPerRow;  // record, its heap block, and the list's growth slack
};

std::string colouredLine() {
    std::string line;
    for (int run = 0; run < 8; ++run)
        line += "\x1b[3" + std::to_string(run) + "m" + std::string(10, 'a' + run);
    return line + "\x1b[0m\r\n";
}

// A record is 16 bytes and the list of records may be up to twice as long as it needs while it
// grows: 32 bytes per blank row. Text adds one block: 8 bytes of header and the text, rounded by
// the allocator; each colour run adds 16 bytes to it.
const HistoryFill fills[] = {
    {"blank", std::string(64, '\n'), 64, 32},
    {"ascii80", std::string(80, 'x') + "\r\n", 1, 32 + 8 + 80 + 16},
    {"coloured80", colouredLine(), 1, 32 + 8 + 80 + 8 * 16 + 16},
    // 10 bytes of input archive a whole screen of blank rows: the cost per row must still be
    // that of any blank row.
    {"scroll_amplification", "\x1b[65535S", rows, 32},
    // The same with a background colour: every row then carries one colour run, the cost that
    // such a stream amplifies (a run is 16 bytes in an 8-byte-headed block).
    {"coloured_scroll_amplification", "\x1b[41m\x1b[65535S", rows, 32 + 8 + 16 + 16},
};

void PrintTo(const HistoryFill& fill, std::ostream* out) { *out << fill.name; }

class HistoryCost : public ::testing::TestWithParam<HistoryFill> {};

TEST_P(HistoryCost, PerRowWithinBudgetAndBackToBaselineAfterErasing) {
    const HistoryFill& fill = GetParam();
    TerminalScreen screen(columns, rows);
    screen.feed(std::string(rows, '\n'));  // the cursor on the last row, where lines archive
    std::string block;
    while (static_cast<std::int64_t>(block.size()) < 64 * 1024 / 2) block += fill.chunk;
    // One round first, so that what the screen keeps between chunks (the parser's buffers, the
    // texts of the rows the last plain run wrote) is already allocated.
    screen.feed(block);
    screen.feed("\x1b[3J");
    const std::int64_t baseline = liveHeapBytes();
    const std::int64_t epoch = screen.screenEpoch;

    const std::int64_t rowsPerBlock =
        static_cast<std::int64_t>(block.size() / fill.chunk.size()) * fill.rowsPerChunk;
    while (screen.historyCount() + rowsPerBlock <= archivedRows) screen.feed(block);
    const std::int64_t history = screen.historyCount();
    ASSERT_GT(history, archivedRows - rowsPerBlock);
    ASSERT_EQ(checkInvariants(screen), std::nullopt);

    const std::int64_t perRow = (liveHeapBytes() - baseline) / history;
    std::cout << fill.name << ": " << perRow << " bytes per archived row over " << history
              << " rows\n";
    EXPECT_LE(perRow, fill.maxBytesPerRow);

    EXPECT_TRUE(screen.feed("\x1b[3J"));
    EXPECT_EQ(screen.historyCount(), 0);
    EXPECT_EQ(screen.screenEpoch, epoch + 1);
    // Nothing of the history is kept: at most a few scratch buffers of the screen's own, which
    // do not grow with the history (a million rows would be megabytes).
    EXPECT_LE(liveHeapBytes(), baseline + scratchSlack) << fill.name << ": memory kept";
}

INSTANTIATE_TEST_SUITE_P(Rows, HistoryCost, ::testing::ValuesIn(fills), [](const auto& info) {
    return std::string(info.param.name);
});

}  // namespace
}  // namespace plumvane
