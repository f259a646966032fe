/*
 * Routes the module's allocations to g_pMemAlloc, tagged with a name derived from the module's own
 * file. The first allocation or reallocation computes the tag into a static cache, and later calls
 * reuse it. If the allocator wants no tags, the untagged overloads are called instead. The
 * allocator must exist before any entry point but MemOverride_IsPresent or the plain tag rule is
 * used.
 */
#include "lattice/memoverride.h"

#include <cstring>

#include "os/os.h"
#include "plinth/memalloc.h"

namespace {

constexpr size_t kModuleNameSize = 260;

// Two caches, as allocation and reallocation each find the tag on their own
// first use. Fixed buffers: computing the tag must not allocate.
struct TagCache {
    // Kept apart from the tag because null is a valid result that must be remembered too.
    bool computed = false;
    const char* tag = nullptr;
    char buffer[kModuleNameSize] = {};
};

TagCache g_allocTag;
TagCache g_reallocTag;

// Exists only for its address, which lies inside this module and so identifies the module's file.
void AnchorInModule() {}

const char* ComputeTag(TagCache& cache) {
    if (cache.computed) return cache.tag;
    cache.computed = true;
    if (!g_pMemAlloc->WantsTags()) {
        cache.tag = nullptr;
        return nullptr;
    }
    char fileName[kModuleNameSize];
    os::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&AnchorInModule), fileName, sizeof fileName);
    MemOverride_TagFromFileName(fileName, cache.buffer, sizeof cache.buffer);
    cache.tag = cache.buffer;
    return cache.tag;
}

}  // namespace

void MemOverride_TagFromFileName(const char* fileName, char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    out[0] = '\0';
    if (!fileName) return;
    const char* dot = std::strrchr(fileName, '.');
    // Either separator ends the folder part, so the rule holds for paths of
    // both platforms.
    const char* sep = nullptr;
    // For "game.dir/bin/client.dll" the last separator precedes "client.dll" and the last dot
    // follows it, giving "client".
    for (const char* p = fileName; *p; ++p)
        if (*p == '\\' || *p == '/') sep = p;
    const char* start = fileName;
    const char* end = fileName + std::strlen(fileName);
    if (dot && sep) {
        start = sep + 1;
        // A dot inside a folder name is not an extension.
        if (dot > sep) end = dot;
    }
    size_t n = static_cast<size_t>(end - start);
    // Long names are cut to leave room for the terminator: "client" with an outSize of 4 becomes
    // "cli".
    if (n >= outSize) n = outSize - 1;
    std::memcpy(out, start, n);
    out[n] = '\0';
}

const char* MemOverride_GetModuleTag() { return ComputeTag(g_allocTag); }

void* MemOverride_Alloc(size_t size) {
    const char* tag = ComputeTag(g_allocTag);
    return tag ? g_pMemAlloc->Alloc(size, tag, 0) : g_pMemAlloc->Alloc(size);
}

void* MemOverride_Realloc(void* block, size_t size) {
    const char* tag = ComputeTag(g_reallocTag);
    return tag ? g_pMemAlloc->Realloc(block, size, tag, 0) : g_pMemAlloc->Realloc(block, size);
}

void* MemOverride_Calloc(size_t count, size_t size) {
    const size_t total = count * size;
    void* block = MemOverride_Alloc(total);
    if (block) std::memset(block, 0, total);
    return block;
}

size_t MemOverride_Size(void* block) { return g_pMemAlloc->GetSize(block); }
void MemOverride_Free(void* block) { g_pMemAlloc->Free(block); }
bool MemOverride_IsPresent() { return g_pMemAlloc != nullptr; }

// A zero size gives null without asking the allocator, and these blocks carry no tag.
void* VStdAllocator::Alloc(size_t size) { return size ? g_pMemAlloc->Alloc(size) : nullptr; }
void VStdAllocator::Free(void* block) { g_pMemAlloc->Free(block); }

VStdAllocator g_StdAllocator;
