// Case-insensitive string registries and pools: an id dictionary, a set of
// shared copies, and a hashed pool of reference-counted strings.
#pragma once
#include <cstdint>

#include "lattice/utlrbtree.h"
#include "lattice/utlvector.h"

// Text to integer id, ignoring letter case; equal texts may be added twice.
class CStringIdRegistry {
public:
    CStringIdRegistry();
    ~CStringIdRegistry();
    CStringIdRegistry(const CStringIdRegistry&) = delete;
    CStringIdRegistry& operator=(const CStringIdRegistry&) = delete;

    // Entries the registry holds at most: its tree's 16-bit indexes, one kept
    // free as "none".
    static constexpr int32_t kMaxEntries = 0xFFFF;

    // Stores a copy of text with id; returns the tree index (0xFFFF for null
    // text, and for any text once kMaxEntries are stored).
    uint16_t AddString(const char* text, int32_t id);
    bool IsFull() const { return m_tree.Count() >= kMaxEntries; }
    // The id of a matching entry; -1 when absent or for null text.
    int32_t FindId(const char* text) const;
    // The stored text at a tree index; null for an index that holds none.
    const char* GetStringAt(uint16_t index) const;
    void Clear();

    int32_t Count() const { return m_tree.Count(); }

private:
    struct Entry {
        const char* text;
        int32_t id;
    };
    static bool EntryLess(const Entry& a, const Entry& b);
    void FreeTexts();

    CUtlRedBlackTree<Entry> m_tree;
};

// One shared heap copy per distinct text, ignoring letter case.
class CStringPool {
public:
    CStringPool();
    // A pool whose tree starts with `initialNodes` nodes (0: none until the
    // first text) and grows by `growSize`.
    CStringPool(int32_t growSize, int32_t initialNodes);
    ~CStringPool();
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    // Distinct texts the pool holds at most: its tree's 16-bit indexes, one
    // kept free as "none".
    static constexpr int32_t kMaxStrings = 0xFFFF;

    // The pooled copy of text, added when no equal text is pooled yet; null
    // for null text, and for a new text once kMaxStrings are pooled (with one
    // warning until the pool is next emptied).
    const char* Intern(const char* text);
    void ReleaseAll();

    int32_t Count() const { return m_strings.Count(); }

private:
    CUtlRedBlackTree<const char*> m_strings;
    bool m_bWarnedFull = false;
};

// A hashed pool of reference-counted strings; element 0 stands for no string.
class CCountedStringPool {
public:
    static constexpr int32_t kBucketCount = 1024;

#pragma pack(push, 1)
    struct Element {
        char* text;
        uint16_t nextElement;  // next in the bucket chain, 0 = end
        uint8_t refCount;
    };
#pragma pack(pop)

    CCountedStringPool();
    virtual ~CCountedStringPool();
    CCountedStringPool(const CCountedStringPool&) = delete;
    CCountedStringPool& operator=(const CCountedStringPool&) = delete;

    // Frees every string; only the reserved element 0 is left.
    void ReleaseAll();

    int32_t ElementCount() const { return m_elements.Count(); }
    const Element& ElementAt(int32_t i) const { return m_elements[i]; }
    // Prints every element, as the console command "dumpcountedstrings" does.
    void Dump() const;

private:
    CUtlVector<uint16_t> m_buckets;
    CUtlVector<Element> m_elements;
    uint16_t m_freeList;
};

// The module's pool, inspected by the console command "dumpcountedstrings".
class ConCommand;
CCountedStringPool& CountedStringPool();
void CCountedStringPool_DumpCommand();
extern ConCommand g_DumpCountedStringsCommand;
