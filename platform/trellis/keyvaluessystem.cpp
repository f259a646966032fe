/*
 * Hands out equal-sized memory slots for key-value nodes and turns names into small integer
 * symbols, ignoring ASCII case. Nodes come off a free list that is refilled a chunk at a time.
 * Names go through an open-addressed table whose cells hold indexes into the entry list, and each
 * entry points to text packed in blocks. A symbol is that index, so entries are only appended,
 * never moved or removed. One spin lock guards both halves, and the private helpers rely on their
 * caller holding it.
 */
#include "trellis/keyvaluessystem.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "plinth/dbg.h"
#include "plinth/memalloc.h"

#if defined(__SANITIZE_ADDRESS__)
#define KVS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVS_ASAN 1
#endif
#endif
#ifdef KVS_ASAN
#include <sanitizer/asan_interface.h>
#define KVS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KVS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KVS_POISON(p, n) ((void)(p), (void)(n))
#define KVS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Loads happen on one thread; the lock only has to be cheap when nobody waits.
class SpinLock {
public:
    // The acquire pairs with the release in Unlock, so a new holder sees everything the previous
    // one wrote. The lock is not recursive: code that holds it must not take it again.
    void Lock() {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void Unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

class SpinGuard {
public:
    explicit SpinGuard(SpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~SpinGuard() { m_lock.Unlock(); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    SpinLock& m_lock;
};

// Filled at compile time. Only A to Z change, so the result does not depend on the locale and
// bytes from 128 up map to themselves.
struct LowerTable {
    unsigned char lower[256];
    constexpr LowerTable() : lower() {
        for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};
constexpr LowerTable kLower;

inline unsigned char LowerAscii(unsigned char c) { return kLower.lower[c]; }

// 32-bit FNV-1a over the lowercased bytes, so "Alpha" and "ALPHA" hash alike. The same pass yields
// the length.
uint32_t HashNoCase(const char* s, size_t& length) {
    uint32_t h = 2166136261u;
    const char* p = s;
    for (; *p; ++p) {
        h ^= LowerAscii(static_cast<unsigned char>(*p));
        h *= 16777619u;
    }
    length = static_cast<size_t>(p - s);
    return h;
}

// Both texts must have at least n bytes, so the caller compares lengths first.
bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

class CKeyValuesSystem final : public IKeyValuesSystem {
public:
    CKeyValuesSystem() { m_slots.assign(kInitialSlots, kEmpty); }

    // Nodes come from chunks of equal slots: trees of many thousand nodes
    // are built and dropped at once, and a free list beats the general
    // allocator by far. Free slots are poisoned under AddressSanitizer, so
    // a node used after release is still caught.
    void* AllocNode(size_t size) override {
        if (size > KEYVALUES_NODE_MAX_SIZE)
            Error("KeyValuesSystem: a node of %u bytes does not fit a %d-byte slot\n", static_cast<unsigned>(size),
                  KEYVALUES_NODE_MAX_SIZE);
        SpinGuard guard(m_lock);
        if (!m_freeSlots) AddChunk();
        Slot* slot = m_freeSlots;
        // The free-list link lies inside the poisoned slot, so access has to be restored before
        // next is read. The memory is handed out uninitialized.
        KVS_UNPOISON(slot, sizeof(Slot));
        m_freeSlots = slot->next;
        ++m_liveNodes;
        return slot;
    }

    void FreeNode(void* node) override {
        if (!node) return;
        SpinGuard guard(m_lock);
        Slot* slot = static_cast<Slot*>(node);
        // The link overwrites the node's first bytes, so its contents must be finished with by
        // now. Poisoning comes after this write, which needs the slot accessible.
        slot->next = m_freeSlots;
        m_freeSlots = slot;
        KVS_POISON(slot, sizeof(Slot));
        --m_liveNodes;
    }

    int32_t SymbolForName(const char* name, bool create) override {
        if (!name) return KEYSYMBOL_NONE;
        size_t length;
        const uint32_t hash = HashNoCase(name, length);
        SpinGuard guard(m_lock);
        // The table size is a power of two, so this mask picks a cell without a division and also
        // wraps the probe at the end.
        const size_t mask = m_slots.size() - 1;
        size_t slot = hash & mask;
        // The probe ends at an empty cell, and one is always there because the table is at most
        // half full. As names are never removed, reaching it proves the name is absent.
        for (;;) {
            const int32_t symbol = m_slots[slot];
            if (symbol == kEmpty) break;
            const Entry& e = m_entries[static_cast<size_t>(symbol)];
            if (e.hash == hash && e.length == length && EqualNoCase(e.text, name, length)) return symbol;
            slot = (slot + 1) & mask;
        }
        if (!create) return KEYSYMBOL_NONE;
        const int32_t symbol = static_cast<int32_t>(m_entries.size());
        m_entries.push_back(Entry{StoreText(name, length), hash, length});
        // The cell is the empty one where the probe stopped; the lock has been held since, so it
        // is still free.
        m_slots[slot] = symbol;
        // Keep the table at most half full so probes stay short.
        if (m_entries.size() * 2 > m_slots.size()) Rehash();
        return symbol;
    }

    const char* NameForSymbol(int32_t symbol) override {
        // Needed even for reading, since adding a name may reallocate the entry list. The returned
        // text stays valid after the unlock.
        SpinGuard guard(m_lock);
        if (symbol < 0 || static_cast<size_t>(symbol) >= m_entries.size()) return "";
        return m_entries[static_cast<size_t>(symbol)].text;
    }

    int32_t LiveNodeCount() override {
        SpinGuard guard(m_lock);
        return m_liveNodes;
    }

private:
    // A slot is either a free-list link or a node, so the list costs no extra memory.
    union Slot {
        Slot* next;
        alignas(16) unsigned char bytes[KEYVALUES_NODE_MAX_SIZE];
    };
    static constexpr int kSlotsPerChunk = 1024;

    // Chunks stay for the life of the process; their slots are reused.
    void AddChunk() {
        Slot* chunk = static_cast<Slot*>(g_pMemAlloc->Alloc(sizeof(Slot) * kSlotsPerChunk));
        if (!chunk) Error("KeyValuesSystem: out of node memory\n");
        m_chunks.push_back(chunk);
        // Linking from the last slot down leaves the first on top, so a fresh chunk is handed out
        // in rising address order.
        for (int i = kSlotsPerChunk - 1; i >= 0; --i) {
            chunk[i].next = m_freeSlots;
            m_freeSlots = &chunk[i];
        }
        KVS_POISON(chunk, sizeof(Slot) * kSlotsPerChunk);
    }

    static constexpr int32_t kEmpty = -1;
    static constexpr size_t kInitialSlots = 1024;
    static constexpr size_t kTextBlockSize = 64 * 1024;

    struct Entry {
        const char* text;
        uint32_t hash;
        size_t length;
    };

    // Texts are packed into blocks that never move, so handed-out pointers
    // stay valid for the life of the process.
    const char* StoreText(const char* name, size_t length) {
        const size_t need = length + 1;
        // A text too long for a shared block gets one of its own. The current block stays current,
        // so its remaining room still serves later names.
        if (need > kTextBlockSize) {
            m_blocks.emplace_back(new char[need]);
            std::memcpy(m_blocks.back().get(), name, need);
            return m_blocks.back().get();
        }
        if (m_blocks.empty() || m_blockUsed + need > kTextBlockSize || m_currentBlock == nullptr) {
            m_blocks.emplace_back(new char[kTextBlockSize]);
            m_currentBlock = m_blocks.back().get();
            m_blockUsed = 0;
        }
        char* text = m_currentBlock + m_blockUsed;
        std::memcpy(text, name, need);
        m_blockUsed += need;
        return text;
    }

    // Doubles the table and places every entry again by its stored hash, without reading the
    // texts. From 1024 cells, the 513th name triggers it, as 1026 exceeds 1024, giving 2048.
    // Symbols are unaffected because they are entry indexes, not cell positions.
    void Rehash() {
        std::vector<int32_t> slots(m_slots.size() * 2, kEmpty);
        const size_t mask = slots.size() - 1;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            size_t slot = m_entries[i].hash & mask;
            while (slots[slot] != kEmpty) slot = (slot + 1) & mask;
            slots[slot] = static_cast<int32_t>(i);
        }
        m_slots.swap(slots);
    }

    SpinLock m_lock;
    Slot* m_freeSlots = nullptr;
    std::vector<Slot*> m_chunks;
    int32_t m_liveNodes = 0;
    std::vector<Entry> m_entries;
    std::vector<int32_t> m_slots;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_currentBlock = nullptr;
    size_t m_blockUsed = 0;
};

}  // namespace

IKeyValuesSystem* KeyValuesSystem() {
    // Never destroyed: nodes and names may still be in use while other
    // libraries' statics are torn down.
    static CKeyValuesSystem* s_system = new CKeyValuesSystem();
    return s_system;
}

#undef KVS_ASAN
#undef KVS_POISON
#undef KVS_UNPOISON
