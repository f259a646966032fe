/*
 * Receives the shadow settings the server networks for this entity and hands them to the client
 * shadow manager. The receive table writes each value into its field by offset, the class entry
 * ties the server's class name to the factory, and OnDataChanged then pushes the fields on.
 */
#include "entities/c_shadowcontrol.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "render/clientshadowmgr.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SHADOW_FIELD(field) static_cast<int32_t>(offsetof(C_ShadowControl, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_ShadowControl)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Vector("m_shadowDirection", SHADOW_FIELD(m_shadowDirection)),
    NetProp_Int("m_shadowColor", SHADOW_FIELD(m_shadowColor), 4, 0, NetProxy_IntBytesLowFirst),
    NetProp_Float("m_flShadowMaxDist", SHADOW_FIELD(m_flShadowMaxDist)),
    NetProp_Int("m_bDisableShadows", SHADOW_FIELD(m_bDisableShadows), 1),
END_NET_RECV_TABLE()
// clang-format on
#undef SHADOW_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_ShadowControlClass("CShadowControl", &C_ShadowControl::CreateNetworked, nullptr,
                                       &DT_ShadowControl::g_RecvTable);
}  // namespace

IClientNetworkable* C_ShadowControl::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_ShadowControl>(entityIndex, serial);
}

NetClassEntry* C_ShadowControl::GetNetClassEntry() { return &g_ShadowControlClass; }

void C_ShadowControl::OnDataChanged(int32_t) {
    // Without a shadow manager the values stay in the fields and reach it only with a later
    // update.
    if (!g_pClientShadowMgr) return;
    g_pClientShadowMgr->SetCastDirection(m_shadowDirection);
    // The fourth colour byte is received but not passed on.
    g_pClientShadowMgr->SetShadowTint(m_shadowColor[0], m_shadowColor[1], m_shadowColor[2]);
    g_pClientShadowMgr->SetCastDistance(m_flShadowMaxDist);
    g_pClientShadowMgr->SetShadowsDisabled(m_bDisableShadows != 0);
}
