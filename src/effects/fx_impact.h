// Bullet impacts: the shot is traced again on the client, a ragdoll on the
// way is pushed, the surface gets its decal and its sound, and a burst is
// picked by the surface's game material. The bursts themselves live in
// fx_surfaceimpact.h.
#pragma once
#include <cstdint>

#include "effects/particlecollision.h"
#include "effects/simpleemitter.h"
#include "engine/enginetrace.h"
#include "engine/spatialpartition.h"
#include "math/vector.h"

class C_BaseEntity;
class CEffectData;

// What the partition and the entity clip use for shots: solids, windows,
// monsters, debris and hit boxes.
constexpr uint32_t kImpactTraceMask = 0x46004003u;
// Surface flags that never show a burst: sky, nodraw and the like.
constexpr uint16_t kNoImpactEffectSurfaceFlags = 0x384;

// Impact flags.
enum : int32_t {
    IMPACT_NODECAL = 0x1,              // trace only
    IMPACT_REPORT_RAGDOLL_IMPACTS = 0x2,  // a pushed ragdoll still counts as a hit
};
// RunSurfaceImpactEffects flags.
enum : int32_t { SURFACE_IMPACT_NO_FLECKS = 0x1 };

// Reads the impact out of an effect record. The game material is the
// surface's, and 0 when the server named a surface the client does not
// know. Answers the hit entity, null when it does not resolve.
C_BaseEntity* ReadImpactRecord(const CEffectData& data, Vector& origin, Vector& start, Vector& shotDirection,
                               int32_t& surfaceProp, int32_t& gameMaterial, int32_t& damageType, int32_t& hitbox);

// Traces the shot again (a little past the hit) and decals what it hits.
// A world hit with a non-zero hit box is on static prop hit box - 1. True
// when the trace hit something, and, after a ragdoll was pushed, only with
// IMPACT_REPORT_RAGDOLL_IMPACTS. A decal name the decal system does not
// list answers false before any trace.
bool Impact(const Vector& origin, const Vector& start, int32_t gameMaterial, int32_t damageType, int32_t hitbox,
            C_BaseEntity* entity, TraceResult& trace, int32_t flags = 0, int32_t maxLodLevel = -1);

// The burst for the hit surface's game material.
void RunSurfaceImpactEffects(const Vector& origin, const TraceResult& trace, const Vector& shotDirection,
                             int32_t gameMaterial, int32_t scale, int32_t flags = 0);

// The surface's bullet-impact sound, heard by the local player.
void PlaySurfaceImpactSound(C_BaseEntity* entity, const TraceResult& trace, const Vector& position,
                            int32_t surfaceProp);

// Pushes the first ragdoll on the segment start..origin; true when one was.
bool RagdollImpact(const Vector& origin, const Vector& start, int32_t damageType);

// The hit surface's colour under its light, 0..1 per channel; white when it
// cannot be found.
void GetColorForSurface(const TraceResult& trace, Vector& colour);

// Visits the partition's elements along a shot and pushes the first
// ragdoll the shot really hits.
class CRagdollEnumerator final : public IPartitionEnumerator {
public:
    CRagdollEnumerator(const RaySweep& ray, int32_t damageType) : m_ray(ray), m_damageType(damageType) {}
    PartitionIteration EnumElement(IHandleEntity* element) override;
    bool Hit() const { return m_bHit; }

private:
    RaySweep m_ray;
    int32_t m_damageType;
    bool m_bHit = false;
};

// The record of a fleck: a chip that spins, bounces and comes to rest.
struct FleckParticle : public Particle {
    Vector m_vecVelocity;   // units/s
    float m_flRoll;         // radians
    float m_flRollDelta;    // radians/s
    float m_flDieTime;      // seconds of life
    float m_flLifetime;     // seconds lived so far
    uint8_t m_uchColor[3];  // 0..255
    uint8_t m_uchSize;      // half-width, world units
};
static_assert(sizeof(FleckParticle) <= kParticleBlockBytes, "a fleck fits the manager's block");

class CFleckParticles : public CSimpleEmitter {
public:
    // A fleck emitter whose box is origin +-5 and stays there; an empty
    // pointer when it cannot be made.
    static CSmartPtr<CFleckParticles> Create(const char* debugName, const Vector& origin);
    const char* GetClassName() const override { return "CFleckParticles"; }

    // The collision probe from the emission point; `unused` is carried for
    // callers that pass it and means nothing here.
    virtual void Setup(const Vector& origin, const Vector* direction, float unused, float minSpeed, float maxSpeed,
                       float gravity, float restitution);

    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    CParticleCollision& Collision() { return m_ParticleCollision; }

protected:
    explicit CFleckParticles(const char* debugName) : CSimpleEmitter(debugName) {}

    CParticleCollision m_ParticleCollision;
};
