// The operation interpreters behind the fuzz targets. The fuzzers and the corpus replay test
// call the same functions, so a seed or a crash reproducer runs the same code in ctest as in a
// fuzzing campaign. Each returns the first broken property, or none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/terminal_screen.h"

namespace plumvane {

using FuzzFailure = std::optional<std::string>;
using FuzzOperations = FuzzFailure (*)(std::span<const std::uint8_t>);

// Screen size, then a stream of feeds, resizes and queries (also at positions outside the
// screen), with the invariant checker after every operation.
FuzzFailure runScreenOperations(std::span<const std::uint8_t> input);
// The same bytes fed whole, byte by byte and in seeded random pieces give equal screens.
FuzzFailure runChunkSplits(std::span<const std::uint8_t> input);
// Rows of cells through ArchivedRow and back, at their width and at other widths.
FuzzFailure runArchiveRoundTrip(std::span<const std::uint8_t> input);
// stripPasteEndMarker leaves no end marker and keeps clean text as it is.
FuzzFailure runPasteStripping(std::span<const std::uint8_t> input);

struct FuzzTarget {
    std::string_view name;  // also the corpus folder: fuzz/corpus/<name>/
    FuzzOperations run;
};
std::span<const FuzzTarget> fuzzTargets();

// For a fuzz target's entry point: prints the failure and aborts, so that libFuzzer keeps the
// input as a crash.
void abortOnFuzzFailure(const FuzzFailure& failure);

// The primary screen's content as logical lines (a line runs over wrapped rows), oldest first:
// scrollback, grid (the saved primary while the alternate screen is shown), then the resize tail
// from the row below the grid down. Each line is its cells encoded as bytes with trailing default
// blanks dropped, and trailing empty lines are left out. Resizing only re-cuts these lines, so
// they are the same before and after any resize.
std::vector<std::string> primaryLogicalLines(const TerminalScreen& screen);

}  // namespace plumvane
