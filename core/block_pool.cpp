// Slabs of 16 KiB, aligned to their size so that a block finds its slab by masking its address,
// each cut into blocks of one size (a multiple of 8 bytes). Every size has a list of the slabs
// with room; a freed block goes onto its slab's free list, a slab whose last block is freed goes
// back to its region, and a region whose last slab comes back goes back to the heap, so an
// emptied history returns its memory.
// Like the rest of the core this runs on the main thread only.
#include "core/block_pool.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>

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
#else
namespace {

constexpr std::size_t slabSize = 16384;

// Slabs are cut from regions of regionSlabs slabs, each taken from the heap one slab larger
// than that so that its slabs can start on slab boundaries: asking the heap for every slab
// aligned to its size left the unaligned rest of each request behind as free fragments, a
// fifth more resident memory for a long history.
constexpr std::size_t regionSlabs = 64;

struct Region {
    Region* next = nullptr;  // in the list of regions with free slabs
    Region* prev = nullptr;
    bool listed = false;
    void* memory = nullptr;         // as the heap gave it
    std::uint8_t* first = nullptr;  // its first slab boundary
    void* freeSlabs = nullptr;      // given back, linked through their first word
    std::uint32_t live = 0;         // slabs handed out
    std::uint32_t bump = 0;         // slabs from this index on were never handed out
};

struct Slab {
    Slab* next = nullptr;  // in the list of slabs with room for its size
    Slab* prev = nullptr;
    bool listed = false;
    Region* region = nullptr;
    void* freeList = nullptr;
    std::uint32_t live = 0;       // blocks handed out
    std::uint32_t bump = 0;       // offset of the first byte never handed out
    std::uint32_t blockSize = 0;  // bytes per block
};
constexpr std::size_t slabHeader =
    (sizeof(Slab) + blockAlignment - 1) / blockAlignment * blockAlignment;
constexpr std::size_t sizeClasses = maxPooledSize / blockAlignment + 1;

std::array<Slab*, sizeClasses> withRoom{};
Region* regionsWithRoom = nullptr;
std::size_t slabs = 0;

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

Region* newRegion() {
    auto* region = new Region;
    region->memory = ::operator new(regionSlabs* slabSize + slabSize);
    const auto address = reinterpret_cast<std::uintptr_t>(region->memory);
    region->first = reinterpret_cast<std::uint8_t*>((address + slabSize - 1) & ~(slabSize - 1));
    return region;
}

Region* regionWithRoom() {
    if (!regionsWithRoom) {
        pushFront(regionsWithRoom, newRegion());
    }
    return regionsWithRoom;
}

void* takeSlabMemory(Region*& owner) {
    Region* region = regionWithRoom();
    void* memory;
    if (region->freeSlabs) {
        memory = region->freeSlabs;
        std::memcpy(&region->freeSlabs, memory, sizeof(void*));
    } else {
        memory = region->first + slabSize * region->bump++;
    }
    ++region->live;
    ++slabs;
    if (!region->freeSlabs && region->bump == regionSlabs) remove(regionsWithRoom, region);
    owner = region;
    return memory;
}

void giveSlabMemory(void* memory, Region* region) {
    --slabs;
    std::memcpy(memory, &region->freeSlabs, sizeof(void*));
    region->freeSlabs = memory;
    if (!region->listed) pushFront(regionsWithRoom, region);
    if (--region->live > 0) return;
    remove(regionsWithRoom, region);
    ::operator delete(region->memory);
    delete region;
}

void link(Slab* slab) { pushFront(withRoom[slab->blockSize / blockAlignment], slab); }
void unlink(Slab* slab) { remove(withRoom[slab->blockSize / blockAlignment], slab); }

Slab* newSlab(std::size_t blockSize) {
    Region* region = nullptr;
    void* memory = takeSlabMemory(region);
    Slab* slab = ::new (memory) Slab;
    slab->region = region;
    slab->bump = static_cast<std::uint32_t>(slabHeader);
    slab->blockSize = static_cast<std::uint32_t>(blockSize);
    link(slab);
    return slab;
}

void freeSlab(Slab* slab) {
    if (slab->listed) unlink(slab);
    Region* region = slab->region;
    slab->~Slab();
    giveSlabMemory(slab, region);
}

bool full(const Slab* slab) {
    return slab->freeList == nullptr && slab->bump + slab->blockSize > slabSize;
}

}  // namespace

void* allocate(std::size_t size) {
    if (size > maxPooledSize) return ::operator new(size);
    const std::size_t blockSize = (size + blockAlignment - 1) / blockAlignment * blockAlignment;
    Slab* slab = withRoom[blockSize / blockAlignment];
    if (!slab) slab = newSlab(blockSize);
    void* block;
    if (slab->freeList) {
        block = slab->freeList;
        std::memcpy(&slab->freeList, block, sizeof(void*));
    } else {
        block = reinterpret_cast<std::uint8_t*>(slab) + slab->bump;
        slab->bump += slab->blockSize;
    }
    ++slab->live;
    if (full(slab)) unlink(slab);
    return block;
}

void release(void* block, std::size_t size) {
    if (size > maxPooledSize) {
        ::operator delete(block);
        return;
    }
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(slabSize - 1));
    std::memcpy(block, &slab->freeList, sizeof(void*));
    slab->freeList = block;
    if (--slab->live == 0) {
        freeSlab(slab);
        return;
    }
    if (!slab->listed) link(slab);
}

std::size_t slabCount() { return slabs; }
#endif

}  // namespace plumvane::block_pool
