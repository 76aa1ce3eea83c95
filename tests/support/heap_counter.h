// Counts the heap bytes held through operator new, so tests can show that an operation does not
// grow memory. It replaces the global operator new and delete: include it in exactly one source
// file of a test program. Counting works the same under AddressSanitizer, where mallinfo2 does
// not see the sanitizer's allocator.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace plumvane {

inline std::atomic<std::int64_t> heapBytesInUse{0};

// Bytes currently allocated through operator new (usable sizes, so allocator rounding counts).
inline std::int64_t liveHeapBytes() { return heapBytesInUse.load(std::memory_order_relaxed); }

namespace heap_counter_detail {

inline void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    heapBytesInUse.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                             std::memory_order_relaxed);
    return p;
}

inline void release(void* p) {
    if (!p) return;
    heapBytesInUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                             std::memory_order_relaxed);
    std::free(p);
}

}  // namespace heap_counter_detail
}  // namespace plumvane

void* operator new(std::size_t size) { return plumvane::heap_counter_detail::allocate(size); }
void* operator new[](std::size_t size) { return plumvane::heap_counter_detail::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return plumvane::heap_counter_detail::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { plumvane::heap_counter_detail::release(p); }
void operator delete[](void* p) noexcept { plumvane::heap_counter_detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { plumvane::heap_counter_detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { plumvane::heap_counter_detail::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
    plumvane::heap_counter_detail::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    plumvane::heap_counter_detail::release(p);
}
