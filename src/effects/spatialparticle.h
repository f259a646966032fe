// The oriented particles of the 3-D emitter (debris that tumbles, bounces
// and comes to rest): their record, how a resting one lies, and how one is
// drawn.
#pragma once
#include <cstdint>

#include "effects/particlecollision.h"
#include "effects/particleeffectbinding.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

struct SpatialParticle : public Particle {
    Vector m_vecVelocity;       // units/s
    Vector m_vAngles;           // pitch, yaw, roll, degrees
    float m_flAngSpeed;         // degrees/s
    float m_flLifeRemaining;    // seconds
    uint8_t m_uchFrontColor[3];
    uint8_t m_uchSize;          // world units
    uint8_t m_uchBackColor[3];
};
static_assert(sizeof(SpatialParticle) <= kParticleBlockBytes, "a spatial particle fits the manager's block");

// An angle on the 65536-step grid (360/65536 degrees): the value x 65536/360
// truncated and kept to 16 bits. Defined for every float: NaN and
// infinities give 0, huge values keep their low 16 bits.
float SnapAngleToGrid(float degrees);
// How a particle that stopped spinning or hit something lies down: pitch
// snapped and pulled toward flat (ending at 92 or 270), yaw snapped and,
// away from 0, taken from half the roll.
void SettleSpatialParticleAngles(Vector& angles);
// A quad anchored at the position (not centred on it), spanning size along
// the angles' right and up vectors, its normal their forward vector.
void DrawParticle3D(const ParticleDrawContext& context, const Vector& position, const Vector& color, float alpha,
                    float size, const Vector& angles);

// Debris: oriented quads that tumble, bounce off the world through the
// emitter's collision object and lie down where they land. Particles hold
// world positions (the binding's camera-space flag is cleared), so the
// emitter adds them with AddSimpleParticle(sizeof(SpatialParticle), ...) and
// fills the spatial record.
class CSimple3DEmitter : public CSimpleEmitter {
public:
    static CSmartPtr<CSimple3DEmitter> Create(const char* debugName);
    const char* GetClassName() const override { return "CSimple3DEmitter"; }

    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    // Set up by the creator from the emission point before particles fly.
    CParticleCollision& Collision() { return m_ParticleCollision; }

protected:
    explicit CSimple3DEmitter(const char* debugName) : CSimpleEmitter(debugName) {}

    CParticleCollision m_ParticleCollision;
};
