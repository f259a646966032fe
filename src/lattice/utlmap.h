// A dictionary: a red-black tree whose element is a { key, value } record,
// ordered by the key alone. A lookup builds a record with only the key set.
#pragma once
#include <cstdint>

#include "lattice/utlrbtree.h"

template <class K, class V, class I = uint16_t>
class CUtlMap {
public:
    using KeyType = K;
    using ValueType = V;
    using IndexType = I;
    using KeyLessFunc = bool (*)(const K&, const K&);

    struct Entry {
        K key;
        V value;
    };

    // Compares two records by key through the map's key comparator.
    struct EntryLess {
        KeyLessFunc keyLess = nullptr;
        bool operator()(const Entry& a, const Entry& b) const { return keyLess(a.key, b.key); }
    };

    using Tree = CUtlRedBlackTree<Entry, I, EntryLess>;

    explicit CUtlMap(KeyLessFunc less = nullptr) : m_tree(0, 0, EntryLess{less}) {}
    CUtlMap(int32_t growSize, int32_t initialCount, KeyLessFunc less = nullptr)
        : m_tree(growSize, initialCount, EntryLess{less}) {}

    CUtlMap(const CUtlMap&) = delete;
    CUtlMap& operator=(const CUtlMap&) = delete;

    static constexpr I InvalidIndex() { return Tree::InvalidIndex(); }

    void SetLessFunc(KeyLessFunc less) { m_tree.SetLessFunc(EntryLess{less}); }

    I Count() const { return m_tree.Count(); }
    bool IsValidIndex(I i) const { return m_tree.IsLiveIndex(i); }

    K& Key(I i) { return m_tree[i].key; }
    const K& Key(I i) const { return m_tree[i].key; }
    V& operator[](I i) { return m_tree[i].value; }
    const V& operator[](I i) const { return m_tree[i].value; }
    V& Element(I i) { return m_tree[i].value; }
    const V& Element(I i) const { return m_tree[i].value; }

    // Adds a record (equal keys are kept, after the existing ones).
    I Insert(const K& key, const V& value) { return m_tree.InsertKey(Entry{key, value}); }

    I Find(const K& key) const { return m_tree.FindKey(Probe(key)); }

    bool Remove(const K& key) { return m_tree.RemoveKey(Probe(key)); }
    void RemoveAt(I i) { m_tree.RemoveAt(i); }

    I LeftmostNode() const { return m_tree.LeftmostNode(); }
    I RightmostNode() const { return m_tree.RightmostNode(); }
    I SuccessorOf(I i) const { return m_tree.SuccessorOf(i); }
    I PredecessorOf(I i) const { return m_tree.PredecessorOf(i); }

    void ClearNodes() { m_tree.ClearNodes(); }
    void FreeAll() { m_tree.FreeAll(); }

    Tree& AccessTree() { return m_tree; }
    const Tree& AccessTree() const { return m_tree; }

private:
    static Entry Probe(const K& key) {
        Entry probe{key, V()};
        return probe;
    }

    Tree m_tree;
};
