// A vector kept in ascending order and searched by halving. Elements added
// without sorting set a needs-sort flag until the vector is sorted again;
// a search while the flag is set is reported (and still made).
#pragma once
#include <algorithm>
#include <cstdint>

#include "lattice/utlvector.h"
#include "plinth/dbg.h"

// `L` is a function object type: L()(a, b) is true when a sorts before b.
template <class T, class L>
class CUtlSortVector {
public:
    using ElemType = T;

    explicit CUtlSortVector(int32_t growSize = 0, int32_t initialCount = 0)
        : m_elements(growSize, initialCount), m_bNeedsSort(false) {}

    CUtlSortVector(const CUtlSortVector&) = delete;
    CUtlSortVector& operator=(const CUtlSortVector&) = delete;

    int32_t Count() const { return m_elements.Count(); }
    bool IsValidIndex(int32_t i) const { return m_elements.IsValidIndex(i); }
    static constexpr int32_t InvalidIndex() { return -1; }
    const T& operator[](int32_t i) const { return m_elements[i]; }
    const T& Element(int32_t i) const { return m_elements[i]; }
    const T* Base() const { return m_elements.Base(); }
    bool NeedsSort() const { return m_bNeedsSort; }

    // Inserts at the sorted place, after equal elements.
    int32_t Insert(const T& element) {
        int32_t lo = 0;
        int32_t hi = m_elements.Count();
        const L less{};
        while (lo < hi) {
            const int32_t mid = (lo + hi) >> 1;
            if (less(element, m_elements[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        return m_elements.InsertCopyAt(lo, element);
    }

    // Appends without keeping the order; RedoSort restores it.
    int32_t InsertNoSort(const T& element) {
        m_bNeedsSort = true;
        return m_elements.Append(element);
    }

    void RedoSort() {
        std::stable_sort(m_elements.begin(), m_elements.end(), L{});
        m_bNeedsSort = false;
    }

    // Index of an element neither less nor greater than `key`, or -1.
    int32_t Find(const T& key) const {
        if (m_bNeedsSort) Assert_Failed("UtlSortVector.h", 206, "!m_bNeedsSort");
        const L less{};
        int32_t lo = 0;
        int32_t hi = m_elements.Count() - 1;
        while (lo <= hi) {
            const int32_t mid = (lo + hi) >> 1;
            if (less(m_elements[mid], key))
                lo = mid + 1;
            else if (less(key, m_elements[mid]))
                hi = mid - 1;
            else
                return mid;
        }
        return -1;
    }

    void RemoveAt(int32_t i) { m_elements.RemoveAt(i); }
    bool Remove(const T& key) {
        const int32_t i = Find(key);
        if (i < 0) return false;
        m_elements.RemoveAt(i);
        return true;
    }
    void RemoveAll() {
        m_elements.RemoveAll();
        m_bNeedsSort = false;
    }
    void ClearAndFree() {
        m_elements.ClearAndFree();
        m_bNeedsSort = false;
    }

private:
    CUtlVector<T> m_elements;
    bool m_bNeedsSort;
};
