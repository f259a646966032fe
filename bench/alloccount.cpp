#include "alloccount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "plinth/memalloc.h"

namespace {
std::atomic<int64_t> g_news{0};
}  // namespace

// The replacement pairs malloc with free by design; the compiler cannot see
// that the two operators belong together once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int64_t BenchAllocations() {
    return g_news.load(std::memory_order_relaxed) + g_pMemAlloc->GetTotalStats().totalAllocs;
}
