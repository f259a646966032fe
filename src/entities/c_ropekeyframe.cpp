#include "entities/c_ropekeyframe.h"

namespace {
int32_t g_LiveRopes = 0;
}

C_RopeKeyframe* C_RopeKeyframe::CreateFromKeyValues(C_BaseEntity* attachedTo,
                                                    const RopeKeyframeParams& params) {
    C_RopeKeyframe* rope = new C_RopeKeyframe;
    if (!rope) return nullptr;
    rope->m_hAttachedTo = attachedTo ? attachedTo->GetOwnHandle() : EHandle();
    rope->m_Params = params;
    ++g_LiveRopes;
    return rope;
}

void C_RopeKeyframe::ReleaseRope() {
    --g_LiveRopes;
    delete this;
}

int32_t C_RopeKeyframe::LiveCount() { return g_LiveRopes; }
