/*
 * Overrides the simple emitter's per-particle ramps so that explosion smoke fades, darkens, spins
 * down and brakes, while spray changes only its speed. The explosion's alpha and colour both
 * derive from LifeLeft, and its drag factor is cached in the emitter and shared by its particles.
 */
#include "game/world/particle_emitters.h"

#include <cmath>

#include "math/fastmath.h"

namespace qm::particle {

namespace {

// Keeps the result within 0..1, which the fractional power in RampAlpha needs. The negated test
// also sends a NaN fraction to 0.
float LifeLeft(const SimpleParticle* p) {
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    if (!(t < 1.0f)) return 0.0f;
    if (t < 0.0f) return 1.0f;
    return 1.0f - t;
}

}  // namespace

// ---- explosion_emitter --------------------------------------------------------

CSmartPtr<explosion_emitter> explosion_emitter::Create(const char* debugName) {
    explosion_emitter* emitter = new explosion_emitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<explosion_emitter>(emitter);
}

float explosion_emitter::RampAlpha(const SimpleParticle* p) { return std::pow(LifeLeft(p), 0.25f); }

const Vector& explosion_emitter::RampColour(const SimpleParticle* p) {
    // Static since a reference is returned: each call overwrites it, so a caller must use or copy
    // the colour before asking again.
    static Vector s_colour;
    const float k = RampAlpha(p) / 255.0f;
    s_colour = Vector(p->m_uchColor[0] * k, p->m_uchColor[1] * k, p->m_uchColor[2] * k);
    return s_colour;
}

float explosion_emitter::RampRoll(SimpleParticle* p, float dt) {
    p->m_flRoll += p->m_flRollDelta * dt;
    // A spin of 4 with dt 0.05 is multiplied by 0.6 and becomes 2.4.
    p->m_flRollDelta *= 1.0f - 8.0f * dt;
    if (std::fabs(p->m_flRollDelta) < kMinRollSpeed)
        p->m_flRollDelta = p->m_flRollDelta < 0.0f ? -kMinRollSpeed : kMinRollSpeed;
    return p->m_flRoll;
}

void explosion_emitter::RampVelocity(SimpleParticle* p, float dt) {
    // Frames mostly share one dt: the power is worked out when it changes.
    if (dt != m_dragForDt) {
        // The exponent grows with dt, so two steps of 0.05 (about 0.398 each) brake like one of
        // 0.1 (about 0.158).
        m_drag = std::pow(0.0001f, 2.0f * dt);
        m_dragForDt = dt;
    }
    p->m_vecVelocity = p->m_vecVelocity * m_drag;
    Vector direction = p->m_vecVelocity;
    const float speed = Vector_NormalizeInline(direction);
    // A particle at rest has no direction to keep drifting in.
    if (speed > 0.0f && speed < kMinSpeed) p->m_vecVelocity = direction * kMinSpeed;
}

// ---- spray_emitter ------------------------------------------------------------

CSmartPtr<spray_emitter> spray_emitter::Create(const char* debugName) {
    spray_emitter* emitter = new spray_emitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<spray_emitter>(emitter);
}

void spray_emitter::RampVelocity(SimpleParticle* p, float) {
    p->m_vecVelocity = p->m_vecVelocity * kSpeedKeptPerStep;
}

}  // namespace qm::particle
