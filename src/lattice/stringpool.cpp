/*
 * Implements three string stores: a registry mapping texts to ids, a pool keeping one copy of each
 * text, and a reference-counted pool with hash buckets. The first two keep duplicated texts in
 * trees ordered without regard to case, and must free those texts themselves before dropping the
 * nodes. Pointers they hand out last until the store is cleared or destroyed.
 */
#include "lattice/stringpool.h"

#include "lattice/convar.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

// ---------------------------------------------------------------------------
// CStringIdRegistry

bool CStringIdRegistry::EntryLess(const Entry& a, const Entry& b) {
    return StringPtr_LessNoCase(a.text, b.text);
}

CStringIdRegistry::CStringIdRegistry() : m_tree(0, 0, &CStringIdRegistry::EntryLess) {}

CStringIdRegistry::~CStringIdRegistry() {
    FreeTexts();
    m_tree.FreeAll();
}

// Leaves entries with null texts, which cannot be compared, so the tree must be emptied right
// afterwards, as both callers do.
void CStringIdRegistry::FreeTexts() {
    for (uint16_t i = m_tree.LeftmostNode(); i != m_tree.InvalidIndex(); i = m_tree.SuccessorOf(i)) {
        MemOverride_Free(const_cast<char*>(m_tree[i].text));
        m_tree[i].text = nullptr;
    }
}

uint16_t CStringIdRegistry::AddString(const char* text, int32_t id) {
    // One more node would need an index the tree does not have.
    if (IsFull()) return m_tree.InvalidIndex();
    char* copy = String_Duplicate(text);
    // A null text could not be compared with the others.
    if (!copy) return m_tree.InvalidIndex();
    return m_tree.InsertKey(Entry{copy, id});
}

// Only the text of the probe entry matters, as EntryLess ignores the id. An entry stored with id
// -1 looks the same as a missing one.
int32_t CStringIdRegistry::FindId(const char* text) const {
    if (!text) return -1;
    const uint16_t i = m_tree.FindKey(Entry{text, 0});
    return i == m_tree.InvalidIndex() ? -1 : m_tree[i].id;
}

const char* CStringIdRegistry::GetStringAt(uint16_t index) const {
    return m_tree.IsLiveIndex(index) ? m_tree[index].text : nullptr;
}

void CStringIdRegistry::Clear() {
    FreeTexts();
    m_tree.ClearNodes();
}

// ---------------------------------------------------------------------------
// CStringPool

CStringPool::CStringPool() : CStringPool(32, 256) {}

CStringPool::CStringPool(int32_t growSize, int32_t initialNodes)
    : m_strings(growSize, initialNodes, &StringPtr_LessNoCase) {}

CStringPool::~CStringPool() {
    ReleaseAll();
    m_strings.FreeAll();
}

const char* CStringPool::Intern(const char* text) {
    if (!text) return nullptr;
    // The lookup comes before the limit check, so a full pool still returns texts it already
    // holds. After "Door", asking for "door" returns the pointer to "Door".
    const uint16_t i = m_strings.FindKey(text);
    if (i != m_strings.InvalidIndex()) return m_strings[i];
    // Map entities and save files decide how many texts arrive: a full pool
    // refuses the newcomer rather than run out of tree indexes.
    if (m_strings.Count() >= kMaxStrings) {
        // Warns once per filling; ReleaseAll arms the warning again.
        if (!m_bWarnedFull) {
            m_bWarnedFull = true;
            Warning("String pool: %d strings already; further new strings are dropped until it is emptied\n",
                    kMaxStrings);
        }
        return nullptr;
    }
    const char* copy = String_Duplicate(text);
    if (!copy) return nullptr;
    m_strings.InsertKey(copy);
    return copy;
}

void CStringPool::ReleaseAll() {
    // The nodes point at freed texts until ClearNodes, so no lookup may come between the two
    // steps.
    for (uint16_t i = m_strings.LeftmostNode(); i != m_strings.InvalidIndex(); i = m_strings.SuccessorOf(i))
        MemOverride_Free(const_cast<char*>(m_strings[i]));
    m_strings.ClearNodes();
    m_bWarnedFull = false;
}

// ---------------------------------------------------------------------------
// CCountedStringPool

CCountedStringPool::CCountedStringPool() : m_freeList(0) {
    m_buckets.InsertRunBefore(0, kBucketCount);
    for (int32_t i = 0; i < kBucketCount; ++i) m_buckets[i] = 0;
    // Slot zero is a placeholder without text, which lets index 0 stand for "none" in the buckets
    // and the free list.
    m_elements.Append(Element{nullptr, 0, 0});
}

CCountedStringPool::~CCountedStringPool() {
    ReleaseAll();
    m_buckets.ClearAndFree();
    m_elements.ClearAndFree();
}

void CCountedStringPool::ReleaseAll() {
    for (int32_t i = 0; i < m_buckets.Count(); ++i) m_buckets[i] = 0;
    m_freeList = 0;
    for (int32_t i = 0; i < m_elements.Count(); ++i) {
        if (m_elements[i].text) {
            // Released with delete[], unlike the texts of the two classes above, so they must have
            // been allocated with new[].
            delete[] m_elements[i].text;
            m_elements[i] = Element{nullptr, 0, 0};
        }
    }
    // Drops everything but the placeholder: with 5 elements, 4 are removed starting at index 1.
    if (m_elements.Count() > 1) m_elements.RemoveRunAt(1, m_elements.Count() - 1);
}

void CCountedStringPool::Dump() const {
    for (int32_t i = 0; i < m_elements.Count(); ++i) {
        const Element& e = m_elements[i];
        Msg("String %d: ref:%d %s", i, static_cast<int>(e.refCount),
            e.text ? e.text : "EMPTY - ok for slot zero only!");
    }
    Msg("\n%d total counted strings.", m_elements.Count());
}

// Built on first call, so it is usable even while other globals are still being constructed.
CCountedStringPool& CountedStringPool() {
    static CCountedStringPool s_pool;
    return s_pool;
}

// The pool is fetched when the command runs, so registering the command does not create it.
void CCountedStringPool_DumpCommand() { CountedStringPool().Dump(); }

ConCommand g_DumpCountedStringsCommand("dumpcountedstrings", &CCountedStringPool_DumpCommand,
                                       "Tests the class CStringPool", 0);
