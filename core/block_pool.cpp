// Slabs of 16 KiB, aligned to their size so that a block finds its slab by masking its address,
// each cut into blocks of one size (a multiple of 8 bytes). Every size has a list of the slabs
// with room; a freed block goes onto its slab's free list, a slab whose last block is freed goes
// back to its region, and a region whose last slab comes back goes back to the system, so an
// emptied history returns its memory.
// The pool is the main thread's; each arena is a second set of the same lists, touched only by
// the thread using it until the main thread takes it over.
#include "core/block_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PLUMVANE_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLUMVANE_POOL_BYPASS 1
#endif
#endif

namespace plumvane::block_pool {

#if defined(PLUMVANE_POOL_BYPASS)
// Under the address sanitizer every block is its own allocation, so that overruns and uses after
// free are still caught.
void* allocate(std::size_t size) { return ::operator new(size); }
void release(void* block, std::size_t) { ::operator delete(block); }
std::size_t slabCount() { return 0; }
std::size_t mappedBytes() { return 0; }

std::size_t spareRegions() { return 0; }
std::size_t regionsMapped() { return 0; }

struct Arena::State {};
Arena::Arena(std::size_t) {}
Arena::~Arena() = default;
UsingArena::UsingArena(Arena&) {}
UsingArena::~UsingArena() = default;
#else
namespace {

constexpr std::size_t slabSize = 16384;

// Slabs are cut from regions of regionSlabs slabs, mapped straight from the system on a
// boundary of their own size (asking the heap for every slab aligned to its size left the
// unaligned rest of each request behind as free fragments, a fifth more resident memory for a
// long history). A region is one huge page where the system offers them on request: a growing
// history then takes one page fault per 2 MiB instead of one per 4 KiB, which was a quarter of
// the time spent printing plain text.
constexpr std::size_t regionSlabs = 128;
constexpr std::size_t regionBytes = regionSlabs * slabSize;
static_assert(regionBytes == std::size_t{2} << 20, "a region is meant to be one huge page");

// Regions of every thread that hold slabs, for the memory figures: they are not the heap's.
std::atomic<std::size_t> mappedRegionBytes{0};
std::atomic<std::size_t> regionMaps{0};

// Emptied regions are kept for reuse (up to maxSpareRegions): a width change frees the old
// history's regions as it fills new ones, and a region mapped afresh costs the system's zeroing
// of 2 MiB on first touch, which was a tenth of a rewrap. The bound keeps what an idle screen
// holds back small.

struct Region {
    Region* next = nullptr;  // in the list of regions with free slabs
    Region* prev = nullptr;
    bool listed = false;
    void* memory = nullptr;         // as mapped
    std::uint8_t* first = nullptr;  // its first slab boundary
    void* freeSlabs = nullptr;      // given back, linked through their first word
    std::uint32_t live = 0;         // slabs handed out
    std::uint32_t bump = 0;         // slabs from this index on were never handed out
};

struct Slab {
    Slab* next = nullptr;  // in the list of slabs with room for its size
    Slab* prev = nullptr;
    Region* region = nullptr;
    void* freeList = nullptr;
    std::uint32_t live = 0;       // blocks handed out
    std::uint32_t bump = 0;       // offset of the first byte never handed out
    std::uint32_t blockSize = 0;  // bytes per block
    bool listed = false;
    // Set while an arena is taken over: some of its live blocks wait in the arena, not all.
    bool partlyWaiting = false;
    // The arena that made it, 0 for the pool: arena numbers are never used twice, so a slab an
    // arena handed over is never taken for a later arena's own.
    std::uint64_t owner = 0;
};
constexpr std::size_t slabHeader =
    (sizeof(Slab) + blockAlignment - 1) / blockAlignment * blockAlignment;
constexpr std::size_t sizeClasses = maxPooledSize / blockAlignment + 1;

// Released blocks of one slab that wait in an arena: how many there are, not where.
struct WaitingRun {
    Slab* slab = nullptr;
    std::size_t count = 0;
};

struct Lists {
    std::array<Slab*, sizeClasses> withRoom{};
    Region* regionsWithRoom = nullptr;
    std::size_t slabs = 0;
    std::uint64_t id = 0;  // 0 for the pool, an arena's own number otherwise
    // Released blocks not its own, and how many of them each slab holds: in runs of blocks
    // given back one after another from the same slab, one run going on for each size (a size's
    // blocks were handed out slab after slab, and a history gives them back in about that order).
    std::vector<void*> waiting;
    std::vector<WaitingRun> waitingRuns;
    std::array<WaitingRun, sizeClasses> currentRuns{};
    // Emptied regions ready to be cut again: the pool's are bounded, an arena's are the ones it
    // was given and the ones it emptied itself, all handed to the pool with the arena.
    std::vector<Region*> spares;
};

Lists pool;
thread_local Lists* lists = &pool;  // the calling thread's
std::atomic<std::uint64_t> arenaNumbers{0};

template <typename Node>
void pushFront(Node*& head, Node* node) {
    node->prev = nullptr;
    node->next = head;
    if (head) head->prev = node;
    head = node;
    node->listed = true;
}

template <typename Node>
void remove(Node*& head, Node* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next) node->next->prev = node->prev;
    node->listed = false;
}

// Twice the size is mapped and the parts outside the aligned middle are given back at once.
void* mapAlignedRegion() {
    void* mapped =
        mmap(nullptr, 2 * regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + regionBytes - 1) & ~(regionBytes - 1);
    const std::uintptr_t end = start + 2 * regionBytes;
    if (aligned > start) munmap(mapped, aligned - start);
    if (aligned + regionBytes < end)
        munmap(reinterpret_cast<void*>(aligned + regionBytes), end - aligned - regionBytes);
    void* region = reinterpret_cast<void*>(aligned);
    // Without huge pages (switched off, or none free) the region simply stays in small pages.
    (void)madvise(region, regionBytes, MADV_HUGEPAGE);
    mappedRegionBytes += regionBytes;
    ++regionMaps;
    return region;
}

// A region that holds no slab: kept for reuse while `l` has room for it (an arena always has,
// until the pool takes it over), given back to the system otherwise.
void keepSpare(Lists& l, Region* region) {
    if (&l == &pool && l.spares.size() >= maxSpareRegions) {
        munmap(region->memory, regionBytes);
        delete region;
        return;
    }
    *region = Region{.memory = region->memory, .first = region->first};
    l.spares.push_back(region);
}

void retireRegion(Lists& l, Region* region) {
    mappedRegionBytes -= regionBytes;
    keepSpare(l, region);
}

Region* popSpare(Lists& l) {
    Region* region = l.spares.back();
    l.spares.pop_back();
    mappedRegionBytes += regionBytes;
    return region;
}

Region* newRegion(Lists& l) {
    if (!l.spares.empty()) return popSpare(l);
    auto region = std::make_unique<Region>();
    region->memory = mapAlignedRegion();
    region->first = static_cast<std::uint8_t*>(region->memory);
    return region.release();
}

Region* regionWithRoom(Lists& l) {
    if (!l.regionsWithRoom) {
        pushFront(l.regionsWithRoom, newRegion(l));
    }
    return l.regionsWithRoom;
}

void* takeSlabMemory(Lists& l, Region*& owner) {
    Region* region = regionWithRoom(l);
    void* memory;
    if (region->freeSlabs) {
        memory = region->freeSlabs;
        std::memcpy(&region->freeSlabs, memory, sizeof(void*));
    } else {
        memory = region->first + slabSize * region->bump++;
    }
    ++region->live;
    ++l.slabs;
    if (!region->freeSlabs && region->bump == regionSlabs) remove(l.regionsWithRoom, region);
    owner = region;
    return memory;
}

void giveSlabMemory(Lists& l, void* memory, Region* region) {
    --l.slabs;
    std::memcpy(memory, &region->freeSlabs, sizeof(void*));
    region->freeSlabs = memory;
    if (!region->listed) pushFront(l.regionsWithRoom, region);
    if (--region->live > 0) return;
    remove(l.regionsWithRoom, region);
    retireRegion(l, region);
}

void link(Lists& l, Slab* slab) { pushFront(l.withRoom[slab->blockSize / blockAlignment], slab); }
void unlink(Lists& l, Slab* slab) { remove(l.withRoom[slab->blockSize / blockAlignment], slab); }

Slab* newSlab(Lists& l, std::size_t blockSize) {
    Region* region = nullptr;
    void* memory = takeSlabMemory(l, region);
    Slab* slab = ::new (memory) Slab;
    slab->region = region;
    slab->bump = static_cast<std::uint32_t>(slabHeader);
    slab->blockSize = static_cast<std::uint32_t>(blockSize);
    slab->owner = l.id;
    link(l, slab);
    return slab;
}

void freeSlab(Lists& l, Slab* slab) {
    if (slab->listed) unlink(l, slab);
    Region* region = slab->region;
    slab->~Slab();
    giveSlabMemory(l, slab, region);
}

// Appends the list at `from` to the list at `to`.
template <typename Node>
void splice(Node*& to, Node*& from) {
    if (!from) return;
    Node* last = from;
    while (last->next) last = last->next;
    last->next = to;
    if (to) to->prev = last;
    to = std::exchange(from, nullptr);
}

Slab* slabOf(void* block) {
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(slabSize - 1));
}

void releaseInto(Lists& l, void* block) {
    Slab* slab = slabOf(block);
    std::memcpy(block, &slab->freeList, sizeof(void*));
    slab->freeList = block;
    if (--slab->live == 0) {
        freeSlab(l, slab);
        return;
    }
    if (!slab->listed) link(l, slab);
}

// Only the slab's address is taken, and its owner read, which no other thread writes while the
// block is live.
void wait(Lists& l, void* block, std::size_t size, Slab* slab) {
    WaitingRun& run = l.currentRuns[(size + blockAlignment - 1) / blockAlignment];
    if (run.slab != slab) {
        if (run.slab) l.waitingRuns.push_back(run);
        run = {slab, 0};
    }
    ++run.count;
    l.waiting.push_back(block);
}

// Done by the thread using the arena, so that taking it over is a walk over slabs in order.
void sortWaiting(Lists& l) {
    for (WaitingRun& run : l.currentRuns)
        if (run.slab) l.waitingRuns.push_back(std::exchange(run, {}));
    std::sort(
        l.waitingRuns.begin(), l.waitingRuns.end(),
        [](const WaitingRun& a, const WaitingRun& b) { return std::less<>()(a.slab, b.slab); });
}

// Calls `f` with each slab of the sorted runs and the number of its blocks that wait.
template <typename F>
void forEachWaitingSlab(const std::vector<WaitingRun>& runs, F f) {
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t blocks = 0;
        Slab* slab = runs[i].slab;
        for (; i < runs.size() && runs[i].slab == slab; ++i) blocks += runs[i].count;
        f(slab, blocks);
    }
}

// Gives the waiting blocks to the pool. A history that is rewrapped gives back most of its slabs
// whole: a slab whose every live block waits is freed as it is, without threading each block
// onto its free list, which would load every block's memory once more. Only the blocks of the
// other slabs are released one by one, before any slab is freed (finding a block's slab reads
// the slab).
void releaseWaiting(Lists& l) {
    bool anyPartly = false;
    forEachWaitingSlab(l.waitingRuns, [&](Slab* slab, std::size_t blocks) {
        slab->partlyWaiting = blocks != slab->live;
        anyPartly = anyPartly || slab->partlyWaiting;
    });
    if (anyPartly)
        for (void* block : l.waiting)
            if (slabOf(block)->partlyWaiting) releaseInto(pool, block);
    forEachWaitingSlab(l.waitingRuns, [&](Slab* slab, std::size_t) {
        if (slab->partlyWaiting)
            slab->partlyWaiting = false;
        else
            freeSlab(pool, slab);
    });
    l.waitingRuns.clear();
    l.waiting.clear();
}

bool full(const Slab* slab) {
    return slab->freeList == nullptr && slab->bump + slab->blockSize > slabSize;
}

}  // namespace

void* allocate(std::size_t size) {
    if (size > maxPooledSize) return ::operator new(size);
    Lists& l = *lists;
    const std::size_t blockSize = (size + blockAlignment - 1) / blockAlignment * blockAlignment;
    Slab* slab = l.withRoom[blockSize / blockAlignment];
    if (!slab) slab = newSlab(l, blockSize);
    void* block;
    if (slab->freeList) {
        block = slab->freeList;
        std::memcpy(&slab->freeList, block, sizeof(void*));
    } else {
        block = reinterpret_cast<std::uint8_t*>(slab) + slab->bump;
        slab->bump += slab->blockSize;
    }
    ++slab->live;
    if (full(slab)) unlink(l, slab);
    return block;
}

void release(void* block, std::size_t size) {
    if (size > maxPooledSize) {
        ::operator delete(block);
        return;
    }
    Lists& l = *lists;
    if (&l != &pool) {
        Slab* slab = slabOf(block);
        if (slab->owner != l.id) {
            wait(l, block, size, slab);
            return;
        }
    }
    releaseInto(l, block);
}

std::size_t slabCount() { return pool.slabs; }
std::size_t mappedBytes() { return mappedRegionBytes; }
std::size_t spareRegions() { return pool.spares.size(); }
std::size_t regionsMapped() { return regionMaps; }

struct Arena::State {
    Lists lists;
};

Arena::Arena(std::size_t spareShare) : state_(std::make_unique<State>()) {
    Lists& to = state_->lists;
    to.id = ++arenaNumbers;
    const std::size_t spares = std::min(spareShare, pool.spares.size());
    to.spares.assign(pool.spares.end() - static_cast<std::ptrdiff_t>(spares), pool.spares.end());
    pool.spares.resize(pool.spares.size() - spares);
}

Arena::~Arena() {
    Lists& from = state_->lists;
    for (std::size_t c = 0; c < sizeClasses; ++c) splice(pool.withRoom[c], from.withRoom[c]);
    splice(pool.regionsWithRoom, from.regionsWithRoom);
    pool.slabs += std::exchange(from.slabs, 0);
    releaseWaiting(from);
    for (Region* region : from.spares) keepSpare(pool, region);
}

UsingArena::UsingArena(Arena& arena) { lists = &arena.state_->lists; }
UsingArena::~UsingArena() {
    sortWaiting(*lists);
    lists = &pool;
}
#endif

}  // namespace plumvane::block_pool
