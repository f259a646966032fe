// A networked entity that is itself a particle effect: the base of the
// smoke volume and of the trails and sprays the server sends.
//
// Waiting stand-in: the class, its record, its receive table and its
// particle-effect factory exist so that the server's entities of this class
// are created and decoded; the embedded binding through which the effect is
// drawn, and the start and simulation behaviour, come with the particle
// entities' own code. Until then the effect has no particles.
#pragma once
#include <cstdint>

#include "effects/particlemgr.h"
#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_BaseParticleEntity)

class C_BaseParticleEntity : public C_BaseEntity, public IParticleEffect {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CBaseParticleEntity"; }  // 13
    const char* GetTypeLabel() const override { return "C_BaseParticleEntity"; }     // 16

    // ---- IParticleEffect ----
    bool IsSimulationWanted() override { return m_bSimulate; }
    void SetSimulationWanted(bool wanted) override { m_bSimulate = wanted; }
    void StepParticles(CParticleSimulateIterator*) override {}
    void DrawParticles(CParticleRenderIterator*) override {}
    const Vector& GetSortOrigin() override { return GetWorldPosition(); }

protected:
    // -1: no tool particle system recorded.
    int32_t m_nToolParticleEffectId = -1;
    bool m_bSimulate = true;
};
