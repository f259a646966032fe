// Per-class tables (message, key-binding and animation maps) found by class
// name without case, "tessel::" left off, kept in pooled blocks until module
// exit. A dictionary that lists its maps keeps their order of creation too.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>

#include "lattice/mempool.h"
#include "lattice/strtools.h"
#include "lattice/utlrbtree.h"
#include "lattice/utlvector.h"

namespace tessel {

// The class name a map is filed under: "tessel::Label" and "Label" are one.
inline const char* MapClassName(const char* className) {
    constexpr char kPrefix[] = "tessel::";
    constexpr int32_t kPrefixLength = sizeof kPrefix - 1;
    if (!className) return "";
    if (V_CompareNoCaseN(className, kPrefix, kPrefixLength) == 0) {
        // GCC follows a literal name shorter than the prefix into this branch,
        // which the compare has ruled out for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
        return className + kPrefixLength;
#pragma GCC diagnostic pop
    }
    return className;
}

template <class Map, bool kKeepsOrder = false>
class MapDictionary {
public:
    explicit MapDictionary(const char* poolName)
        : m_pool(static_cast<int32_t>(sizeof(Map)), kMapsPerBlock, CMemPool::GROW_SLOW, poolName),
          m_tree(0, 0, &EntryLess) {}

    ~MapDictionary() {
        for (int32_t n = 0; n < m_tree.NumAllocated(); ++n) {
            const uint16_t i = static_cast<uint16_t>(n);
            if (!m_tree.IsValidIndex(i)) continue;
            Entry& entry = m_tree.Element(i);
            delete[] entry.name;
            entry.map->~Map();
            m_pool.Free(entry.map);
        }
    }
    MapDictionary(const MapDictionary&) = delete;
    MapDictionary& operator=(const MapDictionary&) = delete;

    Map* Find(const char* className) {
        Entry probe{MapClassName(className), nullptr};
        const uint16_t found = m_tree.FindKey(probe);
        return found == m_tree.InvalidIndex() ? nullptr : m_tree.Element(found).map;
    }

    Map* FindOrCreate(const char* className) {
        if (Map* map = Find(className)) return map;
        const char* name = MapClassName(className);
        const size_t length = std::strlen(name);
        char* copy = new char[length + 1];
        std::memcpy(copy, name, length + 1);
        Map* map = new (m_pool.Alloc()) Map();
        m_tree.InsertKey(Entry{copy, map});
        if constexpr (kKeepsOrder) m_order.Append(map);
        return map;
    }

    int32_t Count() const { return m_tree.Count(); }
    // The index-th map made; only for dictionaries that keep the order.
    Map* InOrder(int32_t index) const
        requires kKeepsOrder
    {
        return m_order[index];
    }

private:
    // Maps come from the pool in blocks of this many: a few dozen classes
    // fill one block, and maps are never freed before module exit.
    static constexpr int32_t kMapsPerBlock = 32;

    struct Entry {
        const char* name;  // owned copy, except in a probe
        Map* map;          // from m_pool
    };
    static bool EntryLess(const Entry& a, const Entry& b) { return V_CompareNoCase(a.name, b.name) < 0; }

    CMemPool m_pool;
    CUtlRedBlackTree<Entry, uint16_t, bool (*)(const Entry&, const Entry&)> m_tree;
    CUtlVector<Map*> m_order;  // creation order, when kept
};

}  // namespace tessel
