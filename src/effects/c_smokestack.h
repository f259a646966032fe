// A map's smoke column: a steady jet of lit smoke along the entity's up
// axis, spread over a circle at its base, pushed by a wind and optionally
// twisting about the axis. Unseen stacks stop emitting and moving once their
// first few seconds are over.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/prototypeappeffect.h"
#include "effects/litsmokeemitter.h"
#include "math/vector.h"

class CMeshWriter;

DECLARE_NET_RECV_TABLE(DT_SmokeStack)

struct SmokeStackParticle : public Particle {
    Vector m_Velocity;      // units/s
    Vector m_vAccel;        // units/s², the wind at birth
    float m_flAge;          // seconds
    float m_flRoll;         // degrees
    float m_flRollDelta;    // degrees/s
    float m_flSortDepth;    // view-space z
};
static_assert(sizeof(SmokeStackParticle) <= kParticleBlockBytes, "a smoke stack particle fits the manager's block");
static_assert(sizeof(void*) != 4 || sizeof(SmokeStackParticle) <= 64, "the 32-bit layout stays small");

class C_SmokeStack : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    // A new stack emits and moves whether seen or not for this long, so its
    // column is there when a player first looks.
    static constexpr float kAlwaysSimulateTime = 5.0f;  // seconds
    // Particles one update may emit at most: the whole budget. A rate the
    // server may set arbitrarily high cannot hold the frame in the loop.
    static constexpr int32_t kMaxEmitsPerUpdate = kMaxTotalParticles;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_SmokeStack();
    ~C_SmokeStack() override;

    const char* GetClassTypeName() const override { return "CSmokeStack"; }  // 13
    const char* GetTypeLabel() const override { return "C_SmokeStack"; }     // 16

    void OnDataChanged(int32_t updateType) override;
    // Ends the always-simulate window; the stack stays.
    void RunClientThink() override;

    // ---- IPrototypeAppEffect ----
    void Start(CParticleMgr* mgr, IPrototypeArgAccess* args) override;
    bool GetPropEditInfo(NetReceiveTable** table, void** object) override;

    // ---- IParticleEffect ----
    void Update(float dt) override;
    void PrepareDrawPass(const Matrix4x4&) override { m_Lighting.PrepareDrawPass(); }
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    const char* GetEffectName() override { return "C_SmokeStack"; }

    // Base colour, lights and render alpha from the networked values.
    void RefreshLighting();
    // 1 / seconds a particle lives; 0 when m_Speed / m_JetLength gives no
    // usable lifetime (then nothing is emitted).
    float InvLifetime() const { return m_InvLifetime; }
    const SmokeLightingInfo& Lighting() const { return m_Lighting; }
    bool IsTwisting() const { return m_bTwist; }
    PMaterialHandle SmokeMaterial() const { return m_hMaterial; }
    CParticleMgr* Manager() const { return m_pParticleMgr; }

    // ---- Networked ----
    float m_SpreadSpeed = 15.0f;   // units/s, random sideways range
    float m_Speed = 30.0f;         // units/s along the up axis
    float m_StartSize = 10.0f;     // half-width at birth
    float m_EndSize = 15.0f;       // half-width at death
    float m_Rate = 80.0f;          // particles/s
    float m_JetLength = 180.0f;    // units; lifetime = m_JetLength / m_Speed
    int32_t m_bEmit = 1;
    float m_flBaseSpread = 20.0f;  // radius of the emission circle
    float m_flTwist = 0.0f;        // degrees/s about the axis
    float m_flRollSpeed = 0.0f;    // degrees/s, random roll speed range
    int32_t m_iMaterialModel = -1; // model whose name is the smoke material; -1 none
    ParticleLightInfo m_AmbientLight;
    ParticleLightInfo m_DirLight;
    Vector m_vWind;                // units/s² applied to every particle

private:
    void SetLifetimeFromSpeed();
    // The material name from m_iMaterialModel, "unset_material" when none.
    void MaterialName(char* out, int32_t size) const;

    SmokeLightingInfo m_Lighting;
    float m_flAlphaScale = 255.0f;  // the render colour's alpha, 0..255
    float m_InvLifetime = 0.0f;
    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed; null before Start
    PMaterialHandle m_hMaterial = nullptr;
    float m_SpawnInterval = -1.0f;  // seconds; -1 before Start
    float m_SpawnTimer = 0.0f;      // seconds to the next particle
    float m_TwistMat[2][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};  // cos, sin / -sin, cos
    bool m_bTwist = false;
};

// A rolled view-facing quad around a view-space centre, colour and alpha
// 0..255 (nothing below alpha 0.5), every vertex with a zero normal.
void DrawSmokeQuadRollNormal(CMeshWriter* writer, const CParticleSubTexture* subTexture, const Vector& center,
                             const Vector& color, float alpha, float halfSize, float roll);
