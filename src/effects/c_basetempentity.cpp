#include "effects/c_basetempentity.h"

#include <new>

#include "engine/recvtable.h"

// The base table has no fields: every receiver embeds it as "baseclass".
// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseTempEntity)
END_NET_RECV_TABLE()
// clang-format on

namespace {
NetClassEntry g_BaseTempEntityClass("CBaseTempEntity", &CreateBaseTempEntity, nullptr,
                                    &DT_BaseTempEntity::g_RecvTable);
}  // namespace

// Constant-initialised: static objects of other files link themselves in
// before this file's initialisers may have run.
constinit C_BaseTempEntity* g_TempEntityList = nullptr;
constinit C_BaseTempEntity* g_DynamicTempEntityList = nullptr;

C_BaseTempEntity::C_BaseTempEntity() : m_pNext(g_TempEntityList) { g_TempEntityList = this; }

C_BaseTempEntity::C_BaseTempEntity(DynamicObject) {}

C_BaseTempEntity::~C_BaseTempEntity() {
    // Static objects die newest first at module exit, so this is then always
    // the head and the walk ends at once.
    for (C_BaseTempEntity** link = &g_TempEntityList; *link; link = &(*link)->m_pNext) {
        if (*link == this) {
            *link = m_pNext;
            break;
        }
    }
}

const EHandle& C_BaseTempEntity::GetOwnHandle() const {
    static constexpr EHandle kNoHandle;
    return kNoHandle;
}

NetClassEntry* C_BaseTempEntity::GetNetClassEntry() { return &g_BaseTempEntityClass; }

bool C_BaseTempEntity::Init(int32_t, int32_t) {
    m_pNextDynamic = g_DynamicTempEntityList;
    g_DynamicTempEntityList = this;
    return true;
}

void C_BaseTempEntity::PrecacheAllClasses() {
    for (C_BaseTempEntity* te = g_TempEntityList; te; te = te->m_pNext) te->Precache();
}

void C_BaseTempEntity::PruneDynamicList() {
    C_BaseTempEntity* survivors = nullptr;
    C_BaseTempEntity* next = nullptr;
    for (C_BaseTempEntity* te = g_DynamicTempEntityList; te; te = next) {
        next = te->m_pNextDynamic;
        if (te->ShouldDestroy()) {
            delete te;
        } else {
            te->m_pNextDynamic = survivors;
            survivors = te;
        }
    }
    g_DynamicTempEntityList = survivors;
}

void C_BaseTempEntity::ClearDynamicTempEnts() {
    C_BaseTempEntity* next = nullptr;
    for (C_BaseTempEntity* te = g_DynamicTempEntityList; te; te = next) {
        next = te->m_pNextDynamic;
        delete te;
    }
    g_DynamicTempEntityList = nullptr;
}

IClientNetworkable* CreateBaseTempEntity(int32_t entityIndex, int32_t serialNumber) {
    C_BaseTempEntity* te = new (std::nothrow) C_BaseTempEntity(C_BaseTempEntity::DynamicObject{});
    if (!te) return nullptr;
    te->Init(entityIndex, serialNumber);
    return te->GetNetworkPart();
}
