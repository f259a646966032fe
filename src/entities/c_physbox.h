// The physics box: a brush the server simulates. The client keeps its mass
// and decides its shadow.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_PhysBox)

class C_PhysBox : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_PhysBox"; }  // 13
    const char* GetTypeLabel() const override { return "C_PhysBox"; }      // 16

    // None for a box that is hidden or asked to cast none, else a picture of
    // the brush.
    ShadowType_t GetShadowKind() override;

    // ---- Fields, in this order ----
    float m_mass = 0.0f;  // kilograms
};
