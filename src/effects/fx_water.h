// Water and slime surface effects: a shot or an object hitting water throws
// up a crown of streaks and droplets that fall back and vanish below the
// surface, rings the water and plays the splash sound; slime splashes the
// same way, green and without the ring. "cl_show_splashes" 0 turns the
// splashes (not the ripples) off.
#pragma once
#include <cstdint>

#include "effects/fx_explosion.h"
#include "effects/simpleemitter.h"
#include "lattice/convar.h"
#include "math/vector.h"

extern ConVar cl_show_splashes;

// Droplets of a splash: damped, falling at 800 units/s², and gone the
// moment they sink below the clip height, fading out as they reach it.
class CSplashParticle : public CSimpleEmitter {
public:
    static CSmartPtr<CSplashParticle> Create(const char* debugName);
    const char* GetClassName() const override { return "CSimpleEmitter"; }

    // Turns clipping on at this world height.
    void SetClipHeight(float height) {
        m_flClipHeight = height;
        m_bClip = 1;
    }
    float ClipHeight() const { return m_flClipHeight; }
    bool Clips() const { return m_bClip != 0; }

    void StepParticles(CParticleSimulateIterator* iterator) override;
    float RampAlpha(const SimpleParticle* particle) override;
    float RampRoll(SimpleParticle* particle, float dt) override;
    void RampVelocity(SimpleParticle* particle, float dt) override;

    // Velocity kept over one step: 0.0001^(dt / 3), worked out once per
    // distinct dt.
    static float DampingFor(float dt);
    static constexpr float kGravity = 800.0f;     // units/s², downwards
    static constexpr float kMinRollSpeed = 0.5f;  // radians/s

protected:
    explicit CSplashParticle(const char* debugName) : CSimpleEmitter(debugName) {}

    float m_flClipHeight = 0.0f;  // world z
    uint8_t m_bClip = 0;
};

// Bits of floating debris: alpha rises and falls as a sine over the life.
class WaterDebrisEffect : public CSimpleEmitter {
public:
    // Null when it cannot be made.
    static CSmartPtr<WaterDebrisEffect> Create(const char* debugName);
    const char* GetClassName() const override { return "CSimpleEmitter"; }
    float RampAlpha(const SimpleParticle* particle) override;

protected:
    explicit WaterDebrisEffect(const char* debugName) : CSimpleEmitter(debugName) {}
};

// A ring on the liquid surface below the origin (looked for from 8 above to
// 64 below); nothing over dry ground. colour null: a pale default.
void FX_WaterRipple(const Vector& origin, float scale, const Vector* colour, float life, float alpha);
// A splash rising along the normal, its size from scale / 8 (at most 4).
void FX_GunshotSplash(const Vector& origin, const Vector& normal, float scale);
// The slime kind, scale / 8 at most 1, without the ring.
void FX_GunshotSlimeSplash(const Vector& origin, const Vector& normal, float scale);
