// The crossbow bolt's pinning impact and the sparkler's one-shot burst,
// fired by name.
#include "effects/fx_boltsparkle.h"

#include <cmath>

#include "animation/c_baseanimating.h"
#include "effects/dispatcheffect.h"
#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "effects/simpleemitter.h"
#include "effects/tempents.h"
#include "engine/engineclient.h"
#include "engine/physics.h"
#include "entities/entitysound.h"
#include "entities/physics.h"
#include "entities/ragdoll.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/tracefilters.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"

namespace {

constexpr int32_t kSkewerChannel = 2;
// Used for both the recipient filter and the sound itself, so that who is sent the sound matches
// how far it carries.
constexpr int32_t kSkewerSoundLevel = 75;
constexpr const char* kBoltSparkleMaterial = "effects/yellowflare";
// Sparks of one "Sparkle" burst at most.
constexpr int32_t kSparkleBurst = 64;

}  // namespace

// ============================================================================
// Bolt impact
// ============================================================================

PartitionIteration CRagdollBoltEnumerator::EnumElement(IHandleEntity* element) {
    // Runs for the elements found along the ray. Anything that cannot be pinned returns Continue
    // and the search goes on; the first successful pin returns Stop, so one bolt pins at most one
    // ragdoll.
    C_BaseEntity* entity = Trace_EntityOf(element);
    // The entity must still be the one its own handle finds in the client's list; otherwise it is
    // passed over.
    if (!entity || ClientEntityList().BaseEntityFromHandle(entity->GetOwnHandle()) != entity)
        return PartitionIteration::Continue;

    TraceResult trace;
    if (g_pEngineTrace) g_pEngineTrace->ClipRayToEntity(m_rayShot, kBoltRagdollTraceMask, entity, &trace);
    C_BaseAnimating* animating = entity->AsAnimating();
    CRagdoll* ragdoll = animating ? animating->m_pRagdoll : nullptr;
    const int32_t bone = trace.physicsbone;
    if (bone < 0 || !ragdoll || bone >= ragdoll->RagdollBoneCount()) return PartitionIteration::Continue;
    IPhysicsObject* boneObject = ragdoll->ElementObject(bone);
    // Written as a negated comparison so that a NaN fraction is rejected along with a miss.
    if (!boneObject || !(trace.fraction < 1.0f)) return PartitionIteration::Continue;

    // Checked before the mass is touched, so a missing world or environment leaves the bone
    // unchanged. The doubling adds up over repeated pins: a bone of mass 5 goes to 10, then 20.
    IPhysicsObject* world = Physics_GetWorldObject();
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    if (!world || !environment) return PartitionIteration::Continue;

    // A heavier bone hangs from the pin instead of tearing the joints.
    boneObject->SetMass(boneObject->GetMass() * 2.0f);

    PhysBallsocketConstraint pin;
    pin.constraint.strength = 1.0f;
    pin.constraint.forceLimit = 0.0f;
    pin.constraint.torqueLimit = 0.0f;
    pin.constraint.bodyMassScale[0] = 1.0f;
    pin.constraint.bodyMassScale[1] = 1.0f;
    pin.constraint.isActive = true;
    // The joint's two ends are given in each object's own space: m_vWorld for the world, and the
    // point where the ray met the bone for the ragdoll. A ball socket holds those points together
    // but leaves the bone free to swing.
    world->WorldToLocal(&pin.constraintPosition[0], m_vWorld);
    boneObject->WorldToLocal(&pin.constraintPosition[1], trace.endpos);
    environment->CreateBallsocketConstraint(world, boneObject, nullptr, pin);

    CPASAttenuationFilter filter(entity, kSkewerSoundLevel);
    EmitSoundParams_t params;
    params.m_nChannel = kSkewerChannel;
    params.m_pSoundName = kBoltSkewerSound;
    params.m_flVolume = 1.0f;
    params.m_SoundLevel = kSkewerSoundLevel;
    // The parameters store the address of this copy, so it has to stay alive until the sound call
    // returns.
    const Vector at = entity->GetWorldPosition();
    params.m_pOrigin = &at;
    CBaseEntity::EmitSoundWithParams(filter, entity->index, params);
    return PartitionIteration::Stop;
}

// Probes ahead first: a bolt that would meet sky leaves neither a pin nor a model. Otherwise it
// searches back along the flight path, since a body the bolt passed through lies behind the impact
// point. The model is spawned whether or not a ragdoll was found.
void PinRagdollToWorld(const Vector& origin, const Vector& direction) {
    if (!g_pEngineTrace) return;
    RaySweep probe;
    probe.Init(origin, origin + direction * kBoltSkyProbeLength);
    CTraceFilterSimple filter(nullptr, 0);
    TraceResult trace;
    g_pEngineTrace->TraceRay(probe, kBoltSkyTraceMask, &filter, &trace);
    if (trace.surfaceFlags & kBoltSurfaceFlagSky) return;

    RaySweep back;
    back.Init(origin, origin - direction * kBoltPinReach);
    CRagdollBoltEnumerator ragdolls(back, origin);
    if (g_pSpatialPartition) g_pSpatialPartition->EnumerateElementsAlongRay(kBoltPartitionList, back, false, &ragdolls);

    SpawnBoltModel(origin, direction);
}

void SpawnBoltModel(const Vector& origin, const Vector& direction) {
    if (!g_pEngineClient || !g_pTempEnts) return;
    const model_t* model = g_pEngineClient->LoadModel(kBoltModelName, false);
    QAngle angles;
    Vector_ToAngles(direction, angles);
    // Moved back against the flight direction, so the model does not sit with its origin exactly
    // at the impact point.
    const Vector position = origin - direction * kBoltModelSetBack;
    // Missing globals count as single player, which selects that mode's lifetime and flags;
    // multiplayer passes no flags.
    const bool singlePlayer = !g_pGlobals || g_pGlobals->maxClients <= 1;
    g_pTempEnts->SpawnLocalModel(model, position, angles, Vector(),
                                 singlePlayer ? kBoltSinglePlayerLife : kBoltMultiplayerLife,
                                 singlePlayer ? kBoltSinglePlayerFlags : 0);
}

namespace {

void BoltImpactCallback(const CEffectData& data) {
    PROFILE_SCOPE("BoltImpactCallback", BUDGETGROUP_PARTICLE_RENDERING);
    // The record's normal serves as the bolt's direction of travel here, not as the normal of the
    // surface it struck.
    PinRagdollToWorld(data.m_vOrigin, data.m_vNormal);
}

CClientEffectRegistration g_BoltImpactEffect("BoltImpact", &BoltImpactCallback);

}  // namespace

// ============================================================================
// Sparks
// ============================================================================

void FillSparklerParticle(SimpleParticle* p, float scale) {
    // The spark shrinks from the scale to nothing at full alpha. Its direction is normalised
    // before the speed is applied, so at scale 10 it leaves at 40 to 80 units/s whichever way it
    // points.
    p->m_uchStartSize = ByteTruncNaNToZero(scale);
    p->m_uchEndSize = 0;
    p->m_flRoll = EngineRandomFloat(0.0f, MATH_TWO_PI);
    p->m_flRollDelta = EngineRandomFloat(-MATH_PI, MATH_PI);
    p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
    p->m_uchStartAlpha = 255;
    p->m_uchEndAlpha = 255;
    Vector direction;
    direction.SetRandom(-1.0f, 1.0f);
    // A direction that came out as nothing stays nothing rather than NaN.
    if (Vector_NormalizeReturnLength(direction) > 0.0f)
        p->m_vecVelocity = direction * (EngineRandomFloat(4.0f, 8.0f) * scale);
    else
        p->m_vecVelocity = Vector();
    p->m_flDieTime = EngineRandomFloat(0.25f, 0.5f);
}

namespace {

void SparkleCallback(const CEffectData& data) {
    PROFILE_SCOPE("SparkleCallback", BUDGETGROUP_PARTICLE_RENDERING);
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("Sparkle");
    if (!emitter) return;
    emitter->SetSortOrigin(data.m_vOrigin);
    const PMaterialHandle material = emitter->FindParticleMaterial(kBoltSparkleMaterial);
    for (int32_t i = 0; i < kSparkleBurst; ++i) {
        SimpleParticle* p = emitter->AddDefaultParticle(material, data.m_vOrigin, 1.0f, 10);
        if (!p) break;  // the budget is spent
        FillSparklerParticle(p, data.m_flScale);
        // These must follow FillSparklerParticle, which sets the same fields and would overwrite
        // them. The burst's sparks fade in from clear while they shrink, and last a full second
        // instead of 0.25 to 0.5.
        p->m_uchStartAlpha = 0;
        p->m_uchEndAlpha = 255;
        p->m_flDieTime = 1.0f;
    }
}

CClientEffectRegistration g_SparkleEffect("Sparkle", &SparkleCallback);

}  // namespace
