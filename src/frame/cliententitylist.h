// The client entity list: maps entity handles and network indexes to the
// client's entities. Networked entities sit in the slot of their network index
// (0 to 2047); client-only entities take slots from 2049 upwards. Serial
// numbers that move on at every removal make stale handles fail.
#pragma once
#include <cstdint>

#include "engine/cliententitylist.h"
#include "entities/ehandle.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlmap.h"
#include "lattice/utlvector.h"

class IHandleEntity;
class IClientUnknown;
class IClientNetworkable;
class IClientRenderable;
class IClientThinkable;
class IClientEntity;
class IPVSNotify;
class C_BaseEntity;

// Index bit of a client-only slot.
constexpr int32_t ENTITY_SLOT_CLIENT_ONLY_BIT = 0x800;
constexpr int32_t ENTITY_SERIAL_MASK = 0x7FFF;
// Capability bit of a client-only entity that counts with the networked ones.
constexpr int32_t ENTITY_CAP_COUNTS_AS_NETWORKED = 0x400;

class CBaseEntityList {
public:
    CBaseEntityList();
    // Not virtual: the list is a static object and is never deleted through
    // a base pointer.
    ~CBaseEntityList();
    CBaseEntityList(const CBaseEntityList&) = delete;
    CBaseEntityList& operator=(const CBaseEntityList&) = delete;

    // Enters `entity` at network slot `index`; a forced serial other than -1
    // replaces the slot's. Answers the entity's new handle, or none when the
    // index is not a networked slot or the slot is taken.
    EHandle AddNetworkableEntity(IHandleEntity* entity, int32_t index, int32_t forcedSerial = -1);
    // Enters `entity` at the first free client-only slot. With none free it
    // answers no handle, leaves the entity unlisted and warns once per level.
    EHandle AddNonNetworkableEntity(IHandleEntity* entity);
    // Empties the slot the handle names, whatever its serial.
    void RemoveEntityByHandle(EHandle handle);

    // The entity a handle names, when the slot's serial still matches.
    IHandleEntity* LookupEntity(EHandle handle) const;
    // The entity in a slot, whatever the serial; null outside the list.
    IHandleEntity* LookupEntityByNetworkIndex(int32_t index) const;
    // The own handle of the entity in a slot; none for a negative index or
    // an empty slot.
    EHandle GetHandleAt(int32_t index) const;
    int32_t GetSerialNumber(int32_t index) const { return m_Slots[index].m_SerialNumber; }

    // Occupied slots in order of addition: first slot, next slot, -1 at the end.
    int32_t FirstActiveSlot() const { return m_Active.m_Head; }
    int32_t NextActiveSlot(int32_t slot) const { return m_Slots[slot].m_Next; }

protected:
    virtual void OnAddEntity(IHandleEntity* entity, EHandle handle);
    virtual void OnRemoveEntity(IHandleEntity* entity, EHandle handle);

    void RemoveEntityAtSlot(int32_t slot);

private:
    struct EntitySlot {
        IHandleEntity* m_pEntity;
        int32_t m_SerialNumber;
        int32_t m_Previous;
        int32_t m_Next;
    };
    struct SlotList {
        int32_t m_Head = -1;
        int32_t m_Tail = -1;
    };

    EHandle AddEntityAtSlot(IHandleEntity* entity, int32_t slot, int32_t forcedSerial);
    void LinkToTail(SlotList& list, int32_t slot);
    void Unlink(SlotList& list, int32_t slot);

    EntitySlot m_Slots[NUM_ENT_ENTRIES];
    SlotList m_Active;
    SlotList m_Free;

protected:
    bool m_bWarnedFull = false;  // the no-free-slot warning was given in this level
};

// Told about every entity with a base entity as it enters and leaves the list.
class IClientEntityListener {
public:
    virtual void OnEntityCreated(C_BaseEntity* entity) = 0;
    virtual void OnEntityDeleted(C_BaseEntity* entity) = 0;

protected:
    ~IClientEntityListener() = default;
};

// How the list asks a base entity for its capability bits. The entity base
// class installs the query as the module loads; without one every entity
// answers 0.
using BaseEntityCapabilityQuery = int32_t (*)(C_BaseEntity* entity);

class CClientEntityList : public CBaseEntityList, public IClientEntityList {
public:
    CClientEntityList();
    virtual ~CClientEntityList();

    // IClientEntityList
    IClientNetworkable* GetClientNetworkable(int32_t entityIndex) override;
    IClientNetworkable* GetClientNetworkableFromHandle(EHandle handle) override;
    IClientUnknown* GetClientUnknownFromHandle(EHandle handle) override;
    IClientEntity* GetClientEntity(int32_t entityIndex) override;
    IClientEntity* GetClientEntityFromHandle(EHandle handle) override;
    int32_t NumberOfEntities(bool includeNonNetworkable) override;
    int32_t GetHighestEntityIndex() override { return m_iMaxUsedServerIndex; }
    void SetMaxEntities(int32_t maxEntities) override { m_iMaxServerEnts = maxEntities; }
    int32_t GetMaxEntities() override { return m_iMaxServerEnts; }

    // Only whole client entities enter this list.
    EHandle AddNetworkableEntity(IClientUnknown* entity, int32_t index, int32_t forcedSerial = -1);
    EHandle AddNonNetworkableEntity(IClientUnknown* entity);

    C_BaseEntity* BaseEntityFromHandle(EHandle handle);
    IClientRenderable* RenderableFromHandle(EHandle handle);
    IClientThinkable* ThinkableFromHandle(EHandle handle);
    C_BaseEntity* BaseEntityAtIndex(int32_t index);
    IClientUnknown* GetListedEntity(int32_t index);

    // Every entity with a base entity, in order of addition (client tools).
    C_BaseEntity* FirstListedEntity();
    C_BaseEntity* NextListedEntity(C_BaseEntity* current);

    // Releases every entity (level end, construction, destruction).
    void ReleaseAllEntities();

    void AddListener(IClientEntityListener* listener);
    void RemoveListener(IClientEntityListener* listener);

    // Returns the query it replaces.
    static BaseEntityCapabilityQuery SetCapabilityQuery(BaseEntityCapabilityQuery query);

    // Visibility notifiers. The view renderer walks the records while it
    // builds the world lists and reports each renderable it finds visible;
    // the render-end stage then tells those that were not found that they left.
    int32_t FirstPVSNotifier() const { return m_PVSNotifyInfos.Head(); }
    int32_t NextPVSNotifier(int32_t i) const { return m_PVSNotifyInfos.Next(static_cast<uint16_t>(i)); }
    static int32_t InvalidPVSNotifier() { return 0xFFFF; }
    IClientRenderable* GetPVSNotifierRenderable(int32_t i) const;
    void PVSNotifier_FoundVisible(int32_t i);
    void PVSNotifiers_RenderEnd();
    int32_t NumPVSNotifiers() const { return m_PVSNotifyInfos.Count(); }

    // Walks the base entities that are not dormant.
    friend class ClientEntityIterator;

protected:
    void OnAddEntity(IHandleEntity* entity, EHandle handle) override;
    void OnRemoveEntity(IHandleEntity* entity, EHandle handle) override;

private:
    struct SlotCache {
        IClientNetworkable* m_pNetworkable = nullptr;
        uint16_t m_BaseEntityListIndex = 0xFFFF;
    };
    struct BaseEntityEntry {
        C_BaseEntity* m_pBaseEntity;
        IClientUnknown* m_pUnknown;
        // Counted among the flagged entities when it entered: removal undoes
        // exactly that, whatever the entity answers as it goes.
        bool m_bCountsAsNetworked;
    };
    enum : uint8_t {
        PVS_IN = 0x1,
        PVS_FOUND_THIS_FRAME = 0x2,
    };
    struct PVSNotifyInfo {
        IPVSNotify* m_pNotify;
        IClientRenderable* m_pRenderable;
        uint8_t m_InPVSStatus;
        uint16_t m_PVSNotifiersLink;
    };

    int32_t CapabilityBits(C_BaseEntity* entity) const;
    void RecomputeHighestEntityUsed();
    static bool UnknownLess(IClientUnknown* const& a, IClientUnknown* const& b);

    SlotCache m_Cache[NUM_ENT_ENTRIES];
    int32_t m_NumServerEnts = 0;
    int32_t m_iMaxServerEnts = 0;
    int32_t m_NumFlaggedEnts = 0;
    int32_t m_iMaxUsedServerIndex = -1;

    CUtlLinkedList<BaseEntityEntry, uint16_t> m_BaseEntities;
    CUtlVector<IClientEntityListener*> m_Listeners;
    CUtlLinkedList<PVSNotifyInfo, uint16_t> m_PVSNotifyInfos;
    CUtlMap<IClientUnknown*, uint16_t> m_PVSNotifierMap;

    // Where the last listed-entity walk stood, so the next step is not a search.
    C_BaseEntity* m_pLastListed = nullptr;
    int32_t m_LastListedSlot = -1;

    static BaseEntityCapabilityQuery s_CapabilityQuery;
};

class ClientEntityIterator {
public:
    ClientEntityIterator();
    // The next base entity that is not dormant; null at the end.
    C_BaseEntity* Next();

private:
    uint16_t m_CurBaseEntity;
};

// The module-wide list and the pointers every part of the module reaches it by.
CClientEntityList& ClientEntityList();
extern CClientEntityList* g_pClientEntityList;
extern CBaseEntityList* g_pEntityList;
