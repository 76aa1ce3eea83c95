// Rewrapping a long history: cut at line ends into ranges that are rewrapped side by side.
#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <latch>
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
// increasing order, ending with `end`. The first range, the calling thread's, is as long as the
// others: that thread has little left to do once the last one is done (the rows are joined side
// by side), and it rewraps faster, as it reuses the pool's slabs as it frees them.
std::vector<std::size_t> rangeStarts(const ArchivedRows& history,
                                     std::size_t end,
                                     std::size_t ranges) {
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < ranges; ++k) {
        const std::size_t share = end * k / ranges;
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

namespace {

// Lets the workers go on to their second step exactly once, whether the calling thread gets
// there or leaves early by an exception (the workers would otherwise wait for ever, and so
// would the thread joining them).
class Go {
public:
    explicit Go(std::latch& latch) : latch_(latch) {}
    ~Go() { release(); }
    Go(const Go&) = delete;
    Go& operator=(const Go&) = delete;
    void release() {
        if (!std::exchange(released_, true)) latch_.count_down();
    }

private:
    std::latch& latch_;
    bool released_ = false;
};

// Moves the rows of `from` to `to` from `at` on, and frees the storage of `from`.
void moveRows(ArchivedRows& from, ArchivedRows& to, std::size_t at) {
    std::move(from.begin(), from.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
    ArchivedRows().swap(from);
}

void signal(std::atomic<bool>& flag) {
    flag.store(true, std::memory_order_release);
    flag.notify_one();
}

}  // namespace

void feedHistory(Reflow& builder,
                 ArchivedRows& history,
                 std::optional<std::int64_t> topRow,
                 std::size_t ranges) {
    // The last line may go on below the history: its rows are fed last, by `builder`, which
    // continues it. They are taken out first, as the history's storage is reused for the rows
    // that come out.
    std::size_t complete = history.size();
    while (complete > 0 && history[complete - 1].info().wrapped) --complete;
    std::vector<ArchivedRow> last(std::make_move_iterator(history.begin() + complete),
                                  std::make_move_iterator(history.end()));
    const std::vector<std::size_t> starts =
        rangeStarts(history, complete, std::max<std::size_t>(ranges, 1));
    const std::size_t workers = starts.size() - 2;
    std::vector<Reflow> builders(workers, Reflow(builder.columns));
    std::vector<std::optional<block_pool::Arena>> arenas(workers);
    // The pool's spare regions are shared out, one share kept for this thread's own range.
    const std::size_t spareShare = block_pool::spareRegions() / (workers + 1);
    for (auto& arena : arenas) arena.emplace(spareShare);
    std::vector<std::exception_ptr> failures(workers);
    // Each worker rewraps its range and says so; this thread takes its arena over while the
    // later ones still work. The rows come together in the history's own storage, whose rows
    // are all moved out by then (freeing it and filling a new one took longer than the
    // rewrap's serial part otherwise): once it is the right size, each worker moves its own
    // rows into place, side by side.
    std::vector<std::atomic<bool>> fed(workers);
    std::latch go(1);
    std::vector<std::size_t> at;  // where each worker's rows go; empty when nothing is joined
    std::vector<std::jthread> threads(workers);
    Go letGo(go);
    for (std::size_t w = 0; w < workers; ++w) {
        try {
            threads[w] = std::jthread([&, w] {
                {
                    const block_pool::UsingArena using_(*arenas[w]);
                    try {
                        feedRows(builders[w], history, starts[w + 1], starts[w + 2], topRow);
                    } catch (...) {
                        failures[w] = std::current_exception();
                    }
                }
                signal(fed[w]);
                go.wait();
                if (!at.empty()) moveRows(builders[w].rows, history, at[w]);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this thread rewraps that range itself, in turn.
        }
    }
    feedRows(builder, history, 0, starts[1], topRow);
    std::vector<std::size_t> room;
    std::size_t total = builder.rows.size();
    for (std::size_t w = 0; w < workers; ++w) {
        if (threads[w].joinable())
            fed[w].wait(false, std::memory_order_acquire);
        else
            feedRows(builders[w], history, starts[w + 1], starts[w + 2], topRow);
        if (failures[w]) std::rethrow_exception(failures[w]);
        builder.takeAnchor(builders[w], total);
        room.push_back(total);
        total += builders[w].rows.size();
        arenas[w].reset();  // the pool takes the arena over
    }
    if (workers > 0) {
        history.resize(total);
        at = std::move(room);
        letGo.release();
        moveRows(builder.rows, history, 0);
        for (std::size_t w = 0; w < workers; ++w) {
            if (threads[w].joinable())
                threads[w].join();
            else
                moveRows(builders[w].rows, history, at[w]);
        }
        builder.rows.swap(history);
        builder.lineStart = static_cast<std::int64_t>(builder.rows.size());
    }
    for (std::size_t i = 0; i < last.size(); ++i)
        builder.appendConsumed(std::move(last[i]),
                               topRow && *topRow == static_cast<std::int64_t>(complete + i));
}

}  // namespace plumvane
