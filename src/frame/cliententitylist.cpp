/*
 * Stores the client's entities in a fixed slot array and hands out handles made of slot number and
 * serial. Each occupied slot sits on an active list in order of addition, and free client-only
 * slots wait on a second list using the same link fields. The base class owns slots, serials and
 * links; it calls OnAddEntity and OnRemoveEntity, through which the derived list keeps its counts,
 * network cache, base entity records, visibility records and listeners in step. Removal runs those
 * hooks before the slot is emptied, so the entity can still be found while others are told.
 */
#include "frame/cliententitylist.h"

#include <cstdint>

#include "entities/icliententity.h"
#include "frame/interface.h"
#include "math/crtrand.h"
#include "plinth/dbg.h"

namespace {

// With networked slots 0 to 2047 this is 2049.
constexpr int32_t kFirstClientOnlySlot = MAX_NETWORKED_ENTITIES + 1;

}  // namespace

// ---------------------------------------------------------------------------
// CBaseEntityList

CBaseEntityList::CBaseEntityList() {
    for (int32_t i = 0; i < NUM_ENT_ENTRIES; ++i) {
        EntitySlot& slot = m_Slots[i];
        slot.m_pEntity = nullptr;
        // Serials start at a random value between 0 and 0x7FFF, so a slot's first handle does not
        // have a fixed serial.
        slot.m_SerialNumber = CRT_Rand() & ENTITY_SERIAL_MASK;
        // A slot linked to itself is on neither list; Unlink restores the same state.
        slot.m_Previous = i;
        slot.m_Next = i;
    }
    // Slot 2048 is never handed out at first; any freed slot from 2048 up
    // returns to the free list all the same.
    for (int32_t i = kFirstClientOnlySlot; i < NUM_ENT_ENTRIES; ++i) LinkToTail(m_Free, i);
}

// In this destructor virtual calls reach only the empty base hooks, so a derived list has to empty
// itself in its own destructor first. The loop ends because each removal takes the head off the
// active list.
CBaseEntityList::~CBaseEntityList() {
    while (m_Active.m_Head != -1) RemoveEntityAtSlot(m_Active.m_Head);
}

// The slot must be on no list when it arrives, since its old links are overwritten without
// repairing its neighbours.
void CBaseEntityList::LinkToTail(SlotList& list, int32_t slot) {
    EntitySlot& s = m_Slots[slot];
    s.m_Previous = list.m_Tail;
    s.m_Next = -1;
    if (list.m_Tail != -1)
        m_Slots[list.m_Tail].m_Next = slot;
    else
        list.m_Head = slot;
    list.m_Tail = slot;
}

// Joins the slot's neighbours to each other. With 5, 7, 9 in the list, taking out 7 makes 9 the
// next of 5 and 5 the previous of 9. The caller must pass the list that really holds the slot,
// because its head or tail changes when the slot is at an end.
void CBaseEntityList::Unlink(SlotList& list, int32_t slot) {
    EntitySlot& s = m_Slots[slot];
    if (s.m_Previous != -1)
        m_Slots[s.m_Previous].m_Next = s.m_Next;
    else
        list.m_Head = s.m_Next;
    if (s.m_Next != -1)
        m_Slots[s.m_Next].m_Previous = s.m_Previous;
    else
        list.m_Tail = s.m_Previous;
    s.m_Previous = slot;
    s.m_Next = slot;
}

EHandle CBaseEntityList::AddNetworkableEntity(IHandleEntity* entity, int32_t index, int32_t forcedSerial) {
    // The index comes from the server through the engine. A slot outside the
    // networked range may sit on the free list, and an occupied one is on the
    // active list: linking either again would tie the lists into knots.
    if (index < 0 || index >= MAX_NETWORKED_ENTITIES) {
        Warning("CBaseEntityList::AddNetworkableEntity: index %d is not a networked slot\n", index);
        return EHandle();
    }
    if (m_Slots[index].m_pEntity) {
        Warning("CBaseEntityList::AddNetworkableEntity: slot %d is already occupied\n", index);
        return EHandle();
    }
    return AddEntityAtSlot(entity, index, forcedSerial);
}

EHandle CBaseEntityList::AddNonNetworkableEntity(IHandleEntity* entity) {
    // Slots are taken from the head and returned at the tail, so a freed slot waits behind all
    // others already free before it is used again.
    const int32_t slot = m_Free.m_Head;
    if (slot == -1) {
        // What the server sends decides how many client-only entities exist
        // (fires on every burning entity, ropes per cable of a model, map
        // props): a full list refuses the newcomer, and its caller goes on
        // without it.
        if (!m_bWarnedFull) {
            m_bWarnedFull = true;
            Warning("CBaseEntityList::AddNonNetworkableEntity: no free slots, %d client-only entities already; "
                    "further ones are dropped until the level ends\n",
                    NUM_ENT_ENTRIES - kFirstClientOnlySlot);
        }
        return EHandle();
    }
    // The slot must leave the free list first, as the active list uses the same two link fields.
    Unlink(m_Free, slot);
    return AddEntityAtSlot(entity, slot, -1);
}

// Both ways of adding end here. The serial is settled before the handle is built, and the slot,
// link and own handle are all in place before OnAddEntity, so whatever the hook calls can already
// look the entity up.
EHandle CBaseEntityList::AddEntityAtSlot(IHandleEntity* entity, int32_t slot, int32_t forcedSerial) {
    EntitySlot& s = m_Slots[slot];
    s.m_pEntity = entity;
    // Without a forced serial the slot keeps the one left by its last removal. A forced one is cut
    // to 15 bits: 0x8001 becomes 0x0001.
    if (forcedSerial != -1) s.m_SerialNumber = forcedSerial & ENTITY_SERIAL_MASK;
    LinkToTail(m_Active, slot);
    const EHandle handle(slot, s.m_SerialNumber);
    entity->SetOwnHandle(handle);
    OnAddEntity(entity, handle);
    return handle;
}

void CBaseEntityList::RemoveEntityByHandle(EHandle handle) {
    // No handle names no slot; masking -1 would empty slot 4095.
    if (!handle.IsValid()) return;
    RemoveEntityAtSlot(handle.GetEntryIndex());
}

// The order matters: the entity loses its own handle first, then the hook runs while the old
// handle still resolves through the slot, and only afterwards does the slot empty and its serial
// move on. An empty slot is left alone, so a repeated removal does nothing.
void CBaseEntityList::RemoveEntityAtSlot(int32_t slot) {
    EntitySlot& s = m_Slots[slot];
    IHandleEntity* entity = s.m_pEntity;
    if (!entity) return;
    const EHandle oldHandle(slot, s.m_SerialNumber);
    entity->SetOwnHandle(EHandle());
    OnRemoveEntity(entity, oldHandle);
    s.m_pEntity = nullptr;
    // A handle with serial 12 stops matching once the slot holds 13. After 0x7FFF the serial wraps
    // to 0.
    s.m_SerialNumber = (s.m_SerialNumber + 1) & ENTITY_SERIAL_MASK;
    Unlink(m_Active, slot);
    // Networked slots stay off the free list because their index is chosen by the caller, not
    // taken from here.
    if (slot >= MAX_NETWORKED_ENTITIES) LinkToTail(m_Free, slot);
}

IHandleEntity* CBaseEntityList::LookupEntity(EHandle handle) const {
    if (!handle.IsValid()) return nullptr;
    const EntitySlot& s = m_Slots[handle.GetEntryIndex()];
    if (s.m_SerialNumber != handle.GetSerialNumber()) return nullptr;
    return s.m_pEntity;
}

// Despite its name this accepts client-only slots as well, up to the end of the array.
IHandleEntity* CBaseEntityList::LookupEntityByNetworkIndex(int32_t index) const {
    if (index < 0 || index >= NUM_ENT_ENTRIES) return nullptr;
    return m_Slots[index].m_pEntity;
}

EHandle CBaseEntityList::GetHandleAt(int32_t index) const {
    if (index < 0 || index >= NUM_ENT_ENTRIES) return EHandle();
    const IHandleEntity* entity = m_Slots[index].m_pEntity;
    // During a removal the entity's own handle is already cleared, so this answers no handle even
    // though the slot is still filled.
    return entity ? entity->GetOwnHandle() : EHandle();
}

void CBaseEntityList::OnAddEntity(IHandleEntity*, EHandle) {}
void CBaseEntityList::OnRemoveEntity(IHandleEntity*, EHandle) {}

// ---------------------------------------------------------------------------
// CClientEntityList

BaseEntityCapabilityQuery CClientEntityList::s_CapabilityQuery = nullptr;

// The list is empty at this point, so the release call only sets the counters to their starting
// values.
CClientEntityList::CClientEntityList() : m_PVSNotifierMap(&UnknownLess) { ReleaseAllEntities(); }

CClientEntityList::~CClientEntityList() {
    // Entities must go while this class's OnRemoveEntity is still in force and the containers it
    // updates still exist; the base destructor would reach only the empty hook.
    ReleaseAllEntities();
    m_PVSNotifyInfos.ClearAndFree();
    m_PVSNotifierMap.FreeAll();
    m_BaseEntities.ClearAndFree();
    m_Listeners.ClearAndFree();
}

bool CClientEntityList::UnknownLess(IClientUnknown* const& a, IClientUnknown* const& b) {
    // The addresses are compared as integers because the language promises no consistent order for
    // < on pointers to unrelated objects.
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

BaseEntityCapabilityQuery CClientEntityList::SetCapabilityQuery(BaseEntityCapabilityQuery query) {
    const BaseEntityCapabilityQuery previous = s_CapabilityQuery;
    s_CapabilityQuery = query;
    return previous;
}

int32_t CClientEntityList::CapabilityBits(C_BaseEntity* entity) const {
    return s_CapabilityQuery ? s_CapabilityQuery(entity) : 0;
}

EHandle CClientEntityList::AddNetworkableEntity(IClientUnknown* entity, int32_t index, int32_t forcedSerial) {
    return CBaseEntityList::AddNetworkableEntity(entity, index, forcedSerial);
}

EHandle CClientEntityList::AddNonNetworkableEntity(IClientUnknown* entity) {
    return CBaseEntityList::AddNonNetworkableEntity(entity);
}

IClientNetworkable* CClientEntityList::GetClientNetworkable(int32_t entityIndex) {
    if (entityIndex < 0 || entityIndex >= NUM_ENT_ENTRIES) return nullptr;
    // The cache is filled only for networked slots, so a client-only index answers null even when
    // its entity has a network part.
    return m_Cache[entityIndex].m_pNetworkable;
}

IClientUnknown* CClientEntityList::GetClientUnknownFromHandle(EHandle handle) {
    // The downcast relies on every listed entity being an IClientUnknown, the type this class's
    // own add methods take.
    return static_cast<IClientUnknown*>(LookupEntity(handle));
}

IClientNetworkable* CClientEntityList::GetClientNetworkableFromHandle(EHandle handle) {
    IClientUnknown* unknown = GetClientUnknownFromHandle(handle);
    return unknown ? unknown->GetNetworkPart() : nullptr;
}

IClientEntity* CClientEntityList::GetClientEntityFromHandle(EHandle handle) {
    IClientUnknown* unknown = GetClientUnknownFromHandle(handle);
    return unknown ? unknown->GetClientEntity() : nullptr;
}

C_BaseEntity* CClientEntityList::BaseEntityFromHandle(EHandle handle) {
    IClientUnknown* unknown = GetClientUnknownFromHandle(handle);
    return unknown ? unknown->GetEntityBase() : nullptr;
}

IClientRenderable* CClientEntityList::RenderableFromHandle(EHandle handle) {
    IClientUnknown* unknown = GetClientUnknownFromHandle(handle);
    return unknown ? unknown->GetRenderPart() : nullptr;
}

IClientThinkable* CClientEntityList::ThinkableFromHandle(EHandle handle) {
    IClientUnknown* unknown = GetClientUnknownFromHandle(handle);
    return unknown ? unknown->GetThinkPart() : nullptr;
}

IClientUnknown* CClientEntityList::GetListedEntity(int32_t index) {
    return static_cast<IClientUnknown*>(LookupEntityByNetworkIndex(index));
}

IClientEntity* CClientEntityList::GetClientEntity(int32_t entityIndex) {
    IClientUnknown* unknown = GetListedEntity(entityIndex);
    return unknown ? unknown->GetClientEntity() : nullptr;
}

C_BaseEntity* CClientEntityList::BaseEntityAtIndex(int32_t index) {
    IClientUnknown* unknown = GetListedEntity(index);
    return unknown ? unknown->GetEntityBase() : nullptr;
}

int32_t CClientEntityList::NumberOfEntities(bool includeNonNetworkable) {
    // Client-only entities without the capability bit are in neither count. With 100 networked
    // entities and 3 flagged ones the answer is 103 or 100.
    return includeNonNetworkable ? m_NumServerEnts + m_NumFlaggedEnts : m_NumServerEnts;
}

// Walks the active slots, passes over entities without a base entity, and remembers where it
// stopped so that NextListedEntity can go on from there.
C_BaseEntity* CClientEntityList::FirstListedEntity() {
    for (int32_t slot = FirstActiveSlot(); slot != -1; slot = NextActiveSlot(slot)) {
        C_BaseEntity* base = GetListedEntity(slot)->GetEntityBase();
        if (base) {
            m_pLastListed = base;
            m_LastListedSlot = slot;
            return base;
        }
    }
    m_pLastListed = nullptr;
    m_LastListedSlot = -1;
    return nullptr;
}

C_BaseEntity* CClientEntityList::NextListedEntity(C_BaseEntity* current) {
    if (!current) return nullptr;
    int32_t slot = -1;
    // The remembered slot is used only if it still holds the same entity; otherwise the walk has
    // to search.
    if (current == m_pLastListed && m_LastListedSlot != -1 &&
        BaseEntityAtIndex(m_LastListedSlot) == current) {
        slot = m_LastListedSlot;
    } else {
        // This handles a caller that resumes from an entity other than the last one returned: its
        // record leads to the unknown, whose own handle gives the slot.
        for (uint16_t i = m_BaseEntities.Head(); i != m_BaseEntities.InvalidIndex();
             i = m_BaseEntities.Next(i)) {
            if (m_BaseEntities[i].m_pBaseEntity == current) {
                slot = m_BaseEntities[i].m_pUnknown->GetOwnHandle().GetEntryIndex();
                break;
            }
        }
    }
    // An entity that is no longer listed ends the walk, with the same null as a finished one.
    if (slot == -1) return nullptr;
    for (slot = NextActiveSlot(slot); slot != -1; slot = NextActiveSlot(slot)) {
        C_BaseEntity* base = GetListedEntity(slot)->GetEntityBase();
        if (base) {
            m_pLastListed = base;
            m_LastListedSlot = slot;
            return base;
        }
    }
    m_pLastListed = nullptr;
    m_LastListedSlot = -1;
    return nullptr;
}

// Takes the head of the active list until none is left. Starting again from the head each time
// copes with releases that remove other entities too, since no saved next slot can go stale.
void CClientEntityList::ReleaseAllEntities() {
    while (FirstActiveSlot() != -1) {
        const int32_t slot = FirstActiveSlot();
        IClientUnknown* entity = GetListedEntity(slot);
        // The network part is preferred; the think part is asked only without one. An entity with
        // neither is simply unlisted below.
        if (IClientNetworkable* networkable = entity->GetNetworkPart())
            networkable->NetworkRelease();
        else if (IClientThinkable* thinkable = entity->GetThinkPart())
            thinkable->ReleaseThinkable();
        // An entity normally leaves the list as it is destroyed; one that is
        // still there is taken out here.
        if (GetListedEntity(slot) == entity) RemoveEntityAtSlot(slot);
    }
    m_NumServerEnts = 0;
    m_NumFlaggedEnts = 0;
    m_iMaxServerEnts = 0;
    m_iMaxUsedServerIndex = -1;
    // Lets the next level give its own warning when the client-only slots run out.
    m_bWarnedFull = false;
}

void CClientEntityList::AddListener(IClientEntityListener* listener) {
    // A listener added twice is kept once, so it hears of each event once and a single removal is
    // enough.
    if (!m_Listeners.Contains(listener)) m_Listeners.Append(listener);
}

void CClientEntityList::RemoveListener(IClientEntityListener* listener) {
    m_Listeners.RemoveFirstEqual(listener);
}

void CClientEntityList::OnAddEntity(IHandleEntity* handleEntity, EHandle handle) {
    IClientUnknown* entity = static_cast<IClientUnknown*>(handleEntity);
    const int32_t slot = handle.GetEntryIndex();
    // The bit splits the slots at 2048: 2047 is 0x7FF and lacks it, 2049 is 0x801 and has it.
    if (!(slot & ENTITY_SLOT_CLIENT_ONLY_BIT)) {
        ++m_NumServerEnts;
        if (slot > m_iMaxUsedServerIndex) m_iMaxUsedServerIndex = slot;
        m_Cache[slot].m_pNetworkable = entity->GetNetworkPart();
    }

    if (IClientRenderable* renderable = entity->GetRenderPart()) {
        if (IPVSNotify* notify = renderable->GetVisibilityNotifier()) {
            // The status starts at 0, meaning not visible, so the first sighting is reported as a
            // change.
            const uint16_t i = m_PVSNotifyInfos.Append(PVSNotifyInfo{notify, renderable, 0, 0});
            m_PVSNotifyInfos[i].m_PVSNotifiersLink = i;
            // Removal finds the record through this entry without asking the renderable again.
            m_PVSNotifierMap.Insert(entity, i);
        }
    }

    if (C_BaseEntity* base = entity->GetEntityBase()) {
        const bool counted = (CapabilityBits(base) & ENTITY_CAP_COUNTS_AS_NETWORKED) != 0;
        // The record and its position are stored before any listener is called, so a listener that
        // removes the entity at once leaves no record behind.
        m_Cache[slot].m_BaseEntityListIndex = m_BaseEntities.Append(BaseEntityEntry{base, entity, counted});
        if (counted) ++m_NumFlaggedEnts;
        // Counting down lets a listener remove itself during its call: anything moved into its
        // place has already been told.
        for (int32_t i = m_Listeners.Count() - 1; i >= 0; --i) m_Listeners[i]->OnEntityCreated(base);
    } else {
        m_Cache[slot].m_BaseEntityListIndex = 0xFFFF;
    }
}

// Undoes what OnAddEntity recorded. The slot still holds the entity throughout, so listeners can
// look it up one last time.
void CClientEntityList::OnRemoveEntity(IHandleEntity* handleEntity, EHandle handle) {
    IClientUnknown* entity = static_cast<IClientUnknown*>(handleEntity);
    const int32_t slot = handle.GetEntryIndex();
    if (!(slot & ENTITY_SLOT_CLIENT_ONLY_BIT)) {
        // This must be cleared before the highest index is recomputed, or the scan would find the
        // leaving entity again.
        m_Cache[slot].m_pNetworkable = nullptr;
        --m_NumServerEnts;
        if (slot >= m_iMaxUsedServerIndex) RecomputeHighestEntityUsed();
    }

    // The record goes by the map, not by what the renderable answers now: an
    // entity whose notifier went away since it entered must not leave a
    // record behind that the render end would still call.
    const uint16_t notifier = m_PVSNotifierMap.Find(entity);
    if (notifier != m_PVSNotifierMap.InvalidIndex()) {
        // The record goes first, because the map entry is what holds its index.
        m_PVSNotifyInfos.ReleaseNode(m_PVSNotifierMap[notifier]);
        m_PVSNotifierMap.RemoveAt(notifier);
    } else if (IClientRenderable* renderable = entity->GetRenderPart()) {
        if (renderable->GetVisibilityNotifier()) Warning("PVS notifier not in m_PVSNotifierMap\n");
    }

    const uint16_t listed = m_Cache[slot].m_BaseEntityListIndex;
    if (listed != 0xFFFF && m_BaseEntities[listed].m_bCountsAsNetworked) --m_NumFlaggedEnts;
    if (C_BaseEntity* base = entity->GetEntityBase()) {
        for (int32_t i = m_Listeners.Count() - 1; i >= 0; --i) m_Listeners[i]->OnEntityDeleted(base);
        // Forgetting the walk's position keeps a later entity allocated at the same address from
        // being taken for this one.
        if (base == m_pLastListed) {
            m_pLastListed = nullptr;
            m_LastListedSlot = -1;
        }
    }

    // The record is released only after the listeners have run, so it is still there for them, and
    // its position is read afresh here.
    uint16_t& position = m_Cache[slot].m_BaseEntityListIndex;
    if (position != 0xFFFF) {
        m_BaseEntities.ReleaseNode(position);
        position = 0xFFFF;
    }
}

// Scans down from the top networked slot to the first cached networkable. If slots 1, 5 and 9 are
// in use and 9 leaves, the answer becomes 5; with none left it stays -1.
void CClientEntityList::RecomputeHighestEntityUsed() {
    m_iMaxUsedServerIndex = -1;
    for (int32_t i = MAX_NETWORKED_ENTITIES - 1; i >= 0; --i) {
        if (m_Cache[i].m_pNetworkable) {
            m_iMaxUsedServerIndex = i;
            break;
        }
    }
}

IClientRenderable* CClientEntityList::GetPVSNotifierRenderable(int32_t i) const {
    return m_PVSNotifyInfos[static_cast<uint16_t>(i)].m_pRenderable;
}

// Called for a renderable found visible. The notifier hears of it only on the change from outside
// to inside; later sightings just mark the record as found, and repeats within a frame change
// nothing.
void CClientEntityList::PVSNotifier_FoundVisible(int32_t i) {
    PVSNotifyInfo& info = m_PVSNotifyInfos[static_cast<uint16_t>(i)];
    if (!(info.m_InPVSStatus & PVS_IN)) {
        info.m_InPVSStatus |= PVS_IN | PVS_FOUND_THIS_FRAME;
        info.m_pNotify->OnPVSStatusChanged(true);
    } else if (!(info.m_InPVSStatus & PVS_FOUND_THIS_FRAME)) {
        info.m_InPVSStatus |= PVS_FOUND_THIS_FRAME;
    }
}

// Must follow the frame's FoundVisible calls. A record found in frame one has status 3 and drops
// to 1 here; if frame two does not find it, this call sets it to 0 and reports that it left.
void CClientEntityList::PVSNotifiers_RenderEnd() {
    for (uint16_t i = m_PVSNotifyInfos.Head(); i != m_PVSNotifyInfos.InvalidIndex();
         i = m_PVSNotifyInfos.Next(i)) {
        PVSNotifyInfo& info = m_PVSNotifyInfos[i];
        if (!(info.m_InPVSStatus & PVS_IN)) continue;
        if (info.m_InPVSStatus & PVS_FOUND_THIS_FRAME) {
            info.m_InPVSStatus &= static_cast<uint8_t>(~PVS_FOUND_THIS_FRAME);
        } else {
            info.m_InPVSStatus &= static_cast<uint8_t>(~PVS_IN);
            info.m_pNotify->OnPVSStatusChanged(false);
        }
    }
}

// ---------------------------------------------------------------------------
// ClientEntityIterator

ClientEntityIterator::ClientEntityIterator() : m_CurBaseEntity(g_pClientEntityList->m_BaseEntities.Head()) {}

C_BaseEntity* ClientEntityIterator::Next() {
    auto& list = g_pClientEntityList->m_BaseEntities;
    while (m_CurBaseEntity != list.InvalidIndex()) {
        const CClientEntityList::BaseEntityEntry& entry = list[m_CurBaseEntity];
        // The position moves on before the entity is returned, so the caller may remove that
        // entity without losing its place.
        m_CurBaseEntity = list.Next(m_CurBaseEntity);
        IClientNetworkable* networkable = entry.m_pUnknown->GetNetworkPart();
        // An entity without a network part cannot be out of view in this sense, so it is returned.
        if (!networkable || !networkable->IsOutOfView()) return entry.m_pBaseEntity;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

namespace {
// Built on first use: objects made at load (the client tools) register as
// listeners while this file's own statics may not be built yet. Built
// before them, the list is also destroyed after them.
CClientEntityList& EntityListInstance() {
    static CClientEntityList s_list;
    return s_list;
}
}  // namespace

// Both pointers name the same object, so changes made through the base pointer still reach this
// class's hooks.
CClientEntityList* g_pClientEntityList = &EntityListInstance();
CBaseEntityList* g_pEntityList = &EntityListInstance();

// Asked for millions of times a frame: once the pointer above is set, the
// answer is one load rather than the guarded first-use check.
CClientEntityList& ClientEntityList() {
    // Static storage is zeroed before any constructor runs, so a call made early in loading reads
    // null here and falls back to building the list.
    if (CClientEntityList* list = g_pClientEntityList) return *list;
    return EntityListInstance();
}

// The exposed interface refers to the same list as the pointers above and goes through the
// first-use function, so it does not depend on their being set.
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientEntityList, IClientEntityList, VCLIENTENTITYLIST_INTERFACE_VERSION,
                                  EntityListInstance());
