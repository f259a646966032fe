// The platform allocator. All of the client module's memory comes from here,
// tagged with the module's file name, so leaks can be counted per module.
#pragma once
#include "plinth/platform.h"

struct MemAllocStats {
    int64_t liveBlocks = 0;
    int64_t liveBytes = 0;
    int64_t totalAllocs = 0;  // allocations ever made under the tag
};

class IMemAlloc {
public:
    virtual void* Alloc(size_t size) = 0;
    virtual void* Realloc(void* block, size_t size) = 0;
    virtual void Free(void* block) = 0;
    // Tagged forms: the tag (usually a module or file name) groups the counts.
    virtual void* Alloc(size_t size, const char* tag, int line) = 0;
    virtual void* Realloc(void* block, size_t size, const char* tag, int line) = 0;
    virtual size_t GetSize(void* block) = 0;
    virtual bool WantsTags() = 0;

    // Live counts of blocks made under a tag; null or "" names the untagged blocks.
    virtual MemAllocStats GetTagStats(const char* tag) = 0;
    virtual MemAllocStats GetTotalStats() = 0;
    virtual void SetWantsTags(bool wants) = 0;

protected:
    ~IMemAlloc() = default;
};

PLINTH_API extern IMemAlloc* g_pMemAlloc;
