#include "frame/datachangedqueue.h"

#include "entities/iclientnetworkable.h"
#include "lattice/utllinkedlist.h"

namespace {

struct DataChangeRecord {
    IClientNetworkable* m_pNetworkable;
    int32_t m_UpdateType;
    int32_t* m_pStoredPosition;
};

CUtlLinkedList<DataChangeRecord, uint16_t>& Queue() {
    static CUtlLinkedList<DataChangeRecord, uint16_t> s_Queue;
    return s_Queue;
}

}  // namespace

bool DataChangedQueue_Add(IClientNetworkable* networkable, int32_t updateType, int32_t* storedPosition) {
    auto& queue = Queue();
    if (*storedPosition >= 0) {
        if (updateType == DATA_UPDATE_CREATED)
            queue[static_cast<uint16_t>(*storedPosition)].m_UpdateType = updateType;
        return false;
    }
    *storedPosition = queue.Append(DataChangeRecord{networkable, updateType, storedPosition});
    return true;
}

void DataChangedQueue_Deliver() {
    auto& queue = Queue();
    // Indexes stay valid while a notification appends: the storage may move,
    // so the record is read again through the list after every call.
    for (uint16_t i = queue.Head(); i != queue.InvalidIndex(); i = queue.Next(i)) {
        *queue[i].m_pStoredPosition = -1;
        IClientNetworkable* networkable = queue[i].m_pNetworkable;
        const int32_t updateType = queue[i].m_UpdateType;
        networkable->OnDataChanged(updateType);
    }
    // The storage is kept for the next update, so that a steady stream of
    // updates allocates nothing; the level's end frees it.
    queue.ClearAllNodes();
}

void DataChangedQueue_Purge() {
    // An entity still queued holds its position: only an empty queue may
    // lose its storage.
    auto& queue = Queue();
    if (queue.Count() == 0) queue.ClearAndFree();
}

void DataChangedQueue_Remove(int32_t storedPosition) {
    if (storedPosition < 0) return;
    auto& queue = Queue();
    const uint16_t i = static_cast<uint16_t>(storedPosition);
    if (storedPosition > 0xFFFF || !queue.IsInList(i)) return;
    queue.ReleaseNode(i);
    // The queue holds storage only between an update and its delivery; an
    // entity released in between (every entity at a level's end) must not
    // leave that storage behind.
    if (queue.Count() == 0) queue.ClearAndFree();
}

int32_t DataChangedQueue_Count() { return Queue().Count(); }
