/*
 * Smoke particles are coloured on the CPU from a base colour and two lights with inverse-square
 * falloff, then drawn as camera-facing quads. Init has to run before particles are added, because
 * it looks up the material handle they are allocated with and binds the lighting record to the
 * particle manager. After that StepParticles moves and ages the particles, while PrepareDrawPass
 * publishes the directional light and DrawParticles asks the same m_Lighting record for each
 * particle's colour. The lights are read at draw time, so a changed light also affects smoke
 * already in the air.
 */
#include "effects/litsmokeemitter.h"

#include <cmath>

#include "effects/c_func_dust.h"
#include "engine/materialsystem.h"
#include "frame/engineinterfaces.h"
#include "math/mathlib.h"

namespace {

// Squared distance below which a point counts as on the light.
constexpr float kNearLightDistSqr = 0.0001f;
constexpr float kOnLightScale = 1000.0f;

}  // namespace

// ============================================================================
// SmokeLightingInfo
// ============================================================================

void SmokeLightingInfo::ClearLighting() {
    m_nStamp = -1;
    m_pMgr = nullptr;
    m_vBaseColor = Vector();
    m_AmbientLight = ParticleLightInfo();
    m_DirLight = ParticleLightInfo();
    m_bUsesPixelShader = false;
}

void SmokeLightingInfo::InitLighting(CParticleMgr* mgr, IMaterial* material) {
    // The manager is kept even when there is no material, so PrepareDrawPass can still hand over
    // the light. The flag then stays false and LitColour adds both lights itself.
    m_pMgr = mgr;
    m_bUsesPixelShader = false;
    if (!material) return;
    bool found = false;
    IMaterialVar* var = material->FindVar("$USINGPIXELSHADER", &found, false);
    m_bUsesPixelShader = found && var && var->GetIntValue() != 0;
}

void SmokeLightingInfo::PrepareDrawPass() {
    if (m_pMgr) m_pMgr->SetDirectionalLight(m_DirLight);
    m_nStamp = g_pGlobals ? g_pGlobals->tickcount : 0;
}

void SmokeLightingInfo::AddLightContribution(const Vector& point, const Vector& lightPos, const Vector& lightColor,
                                             float intensity, Vector& accum) {
    // This test has to precede the distance test: the on-light scale ignores intensity, so a
    // switched-off light would otherwise add 1000 times its colour to a point on it.
    if (intensity == 0.0f) return;
    const Vector d = point - lightPos;
    const float distSqr = d.x * d.x + d.y * d.y + d.z * d.z;
    // An intensity of 100 seen from 10 units gives 100 / 100 = 1. Closer than 0.01 units the fixed
    // scale takes over, whatever the intensity.
    const float scale = distSqr > kNearLightDistSqr ? intensity / distSqr : kOnLightScale;
    accum = accum + lightColor * scale;
}

void SmokeLightingInfo::NormaliseLitColour(Vector& colour) {
    float m = colour.x;
    if (colour.y > m) m = colour.y;
    if (colour.z > m) m = colour.z;
    // One scale for all three channels keeps the hue: (2, 1, 0.5) is multiplied by 127.5 and
    // becomes (255, 127.5, 63.75). A colour whose largest channel is 1 or less is not brightened
    // to full, so (0.5, 0, 0) becomes (127.5, 0, 0).
    const float scale = m > 1.0f ? 255.0f / m : 255.0f;
    colour = colour * scale;
}

Vector SmokeLightingInfo::LitColour(const Vector& colour, const Vector& worldPoint) const {
    Vector lit = colour + m_vBaseColor;
    AddLightContribution(worldPoint, m_AmbientLight.m_vPos, m_AmbientLight.m_vColor, m_AmbientLight.m_flIntensity,
                         lit);
    // A pixel-shader material gets this light through PrepareDrawPass, so adding it here as well
    // would count it twice.
    if (!m_bUsesPixelShader)
        AddLightContribution(worldPoint, m_DirLight.m_vPos, m_DirLight.m_vColor, m_DirLight.m_flIntensity, lit);
    NormaliseLitColour(lit);
    return lit;
}

// ============================================================================
// CLitSmokeEmitter
// ============================================================================

CLitSmokeEmitter::CLitSmokeEmitter(const char* debugName) : CSimpleEmitter(debugName) {}

CSmartPtr<CLitSmokeEmitter> CLitSmokeEmitter::Create(const char* debugName) {
    return CSmartPtr<CLitSmokeEmitter>(new CLitSmokeEmitter(debugName));
}

void CLitSmokeEmitter::Init(const char* materialName, const Vector& sortOrigin) {
    m_hSmokeMaterial = FindParticleMaterial(materialName);
    if (IMaterial* material = ParticleMaterial_Get(m_hSmokeMaterial))
        m_Lighting.InitLighting(m_ParticleEffect.GetMgr(), material);
    SetSortOrigin(sortOrigin);
    // Set even when the material was not found, so it records that Init ran and not that the
    // lighting record has a manager.
    m_bInitialised = 1;
}

void CLitSmokeEmitter::SetDirLight(const Vector& pos, const Vector& color, float intensity) {
    m_Lighting.m_DirLight.m_vPos = pos;
    m_Lighting.m_DirLight.m_vColor = color;
    m_Lighting.m_DirLight.m_flIntensity = intensity;
}

void CLitSmokeEmitter::SetAmbientLight(const Vector& pos, const Vector& color, float intensity) {
    m_Lighting.m_AmbientLight.m_vPos = pos;
    m_Lighting.m_AmbientLight.m_vColor = color;
    m_Lighting.m_AmbientLight.m_flIntensity = intensity;
}

LitSmokeParticle* CLitSmokeEmitter::AddLitSmokeParticle(const Vector& position) {
    auto* p = static_cast<LitSmokeParticle*>(
        m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(LitSmokeParticle)), m_hSmokeMaterial));
    if (!p) return nullptr;
    p->m_Pos = position;
    p->m_vVelocity = Vector();
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 0;
    p->m_uchAlpha = 0;
    // With both times at zero the first step would remove the particle, so the caller must set a
    // die time before then.
    p->m_flLifetime = 0.0f;
    p->m_flDieTime = 0.0f;
    p->m_uchStartSize = p->m_uchEndSize = 0;
    return p;
}

void CLitSmokeEmitter::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<LitSmokeParticle*>(it);
        p->m_Pos = p->m_Pos + p->m_vVelocity * dt;
        p->m_flLifetime += dt;
        // Written so that a NaN die time ends the particle instead of holding
        // its block for good.
        if (!(p->m_flLifetime < p->m_flDieTime)) iterator->RemoveParticle(p);
    }
}

void CLitSmokeEmitter::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    ParticleDrawContext* draw = iterator->GetParticleDraw();
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const LitSmokeParticle*>(it);
        // The view-space position serves drawing and sorting; lighting below uses the
        // untransformed m_Pos, because the lights are placed in the world.
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
        // Dividing by 255 brings the bytes to 0..1 as LitColour expects, and the factor t brings
        // the particle's own colour up from black over its life.
        const Vector colour =
            Vector(p->m_uchColor[0], p->m_uchColor[1], p->m_uchColor[2]) * (t / 255.0f);
        // Half a sine wave: transparent at birth, full alpha at mid-life and transparent again at
        // the end, so smoke neither pops in nor out.
        const float alpha = std::sin(MATH_PI * t) * static_cast<float>(p->m_uchAlpha);
        const float size = static_cast<float>(p->m_uchStartSize) +
                           t * (static_cast<float>(p->m_uchEndSize) - static_cast<float>(p->m_uchStartSize));
        const Vector lit = m_Lighting.LitColour(colour, p->m_Pos);
        DrawParticleQuadColorAlphaSize(draw->m_pMeshWriter, draw->m_pSubTexture, view, lit, alpha, size);
        // The iterator takes the sort key of the particle just drawn, so the advance sits at the
        // end of the body. A continue placed above it would repeat the same particle forever.
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
