// The move types beside walking and the duck that changes the player's
// hull: the timed duck and unduck with the eye-height blend and the
// duck-jump, ladder climbing, noclip flight, spectator movement, free flight
// with bounce, and freeing a player whose hull is caught in a solid.
//
// Sections:
//   Helpers
//   Ducking
//   Ladders
//   Noclip and observers
//   Free flight
//   Getting unstuck
#include <array>
#include <cmath>

#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamemovement_shared.h"
#include "frame/kbutton.h"
#include "frame/movehelper.h"
#include "frame/sharedutil.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

// ---- Helpers --------------------------------------------------------------------

namespace {

// The duck timers count milliseconds down from this.
constexpr float kDuckTimerStart = 1000.0f;
constexpr float kTimeToDuck = 0.4f;    // seconds from press to fully ducked
constexpr float kTimeToUnduck = 0.2f;  // seconds from release to standing
// A duck-jump holds the eye low for 800 ms, longer the less room was below.
constexpr float kDuckJumpEyeBase = 800.0f;
// The blocked share adds up to 200 ms: a trace fraction of 1 gives 800, 0.5 gives 900 and 0 gives
// 1000. UpdateDuckJumpEye reads 1000 as no time elapsed, so 900 starts the eye halfway through its
// 0.2 s rise.
constexpr float kDuckJumpEyeBlocked = 200.0f;
// The duck slows ground movement to a third; the float nearest 1/3 rounded
// up, so a crop followed by a tripling never loses speed.
constexpr float kDuckSpeedFactor = 0.33333334f;
// How far below a duck-jumping player the ground must be for the feet to
// come down again.
constexpr float kDuckJumpTraceDepth = 36.0f;
// Steps of one unit a player caught by ducking is lifted to find room.
constexpr int32_t kCrouchStuckSteps = 36;

// Pushing off a ladder.
constexpr float kLadderJumpSpeed = 270.0f;
// Backing off the foot of a ladder moves clear of it at once.
constexpr float kLadderFootPushSpeed = 200.0f;

// A bouncing body slower than this (30 units/s, squared) comes to rest.
constexpr float kRestSpeedSqr = 900.0f;
// A bounce keeps this share of the frame's remaining move.
constexpr float kBounceMoveShare = 0.9f;

// Non-world stuck checks move the player only with a nudge from this index
// on: the small nudges of the table's first part are tried but never
// applied against an entity.
constexpr int32_t kFirstAppliedEntityNudge = 27;

// Eases in and out: 0 gives 0, 0.25 gives about 0.156, 0.5 gives 0.5 and 1 gives 1, with no slope
// at either end. The input is not clamped, so callers keep it within 0 to 1.
float Spline(float t) { return 3.0f * t * t - 2.0f * t * t * t; }

// Per component: what standing adds to the ducked hull.
Vector HullSizeDifference(CGameMovement& movement) {
    const Vector standing = movement.GetHullMaxs(false) - movement.GetHullMins(false);
    const Vector ducked = movement.GetHullMaxs(true) - movement.GetHullMins(true);
    return standing - ducked;
}

// How far the hull's floor moves when ducking. It is zero when both hulls share the same mins, and
// then a duck on the ground leaves the origin alone.
Vector DuckedMinsOffset(CGameMovement& movement) {
    return movement.GetHullMins(true) - movement.GetHullMins(false);
}

// Gives the player the standing hull for the life of the object.
class StandingHullScope {
public:
    // The old flag is saved instead of assumed, so the scope suits a ducked player and a standing
    // one alike. Keep the scope around the sweep alone: code after it must see the real duck state
    // again.
    explicit StandingHullScope(CPlayerLocalData& local) : m_local(local), m_saved(local.m_bDucked) {
        m_local.m_bDucked = false;
    }
    ~StandingHullScope() { m_local.m_bDucked = m_saved; }
    // A copy would write the saved flag back a second time, possibly after the duck state had
    // moved on.
    StandingHullScope(const StandingHullScope&) = delete;
    StandingHullScope& operator=(const StandingHullScope&) = delete;

private:
    CPlayerLocalData& m_local;
    bool m_saved;
};

}  // namespace

// ---- Ducking ---------------------------------------------------------------------

void CGameMovement::UpdateDuck() {
    // Two paths share this method. With the button held or a jump timer running, the player goes
    // down or tucks up and the method returns; otherwise the rest brings the player back up. The
    // state read at the top is a snapshot and does not follow the changes made by the Complete
    // methods further down.
    C_BasePlayer* player = m_pPlayer;
    CPlayerLocalData& local = player->m_Local;
    PlayerMoveState* move = m_pMove;

    // Both edges must be taken before the duck bit of oldButtons is overwritten below; afterwards
    // the old and new bits agree and no press or release would be seen.
    const int32_t pressed = move->buttons & ~move->oldButtons;
    const int32_t released = move->oldButtons & ~move->buttons;
    const bool inAir = !movementshared::OnGround(player);
    const bool inDuck = (player->m_fFlags & FL_DUCKING) != 0;
    const bool duckJump = local.m_flJumpTime > 0.0f;
    const bool duckJumpTiming = local.m_flDuckJumpTime > 0.0f;

    if (move->buttons & BTN_DUCK) {
        move->oldButtons |= BTN_DUCK;
    } else {
        move->oldButtons &= ~BTN_DUCK;
    }

    // A dead player still has the button remembered above, but the duck state, hull and eye stay
    // as they are.
    if (player->m_iHealth <= 0) return;
    ApplyDuckSpeedCrop();

    const bool held = (move->buttons & BTN_DUCK) != 0;
    // Nothing to do for a player who stands, holds no button and is in no transition. A started
    // unduck gets past this through m_bDucking or FL_DUCKING, although the button is up.
    if (!held && !local.m_bDucking && !inDuck && !duckJump) return;

    if (held || duckJump) {
        // Only a fresh press by a standing player starts the timer. Restarting it while the button
        // is held would keep the elapsed time at zero, and the duck would never finish.
        if ((pressed & BTN_DUCK) && !inDuck && !duckJump && !duckJumpTiming) {
            local.m_flDucktime = kDuckTimerStart;
            local.m_bDucking = true;
        }
        // The blend runs only on the ground. In the air, or when FL_DUCKING is still set because
        // the button was pressed again during an unduck, the duck completes at once. For example,
        // a timer at 800 means 0.2 s elapsed, half of the 0.4 s, so the eye is halfway down.
        if (local.m_bDucking) {
            if (!duckJump) {
                if (duckJumpTiming) return;
                float elapsed = (kDuckTimerStart - local.m_flDucktime) * 0.001f;
                if (elapsed < 0.0f) elapsed = 0.0f;
                if (elapsed > kTimeToDuck || inDuck || inAir) {
                    CompleteDuck();
                } else {
                    SetDuckEyeBlend(Spline(elapsed * (1.0f / kTimeToDuck)));
                }
                return;
            }
        } else if (!duckJump) {
            return;
        }

        // A duck-jump: the feet tuck up at once and come down again when the
        // ground is near and the button is let go.
        if (!inDuck) {
            // This does not ask for the duck button: a running jump timer alone tucks the feet up.
            // The next call finds FL_DUCKING set and goes on to look for ground.
            BeginUnduckJump();
            return;
        }
        TraceResult trace;
        // The timer is set after CompleteUnduckJump because that method zeroes it. Written the
        // other way round, the eye would lose its blend.
        if (!held && HasRoomToUnduckJump(trace)) {
            CompleteUnduckJump(trace);
            local.m_flDuckJumpTime = (1.0f - trace.fraction) * kDuckJumpEyeBlocked + kDuckJumpEyeBase;
        }
        return;
    }

    // The jump timer has run out with the feet still tucked and the button up. The feet come down
    // here if ground is within reach; if not, the ordinary unduck below takes over.
    if (local.m_bInDuckJump) {
        TraceResult trace;
        if (HasRoomToUnduckJump(trace)) {
            CompleteUnduckJump(trace);
            if (trace.fraction < 1.0f) {
                local.m_flDuckJumpTime = (1.0f - trace.fraction) * kDuckJumpEyeBlocked + kDuckJumpEyeBase;
            }
        }
    }
    // While the duck-jump eye timer runs, UpdateDuckJumpEye owns the eye height, and an unduck
    // blend here would write over it.
    if (duckJumpTiming) return;
    if (!local.m_bAllowAutoMovement && !inAir) return;

    // Both cases pick the timer value at which the rise begins. A full duck starts at 1000, with
    // nothing elapsed. One released at 800 was halfway down, so it gets 200 * 0.0025 * 200 + 800 =
    // 900, which is halfway through the 0.2 s rise, and the eye goes on from the same height.
    if (released & BTN_DUCK) {
        if (inDuck) {
            local.m_flDucktime = kDuckTimerStart;
        } else if (local.m_bDucking && !local.m_bDucked) {
            // A duck let go part-way stands up in the same share of the
            // unduck time as it had gone down.
            local.m_flDucktime = (kDuckTimerStart - local.m_flDucktime) * 0.0025f * 200.0f + 800.0f;
        }
    }

    // The room is tested again in each call, so an obstacle that appears during the rise sends the
    // eye back down. In the air there is no blend and the player stands at once. Setting
    // m_bDucking during the rise also makes TryJump refuse while FL_DUCKING is still set.
    if (HasRoomToUnduck()) {
        if (local.m_bDucking || local.m_bDucked) {
            float elapsed = (kDuckTimerStart - local.m_flDucktime) * 0.001f;
            if (elapsed < 0.0f) elapsed = 0.0f;
            if (elapsed > kTimeToUnduck || inAir) {
                CompleteUnduck();
            } else {
                SetDuckEyeBlend(Spline(1.0f - elapsed * (1.0f / kTimeToUnduck)));
                local.m_bDucking = true;
            }
        }
    } else if (local.m_flDucktime != kDuckTimerStart) {
        // No room to stand: hold the ducked eye and start the unduck over
        // once there is.
        SetDuckEyeBlend(1.0f);
        local.m_flDucktime = kDuckTimerStart;
    }
}

void CGameMovement::UpdateDuckJumpEye() {
    CPlayerLocalData& local = m_pPlayer->m_Local;
    // Exactly zero means no blend is running. The last step writes both the zero and the full
    // standing height, so the eye cannot stop slightly short when a frame steps past 0.2 s.
    if (local.m_flDuckJumpTime == 0.0f) return;
    float elapsed = (kDuckTimerStart - local.m_flDuckJumpTime) * 0.001f;
    if (elapsed < 0.0f) elapsed = 0.0f;
    if (elapsed > kTimeToUnduck) {
        local.m_flDuckJumpTime = 0.0f;
        SetDuckEyeBlend(0.0f);
    } else {
        SetDuckEyeBlend(Spline(1.0f - elapsed * (1.0f / kTimeToUnduck)));
    }
}

void CGameMovement::SetDuckEyeBlend(float fraction) {
    // The ducked eye is measured from the ducked hull's floor.
    const float extra = GetHullMins(true).z - GetHullMins(false).z;
    // During the blend the origin has not moved yet. CompleteDuck later lowers it on the ground by
    // the same hull offset and sets the plain ducked eye, so subtracting the offset here keeps the
    // eye's world height unchanged at that moment.
    const float duckedZ = GetEyeOffset(true).z - extra;
    const float standingZ = GetEyeOffset(false).z;
    m_pPlayer->m_vecViewOffset.z = duckedZ * fraction + standingZ * (1.0f - fraction);
}

void CGameMovement::ApplyDuckSpeedCrop() {
    // The flag keeps the crop to one per setting: a second call would cut the speed to a ninth.
    // The ground test leaves steering in the air at full size.
    if (m_bSpeedCropped || !(m_pPlayer->m_fFlags & FL_DUCKING) || !movementshared::OnGround(m_pPlayer))
        return;
    m_pMove->forwardMove *= kDuckSpeedFactor;
    m_pMove->sideMove *= kDuckSpeedFactor;
    m_pMove->upMove *= kDuckSpeedFactor;
    m_bSpeedCropped = true;
}

void CGameMovement::CompleteDuck() {
    C_BasePlayer* player = m_pPlayer;
    // The duck state comes first because the hull depends on it: FreeCrouchStuck must test the
    // ducked hull at the shifted origin. ClassifyPosition goes last, since it looks for water and
    // ground with the final hull, eye offset and origin.
    player->AddFlagBits(FL_DUCKING);
    player->m_Local.m_bDucked = true;
    player->m_Local.m_bDucking = false;
    player->m_vecViewOffset = GetEyeOffset(true);
    // On the ground the feet stay put; in the air the knees come up, so the
    // head stays where it was.
    if (movementshared::OnGround(player)) {
        m_pMove->origin = m_pMove->origin - DuckedMinsOffset(*this);
    } else {
        m_pMove->origin = m_pMove->origin + HullSizeDifference(*this);
    }
    FreeCrouchStuck(true);
    ClassifyPosition();
}

void CGameMovement::CompleteUnduck() {
    C_BasePlayer* player = m_pPlayer;
    // Undoes the origin shift of CompleteDuck without testing for room, so HasRoomToUnduck must
    // have agreed first. Both methods compute the same target, and a change to one belongs in the
    // other. The target is worked out before the state changes, while the ground is still the one
    // that was tested.
    Vector newOrigin = m_pMove->origin;
    if (movementshared::OnGround(player)) {
        newOrigin = newOrigin + DuckedMinsOffset(*this);
    } else {
        newOrigin = newOrigin - HullSizeDifference(*this);
    }
    player->m_Local.m_bDucked = false;
    player->RemoveFlagBits(FL_DUCKING);
    player->m_Local.m_bDucking = false;
    player->m_vecViewOffset = GetEyeOffset(false);
    player->m_Local.m_flDucktime = 0.0f;
    m_pMove->origin = newOrigin;
    ClassifyPosition();
}

bool CGameMovement::HasRoomToUnduck() {
    // Sweeps the standing hull from the present origin to where CompleteUnduck would put it. When
    // the two are the same point the sweep has no length, and startsolid alone gives the answer.
    // In the air the standing hull must fit at the start as well as along the way down.
    Vector newOrigin = m_pMove->origin;
    if (movementshared::OnGround(m_pPlayer)) {
        newOrigin = newOrigin + DuckedMinsOffset(*this);
    } else {
        newOrigin = newOrigin - HullSizeDifference(*this);
    }
    TraceResult trace;
    {
        StandingHullScope standing(m_pPlayer->m_Local);
        SweepPlayerHull(m_pMove->origin, newOrigin, static_cast<uint32_t>(GetPlayerTraceMask(false)),
                        COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    }
    return !trace.startsolid && trace.fraction == 1.0f;
}

bool CGameMovement::HasRoomToUnduckJump(TraceResult& trace) {
    // The first sweep uses the present hull and looks for ground within 36 units; finding none
    // means the feet stay tucked. The second tests the standing hull at that ground: a fraction of
    // 0.5 puts it 18 units lower. The caller's trace keeps the first sweep, whose fraction later
    // sets the eye and its timer.
    const uint32_t mask = static_cast<uint32_t>(GetPlayerTraceMask(false));
    Vector end = m_pMove->origin;
    end.z -= kDuckJumpTraceDepth;
    SweepPlayerHull(m_pMove->origin, end, mask, COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    if (!(trace.fraction < 1.0f)) return false;

    Vector standAt = m_pMove->origin;
    standAt.z -= kDuckJumpTraceDepth * trace.fraction;
    TraceResult test;
    {
        StandingHullScope standing(m_pPlayer->m_Local);
        SweepPlayerHull(standAt, standAt, mask, COLLISION_GROUP_PLAYER_MOVEMENT, test);
    }
    return !test.startsolid;
}

void CGameMovement::BeginUnduckJump() {
    // This is the tuck at the start of a duck-jump: the same state as CompleteDuck in the air, but
    // without asking whether the player is on the ground. The origin rises by the hull difference,
    // so the feet come up and the head stays.
    C_BasePlayer* player = m_pPlayer;
    player->AddFlagBits(FL_DUCKING);
    player->m_Local.m_bDucked = true;
    player->m_Local.m_bDucking = false;
    player->m_vecViewOffset = GetEyeOffset(true);
    m_pMove->origin = m_pMove->origin + HullSizeDifference(*this);
    FreeCrouchStuck(true);
    ClassifyPosition();
}

void CGameMovement::CompleteUnduckJump(const TraceResult& trace) {
    C_BasePlayer* player = m_pPlayer;
    CPlayerLocalData& local = player->m_Local;
    // The origin drops by d.z * fraction and the eye offset is lowered by the rest of d.z. With
    // d.z at 36 and a fraction of 0.25, that is 9 and 27. The two sum to d.z for any fraction, so
    // the eye starts at the same world height wherever the ground was, and UpdateDuckJumpEye
    // raises it from there.
    const Vector d = HullSizeDifference(*this);
    const float deltaZ = d.z - d.z * trace.fraction;

    player->RemoveFlagBits(FL_DUCKING);
    local.m_bDucked = false;
    local.m_bDucking = false;
    local.m_bInDuckJump = false;
    local.m_flDucktime = 0.0f;
    local.m_flDuckJumpTime = 0.0f;
    local.m_flJumpTime = 0.0f;

    Vector view = GetEyeOffset(false);
    view.z -= deltaZ;
    player->m_vecViewOffset = view;

    m_pMove->origin.x -= d.x;
    m_pMove->origin.y -= d.y;
    m_pMove->origin.z -= d.z * trace.fraction;
    ClassifyPosition();
}

void CGameMovement::FreeCrouchStuck(bool /*upward: every caller lifts*/) {
    TraceResult trace;
    // A free position is left untouched. Otherwise the player rises one unit at a time and stops
    // at the first free height, so the lift is never larger than needed. If all 36 steps are
    // blocked the old origin returns, and ResolveStuck is left to deal with it.
    if (!FindBlockingEntity(m_pMove->origin, COLLISION_GROUP_PLAYER_MOVEMENT, trace).IsValid()) return;

    const Vector start = m_pMove->origin;
    for (int32_t step = 0; step < kCrouchStuckSteps; ++step) {
        m_pMove->origin.z += 1.0f;
        if (!FindBlockingEntity(m_pMove->origin, COLLISION_GROUP_PLAYER_MOVEMENT, trace).IsValid()) return;
    }
    m_pMove->origin = start;
}

// ---- Ladders ---------------------------------------------------------------------

void CGameMovement::RunLadderMode() {
    // The water level comes first: TryJump reads it, and a current adds to the base velocity used
    // below. That velocity is added only for the slide and then taken out, or it would pile up in
    // the player's own velocity frame after frame.
    UpdateWaterLevel();
    if (m_pMove->buttons & BTN_JUMP) {
        TryJump();
    } else {
        m_pMove->oldButtons &= ~BTN_JUMP;
    }
    m_pMove->velocity = m_pMove->velocity + m_pPlayer->GetBaseVelocity();
    SlideAlongPlanes();
    m_pMove->velocity = m_pMove->velocity - m_pPlayer->GetBaseVelocity();
}

bool CGameMovement::TryLadderMove() {
    C_BasePlayer* player = m_pPlayer;
    PlayerMoveState* move = m_pMove;
    if (player->m_MoveType == MOVETYPE_NOCLIP) return false;

    Vector wishDir;
    // A player already on a ladder is probed straight into it, so letting go of the keys does not
    // drop them. Anyone else must be moving towards the ladder to catch it. A failed probe returns
    // false and leaves the move type alone.
    if (player->m_MoveType == MOVETYPE_LADDER) {
        wishDir = player->m_vecLadderNormal * -1.0f;
    } else {
        if (move->forwardMove == 0.0f && move->sideMove == 0.0f) return false;
        wishDir = m_vecForward * move->forwardMove + m_vecRight * move->sideMove;
        movementshared::Normalize(wishDir);
    }

    const Vector end = move->origin + wishDir * GetLadderReach();
    TraceResult trace;
    SweepPlayerHull(move->origin, end, static_cast<uint32_t>(GetLadderTraceMask()),
                    COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    if (trace.fraction == 1.0f || !IsClimbableSurface(trace)) return false;

    player->SetMovementKind(MOVETYPE_LADDER, 0);
    player->m_vecLadderNormal = trace.planeNormal;
    const Vector& normal = player->m_vecLadderNormal;

    // One unit under the hull's floor. The contents test finds solid ground even when no ground
    // entity is set.
    const Vector below(move->origin.x, move->origin.y, move->origin.z + GetCurrentHullMins().z - 1.0f);
    const bool onFloor = g_pEngineTrace->GetPointContents(below, nullptr) == CONTENTS_SOLID ||
                         movementshared::OnGround(player);

    // This does not remove gravity from later walking: EntityGravity reads zero as a factor of 1,
    // so a player who jumps off falls normally.
    player->m_flGravity = 0.0f;

    const float climb = GetClimbSpeed();
    float forwardSpeed = 0.0f;
    float rightSpeed = 0.0f;
    if (move->buttons & BTN_BACK) forwardSpeed -= climb;
    if (move->buttons & BTN_FORWARD) forwardSpeed += climb;
    if (move->buttons & BTN_MOVELEFT) rightSpeed -= climb;
    if (move->buttons & BTN_MOVERIGHT) rightSpeed += climb;

    if (move->buttons & BTN_JUMP) {
        player->SetMovementKind(MOVETYPE_WALK, 0);
        move->velocity = normal * kLadderJumpSpeed;
    } else if (forwardSpeed != 0.0f || rightSpeed != 0.0f) {
        // Splits the wished velocity at the ladder's plane. With a normal of (1, 0, 0), perp is
        // (0, 1, 0) and up is (0, 0, 1). Walking at it with v = (-200, 0, 0) gives n = -200 and no
        // lateral part, so the result is (0, 0, 200), a climb at full speed.
        const Vector v = m_vecForward * forwardSpeed + m_vecRight * rightSpeed;
        Vector perp;
        Vector_Cross(Vector(0.0f, 0.0f, 1.0f), normal, perp);
        movementshared::Normalize(perp);
        // Into the ladder climbs, away from it descends; along it moves
        // sideways.
        const float n = DotProduct(v, normal);
        const Vector lateral = v - normal * n;
        Vector up;
        Vector_Cross(normal, perp, up);
        move->velocity = lateral - up * n;
        if (onFloor && n > 0.0f) {
            move->velocity = move->velocity + normal * kLadderFootPushSpeed;
        }
    } else {
        move->velocity = Vector(0.0f, 0.0f, 0.0f);
    }
    return true;
}

bool CGameMovement::IsClimbableSurface(const TraceResult& trace) {
    // Either the contents bit or the surface's material makes a ladder. Without a move helper, a
    // table or a record for the surface, only the contents bit counts.
    if (trace.contents & CONTENTS_LADDER) return true;
    IPhysicsSurfaceProps* table = g_pMoveHelper ? g_pMoveHelper->GetSurfaceTable() : nullptr;
    const PhysSurfaceMoveRecord* surface = table ? table->GetSurfaceMoveRecord(trace.surfaceProps) : nullptr;
    return surface && surface->climbable;
}

// ---- Noclip and observers ----------------------------------------------------------

void CGameMovement::RunNoclipMode(float factor, float maxAccel) {
    PlayerMoveState* move = m_pMove;
    // The sign of maxAccel picks the mode: positive accelerates with friction, zero takes the
    // wished velocity directly, and negative also clears it after the move. The cap is computed
    // before the speed button halves the factor, so the button slows the wish but not the limit.
    // Nothing is traced, so the flight passes through solids.
    const float maxSpeed = sv_maxspeed.GetFloat() * factor;
    Vector forward;
    Vector right;
    QAngle_ToBasis(move->viewAngles, &forward, &right, nullptr);
    if (move->buttons & BTN_SPEED) factor *= 0.5f;

    // Flight follows the view, pitch included.
    movementshared::Normalize(forward);
    movementshared::Normalize(right);
    Vector wishVel = forward * (move->forwardMove * factor) + right * (move->sideMove * factor);
    wishVel.z += move->upMove * factor;
    Vector wishDir = wishVel;
    float wishSpeed = movementshared::Normalize(wishDir);
    if (wishSpeed > maxSpeed) {
        wishVel = wishVel * (maxSpeed / wishSpeed);
        wishSpeed = maxSpeed;
    }

    const float frameTime = movementshared::MoveFrameTime();
    if (maxAccel > 0.0f) {
        ApplyAcceleration(wishDir, wishSpeed, maxAccel);
        const float speed = movementshared::Length(move->velocity);
        // Stopping here also keeps the division by speed further down away from zero. The origin
        // does not move in that frame.
        if (speed < 1.0f) {
            move->velocity = Vector(0.0f, 0.0f, 0.0f);
            return;
        }
        // Slow flight stops as quickly as a quarter of full speed would.
        const float control = speed > maxSpeed * 0.25f ? speed : maxSpeed * 0.25f;
        const float drop = control * sv_friction.GetFloat() * m_pPlayer->m_surfaceFriction * frameTime;
        float newSpeed = speed - drop;
        if (newSpeed < 0.0f) newSpeed = 0.0f;
        move->velocity = move->velocity * (newSpeed / speed);
    } else {
        move->velocity = wishVel;
    }

    move->origin = move->origin + move->velocity * frameTime;
    // A negative acceleration asks for a pure position move.
    if (maxAccel < 0.0f) move->velocity = Vector(0.0f, 0.0f, 0.0f);
}

void CGameMovement::RunObserverMode() {
    C_BasePlayer* player = m_pPlayer;
    PlayerMoveState* move = m_pMove;
    const int32_t mode = player->CurrentObserverMode();

    // Following a target copies its position, angles and velocity and simulates nothing. If the
    // handle finds no entity, the move keeps its last values.
    if (mode == OBSERVER_IN_EYE || mode == OBSERVER_CHASE) {
        C_BaseEntity* target = ClientEntityList().BaseEntityFromHandle(player->m_hObserverTarget);
        if (target) {
            move->origin = target->GetWorldPosition();
            move->viewAngles = target->GetWorldRotation();
            move->velocity = target->GetWorldVelocity();
        }
        return;
    }
    if (mode != OBSERVER_ROAMING) return;

    if (sv_specnoclip.GetBool()) {
        RunNoclipMode(sv_specspeed.GetFloat(), sv_specaccelerate.GetFloat());
        return;
    }

    float factor = sv_specspeed.GetFloat();
    if (move->buttons & BTN_SPEED) factor *= 0.5f;
    Vector forward;
    Vector right;
    QAngle_ToBasis(move->viewAngles, &forward, &right, nullptr);
    movementshared::Normalize(forward);
    movementshared::Normalize(right);
    Vector wishVel = forward * (move->forwardMove * factor) + right * (move->sideMove * factor);
    // The upward move is added without the speed factor here, whereas RunNoclipMode scales it.
    wishVel.z += move->upMove;
    Vector wishDir = wishVel;
    float wishSpeed = movementshared::Normalize(wishDir);
    const float maxVelocity = sv_maxvelocity.GetFloat();
    if (wishSpeed > maxVelocity) wishSpeed = maxVelocity;

    ApplyAcceleration(wishDir, wishSpeed, sv_specaccelerate.GetFloat());
    const float speed = movementshared::Length(move->velocity);
    if (speed < 1.0f) {
        move->velocity = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    // Friction takes a plain share of the speed, with no minimum as in RunNoclipMode; the cut
    // below 1 unit/s is what ends the glide. SlideAlongPlanes then moves the spectator, so this
    // flight collides.
    float newSpeed = speed - speed * sv_friction.GetFloat() * movementshared::MoveFrameTime();
    if (newSpeed < 0.0f) newSpeed = 0.0f;
    move->velocity = move->velocity * (newSpeed / speed);
    ClampVelocity();
    SlideAlongPlanes();
}

// ---- Free flight -----------------------------------------------------------------

void CGameMovement::RunTossMode() {
    C_BasePlayer* player = m_pPlayer;
    PlayerMoveState* move = m_pMove;
    UpdateWaterLevel();

    if (move->forwardMove != 0.0f || move->sideMove != 0.0f || move->upMove != 0.0f) {
        Vector forward = m_vecForward;
        Vector right = m_vecRight;
        movementshared::Normalize(forward);
        movementshared::Normalize(right);
        Vector wishVel = forward * move->forwardMove + right * move->sideMove;
        wishVel.z += move->upMove;
        Vector wishDir = wishVel;
        float wishSpeed = movementshared::Normalize(wishDir);
        if (wishSpeed > move->maxSpeed) wishSpeed = move->maxSpeed;
        ApplyAcceleration(wishDir, wishSpeed, sv_accelerate.GetFloat());
    }

    if (move->velocity.z > 0.0f) SetStandingEntity(nullptr);

    const Vector zero(0.0f, 0.0f, 0.0f);
    // Tested before gravity is added, so a body at rest stays at rest instead of being pushed into
    // the floor each frame.
    if (movementshared::OnGround(player) && player->GetBaseVelocity() == zero && move->velocity == zero)
        return;

    ClampVelocity();
    if (player->m_MoveType == MOVETYPE_FLYGRAVITY) ApplyFullGravity();
    // ApplyFullGravity has already folded the base velocity's z into the velocity and cleared it,
    // so this addition does not count it twice. The base is taken out again before the collision,
    // which bounces the body's own velocity only.
    move->velocity = move->velocity + player->GetBaseVelocity();
    ClampVelocity();
    const Vector step = move->velocity * movementshared::MoveFrameTime();
    move->velocity = move->velocity - player->GetBaseVelocity();

    TraceResult trace;
    PushAlong(step, trace);
    ClampVelocity();

    // Caught inside a solid there is no usable plane to bounce from, so the body stops and stands
    // on whatever holds it.
    if (trace.allsolid) {
        SetStandingEntity(Trace_EntityOf(trace.entity));
        move->velocity = zero;
        return;
    }
    if (trace.fraction < 1.0f) {
        ResolveFlyCollision(trace, step);
    } else {
        UpdateWaterLevel();
    }
}

void CGameMovement::PushAlong(const Vector& push, TraceResult& trace) {
    const Vector end = m_pMove->origin + push;
    SweepPlayerHull(m_pMove->origin, end, static_cast<uint32_t>(GetPlayerTraceMask(false)),
                    COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    // The origin moves up to the obstacle and the velocity is left for the caller to resolve from
    // the trace.
    m_pMove->origin = trace.endpos;
    if (trace.fraction < 1.0f && !trace.allsolid) g_pMoveHelper->RecordTouch(trace, m_pMove->velocity);
}

void CGameMovement::ResolveFlyCollision(const TraceResult& trace, const Vector& /*move*/) {
    C_BasePlayer* player = m_pPlayer;
    PlayerMoveState* move = m_pMove;
    const uint8_t collide = player->m_MoveCollide;
    if (collide == 0 || collide == 1) {
        // At 1 the motion into the plane is removed; above 1 part of it comes back. With a
        // friction of 0.25 the factor is 1.75, so falling at 100 onto a floor becomes rising at
        // 75. Other collide values skip the clip.
        const float overbounce = collide == 0 ? 1.0f : 2.0f - player->m_surfaceFriction;
        const Vector in = move->velocity;
        ClipAlongPlane(in, trace.planeNormal, move->velocity, overbounce);
    }
    if (!(trace.planeNormal.z > movementshared::kMinStandableNormalZ)) return;

    C_BaseEntity* hit = Trace_EntityOf(trace.entity);
    // An upward speed that one frame of gravity would cancel counts as landed. At a gravity of 800
    // and a frame of 0.01 s the limit is 8 units/s.
    if (move->velocity.z < sv_gravity.GetFloat() * movementshared::MoveFrameTime()) {
        SetStandingEntity(hit);
        move->velocity.z = 0.0f;
    }
    if (DotProduct(move->velocity, move->velocity) < kRestSpeedSqr || collide != 1) {
        SetStandingEntity(hit);
        move->velocity = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    const Vector rest =
        move->velocity * ((1.0f - trace.fraction) * movementshared::MoveFrameTime() * kBounceMoveShare);
    // The result of this second push is dropped, so a body bounces at most once per frame.
    TraceResult pushTrace;
    PushAlong(rest, pushTrace);
}

// ---- Getting unstuck -------------------------------------------------------------

namespace {

// Small nudges first, then each axis, then ever larger steps upwards.
std::array<Vector, CGameMovement::kStuckOffsets> BuildStuckOffsets() {
    // The loops fill 53 entries: 9 small axis nudges, 8 corners, 3 lifts, 6 large axis nudges and
    // 27 combinations. kStuckOffsets must be larger than that for the closing zero. The order
    // matters, because kFirstAppliedEntityNudge is an index into it.
    std::array<Vector, CGameMovement::kStuckOffsets> table{};
    int32_t n = 0;
    const float small[3] = {-0.125f, 0.0f, 0.125f};
    for (float z : small) table[n++] = Vector(0.0f, 0.0f, z);
    for (float y : small) table[n++] = Vector(0.0f, y, 0.0f);
    for (float x : small) table[n++] = Vector(x, 0.0f, 0.0f);
    const float corners[2] = {-0.125f, 0.125f};
    for (float x : corners)
        for (float y : corners)
            for (float z : corners) table[n++] = Vector(x, y, z);
    const float lifts[3] = {0.0f, 1.0f, 6.0f};
    for (float z : lifts) table[n++] = Vector(0.0f, 0.0f, z);
    const float large[3] = {-2.0f, 0.0f, 2.0f};
    for (float y : large) table[n++] = Vector(0.0f, y, 0.0f);
    for (float x : large) table[n++] = Vector(x, 0.0f, 0.0f);
    for (float z : lifts)
        for (float x : large)
            for (float y : large) table[n++] = Vector(x, y, z);
    // The last entry stays zero.
    return table;
}

}  // namespace

const Vector& CGameMovement::StuckOffsetAt(int32_t index) {
    // Built once, on the first call. The index must not be negative, which TakeStuckOffset sees to
    // before calling.
    static const std::array<Vector, kStuckOffsets> s_Offsets = BuildStuckOffsets();
    return s_Offsets[static_cast<size_t>(index) % kStuckOffsets];
}

int32_t CGameMovement::TakeStuckOffset(Vector& offset) {
    int32_t& counter = m_pPlayer->m_StuckLast;
    // The counter is the player's, and a stray value must not index past
    // the table.
    int32_t index = counter % kStuckOffsets;
    if (index < 0) index += kStuckOffsets;
    offset = StuckOffsetAt(index);
    // The counter lives in the player, so each call goes on where the last one stopped, across
    // frames too. The remainder of a negative number is negative in C++, which is why a counter of
    // -1 is turned into the last entry.
    ++counter;
    return index;
}

void CGameMovement::ResetStuckOffsets() { m_pPlayer->m_StuckLast = 0; }

int32_t CGameMovement::ResolveStuck() {
    PlayerMoveState* move = m_pMove;
    StuckOffsetAt(0);

    TraceResult trace;
    // Returns 0 when the player counts as free and 1 while still stuck. A free position resets the
    // counter, so the next time starts with the smallest nudges.
    const EHandle hit = FindBlockingEntity(move->origin, COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    if (!hit.IsValid()) {
        ResetStuckOffsets();
        return 0;
    }

    if (developer.GetInt() != 0) {
        g_pMoveHelper->PrintOnNotifyLine(0, "%s stuck on object %i/%s", "client", hit.GetEntryIndex(),
                                         g_pMoveHelper->GetEntityName(hit));
    }

    const Vector base = move->origin;
    TraceResult test;
    if (g_pMoveHelper->IsWorldHandle(hit)) {
        ResetStuckOffsets();
        // Against the world the whole table is tried in one call and the first free spot is taken,
        // small nudges included. If none fits, the counter has gone once round the table and the
        // slower path below starts again from the first entry.
        for (int32_t attempt = 0; attempt < kStuckOffsets; ++attempt) {
            Vector offset;
            TakeStuckOffset(offset);
            const Vector candidate = base + offset;
            if (!FindBlockingEntity(candidate, COLLISION_GROUP_PLAYER_MOVEMENT, test).IsValid()) {
                ResetStuckOffsets();
                move->origin = candidate;
                return 0;
            }
        }
    }

    if (!TakeStuckCheckTurn(g_pGlobals->curtime)) return 1;

    g_pMoveHelper->RecordTouch(trace, move->velocity);
    Vector offset;
    // One nudge per call here, so getting free of an entity can take many frames. A free spot
    // below the index limit still resets the counter and returns 0, with the origin unchanged.
    const int32_t index = TakeStuckOffset(offset);
    const Vector candidate = base + offset;
    if (!FindBlockingEntity(candidate, COLLISION_GROUP_PLAYER_MOVEMENT, test).IsValid()) {
        ResetStuckOffsets();
        if (index >= kFirstAppliedEntityNudge) move->origin = candidate;
        return 0;
    }
    return 1;
}
