// The conveyor belt: the server moves what lies on it; the client only
// scrolls the belt's texture at the networked speed, through the
// "ConveyorScroll" material proxy (render/conveyorproxy.cpp).
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_FuncConveyor)

class C_FuncConveyor : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_FuncConveyor"; }  // 13
    const char* GetTypeLabel() const override { return "C_FuncConveyor"; }      // 16

    float GetConveyorSpeed() const { return m_flConveyorSpeed; }

    // ---- Fields, in this order ----
    float m_flConveyorSpeed = 0.0f;  // units/s along the belt; negative runs backwards
};
