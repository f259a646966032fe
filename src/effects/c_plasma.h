// A burning blob of plasma ("CPlasma"): six flickering flame sprites that
// drift outward and rise as they grow, one pulsing glow sprite, all scaled
// by a size the server ramps over time, and scorch decals dropped on the
// world while it is large. The sprites are the entity's own, never sent.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "math/vector.h"
#include "render/c_sprite.h"

DECLARE_NET_RECV_TABLE(DT_Plasma)

class C_PlasmaSprite : public C_Sprite {
public:
    const char* GetClassTypeName() const override { return "C_PlasmaSprite"; }  // 13
    const char* GetTypeLabel() const override { return "C_PlasmaSprite"; }      // 16

    Vector m_vecMoveDir;  // unit, z = 0: where the flame drifts
};

class C_Plasma : public C_BaseEntity {
public:
    static constexpr int32_t kFlames = 6;
    static constexpr int32_t kFlagActive = 0x01;
    static constexpr float kDecalInterval = 0.05f;  // s of frame time between scorch decals
    static constexpr float kMinScorchScale = 0.1f;  // no decals at or below this scale
    // Decals one frame may drop at most: a frame time far past the interval
    // (or an infinite one) must not keep the loop going.
    static constexpr int32_t kMaxDecalsPerFrame = 32;

    C_Plasma();
    ~C_Plasma() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_Plasma"; }  // 13
    const char* GetTypeLabel() const override { return "C_Plasma"; }      // 16

    bool WantsToDraw() override { return true; }
    void OnDataChanged(int32_t updateType) override;
    void StepFrame() override;

    void Start();
    void StepEffect();
    void StepScorch();
    void StepScale();
    void StepAnimation();
    void StepFlames();

    static void RecvProxy_Scale(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_ScaleTime(const NetReceiveProxyData* data, void* object, void* out);

    // ---- Received ----
    float m_flStartScale = 0.0f;
    float m_flScale = 0.0f;      // target
    float m_flScaleTime = 0.0f;  // s to reach it; -1 at once
    int32_t m_nFlags = 0;
    int32_t m_nPlasmaModelIndex = 0;   // odd flames
    int32_t m_nPlasmaModelIndex2 = 0;  // even flames
    int32_t m_nGlowModelIndex = 0;

    float m_flScaleRegister = 0.0f;  // the current scale
    // ---- Ramp ----
    float m_flScaleStart = 0.0f;
    float m_flScaleEnd = 0.0f;
    float m_flScaleTimeStart = 0.0f;  // client seconds
    float m_flScaleTimeEnd = 0.0f;

    C_PlasmaSprite m_entFlames[kFlames];
    float m_entFlameScales[kFlames] = {};
    C_Sprite m_entGlow;
    float m_flGlowScale = 0.0f;  // the current scale when the glow last moved

    float m_flDecalInterval = kDecalInterval;
    float m_flDecalTimer = 0.0f;  // s of frame time to the next decal
};
