// A networked entity that is itself a particle effect: the base of the
// trails, smoke volumes, sprays and fires the server sends. The entity's own
// code makes and moves the particles; the manager simulates them and the
// leaf system draws them through the embedded binding.
//
// Unlike CParticleEffect it is not reference counted and is not listed with
// the manager when constructed: a subclass lists it (ParticleMgr()->AddEffect
// with its binding and itself) when it starts emitting. The manager never
// deletes it; a level end only unlists it, and it lives until the network
// layer releases it.
#pragma once
#include <cstdint>

#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_BaseParticleEntity)

class C_BaseParticleEntity : public C_BaseEntity, public IParticleEffect {
public:
    C_BaseParticleEntity() = default;
    // Tells the tools of a recorded effect's end, then unlists the effect
    // (when it was listed) and frees its particles.
    ~C_BaseParticleEntity() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CBaseParticleEntity"; }  // 13
    const char* GetTypeLabel() const override { return "C_BaseParticleEntity"; }     // 16
    datadesc_t* GetPredictionFieldList() override;                                   // 17
    // A particle entity that schedules a think is removed when it comes.
    void RunClientThink() override;
    // The entity draws nothing itself: its binding is a renderable of its own.
    bool WantsToDraw() override { return false; }

    // ---- IParticleEffect ----
    void Update(float) override {}
    void PrepareDrawPass(const Matrix4x4&) override {}
    bool IsSimulationWanted() override { return m_bSimulate; }
    void SetSimulationWanted(bool wanted) override { m_bSimulate = wanted; }
    void StepParticles(CParticleSimulateIterator*) override {}
    void DrawParticles(CParticleRenderIterator*) override {}
    // The manager lets the effect go without deleting it.
    void OnEffectRemoved() override {}
    void OnParticleFreed(Particle*) override {}
    const Vector& GetSortOrigin() override { return GetWorldPosition(); }
    const char* GetEffectName() override { return "???"; }

    CParticleEffectBinding& GetBinding() { return m_ParticleEffect; }
    const CParticleEffectBinding& GetBinding() const { return m_ParticleEffect; }

    // -1 while no tool particle system was recorded for this effect.
    int32_t m_nToolParticleEffectId = -1;

protected:
    CParticleEffectBinding m_ParticleEffect;
    bool m_bSimulate = true;
};
