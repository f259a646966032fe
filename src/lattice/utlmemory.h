// Growable element storage under every container of the library.
//
// Elements live as raw bytes: the block is reallocated when it grows, so an
// element type must stay valid when its bytes move (numbers, pointers,
// handles, small records). A negative grow size marks memory that belongs to
// the caller: it is never grown, reallocated or freed here.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "lattice/memoverride.h"
#include "plinth/dbg.h"

namespace utl_detail {

// True when `p` points into the element range [base, base + count).
template <class T>
inline bool PointsInto(const void* p, const T* base, int32_t count) {
    if (!base || count <= 0) return false;
    const char* c = static_cast<const char*>(p);
    const char* b = reinterpret_cast<const char*>(base);
    return c >= b && c < b + static_cast<size_t>(count) * sizeof(T);
}

template <class T>
inline void DestroyElement(T* p) {
    if constexpr (!std::is_trivially_destructible_v<T>) p->~T();
}

}  // namespace utl_detail

template <class T>
class CUtlMemory {
public:
    explicit CUtlMemory(int32_t growSize = 0, int32_t initialCount = 0)
        : m_pElements(nullptr), m_allocationCount(0), m_growSize(growSize < 0 ? 0 : growSize) {
        if (initialCount > 0) ReserveCapacity(initialCount);
    }

    // Wraps caller-owned memory of `count` elements.
    CUtlMemory(T* memory, int32_t count)
        : m_pElements(memory), m_allocationCount(memory ? count : 0), m_growSize(-1) {}

    ~CUtlMemory() { FreeBuffer(); }

    CUtlMemory(const CUtlMemory&) = delete;
    CUtlMemory& operator=(const CUtlMemory&) = delete;

    T* Base() { return m_pElements; }
    const T* Base() const { return m_pElements; }
    T& operator[](int32_t i) { return m_pElements[i]; }
    const T& operator[](int32_t i) const { return m_pElements[i]; }
    T& Element(int32_t i) { return m_pElements[i]; }
    const T& Element(int32_t i) const { return m_pElements[i]; }

    int32_t NumAllocated() const { return m_allocationCount; }
    int32_t GrowSize() const { return m_growSize; }
    bool IsCallerOwned() const { return m_growSize < 0; }

    // Element count a doubling block starts from: the smallest count that
    // spans at least 32 bytes (1 for elements of 32 bytes and more).
    static constexpr int32_t InitialDoublingCount() {
        return static_cast<int32_t>((31 + sizeof(T)) / sizeof(T));
    }

    // Makes room for `n` more elements than are allocated now.
    void GrowCapacity(int32_t n = 1) {
        if (m_growSize < 0 || n <= 0) return;
        const int64_t wanted = static_cast<int64_t>(m_allocationCount) + n;
        int64_t newCount;
        if (m_growSize > 0) {
            newCount = static_cast<int64_t>(m_growSize) *
                       ((static_cast<int64_t>(m_allocationCount) + n - 1) / m_growSize + 1);
        } else {
            newCount = m_allocationCount ? m_allocationCount : InitialDoublingCount();
            while (newCount < wanted) newCount *= 2;
        }
        Reallocate(newCount);
    }

    // Reallocates to exactly `n` elements when fewer are allocated.
    void ReserveCapacity(int32_t n) {
        if (m_growSize < 0 || m_allocationCount >= n) return;
        Reallocate(n);
    }

    void FreeBuffer() {
        if (m_growSize < 0) return;
        if (m_pElements) MemOverride_Free(m_pElements);
        m_pElements = nullptr;
        m_allocationCount = 0;
    }

    // Copies caller-owned memory into an owned block of the same size, which
    // grows from then on with `growSize`. Owned memory is left as it is.
    void MakeGrowable(int32_t growSize = 0) {
        if (m_growSize >= 0) return;
        T* caller = m_pElements;
        const int32_t count = m_allocationCount;
        m_pElements = nullptr;
        m_allocationCount = 0;
        m_growSize = growSize < 0 ? 0 : growSize;
        if (count > 0) {
            Reallocate(count);
            std::memcpy(static_cast<void*>(m_pElements), static_cast<const void*>(caller),
                        static_cast<size_t>(count) * sizeof(T));
        }
    }

    // Replaces the storage by caller-owned memory (the old owned block is freed).
    void SetCallerOwned(T* memory, int32_t count) {
        FreeBuffer();
        m_pElements = memory;
        m_allocationCount = memory ? count : 0;
        m_growSize = -1;
    }

private:
    void Reallocate(int64_t count) {
        const int64_t maxCount = INT32_MAX / static_cast<int64_t>(sizeof(T));
        if (count > maxCount) Error("CUtlMemory: out of memory\n");
        const size_t bytes = static_cast<size_t>(count) * sizeof(T);
        void* block = m_pElements ? MemOverride_Realloc(m_pElements, bytes) : MemOverride_Alloc(bytes);
        // The platform allocator gives no way to go on without the block.
        if (!block) Error("CUtlMemory: out of memory\n");
        m_pElements = static_cast<T*>(block);
        m_allocationCount = static_cast<int32_t>(count);
    }

    T* m_pElements;
    int32_t m_allocationCount;
    int32_t m_growSize;
};
