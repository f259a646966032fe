// Entities moving and thinking once per tick by move type: the think pass
// with its time warning, tossed and custom movers swept through the world,
// their bounces and slides, water level and water crossings, clean
// velocities, and the two kinds of contact bookkeeping (touch links and
// ground links) drawn from fixed pools.
//
// Sections:
//   pools and settings
//   simulation by move type
//   thinking
//   moving: sweep, clip, sanitise, gravity, angles
//   fly collision
//   water
//   touch links
//   ground links
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/dataobjects.h"
#include "entities/entitysound.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "lattice/convar.h"
#include "lattice/mempool.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

// ---------------------------------------------------------------------------
// Pools and settings

ConVar think_limit("think_limit", "10", 0x2000,
                   "Maximum think time in milliseconds, warning is printed if this is exceeded.");

namespace {

// m_fFlags bits acted on here.
constexpr int32_t kFlagOnGround = 0x1;
constexpr int32_t kFlagNoGravity = 0x400;  // move type 5 flies without gravity
// If either entity has this bit, MarkTouching refuses the pair.
constexpr int32_t kFlagNeverTouches = 0x400000;
constexpr int32_t kFlagBaseVelocityDone = 0x800000;  // base velocity already applied this tick
// If either entity has this bit, ImpactBoth records no contact in either direction.
constexpr int32_t kFlagNoImpactTouch = 0x4000000;

// PhysicsSimulate switches on these values. A move type with no case there ends in its warning and
// neither moves nor thinks.
constexpr uint8_t kMoveNone = 0;
constexpr uint8_t kMoveStep = 3;
constexpr uint8_t kMoveFly = 4;
constexpr uint8_t kMoveFlyGravity = 5;
constexpr uint8_t kMovePhysics = 6;
constexpr uint8_t kMovePush = 7;
constexpr uint8_t kMoveNoclip = 8;
constexpr uint8_t kMoveCustom = 11;

// PhysicsToss sends 0 and 3 to FlySlide, 1 to FlyBounce and 2 to FlyCustomFloor.
constexpr uint8_t kCollideSlide = 0;
constexpr uint8_t kCollideBounce = 1;
constexpr uint8_t kCollideCustom = 2;
constexpr uint8_t kCollideSlideToo = 3;

// Solid bit: the box only marks a volume; it neither blocks the sweep's
// monster-clip contents nor sends start-touches.
constexpr uint16_t kSolidBitVolume = 0x20;
constexpr uint32_t kMaskMonsterClip = 0x02000000u;
constexpr int32_t kContentsWaterAny = 0x4030;  // water, slime and the third liquid bit

// Floors: a plane whose normal rises more than this; slower than the rest
// speed (30 units/s, squared) a mover stops.
constexpr float kFloorNormalZ = 0.7f;
constexpr float kRestSpeedSquared = 900.0f;
// Staying below 1 makes each rebound slower than the impact, so a bouncing mover eventually comes
// to rest.
constexpr float kMaxBounceElasticity = 0.9f;
// Clipped velocity components strictly between -0.1 and 0.1 become 0, so rounding leftovers do not
// creep along a plane.
constexpr float kClipEpsilon = 0.1f;

// The fixed text the think warning names the entity's pointer type with.
constexpr const char* kEntityPointerType = "C_BaseEntity*";

// One blob each and never more: contacts beyond it are simply not recorded.
CMemPool g_EdictTouchLinks(sizeof(touchlink_t), C_BaseEntity::kTouchLinkPoolSize, CMemPool::GROW_NONE,
                           "g_EdictTouchLinks");
CMemPool g_EntityGroundLinks(sizeof(groundlink_t), C_BaseEntity::kGroundLinkPoolSize, CMemPool::GROW_NONE,
                             "g_EntityGroundLinks");
// Both counters track links in use. They rise in the Alloc functions and fall in the Unlink
// functions; list heads come from the data object system and are not counted.
int32_t g_TouchLinkCount = 0;
int32_t g_GroundLinkCount = 0;
// The link a touch-list walk goes to next; freeing it moves the walk on.
touchlink_t* g_pNextLink = nullptr;
// Off while a whole list is being taken apart, so that emptying a partner's
// list on the way does not destroy it under the walk.
bool g_bCleanupTouchLists = true;

// A gravity of 0 means that none was set and counts as 1, so a weightless mover needs the
// no-gravity flag or another move type.
float GravityFactor(const C_BaseEntity* entity) {
    return entity->m_flGravity != 0.0f ? entity->m_flGravity : 1.0f;
}

// Speed one frame of gravity adds; below it a floor contact holds a mover.
float OneFrameOfGravity(const C_BaseEntity* entity) {
    // With sv_gravity at 800, a factor of 1 and a frame of 0.015 seconds this is 12 units per
    // second.
    return GravityFactor(entity) * sv_gravity.GetFloat() * engineglobals::FrameTime();
}

bool IsTrigger(const C_BaseEntity* entity) {
    return (entity->m_Collision.GetSolidBits() & SOLIDBIT_TRIGGER) != 0;
}

bool IsMarkedForDeletion(const C_BaseEntity* entity) { return (entity->m_iEFlags & EFL_KILLME) != 0; }

// The trace carries the engine's view of the entity, so it is turned into ours through its handle.
// The result is null when nothing was hit or the handle no longer resolves; callers must test it.
C_BaseEntity* HitEntity(const TraceResult& trace) {
    return trace.entity ? ClientEntityList().BaseEntityFromHandle(trace.entity->GetOwnHandle()) : nullptr;
}

// The surface's record, null when the module has none for the index.
const PhysSurfaceRecord* SurfaceOf(const TraceResult& trace) {
    return g_pPhysicsSurfaceProps ? g_pPhysicsSurfaceProps->GetSurfaceData(trace.surfaceProps) : nullptr;
}

// Sends the sound to the players for whom the entity's position is potentially audible.
void EmitAtEntity(C_BaseEntity* entity, const char* soundName) {
    CPASFilter filter(entity->GetWorldPosition());
    CBaseEntity::EmitSoundToFilter(filter, entity->GetEntityIndex(), soundName);
}

}  // namespace

int32_t C_BaseEntity::TouchLinkCount() { return g_TouchLinkCount; }
int32_t C_BaseEntity::GroundLinkCount() { return g_GroundLinkCount; }
CMemPool& C_BaseEntity::TouchLinkPool() { return g_EdictTouchLinks; }
CMemPool& C_BaseEntity::GroundLinkPool() { return g_EntityGroundLinks; }

// ---------------------------------------------------------------------------
// Simulation by move type

void C_BaseEntity::PhysicsSimulate() {
    if (!g_pGlobals) return;
    // The tick stamp makes a second call in the same tick do nothing. That matters because every
    // child calls its parent: a parent with three children still moves once.
    if (m_nSimulationTick == g_pGlobals->tickcount) return;
    m_nSimulationTick = g_pGlobals->tickcount;

    C_BaseEntity* parent = GetHierarchyParent();
    // These movers are not swept here, so thinking is all they need. A motionless entity with a
    // parent goes on to the switch, since its parent may carry it.
    if ((m_MoveType == kMoveNone && !parent) || m_MoveType == kMovePhysics) {
        PhysicsRunAllThinks();
        return;
    }

    // The flag must not outlive the ground entity; a handle that no longer resolves clears it
    // before any move reads it.
    if (!GetStandingOn()) m_fFlags &= ~kFlagOnGround;

    if (parent) {
        // The parent moves first, so that the child works from this tick's parent transform. Base
        // velocity is handled only for entities without a parent.
        parent->PhysicsSimulate();
    } else {
        const Vector zero;
        // Base velocity not yet applied this tick is folded into the entity's own velocity and
        // cleared, so momentum survives leaving its source. The factor adds half a frame: a base
        // of 100 at 0.015 seconds adds 100.75.
        if (!(m_fFlags & kFlagBaseVelocityDone) && m_vecBaseVelocity != zero) {
            SetWorldVelocity(GetWorldVelocity() +
                             m_vecBaseVelocity * (1.0f + engineglobals::FrameTime() * 0.5f));
            SetBaseVelocity(zero);
        }
        // The mark covers one tick only, so it is cleared whether or not it was set.
        m_fFlags &= ~kFlagBaseVelocityDone;
    }

    switch (m_MoveType) {
        case kMoveNone:
            GetWorldPosition();  // the parent has moved; bring the absolute origin up to date
            RunThinks(THINK_ALL);
            break;
        case kMoveStep:
            PhysicsRunContextThenMainThink();
            break;
        case kMoveFly:
        case kMoveFlyGravity:
            PhysicsToss();
            break;
        case kMovePush:
        case kMoveNoclip:
            PhysicsRunAllThinks();
            break;
        case kMoveCustom:
            PhysicsCustom();
            break;
        default:
            Warning("PhysicsSimulate: %s bad movetype %d", GetEntityClassName(), m_MoveType);
            break;
    }
}

void C_BaseEntity::PhysicsToss() {
    // False means that a think marked the entity for deletion, so it must not be moved any
    // further.
    if (!RunThinks(THINK_ALL)) return;
    DropUnstandableGround(GetWorldVelocity().z);

    const Vector zero;
    // Resting on ground with no speed of its own, the mover stops spinning. It still goes on if
    // base velocity is there to carry it.
    if ((m_fFlags & kFlagOnGround) && GetWorldVelocity() == zero) {
        SetAngularVelocity(zero);
        if (m_vecBaseVelocity == zero) return;
    }

    SanitiseVelocity();
    Vector move;
    // Only this move type falls. The other branch moves by own plus base velocity for the frame
    // and leaves the velocity itself alone.
    if (m_MoveType == kMoveFlyGravity && !(m_fFlags & kFlagNoGravity)) {
        BuildGravityMove(move);
    } else {
        move = (GetWorldVelocity() + m_vecBaseVelocity) * engineglobals::FrameTime();
        SanitiseVelocity();
    }

    // Rotation comes before the push because PushByMove copies the local angles into the networked
    // ones, and they should include this frame's turn.
    IntegrateAngles(engineglobals::FrameTime());
    TraceResult trace;
    PushByMove(move, trace);
    SanitiseVelocity();

    // The whole sweep was inside solid, so there is no usable plane to slide along or bounce off.
    // The mover is stopped where it is, and water is not checked.
    if (trace.allsolid) {
        SetWorldVelocity(zero);
        SetAngularVelocity(zero);
        return;
    }
    // A fraction of 1 means the sweep reached its end without a hit.
    if (trace.fraction != 1.0f) {
        switch (m_MoveCollide) {
            case kCollideSlide:
            case kCollideSlideToo:
                FlySlide(trace);
                break;
            case kCollideBounce:
                FlyBounce(trace, 0.0f);
                break;
            case kCollideCustom:
                FlyCustomFloor(trace);
                break;
            default:
                break;
        }
    }
    HandleWaterCrossing();
}

void C_BaseEntity::PhysicsCustom() {
    if (!RunThinks(THINK_ALL)) return;
    // Reads the local velocity, where PhysicsToss uses the world one, because the custom movement
    // below works on the local velocity too.
    DropUnstandableGround(m_vecVelocity.z);

    Vector origin = GetWorldPosition();
    Vector velocity = m_vecVelocity;
    QAngle angles = GetWorldRotation();
    Vector angularVelocity = m_vecAngVelocity;
    // The movement edits these copies in place. Velocity and angles are then stored directly, but
    // the new origin is only a wish: its difference from the current position is swept below, so
    // the mover cannot pass through solids.
    ApplyCustomMovement(origin, velocity, angles, angularVelocity);
    SetParentRelativeVelocity(velocity);
    SetWorldRotation(angles);
    SetAngularVelocity(angularVelocity);

    TraceResult trace;
    PushByMove(origin - GetWorldPosition(), trace);
    SanitiseVelocity();
    if (trace.allsolid) {
        const Vector zero;
        SetParentRelativeVelocity(zero);
        SetAngularVelocity(zero);
        return;
    }
    HandleWaterCrossing();
}

// Lets go of the ground when the mover is rising, when the ground entity is gone, or when it can
// no longer be stood on. An entity without a ground handle is left alone.
void C_BaseEntity::DropUnstandableGround(float upwardSpeed) {
    if (!m_hGroundEntity.IsValid()) return;
    C_BaseEntity* ground = GetStandingOn();
    // A handle that no longer resolves is cleared with the rest.
    if (upwardSpeed > 0.0f || !ground || !ground->CanBeStoodOn()) SetStandingOn(nullptr);
}

// ---------------------------------------------------------------------------
// Thinking

bool C_BaseEntity::RunThinks(int32_t kind) {
    // This flag says that nothing is scheduled, so the contexts are not walked. True means the
    // entity is still alive, not that something ran.
    if (m_iEFlags & EFL_NO_THINK_SCHEDULED) return true;
    if (kind != THINK_ALL_BUT_MAIN) {
        // Index -1 stands for the main think; 0 and up are entries in m_ThinkContexts. As soon as
        // one think marks the entity for deletion, the remaining ones are skipped.
        if (!RunOneThink(-1)) return false;
        if (kind == THINK_MAIN_ONLY) return true;
    }
    // A think may add contexts; the count is read again each time round.
    for (int32_t i = 0; i < m_ThinkContexts.Count(); ++i)
        if (!RunOneThink(i)) return false;
    return true;
}

// Reverses the order RunThinks uses for THINK_ALL, where the main think goes first. If a context
// think marks the entity for deletion, the main think does not run.
void C_BaseEntity::PhysicsRunContextThenMainThink() {
    if (!RunThinks(THINK_ALL_BUT_MAIN)) return;
    RunThinks(THINK_MAIN_ONLY);
}

bool C_BaseEntity::RunOneThink(int32_t contextIndex) {
    const int32_t tick = GetThinkTick(contextIndex);
    const int32_t now = g_pGlobals ? g_pGlobals->tickcount : 0;
    // A tick of 0 or below means nothing is scheduled, and a later tick is not due yet. An overdue
    // think, say tick 90 at tick 95, runs once and is not repeated for the ticks it missed.
    if (tick <= 0 || tick > now) return true;

    // The schedule is cleared before the call so that the think can set its own next time.
    // Clearing it afterwards would wipe that out.
    SetNextThinkByIndex(contextIndex, THINK_NEVER);
    // Copied out before the call, since a think may add contexts and so move the array's storage.
    const EntityThinkFn function = contextIndex == -1 ? nullptr : m_ThinkContexts[contextIndex].function;

    const float limit = think_limit.GetFloat();
    // A limit of 0 turns the timing off. Otherwise a think taking 0.012 seconds counts as 12
    // milliseconds and prints the warning at the default limit of 10.
    const bool timed = limit != 0.0f && g_pEngineClient;
    const float before = timed ? g_pEngineClient->GetTime() : 0.0f;
    if (contextIndex == -1)
        RunThinkFunc();
    else if (function)
        (this->*function)();
    if (timed) {
        const float milliseconds = (g_pEngineClient->GetTime() - before) * 1000.0f;
        if (milliseconds > limit)
            Msg("CLIENT:  %s(%s) thinking for %.02f ms!!!\n", GetEntityClassName(), kEntityPointerType,
                static_cast<double>(milliseconds));
    }

    SetLastThinkByIndex(contextIndex, g_pGlobals ? g_pGlobals->curtime : 0.0f);
    // A think may mark its own entity for deletion; the caller learns it here and stops working on
    // the entity.
    return !IsMarkedForDeletion(this);
}

// ---------------------------------------------------------------------------
// Moving: sweep, clip, sanitise, gravity, angles

void C_BaseEntity::SweepMove(const Vector& start, const Vector& delta, TraceResult& trace) {
    uint32_t mask = GetPhysicsSolidMask();
    // Something that is not solid, or only marks a volume, should not be held up by clips meant
    // for monsters, so that one bit leaves the mask. The rest of the entity's mask stays.
    if (!IsSolidNow() || (m_Collision.GetSolidBits() & kSolidBitVolume)) mask &= ~kMaskMonsterClip;
    Trace_Hull(start, start + delta, m_Collision.GetBoxMins(), m_Collision.GetBoxMaxs(), mask, this,
               m_CollisionGroup, &trace);
}

// Moves as far as the sweep allows and reports the hit through the trace. A fraction of 0 leaves
// the position untouched. The contact comes last, so touch functions see the entity at its new
// place.
void C_BaseEntity::PushByMove(const Vector& delta, TraceResult& trace) {
    SweepMove(GetWorldPosition(), delta, trace);
    if (trace.fraction != 0.0f) SetWorldPosition(trace.endpos);
    // The networked copies follow the move, so that code reading them, such as
    // SnapToReceivedPosition, does not pull the entity back to where it was before.
    m_vecNetworkOrigin = GetParentRelativePosition();
    m_angNetworkAngles = GetParentRelativeRotation();
    if (C_BaseEntity* hit = HitEntity(trace)) ImpactBoth(hit, trace);
}

// Takes out the part of the velocity that runs into the plane, times overbounce. For (100, 0,
// -200) against a floor with normal (0, 0, 1), backoff is -200 at overbounce 1, giving (100, 0,
// 0); at 2 it gives the mirror image (100, 0, 200). The result has bit 1 for an upward-facing
// plane and bit 2 for a vertical one.
int32_t C_BaseEntity::ClipVelocityToPlane(const Vector& in, const Vector& normal, Vector& out,
                                          float overbounce) {
    int32_t blocked = 0;
    if (normal.z > 0.0f) blocked |= 0x1;
    if (normal.z == 0.0f) blocked |= 0x2;
    const float backoff = DotProduct(in, normal) * overbounce;
    for (int axis = 0; axis < 3; ++axis) {
        out[axis] = in[axis] - normal[axis] * backoff;
        if (out[axis] > -kClipEpsilon && out[axis] < kClipEpsilon) out[axis] = 0.0f;
    }
    return blocked;
}

// Repairs each axis on its own: a NaN or infinite component becomes 0, and speed is clamped to
// sv_maxvelocity. As the clamp is per axis, a diagonal velocity may still be longer than the
// limit.
void C_BaseEntity::SanitiseVelocity() {
    Vector velocity = GetWorldVelocity();
    Vector origin = GetWorldPosition();
    const float maxVelocity = sv_maxvelocity.GetFloat();
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (IsInfOrNan(velocity[axis])) {
            Msg("Got a NaN velocity on %s\n", GetEntityClassName());
            velocity[axis] = 0.0f;
            changed = true;
        }
        if (IsInfOrNan(origin[axis])) {
            Msg("Got a NaN origin on %s\n", GetEntityClassName());
            origin[axis] = 0.0f;
            changed = true;
        }
        if (velocity[axis] > maxVelocity) {
            velocity[axis] = maxVelocity;
            changed = true;
        } else if (velocity[axis] < -maxVelocity) {
            velocity[axis] = -maxVelocity;
            changed = true;
        }
    }
    // The setters are called only after a repair, so the usual case does not touch the entity's
    // transforms.
    if (!changed) return;
    SetWorldPosition(origin);
    SetWorldVelocity(velocity);
}

void C_BaseEntity::BuildGravityMove(Vector& move) {
    const float dt = engineglobals::FrameTime();
    Vector velocity = GetWorldVelocity();
    move.x = (velocity.x + m_vecBaseVelocity.x) * dt;
    move.y = (velocity.y + m_vecBaseVelocity.y) * dt;
    // Ground carries the mover, so no gravity is added and its own vertical speed does not enter
    // the move. Only base velocity can lift or lower it.
    if (m_fFlags & kFlagOnGround) {
        move.z = m_vecBaseVelocity.z * dt;
        return;
    }
    // The move takes the mean of the speeds before and after this frame's
    // gravity, so a fall covers the distance the integral gives.
    const float newZ = velocity.z - OneFrameOfGravity(this);
    // Falling from rest with 12 units per second of gravity per frame at 0.015 seconds, newZ is
    // -12, the mean is -6 and the move is -0.09 units.
    move.z = ((velocity.z + newZ) * 0.5f + m_vecBaseVelocity.z) * dt;
    // The vertical base velocity has been used in this move, so it is cleared to keep later steps
    // from counting it again.
    SetBaseVelocity(Vector(m_vecBaseVelocity.x, m_vecBaseVelocity.y, 0.0f));
    velocity.z = newZ;
    SetWorldVelocity(velocity);
    SanitiseVelocity();
}

// Adds angular velocity times dt to the parent-relative angles, one axis at a time. The angles are
// not wrapped here.
void C_BaseEntity::IntegrateAngles(float dt) {
    QAngle angles = GetParentRelativeRotation();
    angles.x += m_vecAngVelocity.x * dt;
    angles.y += m_vecAngVelocity.y * dt;
    angles.z += m_vecAngVelocity.z * dt;
    SetParentRelativeRotation(angles);
}

// ---------------------------------------------------------------------------
// Fly collision

void C_BaseEntity::FlySlide(const TraceResult& trace) {
    const PhysSurfaceRecord* surface = SurfaceOf(trace);
    // A surface without a record counts as friction 1, which leaves the slide distance below
    // unreduced.
    const float friction = surface ? surface->friction : 1.0f;
    const Vector& normal = trace.planeNormal;
    Vector velocity;
    ClipVelocityToPlane(GetWorldVelocity(), normal, velocity, 1.0f);
    // Planes at or below the floor limit only take away the speed that runs into them. The mover
    // does not rest there, and the remainder of the frame is not used.
    if (normal.z <= kFloorNormalZ) {
        SetWorldVelocity(velocity);
        return;
    }

    Vector move = velocity + m_vecBaseVelocity;
    // A rise slower than one frame of gravity would be undone by the next frame, so the mover is
    // settled on the floor instead of hopping. Only the vertical base velocity is left in the test
    // below.
    if (move.z < OneFrameOfGravity(this)) {
        velocity.z = 0.0f;
        move.z = m_vecBaseVelocity.z;
    }
    SetWorldVelocity(velocity);
    // Speeds are compared squared, which saves a root: a move of (20, 10, 0) gives 500, below 900,
    // and the mover stops. It takes the floor as ground only if that entity can be stood on, but
    // loses its speed either way.
    if (DotProduct(move, move) < kRestSpeedSquared) {
        C_BaseEntity* hit = HitEntity(trace);
        if (hit && hit->CanBeStoodOn()) SetStandingOn(hit);
        SetWorldVelocity(Vector());
        SetAngularVelocity(Vector());
        return;
    }
    // Uses up the part of the frame left after the hit. With a fraction of 0.4, a 0.015 second
    // frame and friction 0.8, the slide lasts 0.0072 seconds. A further hit ends the slide, though
    // PushByMove still records the contact.
    TraceResult slide;
    PushByMove(
        (velocity + m_vecBaseVelocity) * ((1.0f - trace.fraction) * engineglobals::FrameTime() * friction),
        slide);
}

void C_BaseEntity::FlyBounce(const TraceResult& trace, float minElasticity) {
    const PhysSurfaceRecord* surface = SurfaceOf(trace);
    // Surface and entity elasticity multiply, and a missing surface record counts as 1. The
    // minimum is applied before the cap, so the cap wins if the two conflict.
    float elasticity = (surface ? surface->elasticity : 1.0f) * m_flElasticity;
    if (elasticity < minElasticity) elasticity = minElasticity;
    if (elasticity > kMaxBounceElasticity) elasticity = kMaxBounceElasticity;

    const Vector& normal = trace.planeNormal;
    Vector velocity;
    // Overbounce 2 mirrors the velocity and elasticity then scales all of it, not just the part
    // along the normal. At 0.25, (100, 0, -200) against a level floor leaves as (25, 0, 50).
    ClipVelocityToPlane(GetWorldVelocity(), normal, velocity, 2.0f);
    velocity = velocity * elasticity;
    Vector move = velocity + m_vecBaseVelocity;

    if (normal.z > kFloorNormalZ) {
        // A rebound too weak to outlast one frame of gravity is flattened, which ends the series
        // of ever smaller bounces.
        if (move.z < OneFrameOfGravity(this)) {
            velocity.z = 0.0f;
            move.z = m_vecBaseVelocity.z;
        }
        SetWorldVelocity(velocity);
        if (DotProduct(move, move) < kRestSpeedSquared) {
            C_BaseEntity* hit = HitEntity(trace);
            if (hit && hit->CanBeStoodOn()) SetStandingOn(hit);
            SetWorldVelocity(Vector());
            SetAngularVelocity(Vector());
            return;
        }
        // The rest of the frame: the rebound, plus the base velocity's share
        // that the rebound does not already carry.
        const float rest = (1.0f - trace.fraction) * engineglobals::FrameTime();
        // A zero base velocity has no direction, so the length is tested before dividing by it.
        const float baseLength = std::sqrt(DotProduct(m_vecBaseVelocity, m_vecBaseVelocity));
        const float carried = baseLength > 0.0f ? DotProduct(m_vecBaseVelocity - velocity,
                                                             m_vecBaseVelocity * (1.0f / baseLength))
                                                : 0.0f;
        TraceResult push;
        PushByMove(velocity * rest + m_vecBaseVelocity * (rest * carried), push);
        return;
    }

    // Off a wall or steep plane a slow mover is stopped without being given ground, so gravity can
    // take it again on the next tick. A faster one keeps its rebound, and the rest of this frame
    // is not used.
    if (DotProduct(move, move) < kRestSpeedSquared) {
        SetWorldVelocity(Vector());
        SetAngularVelocity(Vector());
    } else {
        SetWorldVelocity(velocity);
    }
}

// Handles only the landing: walls change nothing here, and on a floor the horizontal speed is left
// as it was. Unlike FlySlide, it takes the ground at any speed.
void C_BaseEntity::FlyCustomFloor(const TraceResult& trace) {
    if (trace.planeNormal.z <= kFloorNormalZ) return;
    const Vector total = GetWorldVelocity() + m_vecBaseVelocity;
    if (total.z < OneFrameOfGravity(this)) {
        Vector velocity = GetWorldVelocity();
        velocity.z = 0.0f;
        SetWorldVelocity(velocity);
    }
    C_BaseEntity* hit = HitEntity(trace);
    if (hit && hit->CanBeStoodOn()) SetStandingOn(hit);
}

// ---------------------------------------------------------------------------
// Water

void C_BaseEntity::RefreshWaterLevel() {
    // Reset first, so that an entity out of water, or one with no trace interface to ask, ends up
    // dry with type 0.
    m_nWaterLevel = 0;
    SetWaterType(0);
    if (!g_pEngineTrace) return;

    Vector point;
    // The point is the middle of the box's underside, in box units from 0 to 1. If it is dry the
    // entity counts as out of the water, even if higher parts are wet.
    m_Collision.UnitBoxToWorldSpace(Vector(0.5f, 0.5f, 0.0f), &point);
    const int32_t contents = g_pEngineTrace->GetPointContents(point, nullptr);
    if (!(contents & kContentsWaterAny)) return;

    SetWaterType(contents);
    m_nWaterLevel = 1;
    if (m_Collision.BoundingRadius() == 0.0f) {
        // A point is either in or out: all of it is under.
        m_nWaterLevel = 3;
        return;
    }
    // The same vertical line is probed higher up: level 1 is the underside only, 2 reaches the
    // centre and 3 the view point. Each step is tried only if the one below was wet.
    point.z = GetWorldCenter().z;
    if (!(g_pEngineTrace->GetPointContents(point, nullptr) & kContentsWaterAny)) return;
    m_nWaterLevel = 2;
    point.z = GetViewPoint().z;
    if (g_pEngineTrace->GetPointContents(point, nullptr) & kContentsWaterAny) m_nWaterLevel = 3;
}

void C_BaseEntity::HandleWaterCrossing() {
    // Must be read before RefreshWaterLevel, which overwrites the type.
    const int32_t oldType = GetWaterType();
    RefreshWaterLevel();
    const int32_t newType = GetWaterType();
    // A parented entity still gets its water level refreshed, but makes no splash and loses no
    // speed, since its parent drives its motion.
    if (GetHierarchyParent()) return;

    // A crossing is a change between type 0 and water contents, so staying in the water is silent.
    // On entry a fall of -300 becomes -150.
    if ((newType & kContentsWaterAny) && oldType == 0) {
        EmitAtEntity(this, "BaseEntity.EnterWater");
        // Entering water takes half the vertical speed and none of the rest.
        Vector velocity = GetWorldVelocity();
        velocity.z *= 0.5f;
        SetWorldVelocity(velocity);
    } else if (!(newType & kContentsWaterAny) && oldType != 0) {
        EmitAtEntity(this, "BaseEntity.ExitWater");
    }
}

// ---------------------------------------------------------------------------
// Touch links

touchlink_t* C_BaseEntity::GetTouchListHead() {
    // The state bit answers for entities without a list, which saves a lookup in the data object
    // system.
    if (!(m_TouchLinkState & (1 << TOUCHLINK))) return nullptr;
    auto* head = static_cast<touchlink_t*>(DataObjectAccessSystem().GetDataObject(TOUCHLINK, this));
    // A head made and never linked is as good as none.
    return head && head->nextLink ? head : nullptr;
}

namespace {

touchlink_t* CreateTouchList(C_BaseEntity* entity) {
    if (touchlink_t* head = entity->GetTouchListHead()) return head;
    auto* head = static_cast<touchlink_t*>(DataObjectAccessSystem().CreateDataObject(TOUCHLINK, entity));
    if (!head) return nullptr;
    // The head is a sentinel in a circular list. Pointing at itself means empty, so links can be
    // added and removed without null tests.
    head->nextLink = head;
    head->prevLink = head;
    entity->m_TouchLinkState |= 1 << TOUCHLINK;
    return head;
}

// Frees only the head. Links still in the list would be lost to the pool, so they must be unlinked
// first.
void DestroyTouchList(C_BaseEntity* entity) {
    DataObjectAccessSystem().DestroyDataObject(TOUCHLINK, entity);
    entity->m_TouchLinkState &= ~(1 << TOUCHLINK);
}

void UnlinkTouch(touchlink_t* link) {
    // A touch callback can free the very link CheckUntouch would visit next. Moving the shared
    // pointer on keeps that walk off freed memory.
    if (g_pNextLink == link) g_pNextLink = link->nextLink;
    link->prevLink->nextLink = link->nextLink;
    link->nextLink->prevLink = link->prevLink;
    --g_TouchLinkCount;
    g_EdictTouchLinks.Free(link);
}

}  // namespace

// The caller has to fill in and link the result at once. Null means the fixed pool is full, and
// the contact then goes unrecorded.
touchlink_t* C_BaseEntity::AllocTouchLink() {
    auto* link = static_cast<touchlink_t*>(g_EdictTouchLinks.Alloc());
    if (!link) {
        DevMsg("AllocTouchLink: failed to allocate touchlink_t.\n");
        return nullptr;
    }
    ++g_TouchLinkCount;
    return link;
}

void C_BaseEntity::FreeTouchLink(C_BaseEntity* entity, touchlink_t* link) {
    if (!link) return;
    // An end of touch is sent only if a start was, so the callbacks stay paired. It goes out
    // before the link is unlinked and its fields are lost.
    if (entity && (link->flags & TOUCHLINK_START_SENT) && link->entityTouched)
        entity->OnTouchEnd(link->entityTouched);
    UnlinkTouch(link);
}

touchlink_t* C_BaseEntity::MarkTouching(C_BaseEntity* other) {
    if (!other || other == this) return nullptr;
    // A parent and its direct child move together and would otherwise be in constant contact.
    if (GetHierarchyParent() == other || other->GetHierarchyParent() == this) return nullptr;
    if ((m_fFlags | other->m_fFlags) & kFlagNeverTouches) return nullptr;
    // Two triggers that are both non-solid have nothing to tell each other. If either is solid,
    // the pair is still recorded.
    if (IsTrigger(this) && IsTrigger(other) && !IsSolidNow() && !other->IsSolidNow()) return nullptr;
    if (IsMarkedForDeletion(this) || IsMarkedForDeletion(other)) return nullptr;

    if (touchlink_t* head = GetTouchListHead()) {
        // There is one link per partner. A repeated contact renews the stamp, which keeps
        // CheckUntouch from dropping it, and runs the touch function again without a new start.
        for (touchlink_t* link = head->nextLink; link != head; link = link->nextLink) {
            if (link->entityTouched != other) continue;
            link->touchStamp = m_touchStamp;
            RunTouchFunc(other);
            return link;
        }
    }

    touchlink_t* head = CreateTouchList(this);
    if (!head) return nullptr;
    touchlink_t* link = AllocTouchLink();
    if (!link) return nullptr;
    link->entityTouched = other;
    link->touchStamp = m_touchStamp;
    link->flags = 0;
    // The new link goes in right behind the head. Its own pointers are set first, while
    // head->nextLink still names the old first link.
    link->nextLink = head->nextLink;
    link->prevLink = head;
    head->nextLink->prevLink = link;
    head->nextLink = link;

    // A volume that is not a trigger keeps the link but sends no callbacks, and nothing is sent
    // for touching a trigger from this side; the trigger's own MarkTouching call deals with that.
    const bool startsTouches =
        (IsSolidNow() && !(m_Collision.GetSolidBits() & kSolidBitVolume)) || IsTrigger(this);
    if (startsTouches && !IsTrigger(other)) {
        // Set before the callbacks, so that a link freed while they run still gets its end of
        // touch.
        link->flags |= TOUCHLINK_START_SENT;
        OnTouchBegin(other);
        RunTouchFunc(other);
    }
    return link;
}

// Contact is recorded from both sides, each entity holding a link to the other in its own list.
// ReleaseToucher exists to take the opposite one away again.
void C_BaseEntity::ImpactBoth(C_BaseEntity* other, const TraceResult&) {
    if (!other) return;
    if ((m_fFlags | other->m_fFlags) & kFlagNoImpactTouch) return;
    MarkTouching(other);
    other->MarkTouching(this);
}

// Removes the link to toucher from touched's list and tells touched that the contact ended.
void C_BaseEntity::ReleaseToucher(C_BaseEntity* toucher, C_BaseEntity* touched) {
    if (!touched) return;
    touchlink_t* head = touched->GetTouchListHead();
    if (!head) return;
    for (touchlink_t* link = head->nextLink; link != head; link = link->nextLink) {
        if (link->entityTouched != toucher) continue;
        FreeTouchLink(touched, link);
        // The link has been freed, so the loop must end here rather than step through it.
        // MarkTouching keeps at most one link per partner, so there is nothing more to find.
        break;
    }
    if (g_bCleanupTouchLists && head->nextLink == head) DestroyTouchList(touched);
}

void C_BaseEntity::ReleaseAllTouches(C_BaseEntity* entity) {
    if (!entity) return;
    if (touchlink_t* head = entity->GetTouchListHead()) {
        // The old setting is saved and put back rather than set to true, so that a call made from
        // inside another walk does not switch that walk's protection off.
        const bool cleanup = g_bCleanupTouchLists;
        g_bCleanupTouchLists = false;
        for (touchlink_t* link = head->nextLink; link != head;) {
            // Read before the link goes back to the pool.
            touchlink_t* next = link->nextLink;
            ReleaseToucher(entity, link->entityTouched);
            // Whoever this entity touched has heard it leave; the entity
            // itself is going and hears nothing.
            UnlinkTouch(link);
            link = next;
        }
        g_bCleanupTouchLists = cleanup;
    }
    // The bit is tested rather than the head, so a list that was already empty is destroyed too.
    if (entity->m_TouchLinkState & (1 << TOUCHLINK)) DestroyTouchList(entity);
    entity->m_touchStamp = 0;
}

void C_BaseEntity::ReleaseAllTouches() { ReleaseAllTouches(this); }

void C_BaseEntity::SetUntouchPending(bool pending) {
    if (pending) {
        // Raising the stamp makes all present links stale except permanent ones. A contact found
        // again during the move takes the new stamp. Going from 5 to 6, a link still at 5 in
        // CheckUntouch has ended.
        ++m_touchStamp;
        m_iEFlags |= kEFlagUntouchPending;
    } else {
        m_iEFlags &= ~kEFlagUntouchPending;
    }
}

void C_BaseEntity::CheckUntouch() {
    touchlink_t* head = GetTouchListHead();
    if (head) {
        const bool cleanup = g_bCleanupTouchLists;
        g_bCleanupTouchLists = false;
        for (touchlink_t* link = head->nextLink; link != head; link = g_pNextLink) {
            // Kept in the shared pointer, not a local, because callbacks below may free that next
            // link; UnlinkTouch then moves the pointer on.
            g_pNextLink = link->nextLink;
            C_BaseEntity* touched = link->entityTouched;
            // Permanent links do not expire. They run their touch function on each check, as long
            // as neither side is marked for deletion.
            if (link->touchStamp == kTouchStampPermanent) {
                if (!IsMarkedForDeletion(this) && touched && !IsMarkedForDeletion(touched))
                    RunTouchFunc(touched);
            } else if (link->touchStamp != m_touchStamp) {
                // The partner's link back to us goes first, then our own, so both sides hear the
                // end of the contact.
                ReleaseToucher(this, touched);
                FreeTouchLink(this, link);
            }
        }
        g_bCleanupTouchLists = cleanup;
        // With cleanup off during the walk, our own list was left standing even when emptied, so
        // it is removed now.
        if (head->nextLink == head) DestroyTouchList(this);
        g_pNextLink = nullptr;
    }
    SetUntouchPending(false);
}

// ---------------------------------------------------------------------------
// Ground links

groundlink_t* C_BaseEntity::GetGroundListHead() {
    // The list belongs to the ground and holds a link for each entity standing on it, in the same
    // circular form as the touch lists.
    if (!(m_TouchLinkState & (1 << GROUNDLINK))) return nullptr;
    auto* head = static_cast<groundlink_t*>(DataObjectAccessSystem().GetDataObject(GROUNDLINK, this));
    return head && head->nextLink ? head : nullptr;
}

namespace {

groundlink_t* CreateGroundList(C_BaseEntity* entity) {
    if (groundlink_t* head = entity->GetGroundListHead()) return head;
    auto* head = static_cast<groundlink_t*>(DataObjectAccessSystem().CreateDataObject(GROUNDLINK, entity));
    if (!head) return nullptr;
    // The head stands for no entity, so its handle is empty.
    head->entity = EHandle();
    head->nextLink = head;
    head->prevLink = head;
    entity->m_TouchLinkState |= 1 << GROUNDLINK;
    return head;
}

void DestroyGroundList(C_BaseEntity* entity) {
    DataObjectAccessSystem().DestroyDataObject(GROUNDLINK, entity);
    entity->m_TouchLinkState &= ~(1 << GROUNDLINK);
}

// Leaves the on-ground flag of the standing entity alone; FreeGroundLink is the one that clears
// it.
void UnlinkGround(groundlink_t* link) {
    link->prevLink->nextLink = link->nextLink;
    link->nextLink->prevLink = link->prevLink;
    --g_GroundLinkCount;
    g_EntityGroundLinks.Free(link);
}

EHandle HandleOf(const C_BaseEntity* entity) { return entity ? entity->GetOwnHandle() : EHandle(); }

}  // namespace

// Records that other stands on ground. An entity already listed gets its existing link back, so
// repeated calls use no more of the pool. An entity cannot be its own ground.
groundlink_t* C_BaseEntity::AllocGroundLink(C_BaseEntity* ground, C_BaseEntity* other) {
    if (!ground || ground == other) return nullptr;
    const EHandle otherHandle = HandleOf(other);
    if (groundlink_t* head = ground->GetGroundListHead()) {
        for (groundlink_t* link = head->nextLink; link != head; link = link->nextLink)
            if (link->entity == otherHandle) return link;
    }
    groundlink_t* head = CreateGroundList(ground);
    if (!head) return nullptr;
    auto* link = static_cast<groundlink_t*>(g_EntityGroundLinks.Alloc());
    if (!link) {
        DevMsg("AllocGroundLink: failed to allocate groundlink_t.!!!\n");
        return nullptr;
    }
    ++g_GroundLinkCount;
    link->entity = otherHandle;
    link->nextLink = head->nextLink;
    link->prevLink = head;
    head->nextLink->prevLink = link;
    head->nextLink = link;
    // The flag is not raised for a pair in which either side is about to be deleted.
    if (other && !IsMarkedForDeletion(ground) && !IsMarkedForDeletion(other))
        other->m_fFlags |= kFlagOnGround;
    return link;
}

void C_BaseEntity::FreeGroundLink(C_BaseEntity*, groundlink_t* link) {
    if (!link) return;
    // The link stores a handle, so a standing entity that has since gone resolves to null and is
    // skipped.
    if (C_BaseEntity* standing = ClientEntityList().BaseEntityFromHandle(link->entity))
        standing->m_fFlags &= ~kFlagOnGround;
    UnlinkGround(link);
}

void C_BaseEntity::ReleaseGroundFor(C_BaseEntity* other, C_BaseEntity* ground) {
    if (!ground) return;
    groundlink_t* head = ground->GetGroundListHead();
    if (!head) return;
    const EHandle otherHandle = HandleOf(other);
    for (groundlink_t* link = head->nextLink; link != head; link = link->nextLink) {
        if (link->entity != otherHandle) continue;
        FreeGroundLink(ground, link);
        // The link is freed by now, so the walk must not step on from it. The list holds at most
        // one per entity.
        break;
    }
    if (head->nextLink == head) DestroyGroundList(ground);
}

void C_BaseEntity::ReleaseGroundList(C_BaseEntity* entity) {
    if (!entity) return;
    if (groundlink_t* head = entity->GetGroundListHead()) {
        for (groundlink_t* link = head->nextLink; link != head;) {
            groundlink_t* next = link->nextLink;
            C_BaseEntity* linked = ClientEntityList().BaseEntityFromHandle(link->entity);
            // Also takes this entity off the ground list of any entity in its own list, and the
            // test against itself keeps the walk from altering the list it is on.
            if (linked && linked != entity && linked->GetGroundListHead()) ReleaseGroundFor(entity, linked);
            // The standing entity keeps its flag and handle for now; PhysicsSimulate clears the
            // flag once the handle stops resolving.
            UnlinkGround(link);
            link = next;
        }
    }
    if (entity->m_TouchLinkState & (1 << GROUNDLINK)) DestroyGroundList(entity);
}

void C_BaseEntity::ReleaseGroundList() { ReleaseGroundList(this); }

void C_BaseEntity::SetStandingOn(C_BaseEntity* ground) {
    const EHandle handle = HandleOf(ground);
    // Comparing handles makes a repeated call with the same ground cost nothing and leaves its
    // link in place.
    if (m_hGroundEntity == handle) return;
    // Resolved before the handle is overwritten, since afterwards the old ground could no longer
    // be found.
    C_BaseEntity* previous = GetStandingOn();
    m_hGroundEntity = handle;
    // Releasing the old link clears the on-ground flag, so it has to come before the new ground
    // sets it.
    if (previous) ReleaseGroundFor(this, previous);
    if (ground) {
        AllocGroundLink(ground, this);
        // Set here as well, so that the entity counts as grounded even when the link pool is full.
        m_fFlags |= kFlagOnGround;
    } else {
        m_fFlags &= ~kFlagOnGround;
    }
}

// Null if there is no ground or if the ground entity has gone since, so a stored handle alone does
// not prove that the entity is standing on something.
C_BaseEntity* C_BaseEntity::GetStandingOn() const {
    return ClientEntityList().BaseEntityFromHandle(m_hGroundEntity);
}

void C_BaseEntity::SetGroundEntity(C_BaseEntity* ground) { SetStandingOn(ground); }
