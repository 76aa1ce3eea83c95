// Rewrapping a long history: cut at line ends into ranges that are rewrapped side by side.
#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/block_pool.h"
#include "core/reflow.h"

namespace plumvane {

namespace {

// Below this many rows a range costs more in thread start-up and joining than it saves.
constexpr std::size_t minRangeRows = 8192;
// The figure that matters is one resize on an otherwise idle machine; more threads than this
// gain little against the serial join and the memory traffic they share.
constexpr std::size_t maxRanges = 8;

void feedRows(Reflow& builder,
              ArchivedRows& history,
              std::size_t begin,
              std::size_t end,
              std::optional<std::int64_t> topRow) {
    // Blocks lie scattered over the heap; asking for them a few rows ahead hides the wait.
    constexpr std::size_t ahead = 16;
    for (std::size_t i = begin; i < end; ++i) {
        if (i + ahead < end) history[i + ahead].prefetch();
        builder.appendConsumed(std::move(history[i]),
                               topRow && *topRow == static_cast<std::int64_t>(i));
    }
}

// The first row of a line at or after `from`, or `end` when no line starts before it.
std::size_t lineStartFrom(const ArchivedRows& history, std::size_t from, std::size_t end) {
    for (std::size_t i = std::max<std::size_t>(from, 1); i < end; ++i)
        if (!history[i - 1].info().wrapped) return i;
    return end;
}

// Where the ranges start: 0, then line starts near the shares of the rows before `end`, in
// increasing order, ending with `end`. The first range, the calling thread's, is half as long as
// the others: that thread then joins the others' rows while the last ones are still working.
std::vector<std::size_t> rangeStarts(const ArchivedRows& history,
                                     std::size_t end,
                                     std::size_t ranges) {
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < ranges; ++k) {
        const std::size_t share = end * (2 * k - 1) / (2 * ranges - 1);
        const std::size_t at = lineStartFrom(history, std::max(share, starts.back() + 1), end);
        if (at >= end) break;
        starts.push_back(at);
    }
    starts.push_back(end);
    return starts;
}

}  // namespace

std::size_t historyRanges(std::size_t rows) {
    const std::size_t cores = std::max(std::thread::hardware_concurrency(), 1u);
    return std::clamp<std::size_t>(rows / minRangeRows, 1, std::min(cores, maxRanges));
}

void feedHistory(Reflow& builder,
                 ArchivedRows& history,
                 std::optional<std::int64_t> topRow,
                 std::size_t ranges) {
    // The last line may go on below the history: its rows are fed last, by `builder`, which
    // continues it.
    std::size_t complete = history.size();
    while (complete > 0 && history[complete - 1].info().wrapped) --complete;
    const std::vector<std::size_t> starts =
        rangeStarts(history, complete, std::max<std::size_t>(ranges, 1));
    const std::size_t workers = starts.size() - 2;
    std::vector<Reflow> builders(workers, Reflow(builder.columns));
    std::vector<std::optional<block_pool::Arena>> arenas(workers);
    for (auto& arena : arenas) arena.emplace();
    std::vector<std::exception_ptr> failures(workers);
    std::vector<std::jthread> threads(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        try {
            threads[w] = std::jthread([&, w] {
                const block_pool::UsingArena using_(*arenas[w]);
                try {
                    feedRows(builders[w], history, starts[w + 1], starts[w + 2], topRow);
                } catch (...) {
                    failures[w] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: this thread rewraps that range itself, in turn.
        }
    }
    feedRows(builder, history, 0, starts[1], topRow);
    for (std::size_t w = 0; w < workers; ++w) {
        if (threads[w].joinable())
            threads[w].join();
        else
            feedRows(builders[w], history, starts[w + 1], starts[w + 2], topRow);
        if (failures[w]) std::rethrow_exception(failures[w]);
        builder.appendLines(std::move(builders[w]));
        arenas[w].reset();  // the pool takes the arena over
    }
    feedRows(builder, history, complete, history.size(), topRow);
}

}  // namespace plumvane
