// A map's jet of steam (or of heat shimmer): particles streamed along the
// entity's facing, lit by a five-point ramp of the world's light sampled
// along the jet. A jet nobody sees emits nothing and, while it runs, holds
// its particles still rather than letting them pile up.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/prototypeappeffect.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_SteamJet)

struct SteamJetParticle : public Particle {
    Vector m_Velocity;         // units/s
    float m_flRoll;            // as drawn
    float m_flRollSpeed;       // per second
    float m_Age;               // seconds lived
    float m_Lifetime;          // seconds it lives
    uint8_t m_uchStartSize;    // half-width at birth
    uint8_t m_uchEndSize;      // grows by (end - start) per second of age
};
static_assert(sizeof(SteamJetParticle) <= kParticleBlockBytes, "a steam particle fits the manager's block");

class C_SteamJet : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    // Entries of the lighting ramp, from the nozzle to the jet's end.
    static constexpr int32_t kLightingRampSize = 5;
    // A move or turn of more than this (units or degrees, per component)
    // samples the light again.
    static constexpr float kResampleTolerance = 0.1f;
    // Particles one update may emit at most: the whole budget, so that a
    // rate the server sets arbitrarily high cannot hold the frame.
    static constexpr int32_t kMaxEmitsPerUpdate = kMaxTotalParticles;
    // m_spawnflags bit: the render colour is added to the light, not multiplied.
    static constexpr int32_t kSpawnFlagAdditive = 0x1;
    static constexpr int32_t kTypeHeatWave = 1;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_SteamJet();
    ~C_SteamJet() override;

    const char* GetClassTypeName() const override { return "CSteamJet"; }  // 13
    const char* GetTypeLabel() const override { return "C_SteamJet"; }     // 16

    void OnDataChanged(int32_t updateType) override;

    // ---- IPrototypeAppEffect ----
    void Start(CParticleMgr* mgr, IPrototypeArgAccess* args) override;
    bool GetPropEditInfo(NetReceiveTable** table, void** object) override;

    // ---- IParticleEffect ----
    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    const char* GetEffectName() override { return "C_SteamJet"; }

    // Samples the engine's light at five points along the jet, unless the
    // jet has not moved or turned since the last sample.
    void ResampleLightingRamp();

    const Vector& RampAt(int32_t i) const { return m_Ramps[i]; }
    float Lifetime() const { return m_Lifetime; }
    PMaterialHandle Material() const { return m_MaterialHandle; }
    CParticleMgr* Manager() const { return m_pParticleMgr; }

    // ---- Networked ----
    float m_SpreadSpeed = 15.0f;  // units/s, sideways range either way
    float m_Speed = 120.0f;       // units/s along the jet
    float m_StartSize = 10.0f;
    float m_EndSize = 25.0f;
    float m_Rate = 26.0f;         // particles/s
    float m_JetLength = 80.0f;    // units; lifetime = m_JetLength / m_Speed
    int32_t m_bEmit = 1;
    int32_t m_bFaceLeft = 0;      // the jet runs along the entity's left side
    int32_t m_nType = 0;          // 0 steam, 1 heat wave
    int32_t m_spawnflags = 0;     // kSpawnFlagAdditive
    float m_flRollSpeed = 0.0f;   // random roll speed range either way

private:
    // The jet's axes; facing left the jet runs along -right and right
    // becomes the old forward.
    void JetBasis(Vector* forward, Vector* right, Vector* up) const;
    // m_JetLength / m_Speed; 0 when that is no usable lifetime.
    void SetLifetimeFromSpeed();

    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed; null until started
    PMaterialHandle m_MaterialHandle = nullptr;
    float m_SpawnInterval = -1.0f;  // seconds; -1 before Start
    float m_SpawnTimer = 0.0f;      // seconds to the next particle
    Vector m_vLastRampUpdatePos{1.0e24f, 1.0e24f, 1.0e24f};  // far away: the first update always samples
    QAngle m_vLastRampUpdateAngles{1.0e24f, 1.0e24f, 1.0e24f};
    Vector m_Ramps[kLightingRampSize];  // colours 0..1
    float m_Lifetime = 0.0f;            // seconds a particle lives
};

// A heat-shimmer quad: the whole texture around the view-space centre with
// half size s, one random normal on all four vertices (the refraction
// direction); nothing below alpha 0.001 or without a writer.
void DrawHeatWaveQuad(const ParticleDrawContext& context, const Vector& center, const Vector& color, float alpha,
                      float halfSize);
