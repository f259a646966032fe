/*
 * Builds four kinds of small emitter and supplies the per-particle ramps that set them apart. Each
 * factory returns a smart pointer to an emitter marked to delete itself when unreferenced. The
 * embers and the fire smoke work from a particle's age and its stored start values. The
 * local-space emitter refreshes its attachment transform at creation and on each Update, and its
 * draw takes stored positions through that transform to world space and then to view space.
 */
#include "effects/particleemitters.h"

#include <cmath>

#include "entities/c_baseentity.h"
#include "entities/c_baseviewmodel.h"
#include "entities/collisionproperty.h"
#include "entities/iclientrenderable.h"
#include "frame/cliententitylist.h"
#include "frame/enginerandomdraw.h"
#include "math/fastmath.h"

namespace {

template <class T>
CSmartPtr<T> Finish(T* emitter) {
    emitter->SetNearFadeRange(16.0f, 64.0f);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<T>(emitter);
}

}  // namespace

// ---- Embers -------------------------------------------------------------------

CSmartPtr<CEmberEffect> CEmberEffect::Create(const char* debugName) { return Finish(new CEmberEffect(debugName)); }

// Splits the velocity into speed and direction, so the random nudge turns the ember without
// changing how fast it goes. At 30 units/s a step of 0.1 s leaves 28.8.
void CEmberEffect::RampVelocity(SimpleParticle* p, float dt) {
    Vector& v = p->m_vecVelocity;
    // Must be read before the normalise below, which overwrites v.
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    Vector_NormalizeReturnLength(v);
    v.x += EngineRandomFloat(-0.125f, 0.125f);
    v.y += EngineRandomFloat(-0.125f, 0.125f);
    v.z += EngineRandomFloat(-0.125f, 0.125f);
    Vector_NormalizeReturnLength(v);
    // No floor at zero: an ember slower than the loss turns back.
    v = v * (speed - 12.0f * dt);
}

const Vector& CEmberEffect::RampColour(const SimpleParticle* p) {
    // Shared by all calls: the returned reference holds its colour until the next call.
    static Vector s_Colour;
    // Joins the darkening with the step from bytes to 0..1: a channel of 200 at a quarter of the
    // life gives 200 * 0.75 / 255, about 0.59.
    const float fade = (1.0f - ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime)) / 255.0f;
    s_Colour = Vector(p->m_uchColor[0] * fade, p->m_uchColor[1] * fade, p->m_uchColor[2] * fade);
    return s_Colour;
}

// ---- Fire smoke and fire particles ---------------------------------------------

CSmartPtr<CFireSmokeEffect> CFireSmokeEffect::Create(const char* debugName) {
    return Finish(new CFireSmokeEffect(debugName));
}

float CFireSmokeEffect::RampAlpha(const SimpleParticle* p) {
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    // Half a sine wave: zero at birth and death, with the full start alpha at mid-life.
    return std::sin(3.14159265f * t) * p->m_uchStartAlpha / 255.0f;
}

CSmartPtr<CFireParticle> CFireParticle::Create(const char* debugName) { return Finish(new CFireParticle(debugName)); }

// ---- Local space ----------------------------------------------------------------

CSmartPtr<CLocalSpaceEmitter> CLocalSpaceEmitter::Create(const char* debugName, EHandle entity, int32_t attachment,
                                                         int32_t flags) {
    CLocalSpaceEmitter* emitter = new CLocalSpaceEmitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    emitter->m_hEntity = entity;
    emitter->m_nAttachment = attachment;
    emitter->m_fFlags = flags;
    // Reads the entity and attachment, so it follows their assignment; a draw before the first
    // Update then already has a transform.
    emitter->UpdateTransform();
    return CSmartPtr<CLocalSpaceEmitter>(emitter);
}

void CLocalSpaceEmitter::Update(float) { UpdateTransform(); }

void CLocalSpaceEmitter::UpdateTransform() {
    if (IClientRenderable* renderable = ClientEntityList().RenderableFromHandle(m_hEntity)) {
        Matrix3x4 transform;
        if (renderable->GetAttachmentMatrix(m_nAttachment, transform)) {
            m_ParticleEffect.SetLocalTransform(transform);
            const Vector origin(transform.m[0][3], transform.m[1][3], transform.m[2][3]);
            SetSortOrigin(origin);
            IClientUnknown* owner = renderable->GetOwnerUnknown();
            if (C_BaseEntity* entity = owner ? owner->GetEntityBase() : nullptr) {
                const float r = entity->CollisionProp()->BoundingRadius();
                // The stored positions are local but the binding's box is in world space, so the
                // box is a cube of the entity's bounding radius around the attachment instead.
                m_ParticleEffect.SetFixedBounds(origin - Vector(r, r, r), origin + Vector(r, r, r), true);
            }
        }
    }
    // The emitter places its particles itself; the binding must not apply
    // the transform a second time.
    m_ParticleEffect.SetFlag(FLAGS_APPLY_LOCAL_TRANSFORM, false);
}

void CLocalSpaceEmitter::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    const Matrix4x4& local = m_ParticleEffect.GetLocalTransform();
    for (Particle* it = iterator->GetFirst(); it;) {
        SimpleParticle* p = static_cast<SimpleParticle*>(it);
        Vector world = TransformParticlePoint(local, p->m_Pos);
        // Works on the world position, so it comes before the view transform.
        if (m_fFlags & FLE_VIEWMODEL) C_BaseViewModel::AdjustPointForViewModelFOV(world, false);
        const Vector view = TransformParticlePoint(modelView, world);
        const float fade = ComputeDepthFade(view, m_flNearFadeStart, m_flNearFadeEnd, m_flFarFadeStart, m_flFarFadeEnd);
        DrawParticleQuadColorSizeRoll(*iterator->GetParticleDraw(), view, RampColour(p), RampAlpha(p) * fade,
                                      RampScale(p), p->m_flRoll);
        // The key is the depth of the quad just written; this call may flush the mesh, so the quad
        // has to be in it by now.
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
