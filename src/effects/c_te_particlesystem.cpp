/*
 * Registers the base particle event with the engine and supplies its objects in two ways.
 * CreateEvent and Instance share one static object, so whatever is written through one is seen
 * through the other, while CreateObject allocates a separate object per call.
 */
#include "effects/c_te_particlesystem.h"

#include <new>

#include "engine/recvtable.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEParticleSystem, DT_BaseTempEntity)
    NetProp_Float("m_vecOrigin[0]", TE_FIELD(C_TEParticleSystem, m_vecOrigin.x)),
    NetProp_Float("m_vecOrigin[1]", TE_FIELD(C_TEParticleSystem, m_vecOrigin.y)),
    NetProp_Float("m_vecOrigin[2]", TE_FIELD(C_TEParticleSystem, m_vecOrigin.z)),
END_NET_RECV_TABLE()
// clang-format on

namespace {
C_TEParticleSystem g_C_TEParticleSystemObject;
NetClassEntry g_C_TEParticleSystemClass("CTEParticleSystem", &C_TEParticleSystem::CreateObject,
                                        &C_TEParticleSystem::CreateEvent, &DT_TEParticleSystem::g_RecvTable);
}  // namespace

IClientNetworkable* C_TEParticleSystem::CreateEvent() { return g_C_TEParticleSystemObject.GetNetworkPart(); }
C_TEParticleSystem* C_TEParticleSystem::Instance() { return &g_C_TEParticleSystemObject; }
NetClassEntry* C_TEParticleSystem::GetNetClassEntry() { return &g_C_TEParticleSystemClass; }

IClientNetworkable* C_TEParticleSystem::CreateObject(int32_t entityIndex, int32_t serialNumber) {
    // The tag selects the constructor for dynamic objects; the static object above uses the
    // default one.
    C_TEParticleSystem* te = new (std::nothrow) C_TEParticleSystem(DynamicObject{});
    if (!te) return nullptr;
    // Init runs before the engine receives the network part.
    te->Init(entityIndex, serialNumber);
    return te->GetNetworkPart();
}
