/*
 * Turns a bullet impact sent as an effect record into what the player sees and hears. The record
 * is unpacked, the shot is traced a second time to place a decal, and the TraceResult from that
 * trace then drives both the burst and the sound, so the three steps must run in that order.
 * Ragdolls are searched for along the same segment, and a pushed one normally suppresses the
 * burst. The fleck emitter steps and draws chips that bounce through its collision probe, and the
 * surface colour is worked out from a trace the caller already has.
 */
#include "effects/fx_impact.h"

#include <cmath>
#include <cstring>

#include "effects/dispatcheffect.h"
#include "effects/effectsclient.h"
#include "effects/fx_sparks.h"
#include "effects/fx_surfaceimpact.h"
#include "effects/particleeffectbinding.h"
#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/effectdata.h"
#include "entities/entitysound.h"
#include "entities/physics.h"
#include "entities/ragdollregistry.h"
#include "frame/cliententitylist.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/decalemitter.h"

// Read at every burst, so a change takes effect on the next hit. Zero acts like
// SURFACE_IMPACT_NO_FLECKS, and only the burst shared by 'C', 'T' and 'W' is given the result.
ConVar r_drawflecks("r_drawflecks", "1", 0);

CLIENTEFFECT_REGISTER_BEGIN(PrecacheEffectImpacts)
CLIENTEFFECT_MATERIAL("effects/fleck_cement1")
CLIENTEFFECT_MATERIAL("effects/fleck_cement2")
CLIENTEFFECT_MATERIAL("effects/fleck_grubwing1")
CLIENTEFFECT_MATERIAL("effects/fleck_grubwing2")
CLIENTEFFECT_MATERIAL("effects/fleck_wood1")
CLIENTEFFECT_MATERIAL("effects/fleck_wood2")
CLIENTEFFECT_MATERIAL("effects/blood")
CLIENTEFFECT_MATERIAL("effects/blood2")
CLIENTEFFECT_MATERIAL("sprites/bloodspray")
CLIENTEFFECT_MATERIAL("particle/particle_noisesphere")
CLIENTEFFECT_MATERIAL("particle/particle_sphere")
CLIENTEFFECT_REGISTER_END()

namespace {

// The server's surface index as the physics module knows it; null for an
// index it does not list.
PhysSurfaceRecord* SurfaceData(int32_t surfaceProp) {
    // A missing physics module and an unknown index both end as null, so callers need one test for
    // the two cases.
    return g_pPhysicsSurfaceProps ? g_pPhysicsSurfaceProps->GetSurfaceData(surfaceProp) : nullptr;
}

// The world is entity index 0. Null is tested first, so an unresolved entity never counts as the
// world.
bool IsWorldEntity(const C_BaseEntity* entity) { return entity && entity->GetEntityIndex() == 0; }

// A world hit with a non-zero hit box names a static prop; hit box - 1 is
// its index. The prop manager checks the index against the level's props.
bool HitsStaticProp(const C_BaseEntity* entity, int32_t hitbox) { return IsWorldEntity(entity) && hitbox != 0; }

// A static-prop hit carries the prop's index + 1 in its hit box; a received
// hit box below 1 names no prop (and the smallest integer less 1 would
// overflow).
int32_t StaticPropIndex(int32_t hitbox) { return hitbox > 0 ? hitbox - 1 : -1; }

// Only the push happens for this effect: no decal, burst or sound follows, and whether a ragdoll
// was found is dropped.
void RagdollImpactCallback(const CEffectData& data) {
    RagdollImpact(data.m_vOrigin, data.m_vStart, data.m_nDamageType);
}

// Damage type of the shrapnel that rattles off about three hits in ten.
constexpr int32_t kShrapnelDamageType = 2;

// A bullet hit: the shot is traced again for its decal, the surface's burst
// shows, and the surface sounds. Nothing without a hit entity.
void ImpactCallback(const CEffectData& data) {
    Vector origin;
    Vector start;
    Vector shotDirection;
    int32_t surfaceProp = 0;
    int32_t gameMaterial = 0;
    int32_t damageType = 0;
    int32_t hitbox = 0;
    // The outputs are filled even when the entity does not resolve; the null answer alone stops
    // the effect.
    C_BaseEntity* entity =
        ReadImpactRecord(data, origin, start, shotDirection, surfaceProp, gameMaterial, damageType, hitbox);
    if (!entity) return;

    TraceResult trace;
    // Flags of 0 ask for a decal and make a pushed ragdoll answer false, so a shot that moved a
    // ragdoll shows no burst here.
    if (Impact(origin, start, gameMaterial, damageType, hitbox, entity, trace, 0, -1)) {
        RunSurfaceImpactEffects(origin, trace, shotDirection, gameMaterial, 1, 0);
        // The draw stands on the left so that one number is taken from the engine's random stream
        // whatever the damage type. Swapping the operands would change the draws that follow.
        if (EngineRandomInt(1, 10) <= 3 && damageType == kShrapnelDamageType) {
            C_RecipientFilter filter;
            CBaseEntity::EmitSoundToFilter(filter, 0, "Bounce.Shrapnel", &origin);
        }
    }
    // This runs even when Impact answered false. A trace left at fraction 1 makes the sound play
    // at the record's origin instead of at a trace end.
    PlaySurfaceImpactSound(entity, trace, origin, surfaceProp);
}

}  // namespace

// These statics tie each effect name to its callback while the module's static objects are
// constructed, before any effect can be dispatched by name.
static CClientEffectRegistration g_RagdollImpactEffect("RagdollImpact", &RagdollImpactCallback);
static CClientEffectRegistration g_ImpactEffect("Impact", &ImpactCallback);

// ---- Reading the record -------------------------------------------------------

C_BaseEntity* ReadImpactRecord(const CEffectData& data, Vector& origin, Vector& start, Vector& shotDirection,
                               int32_t& surfaceProp, int32_t& gameMaterial, int32_t& damageType, int32_t& hitbox) {
    C_BaseEntity* entity = data.ResolveEntity();
    origin = data.m_vOrigin;
    start = data.m_vStart;
    shotDirection = origin - start;
    Vector_NormalizeReturnLength(shotDirection);
    surfaceProp = data.m_nSurfaceProp;
    const PhysSurfaceRecord* surface = SurfaceData(surfaceProp);
    // Material 0 matches no case in RunSurfaceImpactEffects, so an unknown surface gets no burst
    // while the decal and the sound are still tried.
    gameMaterial = surface ? surface->gameMaterial : 0;
    damageType = data.m_nDamageType;
    hitbox = data.m_nHitBox;
    return entity;
}

// ---- The shot traced again ----------------------------------------------------

bool Impact(const Vector& origin, const Vector& start, int32_t gameMaterial, int32_t damageType, int32_t hitbox,
            C_BaseEntity* entity, TraceResult& trace, int32_t flags, int32_t maxLodLevel) {
    // This return comes before the reset below, so with a null entity the caller's trace keeps its
    // old contents.
    if (!entity) return false;
    trace = TraceResult();
    // Fraction 1 means nothing was hit. Setting it first lets every later early return, and a
    // missing engine interface, read as a miss.
    trace.fraction = 1.0f;

    Vector direction = origin - start;
    const float length = Vector_NormalizeReturnLength(direction);
    // The ray runs 8 units past the reported hit, because one ending exactly on the surface could
    // stop short of it. From (0,0,0) to (100,0,0) the length is 100 and the end becomes (108,0,0).
    const Vector end = start + direction * (length + 8.0f);

    bool pushedRagdoll = false;
    // The push happens before the decal work, so it stands even if the decal lookup below gives
    // up. An entity with index -1 skips the ragdoll search.
    if (entity->GetEntityIndex() != -1) pushedRagdoll = RagdollImpact(origin, start, damageType);

    if (flags & IMPACT_NODECAL) {
        RaySweep ray;
        ray.Init(start, end);
        if (!HitsStaticProp(entity, hitbox)) {
            if (g_pEngineTrace) g_pEngineTrace->ClipRayToEntity(ray, kImpactTraceMask, entity, &trace);
        } else if (g_pStaticPropMgr) {
            g_pStaticPropMgr->TraceRayAgainstStaticProp(ray, StaticPropIndex(hitbox), trace);
        }
    } else {
        const char* decalName = entity->PickDamageDecal(damageType, gameMaterial);
        const char* translated =
            decalsystem()->TranslateDecalName(decalName ? decalName : "", static_cast<char>(gameMaterial));
        const int32_t decalIndex = decalsystem()->ChooseDecalIndex(translated);
        // No trace has been made at this point, so the caller is left with fraction 1 and must not
        // expect a hit position.
        if (decalIndex == -1) return false;
        if (!HitsStaticProp(entity, hitbox)) {
            entity->PlaceDecal(start, end, origin, hitbox, decalIndex, true, trace, maxLodLevel);
        } else if (g_pStaticPropMgr) {
            g_pStaticPropMgr->AddDecalToStaticProp(start, end, StaticPropIndex(hitbox), decalIndex, true, trace);
        }
    }

    // Exactly 1 means the ray reached its end untouched.
    if (trace.fraction == 1.0f) return false;
    if (pushedRagdoll && !(flags & IMPACT_REPORT_RAGDOLL_IMPACTS)) return false;
    return true;
}

// ---- Ragdolls -----------------------------------------------------------------

PartitionIteration CRagdollEnumerator::EnumElement(IHandleEntity* element) {
    // The partition only proposes candidates near the ray. Each must pass the liveness and physics
    // tests and then a real clip against its own shape before it counts.
    C_BaseEntity* entity = Trace_EntityOf(element);
    // The element's handle must still name a live entity of the list.
    if (!entity || ClientEntityList().BaseEntityFromHandle(entity->GetOwnHandle()) != entity)
        return PartitionIteration::Continue;
    // An entity that turned into a ragdoll this very tick is passed over, as is one without a
    // physics object to push.
    if (EntityBecameRagdollThisTick(entity) || !entity->GetPhysicsObject()) return PartitionIteration::Continue;
    TraceResult trace;
    if (g_pEngineTrace) g_pEngineTrace->ClipRayToEntity(m_ray, kImpactTraceMask, entity, &trace);
    if (trace.fraction < 1.0f) {
        entity->ShowImpactAtTrace(trace, m_damageType, nullptr);
        m_bHit = true;
        // Stopping here limits a shot to one pushed ragdoll, however many lie on the segment.
        return PartitionIteration::Stop;
    }
    return PartitionIteration::Continue;
}

bool RagdollImpact(const Vector& origin, const Vector& start, int32_t damageType) {
    RaySweep ray;
    // The segment ends at the origin itself, without the 8 extra units Impact adds, so a ragdoll
    // just behind the hit point is not reached.
    ray.Init(start, origin);
    CRagdollEnumerator ragdolls(ray, damageType);
    // List 8 holds the ragdolls' bones.
    if (g_pSpatialPartition) g_pSpatialPartition->EnumerateElementsAlongRay(8, ray, false, &ragdolls);
    return ragdolls.Hit();
}

// ---- Sound --------------------------------------------------------------------

void PlaySurfaceImpactSound(C_BaseEntity* entity, const TraceResult& trace, const Vector& position,
                            int32_t surfaceProp) {
    // The record's surface gives way to the traced one when the trace struck a different entity
    // than the record named, or when the record carried 0.
    if (trace.HitSomething() && (Trace_EntityOf(trace.entity) != entity || surfaceProp == 0))
        surfaceProp = trace.surfaceProps;
    const Vector& at = trace.fraction < 1.0f ? trace.endpos : position;
    PhysSurfaceRecord* surface = SurfaceData(surfaceProp);
    // A bulletImpact of 0 means the surface has no such sound.
    if (!surface || surface->bulletImpact == 0 || !g_pPhysicsSurfaceProps) return;
    const char* soundName = g_pPhysicsSurfaceProps->GetString(surface->bulletImpact);
    if (!soundName || !*soundName) return;
    // The record is packed: the cached handle is copied out and back.
    int32_t handle = 0;
    std::memcpy(&handle, &surface->bulletImpactSoundHandle, sizeof handle);
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundByHandle(filter, 0, soundName, handle, &at);
    // Whatever the handle holds after the call goes into the shared surface record, so the next
    // hit on that surface starts from it.
    std::memcpy(&surface->bulletImpactSoundHandle, &handle, sizeof handle);
}

// ---- Bursts -------------------------------------------------------------------

void RunSurfaceImpactEffects(const Vector& origin, const TraceResult& trace, const Vector& shotDirection,
                             int32_t gameMaterial, int32_t scale, int32_t flags) {
    // The flags come from the traced surface, so this test overrides the game material: a flagged
    // surface shows no burst of any kind.
    if (trace.surfaceFlags & kNoImpactEffectSurfaceFlags) return;
    const bool noFlecks = r_drawflecks.GetInt() == 0 || (flags & SURFACE_IMPACT_NO_FLECKS);
    switch (gameMaterial) {
        case 'A':
            FX_GrubwingImpact(origin, trace);
            break;
        case 'C':
        case 'T':
        case 'W':
            FX_DebrisFlecks(origin, trace, static_cast<char>(gameMaterial), scale, noFlecks);
            break;
        case 'D':
        case 'N':
            FX_DustImpact(origin, trace, scale);
            break;
        case 'M':
        case 'V': {
            const Vector& normal = trace.planeNormal;
            // Mirrors the shot about the surface: r = d - 2(n.d)n. With n = (0,0,1) and d =
            // (0.6,0,-0.8) the dot product is -0.8, giving (0.6,0,0.8). The random offsets below
            // are not normalised away, so the result is only roughly unit length.
            Vector reflect = shotDirection - normal * (2.0f * DotProduct(normal, shotDirection));
            reflect.x += EngineRandomFloat(-0.2f, 0.2f);
            reflect.y += EngineRandomFloat(-0.2f, 0.2f);
            reflect.z += EngineRandomFloat(-0.2f, 0.2f);
            FX_MetalSpark(origin, reflect, normal, scale);
            break;
        }
        case 'P':
            if (g_pEffects) g_pEffects->Sparks(origin - trace.planeNormal * 1.0f, 1, 1, nullptr);
            break;
        default:
            break;
    }
}

// ---- Surface colour -----------------------------------------------------------

void GetColorForSurface(const TraceResult& trace, Vector& colour) {
    // Lengthened by a tenth so the line crosses the surface instead of ending on it: a trace from
    // 0 to 100 is asked about up to 110.
    const Vector extendedEnd = trace.startpos + (trace.endpos - trace.startpos) * 1.1f;
    // Both start at white, so a missing interface leaves a colour of 1 per channel. The queries
    // below take the light first and the material colour second.
    Vector first(1.0f, 1.0f, 1.0f);   // the material's colour
    Vector second(1.0f, 1.0f, 1.0f);  // the light on it
    C_BaseEntity* hit = Trace_EntityOf(trace.entity);
    if (IsWorldEntity(hit)) {
        if (trace.hitbox != 0) {
            if (g_pStaticPropMgr)
                g_pStaticPropMgr->GetStaticPropMaterialColorAndLighting(trace, trace.hitbox - 1, second, first);
        } else if (g_pEngineClient) {
            g_pEngineClient->TraceLineMaterialAndLighting(trace.startpos, extendedEnd, second, first);
        }
    } else if (!hit) {
        Msg("Couldn't find surface in GetColorForSurface()\n");
        colour = Vector(255.0f, 255.0f, 255.0f);
        return;
    } else if (g_pModelInfo) {
        g_pModelInfo->GetModelMaterialColorAndLighting(hit->GetModelObject(), hit->GetWorldPosition(),
                                                       hit->GetWorldRotation(), trace, second, first);
    }
    // The material colour is stored for the screen; bring it back to linear.
    for (int i = 0; i < 3; ++i) {
        // Negative channels are raised to 0 because a fractional power of a negative number is
        // NaN. A colour of 0.25 becomes about 0.53 after the power, and under a light of 0.5 ends
        // near 0.27.
        const float base = first[i] > 0.0f ? first[i] : 0.0f;
        colour[i] = std::pow(base, 0.45454544f) * second[i];
    }
}

// ---- Flecks -------------------------------------------------------------------

CSmartPtr<CFleckParticles> CFleckParticles::Create(const char* debugName, const Vector& origin) {
    CFleckParticles* emitter = new CFleckParticles(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    // The probe starts without planes, so Setup has to come after Create for flecks to find
    // anything it records.
    emitter->m_ParticleCollision.ClearPlanes();
    const Vector pad(5.0f, 5.0f, 5.0f);
    emitter->GetBinding().SetFixedBounds(origin - pad, origin + pad, true);
    return CSmartPtr<CFleckParticles>(emitter);
}

void CFleckParticles::Setup(const Vector& origin, const Vector* direction, float, float minSpeed, float maxSpeed,
                            float gravity, float restitution) {
    m_ParticleCollision.Setup(origin, direction, minSpeed, maxSpeed, gravity, restitution);
}

// Each fleck ages first, so an expired one is removed without a last move or collision test.
// Movement is left entirely to the collision helper, which updates position, velocity and spin in
// place.
void CFleckParticles::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        FleckParticle* p = static_cast<FleckParticle*>(it);
        p->m_flLifetime += dt;
        if (p->m_flLifetime >= p->m_flDieTime) {
            // Removal goes through the iterator that is walking the list; the fleck must not be
            // touched afterwards, hence the continue.
            iterator->RemoveParticle(p);
            continue;
        }
        p->m_flRoll += p->m_flRollDelta * dt;
        TraceResult trace;
        m_ParticleCollision.StepCollidingParticle(p->m_Pos, p->m_vecVelocity, &p->m_flRollDelta, dt, &trace);
        // A fleck the collision left still lies where it landed.
        if (p->m_vecVelocity.x == 0.0f && p->m_vecVelocity.y == 0.0f && p->m_vecVelocity.z == 0.0f)
            p->m_flRollDelta = 0.0f;
    }
}

void CFleckParticles::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    for (Particle* it = iterator->GetFirst(); it;) {
        FleckParticle* p = static_cast<FleckParticle*>(it);
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        const Vector colour(p->m_uchColor[0] / 255.0f, p->m_uchColor[1] / 255.0f, p->m_uchColor[2] / 255.0f);
        // Fades in a straight line over the fleck's life: a quarter of the way through, alpha is
        // 0.75.
        const float alpha = 1.0f - ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
        DrawParticleQuadColorSizeRoll(*iterator->GetParticleDraw(), view, colour, alpha, p->m_uchSize, p->m_flRoll);
        // The iterator advances here and not in the loop header because it wants the sort key of
        // the fleck just drawn, taken from its view-space depth.
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
