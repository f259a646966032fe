// The shadow control: the map's direction, colour, range and switch of the
// render-to-texture shadows, handed to the shadow manager.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_ShadowControl)

class C_ShadowControl : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_ShadowControl"; }  // 13
    const char* GetTypeLabel() const override { return "C_ShadowControl"; }      // 16

    bool WantsToDraw() override { return false; }
    // Every update passes all the values on, changed or not; none of the
    // base entity's handling runs.
    void OnDataChanged(int32_t updateType) override;

    // ---- Fields, in this order ----
    Vector m_shadowDirection;
    uint8_t m_shadowColor[4] = {};   // r, g, b, a
    float m_flShadowMaxDist = 0.0f;  // units
    uint8_t m_bDisableShadows = 0;
};
