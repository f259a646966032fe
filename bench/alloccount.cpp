#include "alloccount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "plinth/memalloc.h"

namespace {
std::atomic<int64_t> g_news{0};
}  // namespace

// Every form of the global operators is replaced, not only the plain one:
// a form left out (new (std::nothrow), new[], the aligned ones) would come
// from the runtime's own allocator and then reach the free() below through
// the matching delete, which a checking allocator rejects as a mismatch, and
// its allocations would go uncounted.
namespace {

void* CountedAlloc(std::size_t size) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* CountedAllocOrThrow(std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}

// aligned_alloc wants a size that is a multiple of the alignment.
void* CountedAlignedAlloc(std::size_t size, std::align_val_t align) {
    const std::size_t a = static_cast<std::size_t>(align);
    g_news.fetch_add(1, std::memory_order_relaxed);
    const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    return std::aligned_alloc(a, rounded);
}

void* CountedAlignedAllocOrThrow(std::size_t size, std::align_val_t align) {
    if (void* p = CountedAlignedAlloc(size, align)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The replacement pairs malloc with free by design; the compiler cannot see
// that the two operators belong together once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) { return CountedAllocOrThrow(size); }
void* operator new[](std::size_t size) { return CountedAllocOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

void* operator new(std::size_t size, std::align_val_t align) { return CountedAlignedAllocOrThrow(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return CountedAlignedAllocOrThrow(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return CountedAlignedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return CountedAlignedAlloc(size, align);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

int64_t BenchAllocations() {
    return g_news.load(std::memory_order_relaxed) + g_pMemAlloc->GetTotalStats().totalAllocs;
}
