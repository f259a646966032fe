// Trails behind moving things: the server-configured smoke trail, the
// rocket's flare, smoke and damage fire, and the burning object's flames and
// smoke. Each emits into emitters of its own; the entity's binding stays
// empty and only runs the update.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/particlespawntimer.h"
#include "effects/prototypeappeffect.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_SmokeTrail)
DECLARE_NET_RECV_TABLE(DT_RocketTrail)
DECLARE_NET_RECV_TABLE(DT_FireTrail)

// Smoke that rises and falls in alpha over its life, darkens toward black
// and spins down to a slow steady roll.
class CSmokeParticle : public CSimpleEmitter {
public:
    static CSmartPtr<CSmokeParticle> Create(const char* debugName);
    const char* GetClassName() const override { return "CSmokeParticle"; }
    float RampAlpha(const SimpleParticle* particle) override;
    float RampRoll(SimpleParticle* particle, float dt) override;
    const Vector& RampColour(const SimpleParticle* particle) override;

protected:
    explicit CSmokeParticle(const char* debugName) : CSimpleEmitter(debugName) {}
};

// The rocket's smoke: the smoke's alpha and roll, the colour as given.
class CRocketTrailParticle : public CSimpleEmitter {
public:
    static CSmartPtr<CRocketTrailParticle> Create(const char* debugName);
    const char* GetClassName() const override { return "CRocketTrailParticle"; }
    float RampAlpha(const SimpleParticle* particle) override;
    float RampRoll(SimpleParticle* particle, float dt) override;

protected:
    explicit CRocketTrailParticle(const char* debugName) : CSimpleEmitter(debugName) {}
};

// The shared smoke ramps.
float SmokeRampAlpha(const SimpleParticle* particle);
// Roll speed decays by 8 per second down to a floor of 0.5 in magnitude.
float SmokeRampRoll(SimpleParticle* particle, float dt);

class C_ParticleTrail : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    const char* GetTypeLabel() const override { return "C_ParticleTrail"; }
    // Follows an attachment of an animated parent when one is named.
    void GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) override;

    // ---- IPrototypeAppEffect ----
    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;

    CParticleMgr* ParticleManager() const { return m_pParticleMgr; }

    // ---- Networked ----
    int32_t m_nAttachment = -1;  // attachment of the parent to follow; <= 0 none

protected:
    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed; set by a listed Start
};

class C_SmokeTrail : public C_ParticleTrail {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_SmokeTrail();
    // Tells recording tools the emitter stopped, then lets it go.
    ~C_SmokeTrail() override;

    const char* GetClassTypeName() const override { return "CSmokeTrail"; }
    const char* GetTypeLabel() const override { return "C_SmokeTrail"; }
    void OnDataChanged(int32_t updateType) override;
    void FinishToolRecord(KeyValues* record) override;

    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;
    void Update(float dt) override;

    CSmokeParticle* Emitter() const { return m_pSmokeEmitter.Get(); }
    const CParticleSpawnTimer& SpawnTimer() const { return m_SpawnTimer; }
    // Whether the trail emits now: the emit flag and the stop time.
    bool IsEmittingNow() const;

    // ---- Networked ----
    float m_SpawnRate = 10.0f;          // particles/s
    Vector m_StartColor{0.5f, 0.5f, 0.5f};  // 0..1
    Vector m_EndColor{0.0f, 0.0f, 0.0f};    // sent; the particles do not use it
    float m_ParticleLifetime = 5.0f;    // seconds
    float m_StopEmitTime = 0.0f;        // client time emission stops; 0 never
    float m_MinSpeed = 2.0f;            // units/s, random direction
    float m_MaxSpeed = 4.0f;
    float m_MinDirectedSpeed = 0.0f;    // units/s along the trail's forward
    float m_MaxDirectedSpeed = 0.0f;
    float m_StartSize = 35.0f;          // half-width, units (stored as a byte)
    float m_EndSize = 55.0f;
    float m_SpawnRadius = 2.0f;         // units per axis
    uint8_t m_bEmit = 1;
    float m_Opacity = 0.5f;             // start alpha 0..1

private:
    void RecordCreateForTools(bool active);

    CParticleSpawnTimer m_SpawnTimer;
    PMaterialHandle m_MaterialHandle[2] = {nullptr, nullptr};  // the two smoke materials
    CSmartPtr<CSmokeParticle> m_pSmokeEmitter;
};

class C_RocketTrail : public C_ParticleTrail {
public:
    // Smoke particles of one update, at most, whatever distance was covered.
    static constexpr int32_t kMaxSmokePerUpdate = 50;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_RocketTrail();
    ~C_RocketTrail() override;

    const char* GetClassTypeName() const override { return "CRocketTrail"; }
    const char* GetTypeLabel() const override { return "C_RocketTrail"; }
    void OnDataChanged(int32_t updateType) override;

    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;
    void Update(float dt) override;

    CRocketTrailParticle* Emitter() const { return m_pRocketEmitter.Get(); }
    // Smoke particles for a move of `distance` units: one per half start size,
    // at most kMaxSmokePerUpdate. Worked out in floating point and clamped
    // before conversion, so a start size of 0 or a huge jump stays in range.
    static int32_t SmokeCountForDistance(float distance, float startSize);

    // ---- Networked ----
    float m_SpawnRate = 10.0f;
    Vector m_StartColor{0.5f, 0.5f, 0.5f};
    Vector m_EndColor{0.0f, 0.0f, 0.0f};
    float m_ParticleLifetime = 5.0f;
    float m_StopEmitTime = 0.0f;
    float m_MinSpeed = 2.0f;
    float m_MaxSpeed = 4.0f;
    float m_StartSize = 35.0f;
    float m_EndSize = 55.0f;
    float m_SpawnRadius = 2.0f;
    uint8_t m_bEmit = 1;
    float m_Opacity = 0.5f;
    uint8_t m_bDamaged = 0;       // the rocket burns
    float m_flFlareScale = 0.0f;  // flare size

private:
    CParticleSpawnTimer m_SpawnTimer;
    PMaterialHandle m_MaterialHandle[2] = {nullptr, nullptr};
    CSmartPtr<CRocketTrailParticle> m_pRocketEmitter;
    Vector m_vecLastPosition;
};

class C_FireTrail : public C_ParticleTrail {
public:
    static constexpr int32_t kMaxFlamesPerUpdate = 32;
    static constexpr int32_t kMaterials = 10;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_FireTrail();
    ~C_FireTrail() override;

    const char* GetClassTypeName() const override { return "CFireTrail"; }
    const char* GetTypeLabel() const override { return "C_FireTrail"; }
    void OnDataChanged(int32_t updateType) override;

    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;
    void Update(float dt) override;

    CSmokeParticle* SmokeEmitter() const { return m_pSmokeEmitter.Get(); }
    CSimpleEmitter* MaterialEmitter() const { return m_pTrailEmitter.Get(); }
    PMaterialHandle Material(int32_t i) const { return i >= 0 && i < kMaterials ? m_hMaterial[i] : nullptr; }

    // ---- Networked ----
    float m_flLifetime = 0.0f;  // client time the trail stops; 0 never

private:
    PMaterialHandle m_hMaterial[kMaterials] = {};
    // Looks the materials up; receives no particles.
    CSmartPtr<CSimpleEmitter> m_pTrailEmitter;
    // Receives flames and smoke.
    CSmartPtr<CSmokeParticle> m_pSmokeEmitter;
    Vector m_vecLastPosition;
};
