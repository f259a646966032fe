// A networked beam drawn along a quadratic curve from the entity to a target
// point through a control point.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_QuadraticBeam)

class C_QuadraticBeam : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CEnvQuadraticBeam"; }  // 13
    const char* GetTypeLabel() const override { return "C_QuadraticBeam"; }        // 16

    // The box of the three points, relative to the render origin.
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    int32_t DrawModel(int32_t flags) override;

    // ---- Networked ----
    Vector m_targetPosition;   // end point, world space
    Vector m_controlPosition;  // control point, world space
    float m_scrollRate = 0.0f;  // texture scroll per second
    float m_flWidth = 0.0f;     // world units
};
