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

// Below this many rows a thread costs more in start-up and joining than it saves.
constexpr std::size_t minRangeRows = 8192;
// The figure that matters is one resize on an otherwise idle machine; more threads than this
// gain little against the serial join and the memory traffic they share.
constexpr std::size_t maxThreads = 8;
// The history is cut into a few ranges more than there are threads, and each thread takes the
// next range left when it finishes one: threads run at different speeds (fresh pages, memory
// traffic, a core shared with another program), and with one range each the slowest held the
// whole rewrap up.
constexpr std::size_t rangesPerThread = 4;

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
// increasing order, ending with `end`.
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

std::size_t historyThreads(std::size_t rows) {
    const std::size_t cores = std::max(std::thread::hardware_concurrency(), 1u);
    return std::clamp<std::size_t>(rows / minRangeRows, 1, std::min(cores, maxThreads));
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

// The workers in the order they finish, so that the calling thread takes each one's arena over
// as soon as it is done: taken in the workers' own order, the arenas of the ones that finished
// early waited for a slow one, and were then taken over one after another after it.
class FinishOrder {
public:
    explicit FinishOrder(std::size_t workers) : slots_(workers) {
        for (auto& slot : slots_) slot.store(none, std::memory_order_relaxed);
    }
    void finished(std::size_t worker) {
        std::atomic<std::size_t>& slot = slots_[count_.fetch_add(1, std::memory_order_relaxed)];
        slot.store(worker, std::memory_order_release);
        slot.notify_one();
    }
    // The worker that finished `n`-th, once it has.
    std::size_t nth(std::size_t n) {
        std::atomic<std::size_t>& slot = slots_[n];
        slot.wait(none, std::memory_order_acquire);
        return slot.load(std::memory_order_acquire);
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::atomic<std::size_t>> slots_;
    std::atomic<std::size_t> count_{0};
};

}  // namespace

void feedHistory(Reflow& builder,
                 ArchivedRows& history,
                 std::optional<std::int64_t> topRow,
                 std::size_t threads) {
    // The last line may go on below the history: its rows are fed last, by `builder`, which
    // continues it. They are taken out first, as the history's storage is reused for the rows
    // that come out.
    std::size_t complete = history.size();
    while (complete > 0 && history[complete - 1].info().wrapped) --complete;
    std::vector<ArchivedRow> last(std::make_move_iterator(history.begin() + complete),
                                  std::make_move_iterator(history.end()));
    threads = std::max<std::size_t>(threads, 1);
    const std::vector<std::size_t> starts =
        rangeStarts(history, complete, threads == 1 ? 1 : threads * rangesPerThread);
    const std::size_t ranges = starts.size() - 1;
    const std::size_t workers = std::min(threads, ranges) - 1;
    // Range 0 is `builder`'s; builders[0] stays empty.
    std::vector<Reflow> builders(ranges, Reflow(builder.columns));
    std::vector<std::optional<block_pool::Arena>> arenas(workers);
    // The pool's spare regions are shared out, one share kept for this thread.
    const std::size_t spareShare = block_pool::spareRegions() / (workers + 1);
    for (auto& arena : arenas) arena.emplace(spareShare);
    std::vector<std::exception_ptr> failures(workers);
    // The ranges each thread rewrapped, this thread's last.
    std::vector<std::vector<std::size_t>> taken(workers + 1);
    std::atomic<std::size_t> next{1};
    const auto takeRanges = [&](std::vector<std::size_t>& mine) {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
            feedRows(builders[k], history, starts[k], starts[k + 1], topRow);
            mine.push_back(k);
        }
    };
    // Each worker rewraps ranges until none is left and says so; this thread takes its arena
    // over then. The rows come together in the history's own storage, whose rows are all moved
    // out by then (freeing it and filling a new one took longer than the rewrap's serial part
    // otherwise): once it is the right size, each thread moves the rows of its own ranges into
    // place, side by side.
    FinishOrder finishOrder(workers);
    std::latch go(1);
    std::vector<std::size_t> at;  // where each range's rows go; empty when nothing is joined
    const auto moveTaken = [&](const std::vector<std::size_t>& mine) {
        for (const std::size_t k : mine) moveRows(builders[k].rows, history, at[k]);
    };
    std::vector<std::jthread> threadsOf(workers);
    Go letGo(go);
    for (std::size_t w = 0; w < workers; ++w) {
        try {
            threadsOf[w] = std::jthread([&, w] {
                {
                    const block_pool::UsingArena using_(*arenas[w]);
                    try {
                        takeRanges(taken[w]);
                    } catch (...) {
                        failures[w] = std::current_exception();
                    }
                }
                finishOrder.finished(w);
                go.wait();
                if (!at.empty()) moveTaken(taken[w]);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the others take its share.
        }
    }
    feedRows(builder, history, 0, starts[1], topRow);
    takeRanges(taken[workers]);
    const auto started = static_cast<std::size_t>(
        std::count_if(threadsOf.begin(), threadsOf.end(), [](auto& t) { return t.joinable(); }));
    for (std::size_t n = 0; n < started; ++n) {
        const std::size_t w = finishOrder.nth(n);
        if (failures[w]) std::rethrow_exception(failures[w]);
        arenas[w].reset();  // the pool takes the arena over
    }
    if (ranges > 1) {
        std::vector<std::size_t> room(ranges, 0);
        std::size_t total = builder.rows.size();
        for (std::size_t k = 1; k < ranges; ++k) {
            builder.takeAnchor(builders[k], total);
            room[k] = total;
            total += builders[k].rows.size();
        }
        history.resize(total);
        at = std::move(room);
        letGo.release();
        moveRows(builder.rows, history, 0);
        moveTaken(taken[workers]);
        for (std::jthread& thread : threadsOf)
            if (thread.joinable()) thread.join();
        builder.rows.swap(history);
        builder.lineStart = static_cast<std::int64_t>(builder.rows.size());
    }
    for (std::size_t i = 0; i < last.size(); ++i)
        builder.appendConsumed(std::move(last[i]),
                               topRow && *topRow == static_cast<std::int64_t>(complete + i));
}

}  // namespace plumvane
