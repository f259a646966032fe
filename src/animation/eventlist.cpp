// The animation event table and its name registry.
#include "animation/eventlist.h"

#include "lattice/stringpool.h"
#include "lattice/utlvector.h"
#include "plinth/dbg.h"

namespace {

// Keeps one table of animation events, each with a numeric id and type flags, and finds entries by
// name or by id. Names go through a string registry that yields a position in the entry list,
// while ids are found by scanning that list. Entries are only appended or all cleared together, so
// a stored position stays right. For a fresh start the highest id is reset and the table freed
// before the shared events are registered; private events come after and take ids above the
// highest seen.
struct SharedEvent {
    const char* name;
    // Bits of the kEventType flags: 9 is server plus scripted (0x1 | 0x8), 16 is client (0x10).
    int32_t type;
};

// Row i is event id i.
constexpr SharedEvent kSharedEvents[kSharedEventCount] = {
    {"AE_EMPTY", 1},
    {"AE_NPC_LEFTFOOT", 1},
    {"AE_NPC_RIGHTFOOT", 1},
    {"AE_NPC_BODYDROP_LIGHT", 1},
    {"AE_NPC_BODYDROP_HEAVY", 1},
    {"AE_NPC_SWISHSOUND", 1},
    {"AE_NPC_180TURN", 1},
    {"AE_NPC_ITEM_PICKUP", 1},
    {"AE_NPC_WEAPON_DROP", 1},
    {"AE_NPC_WEAPON_SET_SEQUENCE_NAME", 1},
    {"AE_NPC_WEAPON_SET_SEQUENCE_NUMBER", 1},
    {"AE_NPC_WEAPON_SET_ACTIVITY", 1},
    {"AE_NPC_HOLSTER", 1},
    {"AE_NPC_DRAW", 1},
    {"AE_NPC_WEAPON_FIRE", 9},
    {"AE_CL_PLAYSOUND", 16},
    {"AE_SV_PLAYSOUND", 1},
    {"AE_CL_STOPSOUND", 16},
    {"AE_START_SCRIPTED_EFFECT", 1},
    {"AE_STOP_SCRIPTED_EFFECT", 1},
    {"AE_CLIENT_EFFECT_ATTACH", 16},
    {"AE_MUZZLEFLASH", 16},
    {"AE_NPC_MUZZLEFLASH", 16},
    {"AE_THUMPER_THUMP", 1},
    {"AE_AMMOCRATE_PICKUP_AMMO", 1},
    {"AE_NPC_RAGDOLL", 1},
    {"AE_NPC_ADDGESTURE", 1},
    {"AE_NPC_RESTARTGESTURE", 1},
    {"AE_NPC_ATTACK_BROADCAST", 1},
    {"AE_NPC_HURT_INTERACTION_PARTNER", 1},
    {"AE_NPC_SET_INTERACTION_CANTDIE", 1},
    {"AE_HIT_FINISHED", 1},
    {"AE_ATTACK_FINISHED", 1},
    {"AE_GRUBWING_WALK_FOOTSTEP", 1},
    {"AE_GRUBWING_FOOTSTEP_SOFT", 1},
    {"AE_GRUBWING_FOOTSTEP_HEAVY", 1},
    {"AE_GRUBWING_START_JUMP", 1},
    {"AE_GRUBWING_GLIDE", 1},
    {"AE_GRUBWING_OPEN_WINGS", 1},
    {"AE_GRUBWING_CLOSE_WINGS", 1},
};

// Module-wide, constructed at load and released at unload.
struct EventTable {
    CStringIdRegistry names;  // name -> position in `entries`
    CUtlVector<EventListEntry> entries;
    // Only rises as entries are added, and outlives a free: if it stood at 45, the next private
    // event after a rebuild gets 46, not 40.
    int32_t highestIndex = 0;
    int32_t version = 1;
    bool warnedFull = false;  // the full-registry warning was given since the last rebuild
};

EventTable& Events() {
    static EventTable table;
    return table;
}

const EventListEntry* EntryForName(const char* name) {
    const EventTable& t = Events();
    const int32_t position = t.names.FindId(name);
    return position >= 0 && position < t.entries.Count() ? &t.entries[position] : nullptr;
}

const EventListEntry* EventEntryForIndex(int32_t eventIndex) {
    const EventTable& t = Events();
    for (int32_t i = 0; i < t.entries.Count(); ++i) {
        if (t.entries[i].eventIndex == eventIndex) return &t.entries[i];
    }
    return nullptr;
}

// Callers check first that the name is new. The position is read before the append so that the
// registry and the list agree on it. The returned reference points into the list, so a later
// append may leave it dangling; copy what is needed at once.
const EventListEntry& AddEntry(const char* name, int32_t eventIndex, int16_t isPrivate, int32_t eventType) {
    EventTable& t = Events();
    const int32_t position = t.entries.Count();
    EventListEntry e{};
    e.eventIndex = eventIndex;
    e.eventType = eventType;
    e.isPrivate = isPrivate;
    e.stringKey = t.names.AddString(name, position);
    t.entries.Append(e);
    if (eventIndex > t.highestIndex) t.highestIndex = eventIndex;
    return t.entries[position];
}

}  // namespace

// Must come before the shared events are registered: run after them, it would hand the next
// private event id 1, which a shared event holds.
void EventList_ResetHighestIndex() { Events().highestIndex = 0; }

void EventList_Free() {
    EventTable& t = Events();
    t.names.Clear();
    t.entries.ClearAndFree();
    t.warnedFull = false;
    // Only a free changes the version, not an added entry, so a differing version means ids looked
    // up earlier may be stale.
    ++t.version;
}

void EventList_RegisterShared() {
    for (int32_t i = 0; i < kSharedEventCount; ++i) {
        EventList_RegisterSharedEvent(kSharedEvents[i].name, i, kSharedEvents[i].type);
    }
}

// Running the registration twice adds nothing, as the name check turns down the second round.
bool EventList_RegisterSharedEvent(const char* name, int32_t eventIndex, int32_t eventType) {
    if (!name || EntryForName(name) || EventEntryForIndex(eventIndex)) return false;
    AddEntry(name, eventIndex, 0, eventType);
    return true;
}

int32_t EventList_RegisterPrivateEvent(const char* name) {
    if (!name) return kEventNone;
    if (const EventListEntry* known = EntryForName(name)) {
        // Models that name the same private event share one id.
        if (known->isPrivate) return known->eventIndex;
        Warning("***\nShared<->Private Event collision!\n***\n");
        return kEventNone;
    }
    // Models name their own events, as many as they like: once the name
    // registry is full a new name stays unknown, and its events do nothing.
    EventTable& t = Events();
    // Tested after the lookup, so names already known still resolve when the registry is full.
    if (t.names.IsFull()) {
        if (!t.warnedFull) {
            t.warnedFull = true;
            Warning("Animation event names: %d names already; further new event names are ignored until the level "
                    "changes\n",
                    CStringIdRegistry::kMaxEntries);
        }
        return kEventNone;
    }
    // With just the shared events in after a reset, the highest id is 39 and the first private
    // event gets 40.
    return AddEntry(name, t.highestIndex + 1, 1, kEventTypeServer).eventIndex;
}

int32_t EventList_IndexForName(const char* name) {
    const EventListEntry* e = EntryForName(name);
    return e ? e->eventIndex : kEventNone;
}

int32_t EventList_GetEventType(int32_t eventIndex) {
    const EventListEntry* e = EventEntryForIndex(eventIndex);
    // -1 has every bit set, so compare against it before testing single flags.
    return e ? e->eventType : -1;
}

int32_t EventList_HighestIndex() { return Events().highestIndex; }
int32_t EventList_Version() { return Events().version; }
int32_t EventList_Count() { return Events().entries.Count(); }

// Takes a list position, not an event id; the two can differ for private events.
const EventListEntry* EventList_Entry(int32_t position) {
    const EventTable& t = Events();
    return position >= 0 && position < t.entries.Count() ? &t.entries[position] : nullptr;
}
