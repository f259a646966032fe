// Networked temporary entities: events, not lasting entities. The server
// sends a class and field values; the engine writes them into the class's one
// object, which lives as long as the module, and the object's post-update
// hook draws the effect at once.
//
// Every temp-entity object sits on the static list (newest first) so the
// start-up precache reaches every class. Objects the engine creates as
// entities through "CBaseTempEntity" sit on the dynamic list instead, are
// checked once a frame and deleted at every level start.
//
// A receiver class follows one pattern:
//
//     // header
//     DECLARE_NET_RECV_TABLE(DT_TEPuff)
//     class C_TEPuff : public C_BaseTempEntity {
//     public:
//         DECLARE_TEMP_ENTITY_CLASS(C_TEPuff)
//         C_TEPuff();                     // zeroes the received fields
//         void PostDataUpdate(int32_t updateType) override;  // draws the effect
//         float m_flScale;
//     };
//
//     // .cpp
//     BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEPuff, DT_BaseTempEntity)
//         NetProp_Float("m_flScale", TE_FIELD(C_TEPuff, m_flScale)),
//     END_NET_RECV_TABLE()
//     IMPLEMENT_TEMP_ENTITY_CLASS(C_TEPuff, "CTEPuff", DT_TEPuff)
#pragma once
#include <cstddef>
#include <cstdint>

#include "entities/iclientnetworkable.h"
#include "entities/iclientunknown.h"
#include "frame/recvprops.h"

struct datadesc_t;

DECLARE_NET_RECV_TABLE(DT_BaseTempEntity)

class C_BaseTempEntity : public IClientUnknown, public IClientNetworkable {
public:
    // Links the object at the head of the static list.
    C_BaseTempEntity();
    // Unlinks the object from the static list, so that an object that dies
    // before the module does (a test's, a dynamic one) leaves no dangling
    // entry for the precache pass.
    ~C_BaseTempEntity() override;
    C_BaseTempEntity(const C_BaseTempEntity&) = delete;
    C_BaseTempEntity& operator=(const C_BaseTempEntity&) = delete;

    // ---- IHandleEntity, IClientUnknown (main slots 0-8) ----
    // A temp entity is never in the entity list and has no handle.
    void SetOwnHandle(const EHandle&) override {}
    const EHandle& GetOwnHandle() const override;
    ICollideable* GetCollisionPart() override { return nullptr; }
    IClientNetworkable* GetNetworkPart() override { return this; }
    IClientRenderable* GetRenderPart() override { return nullptr; }
    IClientEntity* GetClientEntity() override { return nullptr; }
    C_BaseEntity* GetEntityBase() override { return nullptr; }
    IClientThinkable* GetThinkPart() override { return nullptr; }

    // ---- Main slots 9-16 ----
    virtual const char* GetClassTypeName() const { return "C_BaseTempEntity"; }  // 9
    virtual datadesc_t* GetSaveFieldList() { return nullptr; }                    // 10
    virtual const char* GetTypeLabel() const { return "C_BaseTempEntity"; }       // 11
    virtual void ReservedSlot12() {}                                              // 12
    // The engine made this object as an entity: it joins the dynamic list.
    virtual bool Init(int32_t entityIndex, int32_t serialNumber);  // 13
    // Loads what the class draws with; once, at start-up.
    virtual void Precache() {}                          // 14
    // True when a dynamic object's life is over.
    virtual bool ShouldDestroy() { return false; }      // 15
    virtual bool ReservedSlot16() { return false; }     // 16

    // ---- IClientNetworkable ----
    IClientUnknown* GetOwnerUnknown() override { return this; }
    // The objects are never released by the engine: the static ones live
    // with the module, the dynamic ones go at the next level start.
    void NetworkRelease() override {}
    NetClassEntry* GetNetClassEntry() override;
    void OnTransmitStateChanged(int32_t) override {}
    void OnBeforeDataChange(int32_t) override {}
    void OnDataChanged(int32_t) override {}
    void BeforeDataUpdate(int32_t) override {}
    // Each class draws its effect here from the fields just received.
    void PostDataUpdate(int32_t) override {}
    bool IsOutOfView() override { return false; }
    int32_t GetEntityIndex() const override { return 0; }
    void HandleEntityMessage(int32_t, CBitStreamReader&) override {}
    // Receive-table offsets count from the start of the object.
    void* GetReceiveBase() override { return static_cast<C_BaseTempEntity*>(this); }

    // ---- The two lists (heads below) ----
    C_BaseTempEntity* GetNext() const { return m_pNext; }
    C_BaseTempEntity* GetNextDynamic() const { return m_pNextDynamic; }

    // Every object on the static list precaches, newest first. Start-up.
    static void PrecacheAllClasses();
    // Deletes every dynamic object whose life is over; the survivors are
    // relinked head first, so they end in reverse order. Once a frame.
    static void PruneDynamicList();
    // Deletes every dynamic object. Level start and shutdown.
    static void ClearDynamicTempEnts();

    // The frame's names for the three passes above.
    static void PrecacheAll() { PrecacheAllClasses(); }
    static void ExpireDynamicTempEnts() { PruneDynamicList(); }
    static void DeleteDynamicTempEnts() { ClearDynamicTempEnts(); }

protected:
    // An object made as an entity: it stays off the static list, whose walk
    // must never meet an object the dynamic list has deleted.
    struct DynamicObject {};
    explicit C_BaseTempEntity(DynamicObject);

private:
    friend IClientNetworkable* CreateBaseTempEntity(int32_t entityIndex, int32_t serialNumber);

    C_BaseTempEntity* m_pNext = nullptr;         // static list, borrowed
    C_BaseTempEntity* m_pNextDynamic = nullptr;  // dynamic list, borrowed; null when not on it
};

// Heads of the static list (every temp-entity object of the module, newest
// first) and of the dynamic list (objects made as entities, newest first
// until a check relinks them). Only the class links and unlinks.
extern C_BaseTempEntity* g_TempEntityList;
extern C_BaseTempEntity* g_DynamicTempEntityList;

// Create function of "CBaseTempEntity": a new object on the dynamic list,
// null when it cannot be allocated.
IClientNetworkable* CreateBaseTempEntity(int32_t entityIndex, int32_t serialNumber);

// ---- The receiver pattern ----

// Offset of a receiver's field from the start of its object.
#define TE_FIELD(className, field)                                                     \
    ([]() {                                                                            \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
            return static_cast<int32_t>(offsetof(className, field));                   \
        _Pragma("GCC diagnostic pop")                                                  \
    }())

// Inside the public part of a receiver class: its event create function, its
// one object, its class record and its name.
#define DECLARE_TEMP_ENTITY_CLASS(className)                              \
    static IClientNetworkable* CreateEvent();                             \
    static className* Instance();                                         \
    NetClassEntry* GetNetClassEntry() override;                           \
    const char* GetClassTypeName() const override { return #className; } \
    const char* GetTypeLabel() const override { return #className; }

// Opens a receiver's table: its first property, "baseclass", embeds the
// parent's table.
#define BEGIN_TEMP_ENTITY_RECV_TABLE(tableName, parentTable) \
    BEGIN_NET_RECV_TABLE(tableName)                          \
    NetProp_DataTable("baseclass", 0, 0, &parentTable::g_RecvTable),

// In the receiver's .cpp: the one object, built at load with the receiver's
// fields zeroed, and the class record whose create-event function hands the
// engine that object.
#define IMPLEMENT_TEMP_ENTITY_CLASS(className, serverClassName, tableName)                          \
    namespace {                                                                                     \
    className g_##className##Object;                                                                \
    NetClassEntry g_##className##Class(serverClassName, nullptr, &className::CreateEvent,           \
                                       &tableName::g_RecvTable);                                    \
    }                                                                                               \
    IClientNetworkable* className::CreateEvent() { return g_##className##Object.GetNetworkPart(); } \
    className* className::Instance() { return &g_##className##Object; }                             \
    NetClassEntry* className::GetNetClassEntry() { return &g_##className##Class; }
