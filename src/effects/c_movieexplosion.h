// A three-second fireball: fifty emitters fly out from the entity, slow
// down and shed glowing spheres that swell and fade over one second.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/prototypeappeffect.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_MovieExplosion)

struct MovieExplosionParticle : public Particle {
    Vector m_vVelocity;  // units/s
    float m_flAge;       // seconds
};
static_assert(sizeof(MovieExplosionParticle) <= kParticleBlockBytes, "a fireball particle fits the manager's block");

class C_MovieExplosion : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    static constexpr int32_t kNumEmitters = 50;
    static constexpr float kLifetime = 3.0f;          // seconds the emitters run
    static constexpr float kParticleLifetime = 1.0f;  // seconds
    static constexpr float kEmitInterval = 1.0f / 15.0f;

    struct Emitter {
        Vector m_Pos;
        Vector m_Velocity;     // units/s, loses a tenth every update
        float m_Lifetime;      // spawn interval, seconds; -1 until started
        float m_NextSpawnTime;  // seconds to the next particle
    };

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_MovieExplosion();
    ~C_MovieExplosion() override;

    const char* GetClassTypeName() const override { return "MovieExplosion"; }
    const char* GetTypeLabel() const override { return "C_MovieExplosion"; }
    void OnDataChanged(int32_t updateType) override;

    // ---- IPrototypeAppEffect ----
    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;

    // ---- IParticleEffect ----
    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    void OnEffectRemoved() override { m_pParticleMgr = nullptr; }
    const char* GetEffectName() override { return "C_MovieExplosion"; }

    const Emitter& EmitterAt(int32_t i) const { return m_Emitters[i]; }
    float Elapsed() const { return m_EmitterTime; }
    float Brightness() const { return m_flBrightness; }
    CParticleMgr* Manager() const { return m_pParticleMgr; }
    PMaterialHandle Material() const { return m_iFireballMaterial; }

private:
    Emitter m_Emitters[kNumEmitters];
    float m_EmitterTime = 0.0f;             // seconds since start
    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed; null until started or after the manager let go
    PMaterialHandle m_iFireballMaterial = nullptr;
    float m_flBrightness = 0.0f;  // 0..1, rises and falls over the three seconds
};
