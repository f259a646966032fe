// Strings interned into large blocks and named by 16-bit symbols.
#pragma once
#include <cstdint>

#include "lattice/utlrbtree.h"
#include "lattice/utlvector.h"
#include "plinth/threadtools.h"

using UtlSymId_t = uint16_t;
constexpr UtlSymId_t UTL_INVAL_SYMBOL = 0xFFFF;

class CUtlSymbolPool {
public:
    CUtlSymbolPool(int32_t growSize = 0, int32_t initialNodes = 0, bool ignoreCase = false);
    ~CUtlSymbolPool();
    CUtlSymbolPool(const CUtlSymbolPool&) = delete;
    CUtlSymbolPool& operator=(const CUtlSymbolPool&) = delete;

    // The symbol of text when present; UTL_INVAL_SYMBOL otherwise (and for null).
    UtlSymId_t Find(const char* text);
    // The symbol of text, adding it when absent; UTL_INVAL_SYMBOL for null.
    UtlSymId_t AddString(const char* text);
    // The text of a symbol; "" for UTL_INVAL_SYMBOL or a symbol not in the pool.
    const char* String(UtlSymId_t symbol) const;
    void RemoveAll();
    // Empties the pool and gives back all of its storage as well.
    void Purge();

    int32_t Count() const { return m_tree.Count(); }
    int32_t BlockCount() const { return m_blocks.Count(); }

private:
    // Where a text lives: block index and offset in it. Both halves 0xFFFF
    // stand for the text of the current lookup.
    struct SymbolKey {
        uint16_t block;
        uint16_t offset;
    };
    struct Block {
        int32_t total;
        int32_t used;
        char* Text() { return reinterpret_cast<char*>(this + 1); }
        const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    };
    // The tree orders keys by the texts they denote, which needs the pool.
    struct KeyLess {
        const CUtlSymbolPool* pool = nullptr;
        bool operator()(const SymbolKey& a, const SymbolKey& b) const;
    };

    const char* TextOf(const SymbolKey& key) const;

    CUtlRedBlackTree<SymbolKey, uint16_t, KeyLess> m_tree;
    bool m_ignoreCase;
    const char* m_searchText = nullptr;
    CUtlVector<Block*> m_blocks;
};

// The same behind the platform mutex, for the pool the whole module shares.
class CUtlSymbolPoolMT : public CUtlSymbolPool {
public:
    CUtlSymbolPoolMT(int32_t growSize = 0, int32_t initialNodes = 0, bool ignoreCase = false)
        : CUtlSymbolPool(growSize, initialNodes, ignoreCase) {}

    UtlSymId_t Find(const char* text) {
        CAutoLock lock(m_mutex);
        return CUtlSymbolPool::Find(text);
    }
    UtlSymId_t AddString(const char* text) {
        CAutoLock lock(m_mutex);
        return CUtlSymbolPool::AddString(text);
    }
    const char* String(UtlSymId_t symbol) {
        CAutoLock lock(m_mutex);
        return CUtlSymbolPool::String(symbol);
    }
    void RemoveAll() {
        CAutoLock lock(m_mutex);
        CUtlSymbolPool::RemoveAll();
    }
    void Purge() {
        CAutoLock lock(m_mutex);
        CUtlSymbolPool::Purge();
    }

private:
    CThreadMutex m_mutex;
};

// A symbol of the module-wide pool (case-sensitive), made on first use and
// destroyed at module exit.
class CUtlSymbolId {
public:
    CUtlSymbolId() = default;
    explicit CUtlSymbolId(const char* text);
    explicit CUtlSymbolId(UtlSymId_t symbol) : m_id(symbol) {}

    static const char* String(UtlSymId_t symbol);
    const char* String() const { return String(m_id); }
    UtlSymId_t Id() const { return m_id; }
    bool IsValid() const { return m_id != UTL_INVAL_SYMBOL; }
    bool operator==(const CUtlSymbolId& other) const { return m_id == other.m_id; }
    bool operator!=(const CUtlSymbolId& other) const { return m_id != other.m_id; }

    static CUtlSymbolPoolMT& SharedPool();

private:
    UtlSymId_t m_id = UTL_INVAL_SYMBOL;
};
