// Smoke lit by two lights of its own: an "ambient" point light and a
// directional one. The colour of each particle is worked out here unless
// the smoke material lights itself with a pixel shader, in which case the
// directional light is handed to the material (ParticleSphereProxy).
#pragma once
#include <cstdint>

#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

class IMaterial;

// The lighting record every lit-smoke user embeds.
class SmokeLightingInfo {
public:
    SmokeLightingInfo() { ClearLighting(); }

    void ClearLighting();
    // Keeps the manager; the material decides whether its shader lights the
    // smoke itself ("$USINGPIXELSHADER" non-zero).
    void InitLighting(CParticleMgr* mgr, IMaterial* material);
    // Before the effect's particles draw: the directional light becomes the
    // one the manager hands to lit materials.
    void PrepareDrawPass();

    // Nothing for an intensity of 0. A point on the light itself counts as
    // 1000 rather than dividing by a vanishing distance.
    static void AddLightContribution(const Vector& point, const Vector& lightPos, const Vector& lightColor,
                                     float intensity, Vector& accum);
    // 0..1 colours with overbright parts scaled down together to 0..255.
    static void NormaliseLitColour(Vector& colour);
    // colour (0..1) plus the base colour and the lights at the world point,
    // normalised to 0..255; the directional light only when the material
    // does not take it.
    Vector LitColour(const Vector& colour, const Vector& worldPoint) const;

    int32_t m_nStamp;            // tick count of the last draw pass; -1 when cleared
    CParticleMgr* m_pMgr;        // borrowed; null when cleared
    Vector m_vBaseColor;         // 0..1
    ParticleLightInfo m_AmbientLight;
    ParticleLightInfo m_DirLight;
    bool m_bUsesPixelShader;
};

// A particle of CLitSmokeEmitter.
struct LitSmokeParticle : public Particle {
    Vector m_vVelocity;   // units/s
    uint8_t m_uchColor[3];  // 0..255
    uint8_t m_uchAlpha;     // 0..255
    float m_flLifetime;   // seconds lived
    float m_flDieTime;    // seconds
    uint8_t m_uchStartSize;  // half-widths, world units
    uint8_t m_uchEndSize;
};
static_assert(sizeof(LitSmokeParticle) <= kParticleBlockBytes, "a lit smoke particle fits the manager's block");
static_assert(sizeof(void*) != 4 || sizeof(LitSmokeParticle) <= 64, "the 32-bit layout stays small");

class CLitSmokeEmitter : public CSimpleEmitter {
public:
    static CSmartPtr<CLitSmokeEmitter> Create(const char* debugName);

    const char* GetClassName() const override { return "CSimpleEmitter"; }

    virtual void Init(const char* materialName, const Vector& sortOrigin);
    virtual void SetDirLight(const Vector& pos, const Vector& color, float intensity);
    virtual void SetAmbientLight(const Vector& pos, const Vector& color, float intensity);

    void PrepareDrawPass(const Matrix4x4&) override { m_Lighting.PrepareDrawPass(); }
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    // A particle with its fields zero for the caller to fill; null when the
    // budget refuses.
    LitSmokeParticle* AddLitSmokeParticle(const Vector& position);

    SmokeLightingInfo& Lighting() { return m_Lighting; }
    bool IsInitialised() const { return m_bInitialised != 0; }
    PMaterialHandle SmokeMaterial() const { return m_hSmokeMaterial; }

protected:
    explicit CLitSmokeEmitter(const char* debugName);

    SmokeLightingInfo m_Lighting;
    int32_t m_bInitialised = 0;
    PMaterialHandle m_hSmokeMaterial = nullptr;
};
