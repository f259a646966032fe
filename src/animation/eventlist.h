// The module-wide animation event table: 40 shared events with fixed ids and
// type flags, plus private events that models name and that get fresh ids
// above the highest id seen since the world was initialised.
#pragma once
#include <cstdint>

constexpr int32_t kEventNone = -1;
constexpr int32_t kSharedEventCount = 40;

// Type flags the client acts on.
constexpr int32_t kEventTypeServer = 0x1;
constexpr int32_t kEventTypeScripted = 0x8;
constexpr int32_t kEventTypeClient = 0x10;
constexpr int32_t kEventTypeNamed = 0x400;  // set in a model's event record only

struct EventListEntry {
    int32_t eventIndex;
    int32_t eventType;
    uint16_t stringKey;  // handle of the name in the name registry
    int16_t isPrivate;   // 1 for events models brought, 0 for the shared table
};

// Highest event id := 0 (world initialisation).
void EventList_ResetHighestIndex();
// Empties the table and frees its memory; bumps the version. The highest id
// is kept, so private ids keep climbing until the next reset.
void EventList_Free();
// Registers the shared events in id order.
void EventList_RegisterShared();
// False, silently, when the name or the id is taken.
bool EventList_RegisterSharedEvent(const char* name, int32_t eventIndex, int32_t eventType);
// The id of a private event, new or known; -1 with a warning when the name
// belongs to a shared event, and -1 for a new name once the name registry is
// full (warned once until the table is next freed).
int32_t EventList_RegisterPrivateEvent(const char* name);
// -1 when the name is not registered (letter case ignored).
int32_t EventList_IndexForName(const char* name);
// Type flags of the first entry with the id; -1 when none.
int32_t EventList_GetEventType(int32_t eventIndex);

int32_t EventList_HighestIndex();
int32_t EventList_Version();
int32_t EventList_Count();
const EventListEntry* EventList_Entry(int32_t position);
