/*
 * Ties the physics box to its network name, receive table and creation function, and chooses its
 * shadow from the entity's effect flags.
 */
#include "entities/c_physbox.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_PhysBox)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_mass", static_cast<int32_t>(offsetof(C_PhysBox, m_mass))),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_PhysBoxClass("CPhysBox", &C_PhysBox::CreateNetworked, nullptr, &DT_PhysBox::g_RecvTable);

    // The shadow manager's kinds.
}  // namespace

IClientNetworkable* C_PhysBox::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PhysBox>(entityIndex, serial);
}

NetClassEntry* C_PhysBox::GetNetClassEntry() { return &g_PhysBoxClass; }

// The mask tests both flags at once, so either one alone is enough to drop the shadow. The flags
// are read on each call, so a change shows at the next query.
ShadowType_t C_PhysBox::GetShadowKind() {
    return (m_fEffects & (EF_NOSHADOW | EF_NODRAW)) ? kShadowTypeNone : kShadowTypeRenderToTexture;
}
