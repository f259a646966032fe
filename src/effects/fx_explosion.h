// Explosions: the fire ball, smoke, sparks of debris and concrete flecks of
// a blast on land ("Explosion"); the same near or under water with a ring on
// the surface, rising columns of water, bubbles and a crown of droplets
// ("WaterSurfaceExplosion"); and the bare fire cloud of the helicopter's bomb
// ("HelicopterMegaBomb"). Also the blast-direction probe the game's own
// explosion shares, and the splash lighting the water effects read.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "math/vector.h"

// Explosion flags, as the server sends them.
enum : int32_t {
    kExplosionFlagNoSound = 0x4,
    kExplosionFlagNoDebris = 0x8,
    kExplosionFlagNoCore = 0x40,        // no fire ball, smoke or embers
    kExplosionFlagNoSmokeBalls = 0x80,  // the core without its smoke
};

// The fire ball's smoke and flames: alpha and colour fade as (1 - t)^0.25,
// heavy damping that never stops a particle below 32 units/s, and a spin
// that slows but keeps turning.
class CExplosionParticle : public CSimpleEmitter {
public:
    static CSmartPtr<CExplosionParticle> Create(const char* debugName);
    const char* GetClassName() const override { return "CSimpleEmitter"; }

    float RampAlpha(const SimpleParticle* particle) override;
    float RampRoll(SimpleParticle* particle, float dt) override;
    void RampVelocity(SimpleParticle* particle, float dt) override;
    const Vector& RampColour(const SimpleParticle* particle) override;

    // Velocity kept over one step: 0.0001^(2 dt), worked out once per
    // distinct dt.
    static float DampingFor(float dt);
    static constexpr float kMinSpeed = 32.0f;     // units/s
    static constexpr float kMinRollSpeed = 0.5f;  // radians/s

protected:
    explicit CExplosionParticle(const char* debugName) : CSimpleEmitter(debugName) {}
};

// Bubbles of an underwater blast: alpha holds, then falls off quadratically
// once three quarters are gone; slower floor and spin than the fire ball.
class CWaterExplosionParticle : public CSimpleEmitter {
public:
    static CSmartPtr<CWaterExplosionParticle> Create(const char* debugName);
    const char* GetClassName() const override { return "CSimpleEmitter"; }

    float RampAlpha(const SimpleParticle* particle) override;
    float RampRoll(SimpleParticle* particle, float dt) override;
    void RampVelocity(SimpleParticle* particle, float dt) override;

    // 0.0001^(2 dt), its own cache apart from the fire ball's.
    static float DampingFor(float dt);
    static constexpr float kMinSpeed = 8.0f;       // units/s
    static constexpr float kMinRollSpeed = 0.25f;  // radians/s

protected:
    explicit CWaterExplosionParticle(const char* debugName) : CSimpleEmitter(debugName) {}
};

// One explosion's effect object. Create runs the phases in order: the
// sound, the core (skipped for scale 0), the debris, then anything else the
// kind adds. The per-explosion fields are overwritten by every Create, so
// explosions are built one at a time.
class C_BaseExplosionEffect {
public:
    C_BaseExplosionEffect() = default;
    virtual ~C_BaseExplosionEffect() = default;
    C_BaseExplosionEffect(const C_BaseExplosionEffect&) = delete;
    C_BaseExplosionEffect& operator=(const C_BaseExplosionEffect&) = delete;

    // magnitude: how far the blast direction is probed, units; scale 0
    // leaves out the core; flags kExplosionFlag*.
    virtual void Create(const Vector& position, float magnitude, float scale, int32_t flags);

    const Vector& Origin() const { return m_vecOrigin; }
    const Vector& ForceDirection() const { return m_vecDirection; }
    float Strength() const { return m_flForce; }
    int32_t Flags() const { return m_fFlags; }

protected:
    virtual void PlaySound();
    virtual void CreateCore();
    virtual void CreateDebris();
    virtual void CreateMisc() {}

    Vector m_vecOrigin;
    Vector m_vecDirection;   // unit length, away from nearby surfaces
    float m_flForce = 0.0f;  // 1 + how much the probes found around the blast
    int32_t m_fFlags = 0;
};

// An explosion in or over water: no fire ball, but a ring, two columns of
// water, bubbles when deep enough, and a crown of streaks and droplets at
// the surface.
class C_WaterExplosionEffect : public C_BaseExplosionEffect {
public:
    void Create(const Vector& position, float magnitude, float scale, int32_t flags) override;

    const Vector& WaterSurface() const { return m_vecWaterSurface; }
    float Depth() const { return m_flDepth; }

    // Deeper than this the blast sounds muffled and throws bubbles, units.
    static constexpr float kBubbleDepth = 128.0f;
    // How far up (and down) the surface is looked for, units.
    static constexpr float kSurfaceSearch = 512.0f;

protected:
    void PlaySound() override;
    void CreateCore() override;
    void CreateDebris() override;
    void CreateMisc() override;

    Vector m_vecWaterSurface;
    float m_flDepth = 0.0f;       // units of water above the blast; 0 when it was above the water
    Vector m_vecColor;            // the splash colour, 0..1 per channel
    float m_flLuminosity = 0.0f;  // 0.25..1
};

// The helicopter's bomb: only a fire cloud, silent and without debris.
class C_MegaBombExplosionEffect : public C_BaseExplosionEffect {
protected:
    void PlaySound() override {}
    void CreateCore() override;
    void CreateDebris() override {}
    void CreateMisc() override {}
};

C_BaseExplosionEffect& GetBaseExplosionEffect();
C_WaterExplosionEffect& GetWaterExplosionEffect();

// The explosion probe: traces from the origin along the direction for
// `length` units, replaces the direction by -direction x (1 - fraction) and
// answers 1 - fraction. The game supplies it at load; without one every
// axis reads as open.
using ExplosionProbeFn = float (*)(const Vector& origin, Vector& direction, float length);
void SetExplosionProbe(ExplosionProbeFn probe);
ExplosionProbeFn GetExplosionProbe();

// Probes the six axis directions for `magnitude` units: the direction
// points away from what was found, the strength is 1 + the sum of the
// probes. Nothing found gives straight up and strength 2. A magnitude that
// is not a finite number probes nothing.
void GetBlastDirection(const Vector& origin, float magnitude, Vector& direction, float& strength);
// |a . b| x scale, multiplied into `value` when given; 1 (value untouched)
// when either vector is zero.
float ScaleByDirectionAlignment(const Vector& a, const Vector& b, float scale, float* value = nullptr);
// Luminosity 0.3 r + 0.59 g + 0.11 b; tint the colour over its largest
// channel, zero for black. Either output may be null.
void GetColorTintAndLuminosity(const Vector& colour, Vector* tint, float* luminosity);
// The light at the point as a splash colour (0.75 + 0.25 x tint) and a
// luminosity 0.25..1. Without an engine the point reads as dark. Either
// output may be null.
void FX_SplashLightingAt(const Vector& position, Vector* colour, float* luminosity);
