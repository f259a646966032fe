// Blood: the configurable spray of droplets, gore and mist ("bloodspray")
// and the small burst at a bullet hit ("BloodImpact"). Both are shaded by
// the world light at the hit and make nothing under low violence.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "math/vector.h"

// FX_SprayBlood flags.
enum : int32_t {
    FX_BLOODSPRAY_DROPS = 0x1,
    FX_BLOODSPRAY_GORE = 0x2,
    FX_BLOODSPRAY_CLOUD = 0x4,
};

// Gore and mist: heavily damped, under the emitter's own gravity.
class CBloodSprayEmitter : public CSimpleEmitter {
public:
    static CSmartPtr<CBloodSprayEmitter> Create(const char* debugName);
    const char* GetClassName() const override { return "CSimpleEmitter"; }

    float RampRoll(SimpleParticle* particle, float dt) override;
    // A particle flagged 2 keeps its velocity.
    void RampVelocity(SimpleParticle* particle, float dt) override;

    void SetGravity(float gravity) { m_flGravity = gravity; }
    float Gravity() const { return m_flGravity; }

    // Velocity kept per second of frame time: 0.1^(2.5 dt), worked out once
    // per distinct dt.
    static float DampingFor(float dt);

    // Particle flag that exempts a particle from the damping and gravity.
    static constexpr uint8_t kNoDampingFlag = 0x2;

protected:
    explicit CBloodSprayEmitter(const char* debugName) : CSimpleEmitter(debugName) {}

    float m_flGravity = 0.0f;  // units/s², downwards
};

// The blood colour of an effect record's colour byte: 247 red, 195 yellow,
// 20 grey, anything else magenta so that a wrong byte shows.
void BloodColourForKey(uint8_t key, uint8_t& red, uint8_t& green, uint8_t& blue);

void FX_SprayBlood(const Vector& origin, const Vector& normal, float scale, uint8_t red, uint8_t green,
                   uint8_t blue, int32_t flags);
void FX_BulletBloodBurst(const Vector& origin, const Vector& normal, float scale, uint8_t red, uint8_t green,
                         uint8_t blue);
