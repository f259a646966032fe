// The data-changed queue: an entity's "your data changed" notification waits
// from the network update until the render-start stage, so that each entity
// hears once per update, after every entity has its new data.
#pragma once
#include <cstdint>

class IClientNetworkable;

// Queues a notification. `storedPosition` is the entity's own word: -1 while
// it is not queued, else its queue position. An entity already queued is not
// queued again, but a creation outranks a change. True when newly queued.
bool DataChangedQueue_Add(IClientNetworkable* networkable, int32_t updateType, int32_t* storedPosition);
// Hands every queued entity its OnDataChanged, including entities queued by
// those calls, then empties the queue; its storage is kept for the next.
void DataChangedQueue_Deliver();
// Frees the storage of the queue when it is empty (the level's end, after
// every entity is released).
void DataChangedQueue_Purge();
// Drops one queued notification; -1 does nothing. Entities call it as they are
// destroyed, so a released entity is never notified.
void DataChangedQueue_Remove(int32_t storedPosition);
// Notifications waiting.
int32_t DataChangedQueue_Count();
