// Slabs of 16 KiB, aligned to their size so that a block finds its slab by masking its address,
// each cut into blocks of one size (a multiple of 8 bytes). Every size has a list of the slabs
// with room; a freed block goes onto its slab's free list, and a slab whose last block is freed
// goes back to the heap (beyond a few kept for reuse), so an emptied history returns its memory.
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

struct Slab {
    Slab* next = nullptr;  // in the list of slabs with room for its size
    Slab* prev = nullptr;
    void* freeList = nullptr;
    std::uint32_t live = 0;       // blocks handed out
    std::uint32_t bump = 0;       // offset of the first byte never handed out
    std::uint32_t blockSize = 0;  // bytes per block
    bool listed = false;
};
constexpr std::size_t slabHeader =
    (sizeof(Slab) + blockAlignment - 1) / blockAlignment * blockAlignment;
constexpr std::size_t sizeClasses = maxPooledSize / blockAlignment + 1;

std::array<Slab*, sizeClasses> withRoom{};
std::size_t slabs = 0;
// Emptied slabs kept for reuse, linked through their first word: a width change empties slabs
// of old rows while it fills new ones, and handing those straight back saves the heap's
// aligned allocation and the first touch of fresh pages. At most maxSpare are kept.
constexpr std::size_t maxSpare = 64;
void* spare = nullptr;
std::size_t spareCount = 0;

void* takeSlabMemory() {
    if (spare) {
        void* memory = spare;
        std::memcpy(&spare, memory, sizeof(void*));
        --spareCount;
        return memory;
    }
    ++slabs;
    return ::operator new (slabSize, std::align_val_t{slabSize});
}

void giveSlabMemory(void* memory) {
    if (spareCount < maxSpare) {
        std::memcpy(memory, &spare, sizeof(void*));
        spare = memory;
        ++spareCount;
        return;
    }
    ::operator delete (memory, std::align_val_t{slabSize});
    --slabs;
}

void link(Slab* slab) {
    Slab*& head = withRoom[slab->blockSize / blockAlignment];
    slab->prev = nullptr;
    slab->next = head;
    if (head) head->prev = slab;
    head = slab;
    slab->listed = true;
}

void unlink(Slab* slab) {
    Slab*& head = withRoom[slab->blockSize / blockAlignment];
    if (slab->prev)
        slab->prev->next = slab->next;
    else
        head = slab->next;
    if (slab->next) slab->next->prev = slab->prev;
    slab->listed = false;
}

Slab* newSlab(std::size_t blockSize) {
    Slab* slab = ::new (takeSlabMemory()) Slab;
    slab->bump = static_cast<std::uint32_t>(slabHeader);
    slab->blockSize = static_cast<std::uint32_t>(blockSize);
    link(slab);
    return slab;
}

void freeSlab(Slab* slab) {
    if (slab->listed) unlink(slab);
    slab->~Slab();
    giveSlabMemory(slab);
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

std::size_t slabCount() { return slabs - spareCount; }
#endif

}  // namespace plumvane::block_pool
