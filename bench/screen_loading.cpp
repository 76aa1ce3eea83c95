#include "bench/screen_loading.h"

#include <string>

namespace plumvane {

void feedInChunks(TerminalScreen& screen, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += readChunkBytes)
        screen.feed(bytes.substr(at, readChunkBytes));
}

// Whole chunks while far from the target, then one unit at a time, so the history ends within
// a line of the requested size.
TerminalScreen screenWithHistory(Workload workload,
                                 ScreenSize size,
                                 std::int64_t historyRows,
                                 std::uint64_t seed) {
    TerminalScreen screen(size.columns, size.rows);
    WorkloadGenerator generator(workload, size, seed);
    std::string chunk;
    while (screen.historyCount() < historyRows) {
        chunk.clear();
        if (historyRows - screen.historyCount() > 4096)
            generator.appendTo(chunk, readChunkBytes);
        else
            generator.appendUnit(chunk);
        feedInChunks(screen, chunk);
    }
    return screen;
}

}  // namespace plumvane
