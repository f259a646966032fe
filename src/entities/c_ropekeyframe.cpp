/*
 * Makes ropes in two ways: CreateNetworked for those the server sends, and CreateFromKeyValues for
 * those made locally. Only the local path fills in the parameters and raises the live count.
 */
#include "entities/c_ropekeyframe.h"

#include "entities/networkedfactory.h"
#include "frame/recvprops.h"

// The rope's properties carry the few entity fields it needs themselves, so
// the table has no base-class property.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_RopeKeyframe)
END_NET_RECV_TABLE()
// clang-format on

namespace {
int32_t g_LiveRopes = 0;

NetClassEntry g_RopeKeyframeClass("CRopeKeyframe", &C_RopeKeyframe::CreateNetworked, nullptr,
                                  &DT_RopeKeyframe::g_RecvTable);
}  // namespace

IClientNetworkable* C_RopeKeyframe::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_RopeKeyframe>(entityIndex, serial);
}

NetClassEntry* C_RopeKeyframe::GetNetClassEntry() { return &g_RopeKeyframeClass; }

C_RopeKeyframe* C_RopeKeyframe::CreateFromKeyValues(C_BaseEntity* attachedTo,
                                                    const RopeKeyframeParams& params) {
    C_RopeKeyframe* rope = new C_RopeKeyframe;
    if (!rope) return nullptr;
    rope->m_hAttachedTo = attachedTo ? attachedTo->GetOwnHandle() : EHandle();
    rope->m_Params = params;
    ++g_LiveRopes;
    return rope;
}

// Pairs with CreateFromKeyValues. A rope from CreateNetworked was never counted, so releasing it
// here would put LiveCount one too low. The pointer is dead after the call.
void C_RopeKeyframe::ReleaseRope() {
    --g_LiveRopes;
    delete this;
}

int32_t C_RopeKeyframe::LiveCount() { return g_LiveRopes; }
