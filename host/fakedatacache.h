// The engine's data cache: named sections, each with a byte and item limit,
// whose unlocked items are evicted least recently used first when room is
// needed, the owning client hearing of every item that leaves.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/datacache.h"

namespace host {

class FakeDataCacheSection final : public IDataCacheSection {
public:
    FakeDataCacheSection(IDataCacheClient* client, const char* name, const DataCacheLimits& limits);

    const char* GetName() override { return m_name.c_str(); }
    bool EnsureCapacity(uint32_t bytes, uint32_t items = 1) override;
    bool Add(uint32_t clientId, const void* item, uint32_t size, DataCacheHandle* handle) override;
    void* Lock(DataCacheHandle handle) override;
    int32_t Unlock(DataCacheHandle handle) override;
    void BreakLock(DataCacheHandle handle) override;
    void Touch(DataCacheHandle handle) override;
    void* Get(DataCacheHandle handle) override;
    bool Remove(DataCacheHandle handle, bool notify = true) override;
    int32_t Flush(bool unlockedOnly = true, bool notify = true) override;

    // Drops every item, telling the client of each (flushed), so nothing it
    // still owns is lost with the section.
    void Clear();

    uint32_t UsedBytes() const { return m_usedBytes; }
    int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
    int32_t LockCount(DataCacheHandle handle) const;
    // Items evicted to make room since the section was made.
    int32_t Evictions() const { return m_evictions; }

private:
    struct Item {
        uint32_t clientId = 0;
        const void* data = nullptr;
        uint32_t size = 0;
        int32_t locks = 0;
        std::list<DataCacheHandle>::iterator use;  // place in m_useOrder
    };
    // Evicts the least recently used unlocked item; false when none is.
    bool EvictOne();
    void Drop(DataCacheHandle handle, DataCacheNotifyType notify);
    bool Fits(uint32_t bytes, uint32_t items) const;

    IDataCacheClient* m_client;  // not owned
    std::string m_name;
    DataCacheLimits m_limits;
    std::map<DataCacheHandle, Item> m_items;
    std::list<DataCacheHandle> m_useOrder;  // front: least recently used
    uint32_t m_usedBytes = 0;
    DataCacheHandle m_nextHandle = 1;
    int32_t m_evictions = 0;
};

class FakeDataCache final : public IDataCache {
public:
    IDataCacheSection* AddSection(IDataCacheClient* client, const char* name, const DataCacheLimits& limits,
                                  int32_t options = 0) override;
    void RemoveSection(const char* name) override;
    IDataCacheSection* FindSection(const char* name) override;
    // The section as the host's own type, for tests; null when absent.
    FakeDataCacheSection* Section(const char* name);

private:
    std::map<std::string, std::unique_ptr<FakeDataCacheSection>> m_sections;
};

}  // namespace host
