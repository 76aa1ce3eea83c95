// resize with a width change over a long history of mixed text: every archived row is rewrapped
// or carried to the new width. The screen is copied before each timed resize (not timed), so
// every iteration starts from the same history.
#include <map>
#include <memory>
#include <string>

#include "bench/figure_table.h"
#include "bench/screen_loading.h"

namespace plumvane {

namespace {

constexpr ScreenSize startSize{80, 24};

const TerminalScreen& historyOf(std::int64_t rows) {
    static std::map<std::int64_t, std::unique_ptr<TerminalScreen>> cache;
    auto& screen = cache[rows];
    if (!screen)
        screen =
            std::make_unique<TerminalScreen>(screenWithHistory(Workload::mixed, startSize, rows));
    return *screen;
}

void resizeWidth(benchmark::State& state, std::int64_t historyRows, std::int64_t newColumns) {
    const TerminalScreen& prepared = historyOf(historyRows);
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
        for (const std::int64_t columns : {100, 64}) {
            const std::string name =
                "resize/" + std::to_string(rows) + "/80-to-" + std::to_string(columns);
            addFigure(name,
                      Figure{"resize 80->" + std::to_string(columns) + " columns, " + count +
                                 " rows of mixed text",
                             "ms", goal, false, cpuMilliseconds()},
                      [=](benchmark::State& state) { resizeWidth(state, rows, columns); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace

}  // namespace plumvane
