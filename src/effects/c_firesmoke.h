// A fire at a point ("CFireSmoke"): four flame sprites that spread out and
// rise as the fire grows, optionally four more that only show from above or
// below, and optionally a column of lit smoke. The server sends a target
// size and the time to reach it; the client ramps toward it every frame.
#pragma once
#include <cstdint>

#include "effects/litsmokeemitter.h"
#include "entities/c_baseentity.h"
#include "math/vector.h"
#include "render/c_sprite.h"

DECLARE_NET_RECV_TABLE(DT_FireSmoke)

// Brightness 0..255 of a flame sprite by d, the z of the unit vector from
// the view to the sprite: full from the side, fading out toward straight
// above or below.
int32_t FireSpriteBrightness(float d);
// The flame seen from above: the reverse, full only near straight above or
// below and dark from the side.
int32_t FireFromAboveBrightness(float d);

class C_FireSprite : public C_Sprite {
public:
    const char* GetClassTypeName() const override { return "C_FireSprite"; }  // 13
    const char* GetTypeLabel() const override { return "C_FireSprite"; }      // 16
    int32_t DrawModel(int32_t flags) override;
    // Owned by its fire: a list that lets go of it ("-tools" lists it) only
    // takes it out; the fire destroys it.
    void NetworkRelease() override;

    Vector m_vecMoveDir;  // unit, horizontal: where a child flame drifts
    bool m_bFadeFromAbove = false;
};

class C_FireFromAboveSprite : public C_Sprite {
public:
    const char* GetClassTypeName() const override { return "C_FireFromAboveSprite"; }  // 13
    const char* GetTypeLabel() const override { return "C_FireFromAboveSprite"; }      // 16
    int32_t DrawModel(int32_t flags) override;
    void NetworkRelease() override;
};

class C_FireSmoke : public C_BaseEntity {
public:
    static constexpr int32_t kFlames = 4;
    // m_nFlags bits.
    static constexpr int32_t kFlagActive = 0x01;
    static constexpr int32_t kFlagSmoke = 0x02;
    static constexpr int32_t kFlagSmokeClipped = 0x04;  // set here, under a ceiling
    static constexpr int32_t kFlagFromAbove = 0x10;
    static constexpr float kSmokeInterval = 0.5f;   // s between smoke particles
    static constexpr float kClipProbeHeight = 184.0f;  // units above the fire
    static constexpr uint32_t kClipProbeMask = 0x400B;

    C_FireSmoke();
    ~C_FireSmoke() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_FireSmoke"; }  // 13
    const char* GetTypeLabel() const override { return "C_FireSmoke"; }      // 16

    void OnDataChanged(int32_t updateType) override;
    // False only while an owner exists and is fully transparent.
    bool WantsToDraw() override;
    void StepFrame() override;

    // Sets the sprites up from the received fields; run on the first update.
    void Start();
    // Clip probe, scale ramp, animation, flame placement and smoke.
    void Update();

    static void RecvProxy_Scale(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_ScaleTime(const NetReceiveProxyData* data, void* object, void* out);

    // ---- Received ----
    float m_flStartScale = 0.0f;
    float m_flScale = 0.0f;      // target
    float m_flScaleTime = 0.0f;  // s to reach it; -1 at once
    int32_t m_nFlags = 0;
    int32_t m_nFlameModelIndex = 0;
    int32_t m_nFlameFromAboveModelIndex = 0;

    // ---- Scale ramp ----
    float m_flScaleRegister = 0.0f;  // the current scale
    float m_flScaleStart = 0.0f;
    float m_flScaleEnd = 0.0f;
    float m_flScaleTimeStart = 0.0f;  // client seconds
    float m_flScaleTimeEnd = 0.0f;

    float m_flChildFlameSpread = 64.0f;  // units per unit of sprite scale
    Vector m_vecClipPlaneNormal;
    float m_flClipPlaneDist = 0.0f;
    float m_flClipPerc = 1.0f;  // smoke lives are scaled by it under a ceiling
    bool m_bClipTested = false;
    bool m_bFadingOut = false;  // shrinking to nothing: the scale may reach 0

    CSmartPtr<CLitSmokeEmitter> m_pSmokeEmitter;
    C_FireSprite m_entFlames[kFlames];
    C_FireFromAboveSprite m_entFlamesFromAbove[kFlames];
    float m_entFlameScales[kFlames] = {};
    float m_flSmokeSpawnInterval = -1.0f;  // s; -1 before the start
    float m_flTimeToNextSmoke = 0.0f;      // s

private:
    void ClipProbe();
    void RampScale();
    void AnimateSprites();
    void PlaceFlames();
    void EmitSmoke();
    // False when the particle budget refused.
    bool SpawnSmokeParticle();
    // The sprite j of all eight in use (from-above ones only with their flag).
    int32_t SpriteCount() const { return (m_nFlags & kFlagFromAbove) ? 2 * kFlames : kFlames; }
    C_Sprite& SpriteAt(int32_t j) { return j < kFlames ? static_cast<C_Sprite&>(m_entFlames[j]) : m_entFlamesFromAbove[j - kFlames]; }
};
