// Worst-case cost per byte: one 64 KiB read made of a single hostile sequence, repeated, fed to a
// 300x100 screen whose grid is full of text. Output can only freeze the window for as long as one
// such chunk takes, so every sequence has the same budget per chunk.
#include <memory>
#include <string>

#include "bench/figure_table.h"
#include "bench/screen_loading.h"

namespace plumvane {

namespace {

constexpr std::int64_t columns = 300;
constexpr std::int64_t rows = 100;
// Milliseconds one 64 KiB chunk may take, whatever it holds: a few frames.
constexpr double chunkBudget = 50;

struct Hostile {
    const char* name;
    const char* label;
    std::string sequence;
};

const Hostile hostiles[] = {
    {"erase-display", "ESC[2J", "\x1b[2J"},
    {"erase-below-home", "ESC[H ESC[J", "\x1b[H\x1b[J"},
    {"full-reset", "ESC c",
     "\x1b"
     "c"},
    {"alternate-toggle", "ESC[?1049h ESC[?1049l", "\x1b[?1049h\x1b[?1049l"},
    {"insert-characters", "ESC[65535@", "\x1b[65535@"},
    {"delete-characters", "ESC[65535P", "\x1b[65535P"},
    {"erase-characters", "ESC[65535X", "\x1b[65535X"},
    {"insert-lines", "ESC[65535L", "\x1b[65535L"},
    {"delete-lines", "ESC[65535M", "\x1b[65535M"},
    {"scroll-up", "ESC[65535S (archives 100 rows each)", "\x1b[65535S"},
    {"scroll-down", "ESC[65535T", "\x1b[65535T"},
    {"reverse-index-at-top", "ESC[H ESC M", "\x1b[H\x1bM"},
    {"coloured-erase", "ESC[41m ESC[2J", "\x1b[41m\x1b[2J"},
    {"coloured-scroll-up", "ESC[41m ESC[65535S (100 coloured rows each)", "\x1b[41m\x1b[65535S"},
    {"line-feeds", "LF (archives a row each)", "\n"},
    {"long-parameters", "ESC[ + 127 x '1;' + m", "\x1b[" + std::string(127, ';') + "1m"},
    {"replacement-characters", "0xFF", "\xff"},
};

std::string chunkOf(const std::string& sequence) {
    std::string chunk;
    while (chunk.size() + sequence.size() <= readChunkBytes) chunk += sequence;
    return chunk;
}

std::unique_ptr<TerminalScreen> fullScreen() {
    auto screen = std::make_unique<TerminalScreen>(columns, rows);
    screen->feed(std::string(static_cast<std::size_t>(columns * rows - 1), 'x'));
    screen->feed("\x1b[H");
    return screen;
}

void hostileChunk(benchmark::State& state, const std::string& chunk) {
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = fullScreen();
        state.ResumeTiming();
        benchmark::DoNotOptimize(screen->feed(chunk));
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
}

const bool registered = [] {
    for (const Hostile& h : hostiles) {
        const std::string chunk = chunkOf(h.sequence);
        addFigure(std::string("hostile/") + h.name,
                  Figure{std::string("64 KiB of ") + h.label + " on 300x100", "ms", chunkBudget,
                         false, realMilliseconds()},
                  [chunk](benchmark::State& state) { hostileChunk(state, chunk); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

}  // namespace plumvane
