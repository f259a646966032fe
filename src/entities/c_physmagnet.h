// The physics magnet: a model the server simulates, whose shadow falls
// straight down whatever the light.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"

DECLARE_NET_RECV_TABLE(DT_PhysMagnet)

class C_PhysMagnet : public C_BaseAnimating {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_PhysMagnet"; }  // 13
    const char* GetTypeLabel() const override { return "C_PhysMagnet"; }      // 16

    // Always (0, 0, -1).
    bool GetShadowHeading(Vector* heading, ShadowType_t shadowType) const override;
    void PostDataUpdate(int32_t updateType) override { C_BaseAnimating::PostDataUpdate(updateType); }
};
