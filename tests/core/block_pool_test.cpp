// The block pool behind archived rows: blocks never overlap, keep their bytes until released,
// and every slab goes back to the heap when its last block does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/archived_row.h"
#include "core/block_pool.h"

namespace plumvane {
namespace {

struct Held {
    std::uint8_t* block;
    std::size_t size;
    std::uint8_t fill;
};

bool intact(const Held& held) {
    return std::all_of(held.block, held.block + held.size,
                       [&](std::uint8_t byte) { return byte == held.fill; });
}

TEST(BlockPool, BlocksKeepTheirBytesAndEmptySlabsAreReturned) {
    const std::size_t slabsBefore = block_pool::slabCount();
    std::mt19937 random(3);
    std::vector<Held> held;
    // Sizes in and around the pooled range, freed in random order while others are allocated,
    // so that blocks are reused from free lists as well as carved fresh.
    for (int round = 0; round < 20000; ++round) {
        if (!held.empty() && random() % 3 == 0) {
            const std::size_t i = random() % held.size();
            ASSERT_TRUE(intact(held[i])) << "block of " << held[i].size << " bytes overwritten";
            block_pool::release(held[i].block, held[i].size);
            held[i] = held.back();
            held.pop_back();
            continue;
        }
        const std::size_t size = 1 + random() % (block_pool::maxPooledSize + 200);
        auto* block = static_cast<std::uint8_t*>(block_pool::allocate(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % block_pool::blockAlignment, 0u);
        const auto fill = static_cast<std::uint8_t>(round);
        std::memset(block, fill, size);
        held.push_back({block, size, fill});
    }
    for (const Held& h : held) {
        ASSERT_TRUE(intact(h));
        block_pool::release(h.block, h.size);
    }
    EXPECT_EQ(block_pool::slabCount(), slabsBefore);
}

TEST(BlockPool, ArchivedRowsGiveTheirSlabsBackWhenTheHistoryGoes) {
    const std::size_t slabsBefore = block_pool::slabCount();
    {
        ArchivedRows history;
        for (int i = 0; i < 5000; ++i) {
            const std::string text(static_cast<std::size_t>(1 + i % 200), 'a' + i % 26);
            history.emplace_back(std::string_view(text), 200, LineInfo{i % 200 + 1, false});
        }
        // Coloured rows whose runs are cut or closed by a width change get new blocks.
        std::vector<Cell> cells(100);
        for (std::size_t c = 0; c < cells.size(); c += 10) cells[c].foreground = Color::indexed(2);
        for (int i = 0; i < 500; ++i) history.emplace_back(cells, 100, LineInfo{100, false});
        ArchivedRows copy = history;  // copies allocate blocks of their own
        for (std::size_t i = 0; i < history.size(); i += 7)
            history[i] = history[i].withWidth(i % 2 == 0 ? 45 : 300);
        EXPECT_EQ(copy[7].text().size(), 8u);
        EXPECT_EQ(copy.back().styles().size(), 20u);
    }
    EXPECT_EQ(block_pool::slabCount(), slabsBefore);
}

}  // namespace
}  // namespace plumvane
