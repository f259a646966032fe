#include "effects/c_te_particlerenderer.h"

#include <cmath>

#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamemovement.h"
#include "lattice/convar.h"
#include "render/meshwriter.h"

const uint8_t g_TEParticleRamp1[kTEParticleRamp1Entries][3] = {
    {223, 171, 39}, {191, 119, 47}, {91, 91, 91}, {75, 75, 75}, {63, 63, 63}, {47, 47, 47}};
const uint8_t g_TEParticleRamp2[kTEParticleRamp2Entries][3] = {
    {255, 243, 227}, {223, 171, 39}, {191, 119, 47}, {127, 59, 43},
    {99, 47, 31},    {75, 35, 19},   {47, 23, 11},   {175, 103, 35}};
const uint8_t g_TEParticleRamp3[kTEParticleRamp3Entries][3] = {
    {255, 243, 227}, {239, 203, 31}, {223, 171, 39}, {207, 143, 43},
    {191, 119, 47},  {175, 99, 47},  {143, 67, 51},  {115, 55, 35}};
const uint8_t g_TEParticleRamp4[kTEParticleRamp4Entries][3] = {
    {255, 255, 255}, {255, 247, 199}, {255, 243, 147}, {255, 243, 27}, {239, 203, 31},
    {223, 171, 39},  {207, 143, 43},  {127, 59, 43},   {35, 19, 7}};

namespace {

constexpr int32_t kRampStep = 1024;  // ramp units per entry
constexpr const char* kParticleMaterial = "particle/particledefault";

// The ramp position after `rate` entries per second for dt seconds. Kept
// wide: a long frame must not wrap the 16-bit field back into the ramp and
// revive a particle that ran off its end.
int32_t AdvanceRamp(uint16_t ramp, float dt, float rate) {
    float step = dt * rate * static_cast<float>(kRampStep);
    if (!(step > 0.0f)) step = 0.0f;  // NaN and negative frames do not move it
    if (step > 1048576.0f) step = 1048576.0f;
    return static_cast<int32_t>(ramp) + static_cast<int32_t>(step);
}

void SetColor(StandardParticle* p, const uint8_t (&rgb)[3]) {
    p->m_Color[0] = rgb[0];
    p->m_Color[1] = rgb[1];
    p->m_Color[2] = rgb[2];
}

// A ramp that ends the particle after its last entry.
template <int32_t N>
void RunOutRamp(StandardParticle* p, float dt, float rate, const uint8_t (&ramp)[N][3]) {
    const int32_t position = AdvanceRamp(p->m_EffectData, dt, rate);
    const int32_t entry = position / kRampStep;
    if (entry < N) {
        p->m_EffectData = static_cast<uint16_t>(position);
        SetColor(p, ramp[entry]);
    } else {
        p->m_EffectData = static_cast<uint16_t>(N * kRampStep);
        p->m_Lifetime = -1.0f;
    }
}

// A colour or alpha byte as drawn: byte / 255.9 as the mesh's byte. Colours
// arrive as bytes, so the 256 answers are worked out once rather than four
// times a particle.
struct DrawnBytes {
    DrawnBytes() {
        for (int32_t i = 0; i < 256; ++i) value[i] = ParticleColorByte(static_cast<float>(i) / 255.9f);
    }
    uint8_t value[256];
};
const DrawnBytes& DrawnByte() {
    static const DrawnBytes s_bytes;
    return s_bytes;
}

// A view-facing square of half-size h around the view-space centre, in one
// run of four vertices where the batch has room for them.
inline void WriteQuad(CMeshWriter& writer, const CParticleSubTexture* sub, const Vector& c, float h, uint8_t r,
                      uint8_t g, uint8_t b, uint8_t a) {
    const float u0 = sub ? sub->m_tCoordMins[0] : 0.0f;
    const float v0 = sub ? sub->m_tCoordMins[1] : 0.0f;
    const float u1 = sub ? sub->m_tCoordMaxs[0] : 1.0f;
    const float v1 = sub ? sub->m_tCoordMaxs[1] : 1.0f;
    const Vector corners[4] = {Vector(c.x - h, c.y - h, c.z), Vector(c.x - h, c.y + h, c.z),
                               Vector(c.x + h, c.y + h, c.z), Vector(c.x + h, c.y - h, c.z)};
    const float u[4] = {u0, u0, u1, u1};
    const float v[4] = {v1, v0, v0, v1};
    const uint32_t packed = MeshPackColor(r, g, b, a);
    const bool written = writer.WriteVertices(4, [&](const CMeshVertexRun& run) {
        for (int32_t k = 0; k < 4; ++k) {
            run.Position(k, corners[k]);
            run.Color(k, packed);
            run.TexCoord2f(k, 0, u[k], v[k]);
        }
    });
    if (written) return;
    // Too little room left for the whole quad: vertex by vertex, which the
    // writer refuses past its locked count.
    for (int32_t k = 0; k < 4; ++k) {
        writer.Position(corners[k]);
        writer.Color4ub(r, g, b, a);
        writer.TexCoord2f(0, u[k], v[k]);
        writer.AdvanceVertex();
    }
}

}  // namespace

CTEParticleRenderer::CTEParticleRenderer(const char* effectName) : CParticleEffect(effectName) {}

CSmartPtr<CTEParticleRenderer> CTEParticleRenderer::Create(const char* effectName, const Vector& origin) {
    CTEParticleRenderer* renderer = new CTEParticleRenderer(effectName);
    renderer->SetDeleteWhenUnreferenced(true);
    renderer->SetSortOrigin(origin);
    return CSmartPtr<CTEParticleRenderer>(renderer);
}

StandardParticle* CTEParticleRenderer::AddParticle() {
    if (!m_bMaterialLookedUp) {
        m_ParticleMaterial = FindParticleMaterial(kParticleMaterial);
        m_bMaterialLookedUp = m_ParticleMaterial != nullptr;
    }
    Particle* block = m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(StandardParticle)), m_ParticleMaterial);
    if (!block) return nullptr;
    StandardParticle* p = static_cast<StandardParticle*>(block);
    p->m_Pos = m_vSortOrigin;
    p->m_Velocity = Vector(0.0f, 0.0f, 0.0f);
    p->m_Lifetime = 0.0f;
    p->m_EffectType = 0;
    p->m_EffectData = 0;
    p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 0;
    p->m_Alpha = 0;
    return p;
}

bool CTEParticleRenderer::StepParticle(StandardParticle* p, float dt, float g) {
    p->m_Lifetime -= dt;
    if (p->m_Lifetime < 0.0f) return false;

    Vector& v = p->m_Velocity;
    switch (p->m_EffectType) {
        case 1:
            v.z -= 20.0f * g;
            break;
        case 2:
            v.z = g;
            break;
        case 3:
            RunOutRamp(p, dt, 5.0f, g_TEParticleRamp1);
            v.z += g;
            break;
        case 4:
            RunOutRamp(p, dt, 10.0f, g_TEParticleRamp2);
            v = v + v * (4.0f * dt);
            v.z -= g;
            break;
        case 5:
            RunOutRamp(p, dt, 15.0f, g_TEParticleRamp3);
            v = v - v * dt;
            v.z -= g;
            break;
        case 6:
        case 7: {
            int32_t position = AdvanceRamp(p->m_EffectData, dt, 10.0f);
            if (position / kRampStep >= kTEParticleRamp4Entries) position = 0;
            p->m_EffectData = static_cast<uint16_t>(position);
            SetColor(p, g_TEParticleRamp4[position / kRampStep]);
            v.x -= v.x * dt * 0.5f;
            v.y -= v.y * dt * 0.5f;
            v.z -= 5.0f * g;
            if (EngineRandomInt(0, 3) != 0) {
                p->m_EffectType = 6;
                p->m_Alpha = 0;
            } else {
                p->m_EffectType = 7;
                p->m_Alpha = 204;
            }
            break;
        }
        case 8:
            v.z -= 4.0f * g;
            break;
        case 9:
            v.z -= 8.0f * g;
            break;
        default:  // 0 and anything past 9 only move
            break;
    }
    p->m_Pos = p->m_Pos + v * dt;
    return true;
}

void CTEParticleRenderer::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    const float g = dt * sv_gravity.GetFloat() * 0.05f;
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        StandardParticle* p = static_cast<StandardParticle*>(it);
        if (!StepParticle(p, dt, g)) iterator->RemoveParticle(p);
    }
}

void CTEParticleRenderer::DrawParticles(CParticleRenderIterator* iterator) {
    const ParticleDrawContext* context = iterator->GetParticleDraw();
    CMeshWriter* writer = context ? context->m_pMeshWriter : nullptr;
    // The model-view transform's first three rows, applied in line: this
    // loop runs for every particle of every renderer each frame.
    const auto& m = iterator->GetModelView().m;
    const uint8_t* drawn = DrawnByte().value;
    for (Particle* it = iterator->GetFirst(); it;) {
        const StandardParticle* p = static_cast<const StandardParticle*>(it);
        const Vector& at = p->m_Pos;
        const Vector view(m[0][0] * at.x + m[0][1] * at.y + m[0][2] * at.z + m[0][3],
                          m[1][0] * at.x + m[1][1] * at.y + m[1][2] * at.z + m[1][3],
                          m[2][0] * at.x + m[2][1] * at.y + m[2][2] * at.z + m[2][3]);
        const float key = ParticleSortKey(view.z);
        if (writer && p->m_Alpha != 0) {
            WriteQuad(*writer, context->m_pSubTexture, view, m_ParticleSize, drawn[p->m_Color[0]],
                      drawn[p->m_Color[1]], drawn[p->m_Color[2]], drawn[p->m_Alpha]);
        }
        it = iterator->GetNext(key);
    }
}
