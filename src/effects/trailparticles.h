// Streak particles: short bright lines that fly, fall under gravity, may
// bounce off the planes cached around their emission point, and shrink as
// they age. Sparks, blood droplets, splashes and debris all draw with them.
#pragma once
#include <cstdint>

#include "effects/particlecollision.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

// One streak, in the manager's particle block.
struct TrailParticle : public Particle {
    Vector m_vecVelocity;  // units/s
    uint8_t m_color[4];    // r, g, b, a, 0..255
    float m_flDieTime;     // seconds of life
    float m_flLifetime;    // seconds lived so far
    // The streak shows the distance travelled in this many seconds, shrinking
    // to nothing over the particle's life.
    float m_flLength;
    float m_flWidth;  // world units, the widest the streak is drawn
};
static_assert(sizeof(TrailParticle) <= kParticleBlockBytes, "a trail particle fits the manager's block");
static_assert(sizeof(void*) != 4 || sizeof(TrailParticle) == 56, "the 32-bit layout: header 24, own fields 32");

// Emitter flags.
enum : uint32_t {
    // The velocity loses dt x the damping factor of itself each step.
    TRAIL_FLAG_VELOCITY_DAMPEN = 0x1,
    // The cached collision planes are kept; without it they are cleared
    // before each step and the particles fall through everything.
    TRAIL_FLAG_COLLIDE = 0x2,
    // Colour and alpha scale by 1 - age / die time.
    TRAIL_FLAG_FADE_OUT = 0x4,
    // For the first kTrailFadeInSeconds colour and alpha scale by the age in
    // seconds (so they never reach full strength by fading in: at 0.3 s the
    // streak is at 30 % and then jumps to full).
    TRAIL_FLAG_FADE_IN = 0x8,
};
constexpr float kTrailFadeInSeconds = 0.3f;
// The shortest a streak's travel time becomes as it ages, seconds.
constexpr float kTrailMinLength = 0.01f;

class CTrailParticles : public CSimpleEmitter {
public:
    // Gravity 800 and restitution 0.5 until changed, no flags, no damping.
    // Callers allocate it and hold it through a counted pointer.
    explicit CTrailParticles(const char* debugName);
    // A new emitter with one reference, deleted once unreferenced and empty.
    static CSmartPtr<CTrailParticles> Create(const char* debugName);

    const char* GetClassName() const override { return "CTrailParticles"; }

    // Adds the flags (and TRAIL_FLAG_COLLIDE unless noCollision) and probes
    // the planes around the origin for the speed range. `unused` is carried
    // for callers' sake and changes nothing.
    virtual void Setup(const Vector& origin, const Vector* direction, float unused, float minSpeed, float maxSpeed,
                       float gravity, float restitution, uint32_t flags, bool noCollision = false);

    // A streak at the position with its own fields zero, or null when the
    // budget refuses.
    TrailParticle* AddTrailParticle(PMaterialHandle material, const Vector& position) {
        return reinterpret_cast<TrailParticle*>(
            AddSimpleParticle(static_cast<int32_t>(sizeof(TrailParticle)), material, position));
    }

    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    void SetFlag(uint32_t flags) { m_fFlags |= flags; }
    uint32_t GetFlags() const { return m_fFlags; }
    void SetVelocityDampen(float factor) { m_flVelocityDampen = factor; }
    float GetVelocityDampen() const { return m_flVelocityDampen; }

    CParticleCollision m_ParticleCollision;
    uint32_t m_fFlags = 0;             // TRAIL_FLAG_*
    float m_flVelocityDampen = 0.0f;   // per second, with TRAIL_FLAG_VELOCITY_DAMPEN
};

// The colour and alpha scale of a streak at its age: the fade-in ramp first,
// then the fade-out, else 1.
float TrailParticleColorScale(uint32_t flags, float lifetime, float dieTime);
