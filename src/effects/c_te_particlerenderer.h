// The particle effect of the particle temp entities (show line, sparks and
// the game's sprays): point particles of ten behaviours, from still dots to
// rising sparks and cooling flame, coloured by four fixed ramps.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "math/vector.h"

// One particle; m_Pos of the header is its position.
struct StandardParticle : public Particle {
    Vector m_Velocity;      // units/s
    float m_Lifetime;       // seconds left; below 0 the particle goes
    uint8_t m_EffectType;   // behaviour 0..9; others only move
    uint16_t m_EffectData;  // ramp position, 1024 per entry
    uint8_t m_Color[3];     // 0..255
    uint8_t m_Alpha;        // 0..255
};
static_assert(sizeof(StandardParticle) <= kParticleBlockBytes, "a temp-entity particle fits the manager's block");

// Ramp entries a particle type walks through before it dies (types 3, 4 and
// 5) or wraps (types 6 and 7).
constexpr int32_t kTEParticleRamp1Entries = 6;
constexpr int32_t kTEParticleRamp2Entries = 8;
constexpr int32_t kTEParticleRamp3Entries = 8;
constexpr int32_t kTEParticleRamp4Entries = 9;
// The four ramps as r, g, b bytes.
extern const uint8_t g_TEParticleRamp1[kTEParticleRamp1Entries][3];
extern const uint8_t g_TEParticleRamp2[kTEParticleRamp2Entries][3];
extern const uint8_t g_TEParticleRamp3[kTEParticleRamp3Entries][3];
extern const uint8_t g_TEParticleRamp4[kTEParticleRamp4Entries][3];

class CTEParticleRenderer : public CParticleEffect {
public:
    // A renderer listed with the particle manager, sorted at the origin,
    // with one counted reference; it goes once that reference and its last
    // particle are gone.
    static CSmartPtr<CTEParticleRenderer> Create(const char* effectName, const Vector& origin);

    const char* GetClassName() const override { return "CTEParticleRenderer"; }

    // A particle at the sort origin with ramp 0 and every other field zero
    // for the caller to fill; null when the manager's budget refuses.
    StandardParticle* AddParticle();

    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    float GetParticleSize() const { return m_ParticleSize; }
    void SetParticleSize(float size) { m_ParticleSize = size; }

    // One particle's step of dt seconds under gravity g = dt x sv_gravity x
    // 0.05; false when the particle dies. Public for the benchmark's and the
    // tests' sake: it is what the simulation runs per particle.
    static bool StepParticle(StandardParticle* particle, float dt, float gravityStep);

private:
    explicit CTEParticleRenderer(const char* effectName);

    float m_ParticleSize = 1.5f;  // half-width of a drawn particle, world units
    // Looked up when a particle is added and kept once found; null while
    // the material is missing, so each later particle looks again.
    PMaterialHandle m_ParticleMaterial = nullptr;
    bool m_bMaterialLookedUp = false;
};
