// A map light's glow: a screen-facing halo at a point, shown inside a
// window of distances and, when one-sided, dark from behind. The entity owns
// one glow overlay and fills it from the server's state; the overlay list
// draws it.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "render/glowoverlay.h"

DECLARE_NET_RECV_TABLE(DT_LightGlow)

class C_LightGlowOverlay : public CGlowOverlay {
public:
    ~C_LightGlowOverlay() override = default;
    // The sprite's own sizes, its colour faded by distance and by how much of
    // the glow is visible; black from behind a one-sided glow. The view
    // angle plays no part.
    void ComputeSpriteColorAndSize(float dot, const Sprite& sprite, float* width, float* height,
                                   Vector* color) override;

    Vector m_vecOrigin;     // where distances are measured from
    Vector m_vecDirection;  // facing, unit length
    int32_t m_nMinDist = 0;       // units; dark at or nearer than this
    int32_t m_nMaxDist = 0;       // full strength from here
    int32_t m_nOuterMaxDist = 0;  // faded out again here; only above m_nMaxDist
    bool m_bOneSided = false;
};

class C_LightGlow : public C_BaseEntity {
public:
    static constexpr int32_t kSpawnFlagOneSided = 0x1;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_LightGlow"; }  // 13
    const char* GetTypeLabel() const override { return "C_LightGlow"; }      // 16

    ~C_LightGlow() override = default;

    bool WantsToDraw() override { return false; }
    void OnTransmitStateChanged(int32_t state) override;
    void OnDataChanged(int32_t updateType) override;
    // Keeps the overlay on the glow's current place, so a parented glow
    // follows its parent.
    void StepFrame() override;

    // ---- Networked ----
    int32_t m_nHorizontalSize = 0;  // world units
    int32_t m_nVerticalSize = 0;
    int32_t m_nMinDist = 0;
    int32_t m_nMaxDist = 0;
    int32_t m_nOuterMaxDist = 0;
    int32_t m_spawnflags = 0;  // kSpawnFlagOneSided
    C_LightGlowOverlay m_Glow;
    float m_flGlowProxySize = 0.0f;  // world units of the visibility proxy
};
