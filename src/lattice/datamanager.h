// A cache of resources under a byte budget. Each resource is reached through
// a 32-bit handle that goes stale when the resource is destroyed; unlocked
// resources are kept in least-recently-used order and the oldest are
// destroyed to make room. The derived class says how large a resource is and
// how it is destroyed.
#pragma once
#include <cstdint>

#include "lattice/utlmultilist.h"

// serial << 16 | (entry index + 1); 0 never names an entry.
using DataManagerHandle_t = uint32_t;
constexpr DataManagerHandle_t DATAMANAGER_INVALID_HANDLE = 0;

class CDataManagerBase {
public:
    explicit CDataManagerBase(uint32_t memoryLimit);
    virtual ~CDataManagerBase();
    CDataManagerBase(const CDataManagerBase&) = delete;
    CDataManagerBase& operator=(const CDataManagerBase&) = delete;

    // A new entry, with no resource yet, at the recent end of the LRU list.
    uint16_t NewHandle();
    // Gives the entry its resource and accounts its size; returns the handle.
    DataManagerHandle_t StoreResource(uint16_t index, void* resource, uint32_t size);
    // The resource, marked recently used; null for a stale or bad handle.
    void* GetAndTouch(DataManagerHandle_t handle);
    void MarkRecentByIndex(uint16_t index);
    // Destroys the least recently used unlocked resources until `bytes` more
    // fit under the limit (or none is left to destroy). Returns the change
    // of the bytes in use (zero or negative).
    int32_t ReserveCapacity(uint32_t bytes);
    // A locked resource is never destroyed to make room.
    void* LockResource(DataManagerHandle_t handle);
    // Drops one lock; returns the locks left.
    int32_t UnlockResource(DataManagerHandle_t handle);
    // Drops every lock; returns how many there were.
    int32_t ForceUnlock(DataManagerHandle_t handle);
    void FreeHandle(DataManagerHandle_t handle);
    void DestroyAll();

    uint32_t MemoryLimit() const { return m_memoryLimit; }
    uint32_t MemoryUsed() const { return m_memoryUsed; }
    int32_t LruCount() const { return m_entries.Count(m_lruList); }
    int32_t LockedCount() const { return m_entries.Count(m_lockedList); }
    bool IsValidHandle(DataManagerHandle_t handle) const { return IndexOf(handle) != kInvalidIndex; }

protected:
    virtual void DestroyResourceStorage(void* resource) = 0;
    virtual uint32_t GetRealSize(void* resource) = 0;

    // The entry has been unlinked from its list already.
    void DestroyByIndex(uint16_t index);

private:
    struct Entry {
        uint16_t lockCount;
        uint16_t serial;
        void* resource;
    };
    static constexpr uint16_t kInvalidIndex = 0xFFFF;

    // The entry a handle names, or kInvalidIndex when the handle is stale,
    // malformed or names an entry that holds no resource.
    uint16_t IndexOf(DataManagerHandle_t handle) const;

    uint32_t m_memoryLimit;
    uint32_t m_memoryUsed;
    CUtlMultiLinkedList<Entry> m_entries;
    uint16_t m_lruList;
    uint16_t m_lockedList;
    uint16_t m_freeList;
};

// The manager for one storage type, which supplies DestroyResource() and
// Size(). CreateParams and LockType name how callers build and hold one.
template <class StorageType, class CreateParams, class LockType = StorageType*>
class CDataManager : public CDataManagerBase {
public:
    explicit CDataManager(uint32_t memoryLimit) : CDataManagerBase(memoryLimit) {}
    ~CDataManager() override { DestroyAll(); }

    LockType GetResourceAndTouch(DataManagerHandle_t handle) {
        return static_cast<LockType>(static_cast<StorageType*>(GetAndTouch(handle)));
    }

protected:
    void DestroyResourceStorage(void* resource) override {
        static_cast<StorageType*>(resource)->DestroyResource();
    }
    uint32_t GetRealSize(void* resource) override { return static_cast<StorageType*>(resource)->Size(); }
};
