#include "effects/trailparticles.h"

#include <cmath>
#include <cstring>

#include "effects/linequad.h"
#include "effects/particleeffectbinding.h"
#include "math/mathlib.h"
#include "math/matrix4x4.h"

namespace {

// The draw matrix's first three rows applied to a point (w = 1) or a
// direction (w = 0); here rather than a call per particle.
inline Vector ToViewSpace(const Matrix4x4& m, const Vector& v, float w) {
    return Vector(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z + m.m[0][3] * w,
                  m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z + m.m[1][3] * w,
                  m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z + m.m[2][3] * w);
}

// `life` is the lived fraction, lifetime / die time.
inline float ColorScale(uint32_t flags, float lifetime, float life) {
    if ((flags & TRAIL_FLAG_FADE_IN) && lifetime <= kTrailFadeInSeconds) return lifetime;
    if (flags & TRAIL_FLAG_FADE_OUT) return 1.0f - life;
    return 1.0f;
}

// A streak's colour bytes scaled by `scale` and packed as the mesh stores
// them, worked out again only when the scale's bits or the bytes differ from
// the last streak's.
class ColorMemo {
public:
    uint32_t Packed(float scale, const uint8_t (&bytes)[4]) {
        uint32_t scaleBits, byteBits;
        std::memcpy(&scaleBits, &scale, sizeof scaleBits);
        std::memcpy(&byteBits, bytes, sizeof byteBits);
        if (!m_bValid || scaleBits != m_ScaleBits || byteBits != m_ByteBits) {
            const float color[4] = {scale * bytes[0], scale * bytes[1], scale * bytes[2], scale * bytes[3]};
            m_Packed = LineQuadPackColor(color);
            m_ScaleBits = scaleBits;
            m_ByteBits = byteBits;
            m_bValid = true;
        }
        return m_Packed;
    }

private:
    uint32_t m_ScaleBits = 0;
    uint32_t m_ByteBits = 0;
    uint32_t m_Packed = 0;
    bool m_bValid = false;
};

}  // namespace

CTrailParticles::CTrailParticles(const char* debugName) : CSimpleEmitter(debugName) {}

CSmartPtr<CTrailParticles> CTrailParticles::Create(const char* debugName) {
    CTrailParticles* emitter = new CTrailParticles(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CTrailParticles>(emitter);
}

void CTrailParticles::Setup(const Vector& origin, const Vector* direction, float, float minSpeed, float maxSpeed,
                            float gravity, float restitution, uint32_t flags, bool noCollision) {
    m_fFlags |= flags;
    if (!noCollision) m_fFlags |= TRAIL_FLAG_COLLIDE;
    m_ParticleCollision.Setup(origin, direction, minSpeed, maxSpeed, gravity, restitution);
}

float TrailParticleColorScale(uint32_t flags, float lifetime, float dieTime) {
    return ColorScale(flags, lifetime, ParticleLifeFraction(lifetime, dieTime));
}

void CTrailParticles::StepParticles(CParticleSimulateIterator* iterator) {
    if (!(m_fFlags & TRAIL_FLAG_COLLIDE)) m_ParticleCollision.ClearPlanes();
    const float dt = iterator->GetTimeDelta();
    const bool dampen = (m_fFlags & TRAIL_FLAG_VELOCITY_DAMPEN) != 0;
    float keep = 1.0f - dt * m_flVelocityDampen;
    if (!(keep > 0.0f)) keep = 0.0f;
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        TrailParticle* p = static_cast<TrailParticle*>(it);
        m_ParticleCollision.StepCollidingParticle(p->m_Pos, p->m_vecVelocity, nullptr, dt, nullptr);
        if (dampen) p->m_vecVelocity = p->m_vecVelocity * keep;
        p->m_flLifetime += dt;
        if (p->m_flLifetime >= p->m_flDieTime) iterator->RemoveParticle(p);
    }
}

void CTrailParticles::DrawParticles(CParticleRenderIterator* iterator) {
    // A copy: the vertex stores below are floats too, and through the
    // manager's matrix the compiler would have to read it again after each.
    const Matrix4x4 modelView = iterator->GetModelView();
    const ParticleDrawContext* context = iterator->GetParticleDraw();
    CLineQuadBatch quads(context->m_pMeshWriter);
    // The streaks of one emitter mostly share their colour and fade, so the
    // packed colour of the last one drawn is kept with the scale and bytes it
    // came from and reused while both are the same.
    ColorMemo lastColor;
    for (Particle* it = iterator->GetFirst(); it;) {
        const TrailParticle* p = static_cast<const TrailParticle*>(it);
        const float life = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
        float s = (1.0f - life) * p->m_flLength;
        if (!(s >= kTrailMinLength)) s = kTrailMinLength;

        const Vector view = ToViewSpace(modelView, p->m_Pos, 1.0f);
        const Vector viewVelocity = ToViewSpace(modelView, p->m_vecVelocity, 0.0f);

        const float c = ColorScale(m_fFlags, p->m_flLifetime, life) * (1.0f / 255.0f);
        // The streak is never wider than the distance it shows.
        const Vector travelled = p->m_vecVelocity * s;
        float width = std::sqrt(DotProduct(travelled, travelled));
        if (width >= p->m_flWidth) width = p->m_flWidth;

        Vector corners[4];
        if (ComputeLineQuad(view, viewVelocity * s, width, corners))
            quads.Put(corners, lastColor.Packed(c, p->m_color), 0.0f, 1.0f);
        if (iterator->NextDrawsMesh()) quads.Flush();
        it = iterator->GetNext(view.z);
    }
    // The binding ends the writer once this returns.
    quads.Flush();
}
