// Every committed seed and crash reproducer of the fuzz targets, run through the same
// interpreter as its fuzzer (and so under the sanitizers in the sanitizer build).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/ops/fuzz_ops.h"

namespace plumvane {
namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() {
    if (const char* root = std::getenv("PLUMVANE_SOURCE")) return root;
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public ::testing::TestWithParam<FuzzTarget> {};

// Seeds live in fuzz/corpus/<target>/, inputs that once broke a property in fuzz/crashes/<target>/.
TEST_P(CorpusReplay, EveryFileKeepsEveryProperty) {
    const FuzzTarget& target = GetParam();
    std::size_t seeds = 0;
    for (const char* folder : {"corpus", "crashes"}) {
        const fs::path dir = sourceRoot() / "fuzz" / folder / target.name;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const std::vector<std::uint8_t> bytes = readBytes(entry.path());
            if (const FuzzFailure failure = target.run(bytes))
                ADD_FAILURE() << entry.path().string() << ": " << *failure;
            if (std::string_view(folder) == "corpus") ++seeds;
        }
    }
    EXPECT_GT(seeds, 0u) << "no seeds for " << target.name << " under " << sourceRoot();
}

INSTANTIATE_TEST_SUITE_P(Fuzz,
                         CorpusReplay,
                         ::testing::ValuesIn(fuzzTargets().begin(), fuzzTargets().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plumvane
