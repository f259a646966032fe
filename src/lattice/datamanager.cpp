/*
 * Keeps resources within a memory budget and evicts the least recently used ones first. Entries
 * share one pool and sit on one of three lists: unlocked in order of use, locked, or free for
 * reuse. NewHandle takes an entry and StoreResource then fills it and returns the handle; later
 * calls resolve that handle through IndexOf, which rejects stale ones. Destroying an entry expects
 * it to be unlinked already, then changes its serial and moves it to the free list.
 */
#include "lattice/datamanager.h"

#include "plinth/dbg.h"

CDataManagerBase::CDataManagerBase(uint32_t memoryLimit) : m_memoryLimit(memoryLimit), m_memoryUsed(0) {
    m_lruList = m_entries.CreateList();
    m_lockedList = m_entries.CreateList();
    m_freeList = m_entries.CreateList();
}

CDataManagerBase::~CDataManagerBase() = default;

uint16_t CDataManagerBase::IndexOf(DataManagerHandle_t handle) const {
    // The low half of a handle is the index plus one, so 0 can mean no entry; the high half must
    // match the entry's serial.
    const uint32_t low = handle & 0xFFFFu;
    if (low == 0) return kInvalidIndex;
    const uint16_t index = static_cast<uint16_t>(low - 1);
    if (!m_entries.IsValidIndex(index)) return kInvalidIndex;
    const Entry& entry = m_entries[index];
    if (entry.serial != static_cast<uint16_t>(handle >> 16)) return kInvalidIndex;
    // An entry without a resource is free or not yet stored: no handle may
    // reach it, or list operations would unlink it from the wrong list.
    if (!entry.resource) return kInvalidIndex;
    return index;
}

uint16_t CDataManagerBase::NewHandle() {
    uint16_t index = m_entries.Head(m_freeList);
    if (index != kInvalidIndex) {
        // A reused entry keeps the serial that DestroyByIndex raised, so handles from its previous
        // use do not match.
        m_entries.UnlinkFromList(m_freeList, index);
    } else {
        index = m_entries.TakeElement();
        Entry& entry = m_entries[index];
        entry.lockCount = 0;
        entry.serial = 1;
        entry.resource = nullptr;
    }
    m_entries.LinkToTail(m_lruList, index);
    return index;
}

DataManagerHandle_t CDataManagerBase::StoreResource(uint16_t index, void* resource, uint32_t size) {
    if (!m_entries.IsValidIndex(index)) return DATAMANAGER_INVALID_HANDLE;
    Entry& entry = m_entries[index];
    entry.resource = resource;
    m_memoryUsed += size;
    // Index 4 with serial 1 gives 0x00010005.
    return (static_cast<uint32_t>(entry.serial) << 16) | (static_cast<uint32_t>(index) + 1u);
}

void* CDataManagerBase::GetAndTouch(DataManagerHandle_t handle) {
    const uint16_t index = IndexOf(handle);
    if (index == kInvalidIndex) return nullptr;
    MarkRecentByIndex(index);
    return m_entries[index].resource;
}

void CDataManagerBase::MarkRecentByIndex(uint16_t index) {
    if (index == kInvalidIndex || !m_entries.IsValidIndex(index)) return;
    const Entry& entry = m_entries[index];
    // A free entry sits in another list; one not yet stored is already at
    // the recent end.
    if (entry.lockCount != 0 || !entry.resource) return;
    // Relinking at the tail makes this the last candidate for eviction, as ReserveCapacity takes
    // from the head.
    m_entries.UnlinkFromList(m_lruList, index);
    m_entries.LinkToTail(m_lruList, index);
}

int32_t CDataManagerBase::ReserveCapacity(uint32_t bytes) {
    const uint32_t before = m_memoryUsed;
    // The first test keeps the unsigned subtraction from wrapping. With a limit of 100, 90 used
    // and 20 wanted, 10 < 20 evicts; at 70 used the loop ends.
    while (m_memoryUsed > m_memoryLimit || m_memoryLimit - m_memoryUsed < bytes) {
        const uint16_t oldest = m_entries.Head(m_lruList);
        // Locked entries are not on this list, so the loop can end without the requested room.
        if (oldest == kInvalidIndex) break;
        m_entries.UnlinkFromList(m_lruList, oldest);
        DestroyByIndex(oldest);
    }
    return -static_cast<int32_t>(before - m_memoryUsed);
}

void* CDataManagerBase::LockResource(DataManagerHandle_t handle) {
    const uint16_t index = IndexOf(handle);
    if (index == kInvalidIndex) return nullptr;
    Entry& entry = m_entries[index];
    // Only the first lock moves the entry between lists; further locks just raise the count.
    if (entry.lockCount == 0) {
        m_entries.UnlinkFromList(m_lruList, index);
        m_entries.LinkToTail(m_lockedList, index);
    }
    if (entry.lockCount == 0xFFFF) Error("CDataManagerBase: too many locks on one resource\n");
    ++entry.lockCount;
    return entry.resource;
}

int32_t CDataManagerBase::UnlockResource(DataManagerHandle_t handle) {
    const uint16_t index = IndexOf(handle);
    if (index == kInvalidIndex) return 0;
    Entry& entry = m_entries[index];
    if (entry.lockCount == 0) return 0;
    // The last unlock puts the entry at the recent end. A result of 0 can also mean a stale handle
    // or an entry that was not locked.
    if (--entry.lockCount == 0) {
        m_entries.UnlinkFromList(m_lockedList, index);
        m_entries.LinkToTail(m_lruList, index);
    }
    return entry.lockCount;
}

int32_t CDataManagerBase::ForceUnlock(DataManagerHandle_t handle) {
    const uint16_t index = IndexOf(handle);
    if (index == kInvalidIndex) return 0;
    Entry& entry = m_entries[index];
    const int32_t old = entry.lockCount;
    if (old == 0) return 0;
    entry.lockCount = 0;
    m_entries.UnlinkFromList(m_lockedList, index);
    m_entries.LinkToTail(m_lruList, index);
    return old;
}

void CDataManagerBase::FreeHandle(DataManagerHandle_t handle) {
    const uint16_t index = IndexOf(handle);
    if (index == kInvalidIndex) return;
    // Moves the entry back to the unlocked list, which the unlink below expects.
    if (m_entries[index].lockCount != 0) ForceUnlock(handle);
    m_entries.UnlinkFromList(m_lruList, index);
    DestroyByIndex(index);
}

void CDataManagerBase::DestroyByIndex(uint16_t index) {
    Entry& entry = m_entries[index];
    if (entry.resource) {
        uint32_t size = GetRealSize(entry.resource);
        // Limits the subtraction so the unsigned total stops at 0 when the reported size exceeds
        // what was counted by StoreResource.
        if (size > m_memoryUsed) {
            static bool s_warned = false;
            if (!s_warned) {
                s_warned = true;
                Warning("Data manager 'used' memory incorrect\n");
            }
            size = m_memoryUsed;
        }
        m_memoryUsed -= size;
        DestroyResourceStorage(entry.resource);
    }
    // Handles to the old resource no longer match.
    ++entry.serial;
    entry.resource = nullptr;
    m_entries.LinkToTail(m_freeList, index);
}

void CDataManagerBase::DestroyAll() {
    // The head is read again each time because DestroyByIndex relinks the entry into the free
    // list.
    for (uint16_t i = m_entries.Head(m_lruList); i != kInvalidIndex; i = m_entries.Head(m_lruList)) {
        m_entries.UnlinkFromList(m_lruList, i);
        DestroyByIndex(i);
    }
    for (uint16_t i = m_entries.Head(m_lockedList); i != kInvalidIndex; i = m_entries.Head(m_lockedList)) {
        m_entries.UnlinkFromList(m_lockedList, i);
        // NewHandle does not reset the count of a reused entry, so a leftover would make it look
        // locked while on the unlocked list.
        m_entries[i].lockCount = 0;
        DestroyByIndex(i);
    }
}
