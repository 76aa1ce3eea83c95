// libFuzzer entry point; the work is done by the interpreter that the corpus replay test shares.
#include "fuzz/ops/fuzz_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    plumvane::abortOnFuzzFailure(plumvane::runChunkSplits({data, size}));
    return 0;
}
