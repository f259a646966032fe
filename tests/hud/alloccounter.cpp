/*
 * Counts heap allocations by replacing the global new and delete operators. The new forms go
 * through four helpers that bump one shared counter and then take memory from malloc or
 * aligned_alloc, and the delete forms hand it to free. The reading adds the module allocator's own
 * total to that counter. Neither number is ever lowered, so frees do not show in it.
 */
#include "alloccounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "plinth/memalloc.h"

namespace {

// Constant-initialised, so allocations made by other files' static constructors are counted too.
std::atomic<int64_t> g_hudTestNews{0};

void* HudCountedAlloc(std::size_t size) {
    // Relaxed order is enough, since the counter guards no other data. Counting comes first, so a
    // failed request counts as well.
    g_hudTestNews.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes must still yield a distinct non-null pointer, which malloc(0) does
    // not promise.
    return std::malloc(size ? size : 1);
}

void* HudCountedAllocOrThrow(std::size_t size) {
    if (void* p = HudCountedAlloc(size)) return p;
    throw std::bad_alloc();
}

// aligned_alloc wants a size that is a multiple of the alignment.
void* HudCountedAlignedAlloc(std::size_t size, std::align_val_t align) {
    const std::size_t a = static_cast<std::size_t>(align);
    g_hudTestNews.fetch_add(1, std::memory_order_relaxed);
    // Rounds up to a whole multiple: 20 bytes at alignment 16 give (20 + 15) / 16 * 16 = 32, and 0
    // bytes give 16.
    return std::aligned_alloc(a, ((size ? size : 1) + a - 1) / a * a);
}

void* HudCountedAlignedAllocOrThrow(std::size_t size, std::align_val_t align) {
    if (void* p = HudCountedAlignedAlloc(size, align)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Every form is replaced: one left out would come from the runtime's own
// allocator and reach free() below through the matching delete, which a
// checking allocator reports as a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) { return HudCountedAllocOrThrow(size); }
void* operator new[](std::size_t size) { return HudCountedAllocOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return HudCountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return HudCountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t align) {
    return HudCountedAlignedAllocOrThrow(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return HudCountedAlignedAllocOrThrow(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return HudCountedAlignedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return HudCountedAlignedAlloc(size, align);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

int64_t qmtest::HudAllocations() {
    // g_pMemAlloc is dereferenced unchecked, so it has to be set before the first reading.
    return g_hudTestNews.load(std::memory_order_relaxed) + g_pMemAlloc->GetTotalStats().totalAllocs;
}
