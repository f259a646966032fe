// Small glowing particles streamed from random points on the body of the
// entity this one follows: inside a random hit box of an animated parent,
// else inside its collision box, optionally only where a constraint entity
// is.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/simpleemitter.h"
#include "entities/ehandle.h"
#include "math/matrix.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_EntityParticleTrailInfo)
DECLARE_NET_RECV_TABLE(DT_EntityParticleTrail)

// The trail's look, as the server sets it.
class EntityParticleTrailInfo_t {
public:
    virtual ~EntityParticleTrailInfo_t() = default;
    virtual const char* GetClassName() const { return "EntityParticleTrailInfo_t"; }
    // The client keeps no change state.
    virtual void NetworkStateChanged(void*) {}
    virtual void NetworkStateChanged() {}

    float m_flLifetime = 4.0f;   // seconds
    float m_flStartSize = 2.0f;  // half-widths, units
    float m_flEndSize = 3.0f;
};

// A view-facing quad around a view-space centre: colour and alpha 0..1,
// half size s. Nothing for alpha below 0.001 or without a mesh writer.
void DrawParticleQuadColorSize(const ParticleDrawContext& context, const Vector& center, const Vector& color,
                               float alpha, float halfSize);

class C_EntityParticleTrail : public C_BaseParticleEntity {
public:
    static constexpr float kSpawnInterval = 1.0f / 150.0f;  // seconds: 150 particles/s
    // Particles one update may make, at most: the particle budget.
    static constexpr int32_t kMaxSpawnsPerUpdate = kMaxTotalParticles;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_EntityParticleTrail();
    ~C_EntityParticleTrail() override;

    const char* GetClassTypeName() const override { return "CEntityParticleTrail"; }
    const char* GetTypeLabel() const override { return "C_EntityParticleTrail"; }
    void OnDataChanged(int32_t updateType) override;

    void Start(CParticleMgr* particleMgr);
    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    const char* GetEffectName() override { return "C_EntityParticleTrail"; }

    // One particle at a random point of the box (mins..maxs in the frame of
    // `matrix`), aged `age` seconds. False only when the budget refused it; a
    // point outside the constraint entity is skipped, not retried.
    bool AddTrailParticle(float age, const Vector& mins, const Vector& maxs, const Matrix3x4& matrix);

    float SpawnInterval() const { return m_flSpawnInterval; }
    PMaterialHandle Material() const { return m_hMaterial; }

    // ---- Networked ----
    int32_t m_iMaterialName = 0;         // index into the "Materials" string table
    EntityParticleTrailInfo_t m_Info;
    EHandle m_hConstraintEntity;         // -1 for none

private:
    PMaterialHandle m_hMaterial = nullptr;
    float m_flSpawnInterval = -1.0f;     // seconds; -1 until started with a material
    float m_flNextParticle = 0.0f;       // seconds to the next particle
    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed; set by a listed Start
};
