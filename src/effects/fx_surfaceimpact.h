// The bursts of a hit: debris flecks with dust, glass shards, dust, grubwing
// shell, insect blood, plain blood and the gauss spark burst. Each builds its
// particles, drops its reference and leaves the emitters to the particle
// manager.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "engine/enginetrace.h"
#include "math/vector.h"

// Dust that slows hard, never quite stops and fades in with a square.
class CDustParticle : public CSimpleEmitter {
public:
    static CSmartPtr<CDustParticle> Create(const char* debugName);
    // Reports itself as the simple emitter it draws like.
    const char* GetClassName() const override { return "CSimpleEmitter"; }

    float RampAlpha(const SimpleParticle* particle) override;
    float RampRoll(SimpleParticle* particle, float dt) override;
    void RampVelocity(SimpleParticle* particle, float dt) override;

    // Slowest a dust particle drifts, units/s.
    static constexpr float kMinSpeed = 32.0f;

protected:
    explicit CDustParticle(const char* debugName) : CSimpleEmitter(debugName) {}
};

// Concrete, tile or wood chips ('W' picks the wood flecks), with dust and
// bits in the shared emitter; `noFlecks` keeps only the dust and bits.
void FX_DebrisFlecks(const Vector& origin, const TraceResult& trace, char gameMaterial, int32_t scale,
                     bool noFlecks);
void FX_GlassImpact(const Vector& origin, const Vector& normal);
void FX_DustImpact(const Vector& origin, const TraceResult& trace, int32_t scale);
// Shell pieces, puffs, insect blood and a sound; nothing without a hit entity.
void FX_GrubwingImpact(const Vector& origin, const TraceResult& trace);
void FX_BugBlood(const Vector& origin, const Vector& direction, const Vector& mins, const Vector& maxs);
// Colour and alpha 0..255.
void FX_Blood(const Vector& origin, const Vector& direction, float red, float green, float blue, float alpha);
// The type is the server's and changes nothing.
void FX_GaussBurst(const Vector& origin, const Vector& normal, int32_t type);

// A 0..255 colour channel (nearest) from a 0..1 value times a factor,
// saturating; NaN gives 0. Record values reach here unchecked.
uint8_t ScaledColourByte(float value, float factor = 1.0f);
