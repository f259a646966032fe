// The engine's data cache and its model cache. The model cache's lock
// brackets the client's work on models (game-system calls, frame work).
#pragma once
#include <cstdint>

#define DATACACHE_INTERFACE_VERSION "VDataCache003"
#define MDLCACHE_INTERFACE_VERSION "MDLCache004"

// ---- Data-cache sections ----
// A section holds items of one client up to a byte limit; what is not locked
// may be evicted (least recently used first) whenever room is needed, and
// the client is told so through a notification and then owns nothing of it.

// Names an item of a section; 0 is none.
using DataCacheHandle = uint32_t;
constexpr DataCacheHandle kDataCacheInvalidHandle = 0;

struct DataCacheLimits {
    uint32_t maxBytes = 0xFFFFFFFFu;   // 0xFFFFFFFF: no limit
    uint32_t maxItems = 0xFFFFFFFFu;   // 0xFFFFFFFF: no limit
    uint32_t minBytes = 0;
    uint32_t minItems = 0;
};

// Why an item leaves a section; the client frees its record for each.
enum DataCacheNotifyType : int32_t {
    kDataCacheNotifyNone = 0,
    kDataCacheNotifyEvicted = 1,  // made room for another item
    kDataCacheNotifyFlushed = 2,  // a flush of the section
    kDataCacheNotifyRemoved = 3,  // removed by its client with notification
};

struct DataCacheNotification {
    DataCacheNotifyType type = kDataCacheNotifyNone;
    const char* sectionName = nullptr;
    uint32_t clientId = 0;  // what the client stored with the item
    const void* data = nullptr;
    uint32_t size = 0;
};

class IDataCacheClient {
public:
    // True when the client dealt with the item (freed it).
    virtual bool HandleCacheNotification(const DataCacheNotification& notification) = 0;
    // A readable name of an item for the cache's reports; false when the
    // client has none.
    virtual bool GetItemName(uint32_t clientId, const void* item, char* destination, int32_t bytes) = 0;

protected:
    ~IDataCacheClient() = default;
};

class IDataCacheSection {
public:
    virtual const char* GetName() = 0;
    // Evicts unlocked items, oldest use first, until `bytes` more bytes and
    // `items` more items fit under the limits; false when they still do not.
    virtual bool EnsureCapacity(uint32_t bytes, uint32_t items = 1) = 0;
    // Adds an item of `size` bytes (evicting for room as EnsureCapacity
    // does); false, with an invalid handle, when it cannot be added.
    virtual bool Add(uint32_t clientId, const void* item, uint32_t size, DataCacheHandle* handle) = 0;
    // The item, locked against eviction (locks count); null when the handle
    // names nothing (any more).
    virtual void* Lock(DataCacheHandle handle) = 0;
    // Undoes one lock; the locks left (-1 for an unknown handle).
    virtual int32_t Unlock(DataCacheHandle handle) = 0;
    // Undoes every lock of the item.
    virtual void BreakLock(DataCacheHandle handle) = 0;
    // Marks the item just used, so it is evicted last.
    virtual void Touch(DataCacheHandle handle) = 0;
    // The item without locking or touching it; null when it is gone.
    virtual void* Get(DataCacheHandle handle) = 0;
    // Takes the item out whatever its locks; with notify the client hears
    // kDataCacheNotifyRemoved. False for an unknown handle.
    virtual bool Remove(DataCacheHandle handle, bool notify = true) = 0;
    // Drops every item (only unlocked ones when unlockedOnly), each with
    // kDataCacheNotifyFlushed when notify; the number dropped.
    virtual int32_t Flush(bool unlockedOnly = true, bool notify = true) = 0;

protected:
    ~IDataCacheSection() = default;
};

class IDataCache {
public:
    // A new section under `name`, reporting to `client`; null when the name
    // is taken. options is reserved (0).
    virtual IDataCacheSection* AddSection(IDataCacheClient* client, const char* name,
                                          const DataCacheLimits& limits, int32_t options = 0) = 0;
    // Removes the section and forgets it; items still in it leave with a
    // flush notification.
    virtual void RemoveSection(const char* name) = 0;
    virtual IDataCacheSection* FindSection(const char* name) = 0;

protected:
    ~IDataCache() = default;
};

class IMDLCache {
public:
    virtual void BeginLock() = 0;
    virtual void EndLock() = 0;
    // Studio models: the address of the cache's serial, which moves on
    // whenever model data is dropped or reloaded; valid for the cache's life.
    virtual const uint32_t* GetSerialAddress() = 0;

protected:
    ~IMDLCache() = default;
};
