/*
 * Ties the physics magnet to its network name, creation function and a receive table that adds
 * nothing to the animated entity's, and fixes its shadow direction.
 */
#include "entities/c_physmagnet.h"

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_PhysMagnet)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    NetClassEntry g_PhysMagnetClass("CPhysMagnet", &C_PhysMagnet::CreateNetworked, nullptr,
                                    &DT_PhysMagnet::g_RecvTable);
}  // namespace

IClientNetworkable* C_PhysMagnet::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PhysMagnet>(entityIndex, serial);
}

NetClassEntry* C_PhysMagnet::GetNetClassEntry() { return &g_PhysMagnetClass; }

// The shadow type is ignored, and the answer is true even when no output is given.
bool C_PhysMagnet::GetShadowHeading(Vector* heading, ShadowType_t) const {
    if (heading) *heading = Vector(0.0f, 0.0f, -1.0f);
    return true;
}
