// Replaces the global allocation operators inside the client module so that
// every object it creates is counted against its tag. Linked into the module
// only; the module binds these to itself, so the host's own allocations keep
// the host's allocator.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

#include "lattice/memoverride.h"

namespace {

// A zero-size request becomes one byte, because operator new must return a distinct non-null
// pointer even then.
void* AllocOrNull(std::size_t size) { return MemOverride_Alloc(size ? size : 1); }

// Running out of memory ends the process instead of throwing std::bad_alloc, so plain new neither
// throws for that reason nor returns null.
void* AllocOrDie(std::size_t size) {
    void* block = AllocOrNull(size);
    if (!block) std::terminate();
    return block;
}

// Over-aligned blocks keep the address of the real block just before the
// aligned pointer.
void* AllocAligned(std::size_t size, std::align_val_t align) {
    const std::size_t a = static_cast<std::size_t>(align);
    // Room for the saved pointer plus the largest shift that alignment can cause.
    void* raw = AllocOrNull(size + a + sizeof(void*));
    if (!raw) return nullptr;
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    // Rounds up to a multiple of the alignment, which must be a power of two for the mask to work.
    // With 8-byte pointers, raw 0x1008 and alignment 32, p starts at 0x1010 and becomes 0x1020,
    // leaving the slot at 0x1018.
    p = (p + a - 1) & ~(static_cast<std::uintptr_t>(a) - 1);
    reinterpret_cast<void**>(p)[-1] = raw;
    return reinterpret_cast<void*>(p);
}

// Null has to be caught first, because the real address is read from just before the block.
void FreeAligned(void* block) {
    if (block) MemOverride_Free(static_cast<void**>(block)[-1]);
}

}  // namespace

void* operator new(std::size_t size) { return AllocOrDie(size); }
void* operator new[](std::size_t size) { return AllocOrDie(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocOrNull(size); }
void operator delete(void* block) noexcept { MemOverride_Free(block); }
void operator delete[](void* block) noexcept { MemOverride_Free(block); }
// The size is ignored in the sized forms; the block's address is enough.
void operator delete(void* block, std::size_t) noexcept { MemOverride_Free(block); }
void operator delete[](void* block, std::size_t) noexcept { MemOverride_Free(block); }
// The language calls the nothrow forms itself when a constructor throws after a nothrow new.
void operator delete(void* block, const std::nothrow_t&) noexcept { MemOverride_Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemOverride_Free(block); }

// Blocks from the aligned forms must go back through the aligned deletes: their address is not the
// one the allocator returned.
void* operator new(std::size_t size, std::align_val_t align) {
    void* block = AllocAligned(size, align);
    if (!block) std::terminate();
    return block;
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
// The nothrow forms hand a failed allocation back as null.
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocAligned(size, align);
}
void operator delete(void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(block); }
