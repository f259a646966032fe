// The module's allocation entry points. Module code never calls the C
// allocation functions directly: these route every block to the platform
// allocator, tagged with the module's file name.
#pragma once
#include <cstddef>

void* MemOverride_Alloc(size_t size);
void* MemOverride_Realloc(void* block, size_t size);
void* MemOverride_Calloc(size_t count, size_t size);
size_t MemOverride_Size(void* block);
void MemOverride_Free(void* block);
bool MemOverride_IsPresent();

// The module's tag: its file name without folder and extension, computed on
// first use; null when the allocator does not want tags.
const char* MemOverride_GetModuleTag();
// The tag rule on its own, for any file name: writes into `out` (always terminated).
void MemOverride_TagFromFileName(const char* fileName, char* out, size_t outSize);

// A general allocator object; nothing in the module uses it.
class VAllocator {
public:
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~VAllocator() = default;
};

class VStdAllocator : public VAllocator {
public:
    void* Alloc(size_t size) override;
    void Free(void* block) override;
};

extern VStdAllocator g_StdAllocator;
