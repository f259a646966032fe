// The game's two burst emitters: the explosion's smoke, which brakes hard,
// spins down and darkens as it fades, and the spray's mist, which loses a
// tenth of its speed on every step. Both are simple emitters the particle
// manager deletes once their last reference and last particle are gone.
#pragma once
#include "effects/simpleemitter.h"

namespace qm::particle {

class explosion_emitter : public CSimpleEmitter {
public:
    // Flagged to be deleted when unreferenced; the pointer holds one reference.
    static CSmartPtr<explosion_emitter> Create(const char* debugName);

    // (1 - age / lifetime) ^ 0.25: bright for most of the life, then a quick fade.
    float RampAlpha(const SimpleParticle* particle) override;
    // The particle's colour darkened by the same factor as its alpha.
    const Vector& RampColour(const SimpleParticle* particle) override;
    // The spin slows by 8 per second but never below kMinRollSpeed.
    float RampRoll(SimpleParticle* particle, float dt) override;
    // Speed x 0.0001 ^ (2 dt), held at kMinSpeed so the smoke keeps drifting.
    void RampVelocity(SimpleParticle* particle, float dt) override;

    static constexpr float kMinRollSpeed = 0.5f;  // radians/s, magnitude
    static constexpr float kMinSpeed = 32.0f;     // units/s

private:
    explicit explosion_emitter(const char* debugName) : CSimpleEmitter(debugName) {}

    float m_dragForDt = -1.0f;  // the frame time the cached drag belongs to
    float m_drag = 1.0f;
};

class spray_emitter : public CSimpleEmitter {
public:
    static CSmartPtr<spray_emitter> Create(const char* debugName);

    static constexpr float kSpeedKeptPerStep = 0.9f;
    void RampVelocity(SimpleParticle* particle, float dt) override;

private:
    explicit spray_emitter(const char* debugName) : CSimpleEmitter(debugName) {}
};

}  // namespace qm::particle
