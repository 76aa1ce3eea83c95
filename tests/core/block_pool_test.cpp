// The block pool behind archived rows: blocks never overlap, keep their bytes until released,
// and every slab goes back to the heap when its last block does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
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
    const std::size_t mappedBefore = block_pool::mappedBytes();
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
    // Regions whose slabs all came back are no longer counted: unmapped, or kept as spares.
    EXPECT_EQ(block_pool::mappedBytes(), mappedBefore);
}

TEST(BlockPool, ArchivedRowsGiveTheirSlabsBackWhenTheHistoryGoes) {
    const std::size_t slabsBefore = block_pool::slabCount();
    const std::size_t mappedBefore = block_pool::mappedBytes();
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
    EXPECT_EQ(block_pool::mappedBytes(), mappedBefore);
}

// A thread using an arena allocates from slabs of the arena's own and gives back blocks of both
// kinds; once the arena is taken over, every block it made lives on in the pool, every block it
// gave back that was the pool's is free, and the slabs go back as before.
TEST(BlockPool, ArenaBlocksJoinThePoolAndItsReleasesWait) {
    const std::size_t slabsBefore = block_pool::slabCount();
    std::vector<Held> fromPool, fromArena;
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::size_t size = 8 + i % 300;
        auto* block = static_cast<std::uint8_t*>(block_pool::allocate(size));
        std::memset(block, 1, size);
        fromPool.push_back({block, size, 1});
    }
    const bool pooled = block_pool::slabCount() > slabsBefore;
    bool reusedPoolBlock = false;
    {
        block_pool::Arena arena;
        std::thread worker([&] {
            const block_pool::UsingArena using_(arena);
            for (std::size_t i = 0; i < 6000; ++i) {
                const std::size_t size = 1 + i % (block_pool::maxPooledSize + 100);
                auto* block = static_cast<std::uint8_t*>(block_pool::allocate(size));
                std::memset(block, 2, size);
                fromArena.push_back({block, size, 2});
                // Its own blocks go back at once, to be handed out again.
                if (i % 3 == 0) {
                    block_pool::release(block, size);
                    fromArena.pop_back();
                }
            }
            // The pool's blocks wait: the main thread is still using the pool, so the arena never
            // hands them out again (under the sanitizer every block is the heap's).
            std::vector<std::uint8_t*> given;
            for (std::size_t i = 0; i < fromPool.size(); i += 2) {
                block_pool::release(fromPool[i].block, fromPool[i].size);
                given.push_back(fromPool[i].block);
            }
            std::sort(given.begin(), given.end());
            for (std::size_t i = 0; i < fromPool.size(); i += 2) {
                auto* block = static_cast<std::uint8_t*>(block_pool::allocate(fromPool[i].size));
                std::memset(block, 2, fromPool[i].size);
                fromArena.push_back({block, fromPool[i].size, 2});
                if (pooled)
                    reusedPoolBlock |= std::binary_search(given.begin(), given.end(), block);
            }
        });
        // Meanwhile the pool serves the main thread.
        std::vector<Held> meanwhile;
        for (std::size_t i = 0; i < 2000; ++i) {
            auto* block = static_cast<std::uint8_t*>(block_pool::allocate(16 + i % 100));
            std::memset(block, 3, 16 + i % 100);
            meanwhile.push_back({block, 16 + i % 100, 3});
        }
        worker.join();
        EXPECT_FALSE(reusedPoolBlock);
        for (const Held& h : meanwhile) {
            ASSERT_TRUE(intact(h));
            block_pool::release(h.block, h.size);
        }
    }
    for (std::size_t i = 1; i < fromPool.size(); i += 2) {
        ASSERT_TRUE(intact(fromPool[i]));
        block_pool::release(fromPool[i].block, fromPool[i].size);
    }
    for (const Held& h : fromArena) {
        ASSERT_TRUE(intact(h));
        block_pool::release(h.block, h.size);
    }
    EXPECT_EQ(block_pool::slabCount(), slabsBefore);
}

// Pool blocks given back through arenas, in the cases of taking an arena over: every live block
// of a slab waits in one arena (the slab is freed whole), the blocks of one slab wait in two
// arenas, or some of a slab's blocks stay live. Blocks still live keep their bytes, and every
// slab goes back once its blocks do.
TEST(BlockPool, ArenasGiveBackPoolSlabsWholeOrBlockByBlock) {
    struct Case {
        const char* name;
        std::size_t arenas;     // the released blocks are dealt to them in turn
        std::size_t keepEvery;  // every keepEvery-th block stays live (0: none)
        bool mainFirst;         // the main thread releases one of the blocks itself first
    };
    const Case cases[] = {{"one arena, all", 1, 0, false},
                          {"two arenas, all", 2, 0, false},
                          {"one arena, some kept", 1, 5, false},
                          {"two arenas, main first", 2, 0, true},
                          {"three arenas, some kept", 3, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t slabsBefore = block_pool::slabCount();
        const std::size_t mappedBefore = block_pool::mappedBytes();
        std::vector<Held> blocks;
        // Sizes interleaved, as a history's rows are, and enough for many slabs of each.
        for (std::size_t i = 0; i < 12000; ++i) {
            const std::size_t size = (i % 3 == 0) ? 24 : (i % 3 == 1) ? 88 : 200;
            auto* block = static_cast<std::uint8_t*>(block_pool::allocate(size));
            const auto fill = static_cast<std::uint8_t>(i);
            std::memset(block, fill, size);
            blocks.push_back({block, size, fill});
        }
        std::vector<Held> kept, released;
        for (std::size_t i = 0; i < blocks.size(); ++i)
            (c.keepEvery && i % c.keepEvery == 0 ? kept : released).push_back(blocks[i]);
        if (c.mainFirst) {
            block_pool::release(released.front().block, released.front().size);
            released.erase(released.begin());
        }
        {
            std::vector<block_pool::Arena> arenas(c.arenas);
            std::vector<std::thread> workers;
            for (std::size_t a = 0; a < c.arenas; ++a)
                workers.emplace_back([&, a] {
                    const block_pool::UsingArena using_(arenas[a]);
                    for (std::size_t i = a; i < released.size(); i += c.arenas)
                        block_pool::release(released[i].block, released[i].size);
                });
            for (std::thread& worker : workers) worker.join();
        }
        for (const Held& h : kept) {
            ASSERT_TRUE(intact(h));
            block_pool::release(h.block, h.size);
        }
        EXPECT_EQ(block_pool::slabCount(), slabsBefore);
        EXPECT_EQ(block_pool::mappedBytes(), mappedBefore);
    }
}

// Blocks of the largest pooled size enough to fill `regions` regions (2 MiB, 128 slabs of 15).
std::vector<std::uint8_t*> allocateRegions(std::size_t regions) {
    std::vector<std::uint8_t*> blocks(regions * 128 * 15);
    for (auto& block : blocks)
        block = static_cast<std::uint8_t*>(block_pool::allocate(block_pool::maxPooledSize));
    return blocks;
}

void releaseAll(const std::vector<std::uint8_t*>& blocks) {
    for (std::uint8_t* block : blocks) block_pool::release(block, block_pool::maxPooledSize);
}

// Under the address sanitizer every block is the heap's, and there are no regions.
bool pooled() {
    void* block = block_pool::allocate(8);
    const bool inSlab = block_pool::slabCount() > 0;
    block_pool::release(block, 8);
    return inSlab;
}

// Emptied regions stay mapped up to the bound and are cut again before any is mapped afresh;
// more than the bound are given back to the system.
TEST(BlockPool, EmptiedRegionsAreKeptUpToTheBoundAndCutAgain) {
    if (!pooled()) GTEST_SKIP() << "every block is the heap's";
    const std::size_t mappedBefore = block_pool::mappedBytes();
    const std::vector<std::uint8_t*> first = allocateRegions(2 * block_pool::maxSpareRegions);
    const std::size_t grown = block_pool::mappedBytes() - mappedBefore;
    releaseAll(first);
    EXPECT_EQ(block_pool::mappedBytes(), mappedBefore);
    EXPECT_EQ(block_pool::spareRegions(), block_pool::maxSpareRegions);

    const std::size_t mapsBefore = block_pool::regionsMapped();
    const std::vector<std::uint8_t*> again = allocateRegions(block_pool::maxSpareRegions);
    EXPECT_EQ(block_pool::spareRegions(), 0u);
    EXPECT_EQ(block_pool::mappedBytes() - mappedBefore, grown / 2);
    EXPECT_EQ(block_pool::regionsMapped(), mapsBefore);
    releaseAll(again);
    EXPECT_EQ(block_pool::mappedBytes(), mappedBefore);
    EXPECT_EQ(block_pool::spareRegions(), block_pool::maxSpareRegions);
}

// An arena takes its share of the spares on the main thread, cuts its first slabs from them, and
// they come back with the arena's own emptied regions, the bound holding.
TEST(BlockPool, ArenasCutSlabsFromTheSparesTheyTake) {
    if (!pooled()) GTEST_SKIP() << "every block is the heap's";
    const std::size_t mappedBefore = block_pool::mappedBytes();
    releaseAll(allocateRegions(block_pool::maxSpareRegions));
    ASSERT_EQ(block_pool::spareRegions(), block_pool::maxSpareRegions);
    const struct {
        std::size_t share;
        std::size_t regions;  // filled by the arena's thread
    } cases[] = {{3, 3}, {3, 6}, {0, 2}, {block_pool::maxSpareRegions + 5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        std::vector<std::uint8_t*> made;
        const std::size_t mapsBefore = block_pool::regionsMapped();
        {
            block_pool::Arena arena(c.share);
            const std::size_t taken = std::min(c.share, block_pool::maxSpareRegions);
            EXPECT_EQ(block_pool::spareRegions(), block_pool::maxSpareRegions - taken);
            std::thread([&] {
                const block_pool::UsingArena using_(arena);
                made = allocateRegions(c.regions);
                // Its own blocks given back at once leave emptied regions of the arena's.
                std::vector<std::uint8_t*> gone = allocateRegions(1);
                releaseAll(gone);
            }).join();
            // The region its own blocks emptied is cut again, too.
            EXPECT_EQ(block_pool::regionsMapped() - mapsBefore,
                      c.regions + 1 - std::min(taken, c.regions + 1));
        }
        releaseAll(made);
        EXPECT_EQ(block_pool::mappedBytes(), mappedBefore);
        EXPECT_EQ(block_pool::spareRegions(), block_pool::maxSpareRegions);
    }
}

}  // namespace
}  // namespace plumvane
