// An ordered array on growable storage. Positions run from 0 to Count();
// inserting and removing shift the tail with one overlap-safe block move, so
// elements must stay valid when their bytes move.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "lattice/utlmemory.h"
#include "plinth/dbg.h"

template <class T>
class CUtlVector {
public:
    using ElemType = T;

    explicit CUtlVector(int32_t growSize = 0, int32_t initialCount = 0)
        : m_memory(growSize, initialCount), m_count(0), m_pElementsView(m_memory.Base()) {}

    // Over caller-owned memory: never grown, reallocated or freed here, and
    // holding at most `allocationCount` elements. The first `numElements`
    // elements already in that memory count as contents.
    CUtlVector(T* memory, int32_t allocationCount, int32_t numElements = 0)
        : m_memory(memory, allocationCount), m_count(0), m_pElementsView(m_memory.Base()) {
        if (numElements > 0) m_count = numElements <= allocationCount ? numElements : allocationCount;
    }

    ~CUtlVector() { ClearAndFree(); }

    CUtlVector(const CUtlVector&) = delete;
    CUtlVector& operator=(const CUtlVector&) = delete;

    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t NumAllocated() const { return m_memory.NumAllocated(); }
    bool IsValidIndex(int32_t i) const { return i >= 0 && i < m_count; }
    static constexpr int32_t InvalidIndex() { return -1; }

    T& operator[](int32_t i) { return m_memory[i]; }
    const T& operator[](int32_t i) const { return m_memory[i]; }
    T& Element(int32_t i) { return m_memory[i]; }
    const T& Element(int32_t i) const { return m_memory[i]; }
    T& Head() { return m_memory[0]; }
    T& Tail() { return m_memory[m_count - 1]; }
    T* Base() { return m_memory.Base(); }
    const T* Base() const { return m_memory.Base(); }
    T* begin() { return m_memory.Base(); }
    T* end() { return m_memory.Base() + m_count; }
    const T* begin() const { return m_memory.Base(); }
    const T* end() const { return m_memory.Base() + m_count; }

    int32_t Append(const T& element) {
        // With room at the end nothing moves, so the element stays where it is.
        if (m_count < m_memory.NumAllocated()) {
            new (static_cast<void*>(m_memory.Base() + m_count)) T(element);
            return m_count++;
        }
        return InsertCopyAt(m_count, element);
    }

    int32_t InsertCopyAt(int32_t index, const T& element) {
        // The element may live in this vector, and growing moves the storage.
        if (utl_detail::PointsInto(&element, m_memory.Base(), m_memory.NumAllocated())) {
            const T copy(element);
            return InsertCopyAt(index, copy);
        }
        OpenGap(index, 1);
        new (static_cast<void*>(&m_memory[index])) T(element);
        return index;
    }

    // Opens a slot without writing an element into it: its bytes are whatever
    // the storage held.
    int32_t InsertEmptyAt(int32_t index) {
        OpenGap(index, 1);
        new (static_cast<void*>(&m_memory[index])) T;
        return index;
    }

    // Opens `n` slots at `index`, filled from `values` when given.
    int32_t InsertRunBefore(int32_t index, int32_t n, const T* values = nullptr) {
        if (n <= 0) return index;
        if (values && utl_detail::PointsInto(values, m_memory.Base(), m_memory.NumAllocated())) {
            CUtlVector copy;
            copy.InsertRunBefore(0, n, values);
            return InsertRunBefore(index, n, copy.Base());
        }
        OpenGap(index, n);
        for (int32_t k = 0; k < n; ++k) {
            void* slot = static_cast<void*>(&m_memory[index + k]);
            if (values)
                new (slot) T(values[k]);
            else
                new (slot) T;
        }
        return index;
    }

    int32_t FindIndexOf(const T& value) const {
        const T* first = m_memory.Base();
        const T* last = first + m_count;
        if constexpr (requires { value == value; }) {
            const T* found = std::find(first, last, value);
            return found == last ? -1 : static_cast<int32_t>(found - first);
        } else {
            // Plain records without == compare as whole elements.
            for (const T* p = first; p != last; ++p)
                if (std::memcmp(static_cast<const void*>(p), static_cast<const void*>(&value), sizeof(T)) ==
                    0)
                    return static_cast<int32_t>(p - first);
            return -1;
        }
    }

    bool Contains(const T& value) const { return FindIndexOf(value) >= 0; }

    // Removes the first element equal to `value`, keeping the order of the rest.
    bool RemoveFirstEqual(const T& value) {
        const int32_t i = FindIndexOf(value);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }

    // Removes one element; later elements move down one place.
    void RemoveAt(int32_t index) { RemoveRunAt(index, 1); }

    void RemoveRunAt(int32_t index, int32_t n) {
        if (n <= 0 || index < 0 || index >= m_count) return;
        if (n > m_count - index) n = m_count - index;
        for (int32_t k = 0; k < n; ++k) utl_detail::DestroyElement(&m_memory[index + k]);
        const int32_t tail = m_count - index - n;
        if (tail > 0)
            std::memmove(static_cast<void*>(&m_memory[index]), static_cast<const void*>(&m_memory[index + n]),
                         static_cast<size_t>(tail) * sizeof(T));
        m_count -= n;
    }

    // Removes one element by moving the last one into its place.
    void SwapRemoveAt(int32_t index) {
        if (index < 0 || index >= m_count) return;
        utl_detail::DestroyElement(&m_memory[index]);
        const int32_t last = m_count - 1;
        if (index != last)
            std::memcpy(static_cast<void*>(&m_memory[index]), static_cast<const void*>(&m_memory[last]),
                        sizeof(T));
        m_count = last;
    }

    // Count becomes 0; the storage stays.
    void RemoveAll() {
        for (int32_t i = m_count; i-- > 0;) utl_detail::DestroyElement(&m_memory[i]);
        m_count = 0;
    }

    // Count becomes 0 and owned storage is freed; caller-owned memory stays.
    void ClearAndFree() {
        RemoveAll();
        m_memory.FreeBuffer();
        ResetView();
    }

    // For vectors of owned pointers: deletes every element in index order,
    // then empties the vector and frees its storage.
    void DeleteAllAndFree() {
        static_assert(std::is_pointer_v<T>, "DeleteAllAndFree needs a vector of pointers");
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        for (int32_t i = 0; i < m_count; ++i) {
            if constexpr (std::is_void_v<Pointee> || std::is_trivially_destructible_v<Pointee>)
                ::operator delete(const_cast<void*>(static_cast<const void*>(m_memory[i])));
            else
                delete m_memory[i];
        }
        m_count = 0;
        m_memory.FreeBuffer();
        ResetView();
    }

    // Replaces the contents by a copy of `n` values.
    void AssignArray(const T* values, int32_t n) {
        if (values && utl_detail::PointsInto(values, m_memory.Base(), m_memory.NumAllocated())) {
            CUtlVector copy;
            copy.InsertRunBefore(0, n, values);
            AssignArray(copy.Base(), n);
            return;
        }
        RemoveAll();
        InsertRunBefore(0, n, values);
    }

    void ReserveCapacity(int32_t n) {
        m_memory.ReserveCapacity(n);
        ResetView();
    }

    CUtlMemory<T>& Memory() { return m_memory; }
    const CUtlMemory<T>& Memory() const { return m_memory; }

private:
    // Makes room for `n` elements at `index` by moving the tail up.
    void OpenGap(int32_t index, int32_t n) {
        if (index < 0 || index > m_count)
            Error("CUtlVector: insertion at %d outside 0..%d\n", index, m_count);
        if (m_count + n > m_memory.NumAllocated()) {
            m_memory.GrowCapacity(m_count + n - m_memory.NumAllocated());
            ResetView();
            // Caller-owned memory cannot grow; writing on would run past the
            // caller's block.
            if (m_count + n > m_memory.NumAllocated())
                Error("CUtlVector: caller-owned memory of %d elements is full\n", m_memory.NumAllocated());
        }
        const int32_t tail = m_count - index;
        if (tail > 0)
            std::memmove(static_cast<void*>(&m_memory[index + n]), static_cast<const void*>(&m_memory[index]),
                         static_cast<size_t>(tail) * sizeof(T));
        m_count += n;
    }

    void ResetView() { m_pElementsView = m_memory.Base(); }

    CUtlMemory<T> m_memory;
    int32_t m_count;
    // Kept equal to the storage pointer for inspection in a debugger only.
    T* m_pElementsView;
};
