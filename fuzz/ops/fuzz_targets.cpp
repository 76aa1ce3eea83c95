// The table of fuzz targets, by corpus folder name, and the failure exit of their entry points.
#include <cstdio>
#include <cstdlib>

#include "fuzz/ops/fuzz_ops.h"

namespace plumvane {

std::span<const FuzzTarget> fuzzTargets() {
    static constexpr FuzzTarget targets[] = {
        {"fuzz_core", runScreenOperations},
        {"fuzz_split", runChunkSplits},
        {"fuzz_archive", runArchiveRoundTrip},
        {"fuzz_paste", runPasteStripping},
    };
    return targets;
}

void abortOnFuzzFailure(const FuzzFailure& failure) {
    if (!failure) return;
    std::fprintf(stderr, "broken property: %s\n", failure->c_str());
    std::abort();
}

}  // namespace plumvane
