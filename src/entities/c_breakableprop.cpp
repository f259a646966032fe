#include "entities/c_breakableprop.h"

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BreakableProp)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    NetClassEntry g_BreakablePropClass("CBreakableProp", &C_BreakableProp::CreateNetworked, nullptr,
                                       &DT_BreakableProp::g_RecvTable);
}  // namespace

// Damage reaches it: the server decides what breaks, but traces and effects
// ask whether the prop takes damage at all.
C_BreakableProp::C_BreakableProp() { m_nDamageMode = 2; }

IClientNetworkable* C_BreakableProp::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BreakableProp>(entityIndex, serial);
}

NetClassEntry* C_BreakableProp::GetNetClassEntry() { return &g_BreakablePropClass; }

void C_BreakableProp::SetFadeDistances(float minDist, float maxDist) {
    m_fadeMinDist = minDist;
    m_fadeMaxDist = maxDist;
}
