// Dynamic props (model props the server animates) and prop doors, the
// dynamic props that swing or slide and that the client's own traces and
// physics must meet where they stand.
#pragma once
#include <cstdint>

#include "entities/c_breakableprop.h"

DECLARE_NET_RECV_TABLE(DT_DynamicProp)
DECLARE_NET_RECV_TABLE(DT_BasePropDoor)

class C_DynamicProp : public C_BreakableProp {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_DynamicProp"; }  // 13
    const char* GetTypeLabel() const override { return "C_DynamicProp"; }      // 16

    // With hitbox render boxes: the box around the hitboxes, in the prop's
    // own frame, computed at most once per frame (bone setup is the cost);
    // a zero box without studio data or a sequence. Otherwise the animated
    // entity's bounds.
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    // Only a sequence that moves needs the client's animation update.
    bool WantsClientSideUpdate() override;  // 157

    // ---- Fields, in this order ----
    uint8_t m_bUseHitboxesForRenderBox = 0;
    int32_t m_iCachedFrameCount = -1;  // frame of the cached hitbox box; -1 none yet
    Vector m_vecCachedRenderMins;
    Vector m_vecCachedRenderMaxs;
};

class C_BasePropDoor : public C_DynamicProp {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_BasePropDoor"; }  // 13
    const char* GetTypeLabel() const override { return "C_BasePropDoor"; }      // 16

    // On creation the door becomes physics-solid with a shadow object that
    // follows it without being pushed; later updates move that object to
    // the door over one tick.
    void OnDataChanged(int32_t updateType) override;
    // The ray against the door's collision model where it stands.
    bool TraceAgainstShape(const RaySweep& ray, uint32_t mask, TraceResult& trace) override;  // 39
};
