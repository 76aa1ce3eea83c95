// resize with a width change over a long history: every archived row is rewrapped or carried to
// the new width. Two kinds of history: the generator's "mixed" text (a third each of plain,
// densely coloured and non-Latin lines), and a shell session's (mostly plain lines of every
// length, some coloured, a few with non-ASCII words). The 80 <-> 81 figures resize one screen back
// and forth, as a window drag does; the others copy the screen first (not timed), so every
// iteration starts from the same history. A long history is rewrapped on several threads while
// the caller waits, so the figures are wall-clock time, not the calling thread's processor time.
#include <map>
#include <memory>
#include <string>

#include "bench/figure_table.h"
#include "bench/screen_loading.h"

namespace plumvane {

namespace {

constexpr ScreenSize startSize{80, 24};

// A shell session's lines: 40% short, 40% up to a full row, 20% wrapping onto up to three rows;
// three in four plain, one in five with a few colour runs (ls, grep, prompts), one in twenty
// with non-ASCII words.
void appendShellLine(std::string& out, WorkloadRandom& random) {
    static constexpr std::string_view words[] = {"src",   "build",      "the",    "make",
                                                 "-la",   "main.cpp",   "error:", "42",
                                                 "total", "drwxr-xr-x", "git"};
    static constexpr std::string_view foreign[] = {"café", "naïve", "Grüße", "日本語", "→", "✓"};
    const std::int64_t pick = random.below(10);
    const std::int64_t length = pick < 4   ? random.below(40)
                                : pick < 8 ? random.between(40, 80)
                                           : random.between(81, 240);
    const std::int64_t kind = random.below(20);
    const bool coloured = kind < 4, nonAscii = kind == 4;
    std::int64_t cells = 0;
    while (cells < length) {
        if (coloured && random.below(4) == 0)
            out +=
                random.below(3) == 0 ? "\x1b[0m" : "\x1b[3" + std::to_string(random.below(8)) + "m";
        const std::string_view word = nonAscii && random.below(3) == 0
                                          ? foreign[random.below(std::size(foreign))]
                                          : words[random.below(std::size(words))];
        out += word;
        out += ' ';
        cells += static_cast<std::int64_t>(word.size()) + 1;
    }
    if (coloured) out += "\x1b[0m";
    out += "\r\n";
}

TerminalScreen shellHistory(std::int64_t historyRows) {
    TerminalScreen screen(startSize.columns, startSize.rows);
    WorkloadRandom random(7);
    std::string chunk;
    while (screen.historyCount() < historyRows) {
        chunk.clear();
        while (chunk.size() < readChunkBytes) appendShellLine(chunk, random);
        feedInChunks(screen, chunk);
    }
    return screen;
}

enum class History { mixed, shell };

TerminalScreen& historyOf(History kind, std::int64_t rows) {
    static std::map<std::pair<History, std::int64_t>, std::unique_ptr<TerminalScreen>> cache;
    auto& screen = cache[{kind, rows}];
    if (!screen)
        screen = std::make_unique<TerminalScreen>(
            kind == History::shell ? shellHistory(rows)
                                   : screenWithHistory(Workload::mixed, startSize, rows));
    return *screen;
}

// One width change per iteration, 80 -> 81 -> 80 ..., on the same screen: the history is the
// same lines every time, cut at one width or the other.
void resizeBackAndForth(benchmark::State& state, History kind, std::int64_t historyRows) {
    TerminalScreen& screen = historyOf(kind, historyRows);
    for (auto _ : state) {
        const std::int64_t columns = screen.columns == 80 ? 81 : 80;
        benchmark::DoNotOptimize(screen.resize(columns, startSize.rows, std::nullopt));
    }
    state.counters["history_rows"] = static_cast<double>(screen.historyCount());
}

void resizeWidth(benchmark::State& state, std::int64_t historyRows, std::int64_t newColumns) {
    TerminalScreen& prepared = historyOf(History::mixed, historyRows);
    if (prepared.columns != startSize.columns)
        prepared.resize(startSize.columns, startSize.rows, std::nullopt);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<TerminalScreen>(prepared);
        state.ResumeTiming();
        benchmark::DoNotOptimize(screen->resize(newColumns, startSize.rows, std::nullopt));
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["history_rows"] = static_cast<double>(prepared.historyCount());
}

const bool registered = [] {
    for (const std::int64_t rows : {1'000'000, 100'000}) {
        const double goal = rows == 1'000'000 ? 150 : 15;
        const std::string count = rows == 1'000'000 ? "10^6" : "10^5";
        for (const History kind : {History::shell, History::mixed}) {
            const std::string text = kind == History::shell ? "shell history" : "mixed text";
            addFigure("resize/" + std::to_string(rows) + "/80-81/" +
                          (kind == History::shell ? "shell" : "mixed"),
                      Figure{"resize 80<->81 columns, " + count + " rows of " + text, "ms", goal,
                             false, realMilliseconds()},
                      [=](benchmark::State& state) { resizeBackAndForth(state, kind, rows); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        for (const std::int64_t columns : {100, 64}) {
            const std::string name =
                "resize/" + std::to_string(rows) + "/80-to-" + std::to_string(columns);
            addFigure(name,
                      Figure{"resize 80->" + std::to_string(columns) + " columns, " + count +
                                 " rows of mixed text",
                             "ms", goal, false, realMilliseconds()},
                      [=](benchmark::State& state) { resizeWidth(state, rows, columns); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace

}  // namespace plumvane
