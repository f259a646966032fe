// A data-cache client that owns one section of records made from creation
// parameters: `Record::Create(params)` makes a record, `Record::Destroy()`
// frees it, `Record::EstimatedSize(params)` is what it costs in the section.
// Whatever leaves the section (evicted, flushed, removed) is destroyed here.
#pragma once
#include <cstdint>

#include "engine/datacache.h"

template <class Record, class Params>
class CManagedDataCacheClient : public IDataCacheClient {
public:
    // Creates the section unless it exists; false when the cache refuses.
    bool Init(IDataCache* cache, const char* sectionName, const DataCacheLimits& limits,
              int32_t options = 0) {
        if (m_pSection) return true;
        if (!cache) return false;
        m_pCache = cache;
        m_pSection = cache->AddSection(this, sectionName, limits, options);
        return m_pSection != nullptr;
    }
    // Removes the section; what it still holds must be removed first.
    void Shutdown() {
        if (m_pSection && m_pCache) m_pCache->RemoveSection(m_pSection->GetName());
        m_pSection = nullptr;
        m_pCache = nullptr;
    }
    IDataCacheSection* Section() const { return m_pSection; }

    // A new record in the section; invalid when there is no section or no
    // room even after eviction (the record is then destroyed).
    DataCacheHandle CreateEntry(const Params& params) {
        if (!m_pSection) return kDataCacheInvalidHandle;
        const uint32_t size = Record::EstimatedSize(params);
        m_pSection->EnsureCapacity(size, 1);
        Record* record = Record::Create(params);
        if (!record) return kDataCacheInvalidHandle;
        DataCacheHandle handle = kDataCacheInvalidHandle;
        if (!m_pSection->Add(0, record, size, &handle)) {
            record->Destroy();
            return kDataCacheInvalidHandle;
        }
        return handle;
    }
    Record* CacheLock(DataCacheHandle handle) {
        return m_pSection ? static_cast<Record*>(m_pSection->Lock(handle)) : nullptr;
    }
    int32_t CacheUnlock(DataCacheHandle handle) { return m_pSection ? m_pSection->Unlock(handle) : -1; }
    void CacheLockRelease(DataCacheHandle handle) {
        if (m_pSection) m_pSection->BreakLock(handle);
    }
    void CacheTouch(DataCacheHandle handle) {
        if (m_pSection) m_pSection->Touch(handle);
    }
    // Removes with notification, so the record is destroyed.
    void CacheRemove(DataCacheHandle handle) {
        if (m_pSection) m_pSection->Remove(handle, true);
    }
    void CacheFlush(bool unlockedOnly = true) {
        if (m_pSection) m_pSection->Flush(unlockedOnly, true);
    }

    bool HandleCacheNotification(const DataCacheNotification& notification) override {
        switch (notification.type) {
            case kDataCacheNotifyEvicted:
            case kDataCacheNotifyFlushed:
            case kDataCacheNotifyRemoved:
                if (notification.data) static_cast<Record*>(const_cast<void*>(notification.data))->Destroy();
                return true;
            default:
                return false;
        }
    }
    bool GetItemName(uint32_t, const void*, char*, int32_t) override { return false; }

protected:
    ~CManagedDataCacheClient() = default;

private:
    IDataCache* m_pCache = nullptr;
    IDataCacheSection* m_pSection = nullptr;  // the cache's; null until Init
};
