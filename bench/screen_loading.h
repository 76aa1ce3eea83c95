// Feeding workloads into screens the way the terminal view does: in reads of at most 64 KiB.
#pragma once

#include <cstdint>
#include <string_view>

#include "bench/workload.h"
#include "core/terminal_screen.h"

namespace plumvane {

// The most one read of the pseudo-terminal delivers, and so the most one feed call gets.
inline constexpr std::size_t readChunkBytes = 65536;

void feedInChunks(TerminalScreen& screen, std::string_view bytes);

// A screen of `size` fed with `workload` until at least `historyRows` rows have been archived.
TerminalScreen screenWithHistory(Workload workload,
                                 ScreenSize size,
                                 std::int64_t historyRows,
                                 std::uint64_t seed = 1);

}  // namespace plumvane
