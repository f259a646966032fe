#include "trellis/keyvaluessystem.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "plinth/memalloc.h"
#include "plinth/threadtools.h"

namespace {

inline unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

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

bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

class CKeyValuesSystem final : public IKeyValuesSystem {
public:
    CKeyValuesSystem() { m_slots.assign(kInitialSlots, kEmpty); }

    void* AllocNode(size_t size) override {
        void* node = g_pMemAlloc->Alloc(size);
        if (node) m_liveNodes.fetch_add(1, std::memory_order_relaxed);
        return node;
    }

    void FreeNode(void* node) override {
        if (!node) return;
        m_liveNodes.fetch_sub(1, std::memory_order_relaxed);
        g_pMemAlloc->Free(node);
    }

    int32_t SymbolForName(const char* name, bool create) override {
        if (!name) return KEYSYMBOL_NONE;
        size_t length;
        const uint32_t hash = HashNoCase(name, length);
        CAutoLock lock(m_mutex);
        const size_t mask = m_slots.size() - 1;
        size_t slot = hash & mask;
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
        m_slots[slot] = symbol;
        // Keep the table at most half full so probes stay short.
        if (m_entries.size() * 2 > m_slots.size()) Rehash();
        return symbol;
    }

    const char* NameForSymbol(int32_t symbol) override {
        CAutoLock lock(m_mutex);
        if (symbol < 0 || static_cast<size_t>(symbol) >= m_entries.size()) return "";
        return m_entries[static_cast<size_t>(symbol)].text;
    }

    int32_t LiveNodeCount() override { return m_liveNodes.load(std::memory_order_relaxed); }

private:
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

    CThreadMutex m_mutex;
    std::vector<Entry> m_entries;
    std::vector<int32_t> m_slots;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_currentBlock = nullptr;
    size_t m_blockUsed = 0;
    std::atomic<int32_t> m_liveNodes{0};
};

}  // namespace

IKeyValuesSystem* KeyValuesSystem() {
    // Never destroyed: nodes and names may still be in use while other
    // libraries' statics are torn down.
    static CKeyValuesSystem* s_system = new CKeyValuesSystem();
    return s_system;
}
