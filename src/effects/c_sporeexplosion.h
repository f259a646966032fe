// Orange spore clouds: an explosion that sprays spores and glowing puffs the
// way it faces, at half rate when the camera is far away, into an emitter of
// its own; and a small swarm of spores kept on an attachment of the parent,
// living in the attachment's space.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/particlespawntimer.h"
#include "effects/prototypeappeffect.h"
#include "effects/simpleemitter.h"
#include "math/matrix4x4.h"

class ConVar;
class C_SporeExplosion;

DECLARE_NET_RECV_TABLE(DT_SporeExplosion)
DECLARE_NET_RECV_TABLE(DT_SporeTrail)

// "cl_sporeclipdistance": beyond it the explosion emits at half rate.
extern ConVar cl_sporeclipdistance;

// The explosion's particles: they swirl, slow by 64 units/s each second and
// glow up and down over their life. Deleted by the manager once its last
// particle died unless kept when empty; the owner learns of it through the
// back-pointer and never emits into a deleted emitter.
class SporeEffect : public CSimpleEmitter {
public:
    // Listed with no reference held.
    static SporeEffect* Create(const char* debugName, C_SporeExplosion* owner);
    ~SporeEffect() override;

    const char* GetClassName() const override { return "SporeEffect"; }
    float RampAlpha(const SimpleParticle* particle) override;
    void RampVelocity(SimpleParticle* particle, float dt) override;
    const Vector& RampColour(const SimpleParticle* particle) override;

    // The owner is going: nobody is told of the deletion any more.
    void ForgetOwner() { m_pOwner = nullptr; }

private:
    SporeEffect(const char* debugName, C_SporeExplosion* owner) : CSimpleEmitter(debugName), m_pOwner(owner) {}
    C_SporeExplosion* m_pOwner;  // borrowed; cleared by the owner's destructor
};

class C_SporeExplosion : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_SporeExplosion() = default;
    ~C_SporeExplosion() override;

    const char* GetClassTypeName() const override { return "SporeExplosion"; }
    const char* GetTypeLabel() const override { return "C_SporeExplosion"; }
    void OnDataChanged(int32_t updateType) override;

    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;
    void Update(float dt) override;
    const char* GetEffectName() override { return "C_SporeExplosion"; }
    // Unlisted (a level end): no emitter is made for it any more.
    void OnEffectRemoved() override { m_bListed = false; }

    // One burst: four spores and a puff.
    void AddParticles();

    // Null while no emitter is alive (never made, or deleted by the manager).
    SporeEffect* Effect() const { return m_pSporeEffect; }
    float CurrentSpawnRate() const { return m_flPreviousSpawnRate; }
    const CParticleSpawnTimer& SpawnTimer() const { return m_SpawnTimer; }

    // ---- Networked ----
    float m_flSpawnRate = 32.0f;         // bursts per second
    float m_flParticleLifetime = 5.0f;   // stored only
    float m_flStartSize = 32.0f;         // puff sizes, units
    float m_flEndSize = 64.0f;
    float m_flSpawnRadius = 32.0f;       // units per axis
    uint8_t m_bEmit = 1;
    uint8_t m_bDontRemove = 0;           // keep the emitter when it is empty

private:
    friend class SporeEffect;
    void ResetRate();
    // A fresh emitter for emission that resumes after the manager deleted
    // the last one; false when there is no manager to list it with.
    bool CreateSporeEffect();

    float m_flPreviousSpawnRate = 0.0f;  // the rate in force, bursts/s
    CParticleSpawnTimer m_SpawnTimer;
    PMaterialHandle m_hMaterial = nullptr;  // "particle/fire"
    SporeEffect* m_pSporeEffect = nullptr;  // not counted: see SporeEffect
    bool m_bListed = false;
};

class C_SporeTrail : public C_BaseParticleEntity {
public:
    static constexpr float kSpawnInterval = 1.0f / 64.0f;  // seconds

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_SporeTrail();
    ~C_SporeTrail() override;

    const char* GetClassTypeName() const override { return "SporeTrail"; }
    const char* GetTypeLabel() const override { return "C_SporeTrail"; }
    void OnDataChanged(int32_t updateType) override;
    // The parent's attachment 1; its transform becomes the particles' space.
    void GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) override;

    void Start(CParticleMgr* particleMgr);
    void Update(float dt) override;
    void PrepareDrawPass(const Matrix4x4& modelView) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    const char* GetEffectName() override { return "C_SporeTrail"; }

    const Matrix4x4& AttachmentTransform() const { return m_mAttachmentTransform; }
    const CParticleSpawnTimer& SpawnTimer() const { return m_SpawnTimer; }

    // ---- Networked ----
    float m_flSpawnRate = 10.0f;         // stored only
    Vector m_vecEndColor{0.0f, 0.0f, 0.0f};
    float m_flParticleLifetime = 5.0f;
    float m_flStartSize = 35.0f;
    float m_flEndSize = 55.0f;
    float m_flSpawnRadius = 2.0f;
    uint8_t m_bEmit = 1;

private:
    PMaterialHandle m_hMaterial = nullptr;  // "particle/particle_noisesphere"
    CParticleSpawnTimer m_SpawnTimer;
    Matrix4x4 m_mAttachmentTransform;       // last row (0, 0, 0, 1)
    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed; set by a listed Start
};
