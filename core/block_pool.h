// Storage for the heap blocks of archived rows. A long history is hundreds of thousands of small
// blocks that are allocated and freed in bulk (a width change frees every rewrapped row and
// allocates its replacement), which the general-purpose allocator serves slowly and with a
// header per block. Blocks of up to maxPooledSize bytes come from slabs of blocks of one size;
// larger ones come from operator new.
#pragma once

#include <cstddef>
#include <memory>

namespace plumvane::block_pool {

inline constexpr std::size_t maxPooledSize = 1024;
// Every block is aligned to this, pooled or not.
inline constexpr std::size_t blockAlignment = 8;

// A block of at least `size` bytes (size >= 1).
void* allocate(std::size_t size);
// Gives back a block from allocate; `size` must be the size it was allocated with.
void release(void* block, std::size_t size);

// Slabs holding blocks, for tests: a slab whose last block is given back is no longer counted.
std::size_t slabCount();
// Bytes of the regions slabs are cut from, which the pool maps from the system itself: memory
// figures add them to the heap's.
std::size_t mappedBytes();
// Emptied regions the pool keeps mapped, at most maxSpareRegions, to cut slabs from again
// without the system zeroing fresh pages; mappedBytes does not count them.
inline constexpr std::size_t maxSpareRegions = 16;
std::size_t spareRegions();
// Regions mapped from the system so far, for tests: a spare cut again is not mapped anew.
std::size_t regionsMapped();

// The pool belongs to the main thread. A thread that works beside it (rewrapping a part of a
// long history) uses an arena: while its UsingArena lives, the thread's blocks come from slabs
// of the arena's own, and the blocks it gives back that are not the arena's wait in the arena.
// Destroying the arena, on the main thread once that thread is done with it, adds its slabs to
// the pool and gives back the blocks that waited. An arena is made on the main thread: it takes
// up to `spareRegions` of the pool's spare regions to cut its first slabs from.
class Arena {
public:
    explicit Arena(std::size_t spareRegions = 0);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    struct State;

private:
    friend class UsingArena;
    std::unique_ptr<State> state_;
};

class UsingArena {
public:
    explicit UsingArena(Arena& arena);
    ~UsingArena();
    UsingArena(const UsingArena&) = delete;
    UsingArena& operator=(const UsingArena&) = delete;
};

}  // namespace plumvane::block_pool
