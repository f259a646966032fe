/*
 * Plays an explosion: it writes the tool record, pushes ragdolls, then starts either the water
 * effect or the land effect with its flash. A received event and a direct TE_Explosion call meet
 * in PostDataUpdate, which runs Explode on the current fields; the direct call first stores its
 * arguments in the class's shared instance. The ragdoll push has two phases, gathering entities
 * during the sphere query and pushing them when the enumerator is destroyed, so its scope decides
 * when the push happens. The flash lives on after the event and ages itself once per ShouldKeep
 * call.
 */
#include "effects/c_te_explosion.h"

#include "effects/fx_explosion.h"
#include "effects/particleeffectbinding.h"
#include "effects/te_toolrecord.h"
#include "effects/tefunctions.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/recvtable.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/ihandleentity.h"
#include "entities/ragdollregistry.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/tracefilters.h"
#include "math/fastmath.h"

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TEExplosion, DT_TEParticleSystem)
    NetProp_Int("m_nModelIndex", TE_FIELD(C_TEExplosion, m_nModelIndex)),
    NetProp_Float("m_fScale", TE_FIELD(C_TEExplosion, m_fScale)),
    NetProp_Int("m_nFrameRate", TE_FIELD(C_TEExplosion, m_nFrameRate)),
    NetProp_Int("m_nFlags", TE_FIELD(C_TEExplosion, m_nFlags)),
    NetProp_Vector("m_vecNormal", TE_FIELD(C_TEExplosion, m_vecNormal)),
    NetProp_Int("m_chMaterialType", TE_FIELD(C_TEExplosion, m_chMaterialType), 1),
    NetProp_Int("m_nRadius", TE_FIELD(C_TEExplosion, m_nRadius)),
    NetProp_Int("m_nMagnitude", TE_FIELD(C_TEExplosion, m_nMagnitude)),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TEExplosion, "CTEExplosion", DT_TEExplosion)

namespace {

// The flash's one sprite: a warm white, wider than high.
const Vector kFlashColor(1.0f, 0.9f, 0.7f);
// Both sizes grow by the same amount, so the 2:1 shape soon evens out: after 0.05 s they are about
// 0.85 and 0.825.
constexpr float kFlashHorzSize = 0.05f;
constexpr float kFlashVertSize = 0.025f;
// The pushed ray starts this much lower than the blast, so ragdolls are
// thrown up as well as away.
constexpr float kPushLift = 32.0f;

}  // namespace

// ---------------------------------------------------------------------------
// The flash
// ---------------------------------------------------------------------------

bool CExplosionOverlay::ShouldKeep() {
    const float dt = engineglobals::FrameTime();
    m_flTime += dt;
    // Tested before the fade, so the colour factor below does not go negative. The negated form
    // also ends the flash if the time is NaN.
    if (!(m_flTime < kLife)) return false;
    // The 10 is 1 / kLife and must change with it: at 0.025 s the factor is 0.75. It is applied to
    // the base colour, not the current one, so the fade is linear and does not compound from frame
    // to frame.
    const float fade = 1.0f - 10.0f * m_flTime;
    for (int32_t i = 0; i < m_nSprites && i < kMaxSprites; ++i) {
        m_Sprites[i].color = m_vecBaseColor * fade;
        m_Sprites[i].horzSize += kGrowthRate * dt;
        m_Sprites[i].vertSize += kGrowthRate * dt;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The ragdoll push
// ---------------------------------------------------------------------------

CRagdollExplosionEnumerator::CRagdollExplosionEnumerator(const Vector& origin, float radius, float magnitude)
    : m_vecOrigin(origin), m_flMagnitude(magnitude), m_flRadius(radius) {}

// With magnitude 100 and radius 200, a distance of 50 gives 75 and a distance of 199 gives 0.5,
// too little to be given. Past the radius the result is negative. The radius must not be 0;
// Explode checks that before it builds an enumerator.
float CRagdollExplosionEnumerator::ForceAt(float distance, float radius, float magnitude) {
    return magnitude - distance * magnitude / radius;
}

// Only gathers, so no entity is pushed while the partition is still being walked. Elements that
// are null or have no entity are passed over without ending the walk.
PartitionIteration CRagdollExplosionEnumerator::EnumElement(IHandleEntity* element) {
    if (!element) return PartitionIteration::Continue;
    C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(element->GetOwnHandle());
    if (entity && !EntityBecameRagdollThisTick(entity)) m_Entities.Append(entity);
    return PartitionIteration::Continue;
}

// Does the actual pushing. The list holds plain pointers, so the enumerator must be destroyed
// while the gathered entities still exist.
CRagdollExplosionEnumerator::~CRagdollExplosionEnumerator() {
    for (C_BaseEntity* entity : m_Entities) {
        Vector dir = entity->GetWorldPosition() - m_vecOrigin;
        // Makes dir a unit vector in place and returns the length it had. That distance is to the
        // entity's position, not to the element the sphere touched, so it can exceed the radius;
        // the force is then negative and the entity is skipped.
        const float dist = Vector_NormalizeReturnLength(dir);
        const float force = ForceAt(dist, m_flRadius, m_flMagnitude);
        // Written as "not more than" so that a NaN from a far-flung entity
        // pushes nothing either.
        if (!(force > 1.0f)) continue;

        TraceResult trace;
        Trace_Line(m_vecOrigin, entity->GetWorldPosition(), kExplosionPushMask, nullptr, 0, &trace);
        // The entity is reached if the ray hits nothing on the way or if the first thing it hits
        // is the entity itself.
        if (trace.fraction >= 1.0f || Trace_EntityOf(trace.entity) == entity) {
            // The start is moved so that the ray's length carries the force: a force of 75 puts it
            // 75 units back from the end point, whatever the real distance to the blast.
            trace.startpos = trace.endpos - dir * force;
            trace.startpos.z -= kPushLift;
            entity->ShowImpactAtTrace(trace, kExplosionPushDamageType, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// The event
// ---------------------------------------------------------------------------

void RemoveAllIteratedParticles(CParticleSimulateIterator* iterator) {
    if (!iterator) return;
    // The particle is removed before GetNext is called, so the iterator must be able to advance
    // without it.
    for (Particle* p = iterator->GetFirst(); p; p = iterator->GetNext()) iterator->RemoveParticle(p);
}

void C_TEExplosion::RemoveParticles(CParticleSimulateIterator* iterator) { RemoveAllIteratedParticles(iterator); }

void C_TEExplosion::PostDataUpdate(int32_t) { Explode(); }

void C_TEExplosion::Explode() {
    // The material goes through uint8_t so that a value such as 0x90 is recorded as 144, and not
    // as -112 where char is signed.
    CTEToolRecord(19, "TE_Explosion")
        .Vec("origin", m_vecOrigin)
        .Vec("direction", m_vecNormal)
        .Model(m_nModelIndex)
        .Float("scale", m_fScale)
        .Int("framerate", m_nFrameRate)
        .Int("flags", m_nFlags)
        .Int("materialtype", static_cast<uint8_t>(m_chMaterialType))
        .Int("radius", m_nRadius)
        .Int("magnitude", m_nMagnitude);

    // The radius test also protects the division in ForceAt. The enumerator is local to this
    // block, so the push is finished before the flash and the effect start.
    if (m_nRadius != 0 && m_nMagnitude != 0 && m_bAffectRagdolls) {
        CRagdollExplosionEnumerator ragdolls(m_vecOrigin, static_cast<float>(m_nRadius),
                                             static_cast<float>(m_nMagnitude));
        if (g_pSpatialPartition)
            g_pSpatialPartition->EnumerateElementsInSphere(kExplosionRagdollList, m_vecOrigin,
                                                           static_cast<float>(m_nRadius), &ragdolls);
    }

    // Without an engine trace the contents are 0, and the explosion counts as one on land.
    const int32_t contents = g_pEngineTrace ? g_pEngineTrace->GetPointContents(m_vecOrigin, nullptr) : 0;
    C_BaseExplosionEffect* effect;
    if (contents & kExplosionWaterContents) {
        effect = &GetWaterExplosionEffect();
    } else {
        if (!(m_nFlags & kExplosionFlagNoFlash)) {
            // The glow-overlay list owns it from here: it deletes the flash
            // once ShouldKeep says its life is over, or at level end.
            CExplosionOverlay* flash = new CExplosionOverlay;
            // The fields are filled in before ActivateOwned takes the flash over; this function
            // does not touch it afterwards.
            flash->m_flTime = 0.0f;
            flash->m_vPos = m_vecOrigin;
            flash->m_vecBaseColor = kFlashColor;
            flash->m_nSprites = 1;
            flash->m_Sprites[0].color = kFlashColor;
            flash->m_Sprites[0].horzSize = kFlashHorzSize;
            flash->m_Sprites[0].vertSize = kFlashVertSize;
            CGlowOverlay::ActivateOwned(flash);
        }
        effect = &GetBaseExplosionEffect();
    }
    effect->Create(m_vecOrigin, static_cast<float>(m_nMagnitude), m_fScale, m_nFlags);
}

void TE_Explosion(const C_RecipientFilter&, float, const Vector* origin, int32_t modelIndex, float scale,
                  int32_t frameRate, int32_t flags, int32_t radius, int32_t magnitude, const Vector* normal,
                  uint8_t materialType, bool affectRagdolls) {
    // The instance is shared and keeps its values between calls, so each argument is stored, even
    // those that are only recorded; a skipped one would leave the previous explosion's value in
    // place.
    C_TEExplosion* te = C_TEExplosion::Instance();
    te->m_vecOrigin = origin ? *origin : Vector(0.0f, 0.0f, 0.0f);
    te->m_nModelIndex = modelIndex;
    te->m_fScale = scale;
    te->m_nFrameRate = frameRate;
    te->m_nFlags = flags;
    te->m_nRadius = radius;
    te->m_nMagnitude = magnitude;
    te->m_vecNormal = normal ? *normal : Vector(0.0f, 0.0f, 0.0f);
    te->m_chMaterialType = static_cast<char>(materialType);
    te->m_bAffectRagdolls = affectRagdolls;
    te->PostDataUpdate(0);
}
