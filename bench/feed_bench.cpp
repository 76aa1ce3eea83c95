// Throughput of feed: each workload at two screen sizes, with unlimited scrollback, in 64 KiB
// chunks as the pseudo-terminal delivers them.
#include <map>
#include <memory>
#include <string>

#include "bench/figure_table.h"
#include "bench/screen_loading.h"

namespace plumvane {

namespace {

// 8 MiB: long enough that the scrollback grows through many allocations and the caches see a
// realistic stream, short enough to repeat.
constexpr std::size_t workloadBytes = std::size_t{8} << 20;

const std::string& workloadBytesFor(Workload workload, ScreenSize size) {
    static std::map<std::pair<Workload, std::int64_t>, std::string> cache;
    auto& bytes = cache[{workload, size.columns}];
    if (bytes.empty()) bytes = generateWorkload(workload, workloadBytes, size);
    return bytes;
}

// A fresh screen per iteration: the figure includes growing the history from empty. Making
// and dropping the screen (and its history) is not timed.
void feedThroughput(benchmark::State& state, Workload workload, ScreenSize size) {
    const std::string& bytes = workloadBytesFor(workload, size);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<TerminalScreen>(size.columns, size.rows);
        state.ResumeTiming();
        feedInChunks(*screen, bytes);
        benchmark::DoNotOptimize(screen->row);
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A diagnostic, not a figure: feed as the window sees a flood, in the chunks of at most 4 KiB that
// a pseudo-terminal hands over per read, on the window's own grid, with every LF turned into
// CR LF on the way as the pseudo-terminal does.
constexpr std::size_t ptyReadBytes = 4096;
constexpr ScreenSize windowGrid{78, 26};

const std::string& windowBytesFor(Workload workload) {
    static std::map<Workload, std::string> cache;
    std::string& bytes = cache[workload];
    if (!bytes.empty()) return bytes;
    for (const char c : generateWorkload(workload, workloadBytes, windowGrid)) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void feedAsWindow(benchmark::State& state, Workload workload) {
    const std::string& bytes = windowBytesFor(workload);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<TerminalScreen>(windowGrid.columns, windowGrid.rows);
        state.ResumeTiming();
        for (std::size_t at = 0; at < bytes.size(); at += ptyReadBytes)
            screen->feed(std::string_view(bytes).substr(at, ptyReadBytes));
        benchmark::DoNotOptimize(screen->row);
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// MB/s (10^6 bytes) at 80x24; a 200x60 screen must reach half.
double goalFor(Workload workload) {
    switch (workload) {
        case Workload::sgr: return 200;
        case Workload::unicode: return 150;
        case Workload::cursor: return 200;
        default: return 300;
    }
}

const bool registered = [] {
    for (const ScreenSize size : {ScreenSize{80, 24}, ScreenSize{200, 60}}) {
        const double share = size.columns == 80 ? 1.0 : 0.5;
        const std::string sizeName = std::to_string(size.columns) + "x" + std::to_string(size.rows);
        for (const Workload workload : throughputWorkloads) {
            const std::string name = std::string(workloadName(workload));
            addFigure("feed/" + name + "/" + sizeName,
                      Figure{"feed " + name + " " + sizeName, "MB/s", goalFor(workload) * share,
                             true, millionsPerSecond("bytes_per_second")},
                      [=](benchmark::State& state) { feedThroughput(state, workload, size); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const Workload workload : throughputWorkloads)
        benchmark::RegisterBenchmark(
            ("diagnostic/feed-4k/" + std::string(workloadName(workload)) + "/78x26").c_str(),
            [=](benchmark::State& state) { feedAsWindow(state, workload); })
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

}  // namespace plumvane
