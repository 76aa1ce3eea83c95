// Heap bytes per archived row: 10^6 rows scrolled off an 80x24 screen through feed, measured as
// the growth of the allocator's bytes in use (malloc's own chunk headers and rounding, and the
// history container's share, included) and of the regions the row blocks' pool maps itself.
#include <malloc.h>

#include <memory>
#include <string>

#include "bench/figure_table.h"
#include "bench/screen_loading.h"
#include "core/block_pool.h"

namespace plumvane {

namespace {

constexpr std::int64_t archivedRows = 1'000'000;
constexpr std::int64_t columns = 80;
constexpr std::int64_t rows = 24;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + block_pool::mappedBytes();
}

void archiveMemory(benchmark::State& state, RowFill fill) {
    for (auto _ : state) {
        auto screen = std::make_unique<TerminalScreen>(columns, rows);
        WorkloadRandom random(1);
        std::string chunk;
        chunk.reserve(4 * readChunkBytes);  // before the baseline: it never grows past this
        const std::size_t before = heapInUse();
        // The cursor ends on the row below the last line, so rows - 1 more lines than rows
        // archived leave exactly archivedRows in the history.
        std::int64_t left = archivedRows + rows - 1;
        while (left > 0) {
            const std::int64_t batch = std::min<std::int64_t>(left, 256);
            chunk.clear();
            appendRows(chunk, fill, batch, columns, random);
            screen->feed(chunk);
            left -= batch;
        }
        const std::size_t after = heapInUse();
        const auto history = static_cast<double>(screen->historyCount());
        state.counters["bytes_per_row"] = static_cast<double>(after - before) / history;
        state.counters["rows"] = history;
    }
}

const bool registered = [] {
    const struct {
        RowFill fill;
        const char* name;
        const char* label;
        double goal;
    } cases[] = {
        {RowFill::plainText, "text", "archive bytes/row, 80 ASCII characters", 112},
        {RowFill::blank, "blank", "archive bytes/row, blank", 40},
        {RowFill::colourRuns, "colour-runs", "archive bytes/row, 80 characters in 8 colour runs",
         112 + 24 * colourRunsPerRow},
    };
    for (const auto& c : cases) {
        const RowFill fill = c.fill;
        addFigure(std::string("archive-memory/") + c.name,
                  Figure{c.label, "B", c.goal, false, counterValue("bytes_per_row")},
                  [=](benchmark::State& state) { archiveMemory(state, fill); })
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

}  // namespace plumvane
