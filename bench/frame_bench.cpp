// The processor side of one frame: turning a 200x60 screen of mixed text into cell records,
// with the glyph atlas already warm (every text on screen rasterised by an earlier frame), at
// the bottom and scrolled back into the history. No GL call is made or timed.
#include <QFont>

#include "bench/figure_table.h"
#include "bench/screen_loading.h"
#include "render/cell_metrics.h"
#include "render/frame_composition.h"

namespace plumvane {

namespace {

constexpr ScreenSize frameSize{200, 60};

const TerminalScreen& mixedScreen() {
    static const TerminalScreen screen = screenWithHistory(Workload::mixed, frameSize, 1000);
    return screen;
}

void composition(benchmark::State& state, std::int64_t scrollOffset) {
    const TerminalScreen& screen = mixedScreen();
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(12);
    GlyphAtlas atlas;
    atlas.prepareAtlas(1, font, cellMetrics(font));
    Frame frame;
    // A selection over half the screen, so the per-cell selection test takes both branches.
    const Selection selection{{screen.historyCount() - 20, 0}, {screen.historyCount() + 10, 99}};
    composeFrame(screen, scrollOffset, selection, {}, atlas, 1 << 30, frame);  // warms the atlas
    for (auto _ : state) {
        atlas.prepareAtlas(1, font, cellMetrics(font));
        composeFrame(screen, scrollOffset, selection, {}, atlas, 1 << 30, frame);
        benchmark::DoNotOptimize(frame.records.data());
    }
    state.counters["cells"] = static_cast<double>(frame.records.size());
}

// 1 ms of processor time is a sixteenth of a 60 Hz frame: drawing stays GPU- (or llvmpipe-)
// bound even for the largest grids people use.
const bool registered = [] {
    addFigure("compose/200x60/bottom",
              Figure{"compose 200x60 mixed, at the bottom", "ms", 1.0, false, cpuMilliseconds(), 3},
              [](benchmark::State& state) { composition(state, 0); })
        ->Unit(benchmark::kMillisecond);
    addFigure("compose/200x60/scrolled",
              Figure{"compose 200x60 mixed, 30 rows back", "ms", 1.0, false, cpuMilliseconds(), 3},
              [](benchmark::State& state) { composition(state, 30); })
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

}  // namespace plumvane
