// Point cameras: views the server places in a map for monitors to show.
// Every camera is listed, newest first; the view renderer walks the list
// and renders the active ones.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_PointCamera)

class C_PointCamera : public C_BaseEntity {
public:
    // Joins the head of the camera list; inactive and without fog.
    C_PointCamera();
    // Leaves the list.
    ~C_PointCamera() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_PointCamera"; }  // 13
    const char* GetTypeLabel() const override { return "C_PointCamera"; }      // 16

    bool WantsToDraw() override { return false; }

    C_PointCamera* NextCamera() const { return m_pNext; }

    // ---- Fields, in this order ----
    float m_FOV = 0.0f;  // degrees
    float m_Resolution = 0.0f;
    uint8_t m_bFogEnable = 0;
    uint8_t m_FogColor[4] = {};  // r, g, b, a
    float m_flFogStart = 0.0f;   // units
    float m_flFogEnd = 0.0f;     // units
    uint8_t m_bActive = 0;
    uint8_t m_bUseScreenAspectRatio = 0;
    C_PointCamera* m_pNext = nullptr;  // the next older camera; not owned
};

// The newest camera; null when there is none.
C_PointCamera* GetPointCameraList();
