// The breakable prop: the networked base of every prop that can be damaged
// and broken into pieces. The client only sets the fade distances a piece
// of a broken model is given and keeps the word of break data pieces share.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"

DECLARE_NET_RECV_TABLE(DT_BreakableProp)

class C_BreakableProp : public C_BaseAnimating {
public:
    C_BreakableProp();

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_BreakableProp"; }  // 13
    const char* GetTypeLabel() const override { return "C_BreakableProp"; }      // 16

    // The break code gives each piece of a broken model the fade range its
    // data names. The range is the animated entity's, which drawing fades by.
    virtual void SetFadeDistances(float minDist, float maxDist);

    float FadeMinDistance() const { return m_fadeMinDist; }
    float FadeMaxDistance() const { return m_fadeMaxDist; }
    int32_t BreakData() const { return m_iBreakData; }

    // ---- Fields, in this order ----
    // Shared by every piece of one broken model.
    int32_t m_iBreakData = 0;
};
