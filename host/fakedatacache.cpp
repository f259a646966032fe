/*
 * Keeps items by pointer in named sections and makes room by dropping the ones used longest ago. A
 * section holds a map from handle to item and a list of handles in order of use, and the two must
 * name the same handles; m_usedBytes is the sum of the items' sizes. Add gets room through
 * EnsureCapacity and EvictOne, and items leave through Drop, which updates all three before it
 * tells the client. The item data itself is neither copied nor freed.
 */
#include "host/fakedatacache.h"

namespace host {

FakeDataCacheSection::FakeDataCacheSection(IDataCacheClient* client, const char* name,
                                           const DataCacheLimits& limits)
    : m_client(client), m_name(name ? name : ""), m_limits(limits) {}

bool FakeDataCacheSection::Fits(uint32_t bytes, uint32_t items) const {
    // Summed in 64 bits, because 4294967000 used bytes plus 1000 would wrap to 704 in 32 bits and
    // seem to fit.
    const uint64_t wantBytes = static_cast<uint64_t>(m_usedBytes) + bytes;
    const uint64_t wantItems = static_cast<uint64_t>(m_items.size()) + items;
    return wantBytes <= m_limits.maxBytes && wantItems <= m_limits.maxItems;
}

bool FakeDataCacheSection::EvictOne() {
    for (DataCacheHandle handle : m_useOrder) {
        if (m_items[handle].locks > 0) continue;
        ++m_evictions;
        Drop(handle, kDataCacheNotifyEvicted);
        // The loop must end here, as Drop has erased the list node it stands on.
        return true;
    }
    return false;
}

// Items evicted on the way stay gone even when the answer is false, which comes once the items
// left are all locked or there are none.
bool FakeDataCacheSection::EnsureCapacity(uint32_t bytes, uint32_t items) {
    while (!Fits(bytes, items))
        if (!EvictOne()) return false;
    return true;
}

bool FakeDataCacheSection::Add(uint32_t clientId, const void* item, uint32_t size, DataCacheHandle* handle) {
    // Set first, so a failed add leaves the caller an invalid handle, not an old one.
    if (handle) *handle = kDataCacheInvalidHandle;
    if (!EnsureCapacity(size, 1)) return false;
    const DataCacheHandle made = m_nextHandle++;
    Item& entry = m_items[made];
    entry.clientId = clientId;
    entry.data = item;
    entry.size = size;
    // The iterator is kept so Touch and Drop reach the node without a search; list iterators hold
    // while other nodes come and go.
    entry.use = m_useOrder.insert(m_useOrder.end(), made);
    m_usedBytes += size;
    if (handle) *handle = made;
    return true;
}

void* FakeDataCacheSection::Lock(DataCacheHandle handle) {
    const auto found = m_items.find(handle);
    if (found == m_items.end()) return nullptr;
    // A lock keeps the item from eviction but does not count as use; Touch alone moves an item
    // back in the order.
    ++found->second.locks;
    return const_cast<void*>(found->second.data);
}

int32_t FakeDataCacheSection::Unlock(DataCacheHandle handle) {
    const auto found = m_items.find(handle);
    if (found == m_items.end()) return -1;
    if (found->second.locks > 0) --found->second.locks;
    return found->second.locks;
}

void FakeDataCacheSection::BreakLock(DataCacheHandle handle) {
    const auto found = m_items.find(handle);
    if (found != m_items.end()) found->second.locks = 0;
}

void FakeDataCacheSection::Touch(DataCacheHandle handle) {
    const auto found = m_items.find(handle);
    if (found == m_items.end()) return;
    // Splicing moves the node itself, so the stored iterator stays valid.
    m_useOrder.splice(m_useOrder.end(), m_useOrder, found->second.use);
}

void* FakeDataCacheSection::Get(DataCacheHandle handle) {
    const auto found = m_items.find(handle);
    return found == m_items.end() ? nullptr : const_cast<void*>(found->second.data);
}

void FakeDataCacheSection::Drop(DataCacheHandle handle, DataCacheNotifyType notify) {
    const auto found = m_items.find(handle);
    if (found == m_items.end()) return;
    DataCacheNotification note;
    note.type = notify;
    note.sectionName = m_name.c_str();
    note.clientId = found->second.clientId;
    note.data = found->second.data;
    note.size = found->second.size;
    m_usedBytes -= found->second.size;
    m_useOrder.erase(found->second.use);
    m_items.erase(found);
    // Told after the item is out, so a client that touches the section from
    // its handler finds it consistent.
    if (notify != kDataCacheNotifyNone && m_client) m_client->HandleCacheNotification(note);
}

bool FakeDataCacheSection::Remove(DataCacheHandle handle, bool notify) {
    if (!m_items.count(handle)) return false;
    Drop(handle, notify ? kDataCacheNotifyRemoved : kDataCacheNotifyNone);
    return true;
}

int32_t FakeDataCacheSection::Flush(bool unlockedOnly, bool notify) {
    int32_t dropped = 0;
    for (auto it = m_useOrder.begin(); it != m_useOrder.end();) {
        // Steps on before Drop erases the node for this handle.
        const DataCacheHandle handle = *it++;
        if (unlockedOnly && m_items[handle].locks > 0) continue;
        Drop(handle, notify ? kDataCacheNotifyFlushed : kDataCacheNotifyNone);
        ++dropped;
    }
    return dropped;
}

// Takes the front afresh each time, so items a client removes from its handler do not upset the
// loop. Locked items go too.
void FakeDataCacheSection::Clear() {
    while (!m_useOrder.empty()) Drop(m_useOrder.front(), kDataCacheNotifyFlushed);
}

int32_t FakeDataCacheSection::LockCount(DataCacheHandle handle) const {
    const auto found = m_items.find(handle);
    return found == m_items.end() ? -1 : found->second.locks;
}

IDataCacheSection* FakeDataCache::AddSection(IDataCacheClient* client, const char* name,
                                             const DataCacheLimits& limits, int32_t) {
    if (!name || m_sections.count(name)) return nullptr;
    auto section = std::make_unique<FakeDataCacheSection>(client, name, limits);
    FakeDataCacheSection* made = section.get();
    m_sections[name] = std::move(section);
    return made;
}

void FakeDataCache::RemoveSection(const char* name) {
    if (!name) return;
    const auto found = m_sections.find(name);
    if (found == m_sections.end()) return;
    // The client is told while the section and the name in its notifications still exist.
    found->second->Clear();
    m_sections.erase(found);
}

IDataCacheSection* FakeDataCache::FindSection(const char* name) { return Section(name); }

FakeDataCacheSection* FakeDataCache::Section(const char* name) {
    if (!name) return nullptr;
    const auto found = m_sections.find(name);
    return found == m_sections.end() ? nullptr : found->second.get();
}

}  // namespace host
