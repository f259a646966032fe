/*
 * Runs particle effects from creation to deletion and moves and draws their simple particles. An
 * effect registers its binding with the particle manager when constructed; after that its
 * reference count, its flags and the manager's callbacks decide together when it goes. Normally an
 * unreferenced, empty effect is only flagged, and OnEffectRemoved deletes it once the manager
 * drops the binding. Emitters add particles through the binding, StepParticles ages and moves
 * them, and DrawParticles turns each into a view-space quad. The factories at the end make
 * emitters by name for tools.
 */
#include "effects/simpleemitter.h"

#include <cmath>
#include <cstring>

#include "effects/wind.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/toolframework.h"
#include "lattice/keyvalues.h"

namespace {
// Raised in the effect's constructor and lowered in its destructor; it is a plain integer, so
// effects must be made and destroyed on one thread.
int32_t g_nLiveEffects = 0;
}  // namespace

// ---- Conversions of outside values ------------------------------------------

uint8_t ParticleColorByte(float value) {
    // Full intensity becomes 254.9, which rounds to 255, and 0.5 becomes 127.45, which rounds to
    // 127.
    const float v = value * 254.9f;
    // Written as a negated comparison so that NaN also gives 0 and never reaches the rounding.
    if (!(v > 0.0f)) return 0;
    if (!(v < 255.0f)) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

Vector TransformParticlePoint(const Matrix4x4& m, const Vector& p) {
    return Vector(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                  m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                  m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
}

float ComputeDepthFade(const Vector& viewPoint, float nearStart, float nearEnd, float farStart, float farEnd) {
    // The view looks down negative z, so this is the depth in front of the eye.
    const float d = -viewPoint.z;
    if (d < nearStart) return 0.0f;
    if (d > farEnd) return 0.0f;
    // With a near range of 10 to 20, depth 15 gives 0.5. Equal start and end cannot divide by
    // zero: depths below the start have already returned, so this test fails. The far range works
    // the same way.
    if (d < nearEnd) return (d - nearStart) / (nearEnd - nearStart);
    if (d > farStart) return 1.0f - (d - farStart) / (farEnd - farStart);
    return 1.0f;
}

uint8_t ParticleRoundedByte(float value) {
    // Takes a value already on the 0 to 255 scale, unlike ParticleColorByte; NaN and negatives
    // give 0.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(std::lround(value));
}

void WriteParticleQuad(CMeshWriter& writer, const CParticleSubTexture* sub, const float (&corners)[4][2], float z,
                       uint8_t r, uint8_t g, uint8_t b, uint8_t a, const Vector* normal) {
    const float u0 = sub ? sub->m_tCoordMins[0] : 0.0f;
    const float v0 = sub ? sub->m_tCoordMins[1] : 0.0f;
    const float u1 = sub ? sub->m_tCoordMaxs[0] : 1.0f;
    const float v1 = sub ? sub->m_tCoordMaxs[1] : 1.0f;
    // Matches the corner order of the callers' quads: lower left, upper left, upper right, lower
    // right, with the larger v at the bottom. Corners passed in another order would turn or mirror
    // the picture.
    const float uv[4][2] = {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}};
    for (int32_t k = 0; k < 4; ++k) {
        writer.Position(corners[k][0], corners[k][1], z);
        writer.Color4ub(r, g, b, a);
        if (normal) writer.Normal(*normal);
        writer.TexCoord2f(0, uv[k][0], uv[k][1]);
        writer.AdvanceVertex();
    }
}

void DrawParticleQuadColorSizeRoll(const ParticleDrawContext& context, const Vector& c, const Vector& color,
                                   float alpha, float h, float roll) {
    // Particles that are all but invisible write no vertices, so a fully faded one costs no mesh
    // space.
    if (alpha < 0.001f || !context.m_pMeshWriter) return;
    const float s = std::sin(roll);
    const float k = std::cos(roll);
    // Rotates a square by roll radians about its centre. At roll 0 the first corner is (c.x - h,
    // c.y - h) and the third (c.x + h, c.y + h), so h is half the side.
    const float corners[4][2] = {
        {c.x + h * (s - k), c.y + h * (-s - k)},
        {c.x + h * (-s - k), c.y + h * (k - s)},
        {c.x + h * (k - s), c.y + h * (s + k)},
        {c.x + h * (s + k), c.y + h * (s - k)},
    };
    WriteParticleQuad(*context.m_pMeshWriter, context.m_pSubTexture, corners, c.z, ParticleColorByte(color.x),
                      ParticleColorByte(color.y), ParticleColorByte(color.z), ParticleColorByte(alpha));
}

// ---- CParticleEffect --------------------------------------------------------

CParticleEffect::CParticleEffect(const char* debugName) : m_pDebugName(debugName) {
    ++g_nLiveEffects;
    // The derived class is not built yet, so a virtual call made on the effect during registration
    // would reach this class's version.
    ParticleMgr()->AddEffect(&m_ParticleEffect, this);
}

CParticleEffect::~CParticleEffect() {
    // Cleared first, so the binding's removal below cannot delete the effect
    // a second time through OnEffectRemoved.
    m_Flags = 0;
    // Tools hear of the end only if the effect was given an id and recording is on.
    if (m_nToolParticleEffectId != -1 && ClientTools()->IsInRecordingMode()) {
        KeyValues* message = new KeyValues("ParticleSystem_Destroy");
        message->SetInt("id", m_nToolParticleEffectId);
        message->SetFloat("time", g_pGlobals ? g_pGlobals->curtime : 0.0f);
        ToolFramework_PostMessage(0, message);
        message->Destroy();
        m_nToolParticleEffectId = -1;
    }
    --g_nLiveEffects;
}

int32_t CParticleEffect::LiveCount() { return g_nLiveEffects; }

// Dropping the last reference does not always delete. An effect already removed, or never listed,
// is deleted here; a listed one with no particles is flagged for the manager; one with live
// particles waits for OnParticleFreed. The object may be gone on return.
void CParticleEffect::Release() {
    --m_RefCount;
    if (m_RefCount > 0) return;
    // The manager has already let go of this effect and will not call back, so the last holder has
    // to delete it.
    if (m_bRemovedWhileReferenced) {
        delete this;
        return;
    }
    if (!(m_Flags & PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED)) return;
    // The manager refused it (too many effects): it was never listed, so no
    // removal will come to delete it.
    if (m_ParticleEffect.HasFlag(FLAGS_REMOVED)) {
        delete this;
        return;
    }
    if (m_ParticleEffect.GetLiveParticleCount() == 0) m_ParticleEffect.SetRemoveFlag();
}

void CParticleEffect::OnEffectRemoved() {
    // Without the flag the effect belongs to whoever made it, and the manager's removal must not
    // delete it.
    if (!(m_Flags & PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED)) return;
    // A holder's counted pointer would dangle: unlisted now, deleted by the
    // last Release.
    if (m_RefCount > 0) {
        m_bRemovedWhileReferenced = true;
        return;
    }
    delete this;
}

// Catches the case Release leaves open: the last particle dying after the last reference has gone.
// The live count must already exclude the freed particle, or the effect would never look empty
// here.
void CParticleEffect::OnParticleFreed(Particle*) {
    if (m_ParticleEffect.GetLiveParticleCount() == 0 && m_RefCount == 0 &&
        (m_Flags & PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED) && !(m_Flags & PARTICLE_EFFECT_FLAG_KEEP_WHEN_EMPTY))
        m_ParticleEffect.SetRemoveFlag();
}

// Changes the flag only. An effect that is already empty and unreferenced is not removed until a
// later Release or freed particle makes the test.
void CParticleEffect::SetDeleteWhenUnreferenced(bool on) {
    if (on)
        m_Flags |= PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED;
    else
        m_Flags &= ~PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED;
}

// Consulted only when a particle is freed; Release still flags an empty effect for removal with
// this set.
void CParticleEffect::SetKeepWhenEmpty(bool on) {
    if (on)
        m_Flags |= PARTICLE_EFFECT_FLAG_KEEP_WHEN_EMPTY;
    else
        m_Flags &= ~PARTICLE_EFFECT_FLAG_KEEP_WHEN_EMPTY;
}

void CParticleEffect::SetSortOrigin(const Vector& point) {
    if (m_ParticleEffect.HasFlag(FLAGS_AUTOUPDATEBBOX)) {
        // With automatic bounds the point counts only if the box accepts it; otherwise the former
        // sort origin stays.
        if (m_ParticleEffect.GrowBoundsToPoint(point)) m_vSortOrigin = point;
    } else {
        m_vSortOrigin = point;
    }
}

PMaterialHandle CParticleEffect::FindParticleMaterial(const char* name) {
    CParticleMgr* mgr = m_ParticleEffect.GetMgr();
    return mgr ? mgr->FindParticleMaterial(name) : nullptr;
}

// ---- CSimpleEmitter ---------------------------------------------------------

CSimpleEmitter::CSimpleEmitter(const char* debugName) : CParticleEffect(debugName) {}

// Makes the derived simple_emitter, so the far fade applies as well. The flag is set before the
// pointer is returned, so when the last holder lets go, the emitter can go once its particles have
// died.
CSmartPtr<CSimpleEmitter> CSimpleEmitter::Create(const char* debugName) {
    simple_emitter* emitter = new simple_emitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CSimpleEmitter>(emitter);
}

// Size is that of the whole particle, header included, and must be at least sizeof(SimpleParticle)
// for the returned pointer's fields to be usable. Returns null when the binding gives no particle.
SimpleParticle* CSimpleEmitter::AddSimpleParticle(int32_t size, PMaterialHandle material, const Vector& position) {
    Particle* p = m_ParticleEffect.AddParticle(size, material);
    if (!p) return nullptr;
    // The block comes uninitialised from the allocator: a caller that sets
    // only some fields must not leave the rest (the wind flag among them)
    // to chance.
    const size_t header = sizeof(Particle);
    // Clearing starts after the Particle header, which AddParticle has already set up; wiping that
    // would lose the manager's own data.
    if (size > static_cast<int32_t>(header))
        std::memset(reinterpret_cast<uint8_t*>(p) + header, 0, static_cast<size_t>(size) - header);
    // The position lies in the header, so the clearing above does not cover it.
    p->m_Pos = position;
    return static_cast<SimpleParticle*>(p);
}

SimpleParticle* CSimpleEmitter::AddDefaultParticle(PMaterialHandle material, const Vector& position, float dieTime,
                                                   uint8_t size) {
    SimpleParticle* p = AddSimpleParticle(static_cast<int32_t>(sizeof(SimpleParticle)), material, position);
    if (!p) return nullptr;
    p->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
    p->m_flRoll = 0.0f;
    p->m_flDieTime = dieTime;
    p->m_flLifetime = 0.0f;
    // Black until the caller sets a colour; alpha and size start and end alike, so the particle
    // neither fades nor grows by default.
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 0;
    p->m_uchStartAlpha = p->m_uchEndAlpha = 255;
    p->m_uchStartSize = p->m_uchEndSize = size;
    p->m_iFlags = 0;
    p->m_flRollDelta = 0.0f;
    return p;
}

float CSimpleEmitter::RampAlpha(const SimpleParticle* p) {
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    const float start = p->m_uchStartAlpha / 255.0f;
    // From 255 to 0 a quarter of the way through life, this gives 1 + 0.25 * (0 - 1) = 0.75.
    return start + t * (p->m_uchEndAlpha / 255.0f - start);
}

float CSimpleEmitter::RampScale(const SimpleParticle* p) {
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    // From 10 to 30 at half life this gives 20, which the quad takes as half its side.
    return p->m_uchStartSize + t * (static_cast<float>(p->m_uchEndSize) - p->m_uchStartSize);
}

float CSimpleEmitter::RampRoll(SimpleParticle* p, float dt) {
    // Changes the particle, so it belongs in the simulation step; calling it while drawing would
    // tie the spin to the number of draws.
    p->m_flRoll += dt * p->m_flRollDelta;
    return p->m_flRoll;
}

void CSimpleEmitter::RampVelocity(SimpleParticle* p, float dt) {
    if (!(p->m_iFlags & SIMPLE_PARTICLE_FLAG_WINDBLOWN)) return;
    Vector wind;
    GetEnvWind(g_pGlobals ? g_pGlobals->curtime : 0.0f, wind);
    // 50 units/s^2.
    RampHorizontalVelocityToward(p->m_vecVelocity, wind, 50.0f * dt);
}

// Moves x and y separately and leaves z alone, so wind never affects rise or fall. Each axis stops
// at the wind's value: from 0 toward 30 in steps of 20 it goes to 20 and then 30, not 40. The step
// must not be negative.
void RampHorizontalVelocityToward(Vector& velocity, const Vector& wind, float step) {
    for (int32_t axis = 0; axis < 2; ++axis) {
        float& v = velocity[axis];
        const float w = wind[axis];
        if (v < w) {
            v += step;
            if (v > w) v = w;
        } else if (v > w) {
            v -= step;
            if (v < w) v = w;
        }
    }
}

const Vector& CSimpleEmitter::RampColour(const SimpleParticle* p) {
    // One shared vector is overwritten by each call, so the reference must be used before the next
    // call.
    static Vector s_Colour;
    s_Colour = Vector(p->m_uchColor[0] / 255.0f, p->m_uchColor[1] / 255.0f, p->m_uchColor[2] / 255.0f);
    return s_Colour;
}

void CSimpleEmitter::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        SimpleParticle* p = static_cast<SimpleParticle*>(it);
        // Wind comes first so that the move below already uses the new velocity.
        RampVelocity(p, dt);
        p->m_Pos = p->m_Pos + p->m_vecVelocity * dt;
        p->m_flLifetime += dt;
        RampRoll(p, dt);
        // Last in the step, because the particle must not be touched once removed.
        if (p->m_flLifetime >= p->m_flDieTime) iterator->RemoveParticle(p);
    }
}

void CSimpleEmitter::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    for (Particle* it = iterator->GetFirst(); it;) {
        SimpleParticle* p = static_cast<SimpleParticle*>(it);
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        const float key = ParticleSortKey(view.z);
        const float d = -view.z;
        float fade = 0.0f;
        // Testing the far end first keeps equal start and end distances from dividing by zero.
        if (d > m_flNearFadeEnd)
            fade = 1.0f;
        else if (d > m_flNearFadeStart)
            fade = (d - m_flNearFadeStart) / (m_flNearFadeEnd - m_flNearFadeStart);
        DrawParticleQuadColorSizeRoll(*iterator->GetParticleDraw(), view, RampColour(p), RampAlpha(p) * fade,
                                      RampScale(p), p->m_flRoll);
        // Advancing takes the sort key of the particle just drawn, so it happens here and not in
        // the loop header.
        it = iterator->GetNext(key);
    }
}

// ---- simple_emitter ---------------------------------------------------------

simple_emitter::simple_emitter(const char* debugName) : CSimpleEmitter(debugName) {}

void simple_emitter::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    for (Particle* it = iterator->GetFirst(); it;) {
        SimpleParticle* p = static_cast<SimpleParticle*>(it);
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        const float key = ParticleSortKey(view.z);
        // Differs from the base version in also fading out with distance, through the far range.
        const float fade = ComputeDepthFade(view, m_flNearFadeStart, m_flNearFadeEnd, m_flFarFadeStart, m_flFarFadeEnd);
        DrawParticleQuadColorSizeRoll(*iterator->GetParticleDraw(), view, RampColour(p), RampAlpha(p) * fade,
                                      RampScale(p), p->m_flRoll);
        it = iterator->GetNext(key);
    }
}

// ---- Factories for outside tools ---------------------------------------------

namespace {

IParticleEffect* CreateSimpleEmitterEffect() {
    // Flagged for removal at once while it has no particles: a tool that
    // adds none leaves nothing behind.
    simple_emitter* emitter = new simple_emitter("CSimpleEmitter");
    emitter->SetDeleteWhenUnreferenced(true);
    emitter->AddRef();
    emitter->Release();
    return emitter;
}

// Made without the delete-when-unreferenced flag, so neither Release nor the manager's removal
// deletes it; that is left to the caller.
IParticleEffect* CreateGameSimpleEmitter() { return new simple_emitter("simple_emitter"); }

// Registered while the module loads. Both names make the same class and differ in who ends its
// life.
const CParticleEffectFactoryRegistration s_SimpleEmitterFactory("CSimpleEmitter", CreateSimpleEmitterEffect);
const CParticleEffectFactoryRegistration s_GameSimpleEmitterFactory("simple_emitter", CreateGameSimpleEmitter);

}  // namespace
