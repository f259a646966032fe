/*
 * Interns strings: a text not yet present is copied into a text block and named by the index of
 * its tree node. The tree stores only block and offset pairs, and its comparator turns them back
 * into text through the pool, so searching and inserting both read the blocks. A lookup parks the
 * caller's pointer in m_searchText while the tree is searched, so even Find changes shared state
 * and needs a lock when threads share a pool.
 */
#include "lattice/utlsymbol.h"

#include <cstring>

#include "lattice/memoverride.h"

namespace {

constexpr int32_t kMinBlockText = 2048;

}  // namespace

CUtlSymbolPool::CUtlSymbolPool(int32_t growSize, int32_t initialNodes, bool ignoreCase)
    : m_tree(growSize, initialNodes, KeyLess{this}), m_ignoreCase(ignoreCase), m_blocks(8) {}

CUtlSymbolPool::~CUtlSymbolPool() {
    RemoveAll();
    m_tree.FreeAll();
}

const char* CUtlSymbolPool::TextOf(const SymbolKey& key) const {
    // AddString stops at 0xFFFF blocks, so the highest block index is 0xFFFE and no stored key can
    // equal this one.
    if (key.block == 0xFFFF && key.offset == 0xFFFF) return m_searchText;
    return m_blocks[key.block]->Text() + key.offset;
}

bool CUtlSymbolPool::KeyLess::operator()(const SymbolKey& a, const SymbolKey& b) const {
    const char* ta = pool->TextOf(a);
    const char* tb = pool->TextOf(b);
    if (pool->m_ignoreCase) return StringPtr_LessNoCase(ta, tb);
    return std::strcmp(ta, tb) < 0;
}

UtlSymId_t CUtlSymbolPool::Find(const char* text) {
    if (!text) return UTL_INVAL_SYMBOL;
    m_searchText = text;
    const UtlSymId_t found = m_tree.FindKey(SymbolKey{0xFFFF, 0xFFFF});
    m_searchText = nullptr;
    return found;
}

UtlSymId_t CUtlSymbolPool::AddString(const char* text) {
    if (!text) return UTL_INVAL_SYMBOL;
    const UtlSymId_t existing = Find(text);
    if (existing != UTL_INVAL_SYMBOL) return existing;

    const size_t length = std::strlen(text) + 1;
    // Block sizes are 32-bit.
    if (length > static_cast<size_t>(INT32_MAX) - sizeof(Block)) Error("CUtlSymbolPool: string too long\n");
    const int32_t L = static_cast<int32_t>(length);

    int32_t blockIndex = -1;
    for (int32_t i = 0; i < m_blocks.Count(); ++i) {
        const Block* b = m_blocks[i];
        // The text's offset must fit the key's 16 bits.
        if (b->total - b->used >= L && b->used <= 0xFFFF) {
            blockIndex = i;
            break;
        }
    }
    if (blockIndex < 0) {
        if (m_blocks.Count() >= 0xFFFF) Error("CUtlSymbolPool: out of text blocks\n");
        // A text of 3000 bytes with its terminator gets a block of exactly 3000 and fills it;
        // shorter ones share blocks of 2048.
        const int32_t total = L > kMinBlockText ? L : kMinBlockText;
        Block* block = static_cast<Block*>(MemOverride_Alloc(sizeof(Block) + static_cast<size_t>(total)));
        if (!block) Error("CUtlSymbolPool: out of memory\n");
        block->total = total;
        block->used = 0;
        blockIndex = m_blocks.Append(block);
    }
    Block* block = m_blocks[blockIndex];
    const SymbolKey key{static_cast<uint16_t>(blockIndex), static_cast<uint16_t>(block->used)};
    // The bytes must be in place before InsertKey, since the tree orders the new key by reading
    // its text.
    std::memcpy(block->Text() + block->used, text, length);
    block->used += L;
    return m_tree.InsertKey(key);
}

// The pointer leads into a block, which stays put when m_blocks grows; it holds until RemoveAll or
// Purge.
const char* CUtlSymbolPool::String(UtlSymId_t symbol) const {
    if (symbol == UTL_INVAL_SYMBOL || !m_tree.IsLiveIndex(symbol)) return "";
    return TextOf(m_tree[symbol]);
}

void CUtlSymbolPool::RemoveAll() {
    m_tree.ClearNodes();
    // The vector holds bare pointers, so emptying it alone would leak the blocks.
    for (int32_t i = 0; i < m_blocks.Count(); ++i) MemOverride_Free(m_blocks[i]);
    m_blocks.RemoveAll();
}

void CUtlSymbolPool::Purge() {
    RemoveAll();
    m_tree.FreeAll();
    m_blocks.ClearAndFree();
}

CUtlSymbolPoolMT& CUtlSymbolId::SharedPool() {
    // Made on first use, destroyed at module exit.
    static CUtlSymbolPoolMT s_pool(0, 32, false);
    return s_pool;
}

CUtlSymbolId::CUtlSymbolId(const char* text) : m_id(SharedPool().AddString(text)) {}

const char* CUtlSymbolId::String(UtlSymId_t symbol) { return SharedPool().String(symbol); }
