// Wall walking, the wall jump and flight. The ladder move type stands for
// being on a wall: the ladder check attaches the player to what it touches
// and the shared ladder move carries it; m_wall_normal is the surface the
// eye, the view and the model follow.
#include <cmath>

#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "entities/c_physicsprop.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/kbutton.h"
#include "frame/movehelper.h"
#include "frame/tracefilters.h"
#include "game/movement.h"
#include "game/player/qm_player.h"
#include "game/world/structure.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace {

// wall_check decides whether the player is moving from these buttons, while its velocity step
// reads the move amounts, so the two tests can disagree.
constexpr int32_t kMoveButtons = BTN_FORWARD | BTN_BACK | BTN_MOVELEFT | BTN_MOVERIGHT;
constexpr int32_t kStatusUnburrowing = 7;

// The probes: a short one along the way the player goes or into its
// surface, and a longer one back along the normal for a player that holds
// on while its surface falls away.
constexpr float kProbeReach = 2.0f;
constexpr float kStickReach = 16.0f;
constexpr float kFloorProbe = 2.0f;
// Surfaces nobody walks on: surface flags (2 and 4, the sky's kind) and
// contents (0x4000, 0x10000).
constexpr uint16_t kUnwalkableSurfaceFlags = 0x2 | 0x4;
constexpr int32_t kUnwalkableContents = 0x4000 | 0x10000;

// The wall jump.
constexpr float kWallJumpStamina = 10.0f;
constexpr float kJumpHeight = 96.0f;  // units, 9.6 while slowed
constexpr float kSlowedJumpHeight = 9.6f;
constexpr float kLarvaJumpShare = 0.25f;
constexpr float kJumpGroundProbe = 8.0f;
constexpr float kJumpWallProbe = 24.0f;
constexpr float kRestickDelay = 0.25f;  // seconds before a flyer may fall off again
constexpr float kJumpStepHeight = 0.15f;
constexpr int32_t kAnimationEventJump = 3;

// Flight: what holding jump lifts per second, without gravity.
constexpr float kFlightLift = 400.0f;

const Vector kUp(0.0f, 0.0f, 1.0f);

bool IsZero(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// A zero normal names no surface, so up replaces it and the stored wall normal stays usable as a
// direction.
Vector OrUp(const Vector& v) { return IsZero(v) ? kUp : v; }

// Players, characters, buildings and loose props move or go away: the
// player must never hang on to them.
bool NeverWalked(C_BaseEntity* entity) {
    // Null stands for a sweep that met no entity and bars nothing; wall_check passes it after a
    // miss.
    if (!entity) return false;
    return entity->IsPlayerEntity() || entity->IsAiCharacter() ||
           dynamic_cast<structure*>(entity) != nullptr || dynamic_cast<C_PhysicsProp*>(entity) != nullptr;
}

// TryLadderMove and TryJump ask this before they choose between the game's rules and the shared
// ones, so these states block both.
bool BarredFromWalls(int32_t status) {
    return status == qm::player::kStatusBurrowed || status == kStatusUnburrowing ||
           status == qm::player::kStatusImmobile;
}

}  // namespace

namespace qm {

bool movement::TryLadderMove() {
    if (!m_player) return CGameMovement::TryLadderMove();
    if (BarredFromWalls(m_player->m_status)) return false;
    return m_game_rules_enabled ? wall_check() : CGameMovement::TryLadderMove();
}

bool movement::TryJump() {
    if (!m_player) return CGameMovement::TryJump();
    if (BarredFromWalls(m_player->m_status) || (m_pPlayer->m_fFlags & FL_FROZEN)) return false;
    // A wall may have set the player's gravity to zero. It comes back before either kind of jump,
    // and wall_check takes it again if the player is attached once more.
    restore_gravity();
    return m_game_rules_enabled ? wall_jump() : CGameMovement::TryJump();
}

void movement::RunLadderMode() {
    if (m_player) apply_speed_factors();
    CGameMovement::RunLadderMode();
}

// Sweeps the hull towards a surface, then either attaches the player and rewrites the velocity
// (true) or leaves the move type alone (false). A false answer may still have changed
// m_wall_normal. Callers must have tested m_player, which is used here without a check.
bool movement::wall_check() {
    c_qm_player* p = m_player;
    PlayerMoveState* move = m_pMove;
    if (p->m_MoveType == MOVETYPE_NOCLIP) return false;

    const bool moving = (move->buttons & kMoveButtons) != 0;
    const bool stick = (move->buttons & kButtonStick) != 0 && p->m_status != qm::player::kStatusLarva;

    Vector d;
    // A player not yet attached probes where the move keys lead; an attached one probes into its
    // own surface, so walking along a wall does not lose it. With stick held and no move, the
    // direction is zero and the longer probe below does the finding.
    if ((stick || moving) && p->m_MoveType != MOVETYPE_LADDER) {
        d = m_vecForward * move->forwardMove + m_vecRight * move->sideMove;
        Vector_NormalizeReturnLength(d);
    } else {
        d = Vector() - p->m_wall_normal;
    }

    TraceResult trace;
    SweepPlayerHull(move->origin, move->origin + d * kProbeReach, MASK_PLAYERSOLID,
                    COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    const bool standing = on_ground();

    if (!stick) {
        // Fraction 1 means the sweep ran its full length without meeting a surface.
        const bool reached = trace.fraction == 1.0f;
        // Floor ends the check and leaves the player to ordinary walking. A slope with normal
        // (0.4, 0, 0.92) counts as floor, while a 45 degree ramp with x at 0.707 goes on to be
        // climbed.
        if ((!reached && is_floor_like(trace.planeNormal)) ||
            (reached && (trace.startsolid || trace.allsolid))) {
            p->m_wall_normal = OrUp(trace.planeNormal);
            return false;
        }
        if (reached && !moving) {
            if (!standing) return false;
            p->m_wall_normal = kUp;
        } else if (reached) {
            // Moving with nothing ahead does not attach, but the normal still follows ground
            // within 2 units below; over a deeper drop the old normal stays.
            TraceResult down;
            SweepPlayerHull(move->origin, move->origin - kUp * kFloorProbe, MASK_PLAYERSOLID,
                            COLLISION_GROUP_PLAYER_MOVEMENT, down);
            if (down.HitSomething()) p->m_wall_normal = down.planeNormal;
            return false;
        }
    } else if (!trace.HitSomething()) {
        // Stick looks 16 units back along the last normal, which carries the player round an edge
        // where the short probe finds only air.
        SweepPlayerHull(move->origin, move->origin - p->m_wall_normal * kStickReach, MASK_PLAYERSOLID,
                        COLLISION_GROUP_PLAYER_MOVEMENT, trace);
        if (!trace.HitSomething()) {
            if (moving || !standing) return false;
            p->m_wall_normal = kUp;
        }
    }

    // The last sweep's surface decides.
    if ((trace.surfaceFlags & kUnwalkableSurfaceFlags) || (trace.contents & kUnwalkableContents)) {
        // The refusal keeps the normal of the surface but happens before the move type and gravity
        // are touched.
        p->m_wall_normal = OrUp(trace.planeNormal);
        return false;
    }
    C_BaseEntity* hit = trace.HitSomething() ? Trace_EntityOf(trace.entity) : nullptr;
    if (NeverWalked(hit)) {
        p->m_wall_normal = kUp;
        return false;
    }
    // A larva takes on the surface's tilt without being attached, whatever the surface is.
    if (p->m_status == qm::player::kStatusLarva) {
        p->m_wall_normal = OrUp(trace.planeNormal);
        return false;
    }

    p->SetMovementKind(MOVETYPE_LADDER, 0);
    p->m_wall_normal = trace.planeNormal;
    p->m_vecLadderNormal = trace.planeNormal;
    SetStandingEntity(hit);
    p->m_wall_normal = OrUp(p->m_wall_normal);
    // Only a nonzero factor is saved. Without this test a second check on the same wall would
    // store 0 over the player's real gravity.
    if (p->m_flGravity != 0.0f) {
        m_saved_gravity = p->m_flGravity;
        p->m_flGravity = 0.0f;
    }

    if (move->forwardMove == 0.0f && move->sideMove == 0.0f) {
        apply_friction();
        return true;
    }
    Vector wish = m_vecForward * move->forwardMove + m_vecRight * move->sideMove;
    const float length = Vector_Length(wish);
    // Shortens the wish without turning it: a length of 1000 under a cap of 500 is halved.
    if (length > m_acceleration_cap) wish = wish * (m_acceleration_cap / length);
    const Vector& n = p->m_wall_normal;
    // Removes the part of the wish that points into or out of the surface and replaces the old
    // velocity. On a wall with normal (1, 0, 0), a wish of (-300, 0, 200) becomes (0, 0, 200), so
    // looking up and pressing forward climbs.
    move->velocity = wish - n * DotProduct(wish, n);
    clamp_velocity();
    return true;
}

// Answers true only when the player is launched. The tests run from states that rule out a jump,
// through water and held buttons, to the surface probes; stamina is spent last, so a jump refused
// earlier costs nothing.
bool movement::wall_jump() {
    c_qm_player* p = m_player;
    PlayerMoveState* move = m_pMove;
    if (p->pl.deadflag) {
        // Marking jump as already held keeps the same press from counting as a new one.
        move->oldButtons |= BTN_JUMP;
        return false;
    }
    if (p->m_flWaterJumpTime != 0.0f) {
        p->m_flWaterJumpTime -= engineglobals::FrameTime();
        if (p->m_flWaterJumpTime < 0.0f) p->m_flWaterJumpTime = 0.0f;
        return false;
    }
    if (p->m_nWaterLevel >= 2) {
        SetStandingEntity(nullptr);
        const int32_t waterType = p->GetWaterType();
        if (waterType == CONTENTS_WATER)
            move->velocity.z = 100.0f;
        else if (waterType == CONTENTS_SLIME)
            move->velocity.z = 80.0f;
        // The timer is set to 1000 with each sound, and no other sound plays here until it has
        // come down to 0.
        if (p->m_flSwimSoundTime <= 0.0f) {
            p->m_flSwimSoundTime = 1000.0f;
            PlayWaterSound();
        }
        return false;
    }
    if (p->HasVehicle() || p->m_Local.m_flDuckJumpTime > 0.0f ||
        (p->m_Local.m_bDucking && (p->m_fFlags & FL_DUCKING)))
        return false;

    const bool stick = (move->buttons & kButtonStick) != 0;
    const bool standing = on_ground();
    // A jump needs a fresh press; a button still held from before can only lead to flight.
    if (move->oldButtons & BTN_JUMP) {
        // Holding jump after a wall jump lets a flyer take off once it has
        // left the wall for good.
        if (!stick && p->m_fly != 0 && m_restick_time != 0.0f && !standing &&
            engineglobals::Now() > m_restick_time) {
            p->m_wall_normal = kUp;
            if (p->m_status != qm::player::kStatusLarva) p->SetMovementKind(MOVETYPE_FLYGRAVITY, 0);
        }
        return false;
    }
    if (stick || !(move->buttons & BTN_JUMP)) return false;

    TraceResult trace;
    if (!standing) {
        // An airborne player must have its surface within 8 units. The 24 unit sweep after it
        // supplies the normal to push off from, for standing players too.
        SweepPlayerHull(move->origin, move->origin - p->m_wall_normal * kJumpGroundProbe, MASK_PLAYERSOLID,
                        COLLISION_GROUP_PLAYER_MOVEMENT, trace);
        if (!trace.HitSomething()) return false;
    }
    SweepPlayerHull(move->origin, move->origin - p->m_wall_normal * kJumpWallProbe, MASK_PLAYERSOLID,
                    COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    if (trace.fraction == 1.0f) return false;
    if (!p->use_stamina(kWallJumpStamina, false)) return false;

    float height = (p->m_status2 & qm::player::kEffectSlow) ? kSlowedJumpHeight : kJumpHeight;
    // The shares combine: a slowed larva gets 9.6 * 0.25 = 2.4 units.
    if (p->m_status == qm::player::kStatusLarva) height *= kLarvaJumpShare;
    const float jumpFactor = p->m_pSurfaceData ? p->m_pSurfaceData->jumpFactor : 1.0f;
    // This is the launch speed that just reaches the height, v = sqrt(2gh). With gravity at 800
    // and a height of 96 it is about 392 units/s, before the surface's jump factor.
    const float speed = std::sqrt(2.0f * sv_gravity.GetFloat() * height) * jumpFactor;
    // The push follows the surface normal, so a jump from an upright wall goes sideways and one
    // from a ceiling goes down.
    const Vector jump = trace.planeNormal * speed;

    move->velocity = move->velocity + jump;
    SetStandingEntity(nullptr);
    p->EmitFootstep(move->origin, p->m_pSurfaceData, 1.0f, true);
    if (g_pMoveHelper) g_pMoveHelper->AnimatePlayer(MOVE_ANIM_JUMP);
    p->do_animation_event(kAnimationEventJump);
    EndGravity();
    move->outJumpVelocity = move->outJumpVelocity + jump;
    move->outStepHeight += kJumpStepHeight;
    move->oldButtons |= BTN_JUMP;
    // A jump at time 10 allows take-off by held jump only after 10.25. Zero means no wall jump is
    // pending, which is why landing resets it.
    m_restick_time = engineglobals::Now() + kRestickDelay;
    return true;
}

// Runs one command of flight: steering, then lift or gravity, then the push. Touching anything
// hands the player back to walking, and wall_check may attach it in the same command.
void movement::RunTossMode() {
    if (!m_player) {
        CGameMovement::RunTossMode();
        return;
    }
    c_qm_player* p = m_player;
    PlayerMoveState* move = m_pMove;
    apply_speed_factors();
    restore_gravity();

    if (on_ground()) {
        m_restick_time = 0.0f;
        p->SetMovementKind(MOVETYPE_WALK, 0);
        wall_check();
        return;
    }
    p->m_wall_normal = kUp;

    if (move->forwardMove != 0.0f || move->sideMove != 0.0f) {
        Vector forward, right;
        QAngle_ToBasis(move->viewAngles, &forward, &right, nullptr);
        Vector_NormalizeReturnLength(forward);
        Vector_NormalizeReturnLength(right);
        const float fm = move->forwardMove;
        const float sm = move->sideMove;
        // The view's pitch steers nothing: height comes from the jump
        // button and gravity.
        Vector wishDir(forward.x * fm + right.x * sm, forward.y * fm + right.y * sm, right.z * sm);
        // Dropping forward's height shortens the wish: looking 60 degrees up or down, 300 forward
        // gives a wish speed of 150 before the cap.
        float wishSpeed = Vector_NormalizeReturnLength(wishDir);
        if (wishSpeed > move->maxSpeed) wishSpeed = move->maxSpeed;
        ApplyAcceleration(wishDir, wishSpeed, sv_accelerate.GetFloat());
    }
    if (move->velocity.z > 0.0f) SetStandingEntity(nullptr);
    clamp_velocity();

    const float frameTime = engineglobals::FrameTime();
    if (move->buttons & BTN_JUMP) {
        Vector lifted = p->GetBaseVelocity();
        // The upward base velocity is folded in here and then cleared, or the push below would
        // apply it a second time. At a frame time of 0.015 the lift adds 6 units/s.
        move->velocity.z += kFlightLift * frameTime + lifted.z * frameTime;
        lifted.z = 0.0f;
        p->SetBaseVelocity(lifted);
    } else if (p->m_MoveType == MOVETYPE_FLYGRAVITY) {
        ApplyFullGravity();
    }
    const Vector& base = p->GetBaseVelocity();

    // The base velocity counts for this step only; taking it off again keeps it from piling up in
    // the player's own velocity.
    move->velocity = move->velocity + base;
    const Vector step = move->velocity * frameTime;
    move->velocity = move->velocity - base;
    TraceResult trace;
    PushAlong(step, trace);
    if (trace.HitSomething()) {
        m_restick_time = 0.0f;
        SetStandingEntity(Trace_EntityOf(trace.entity));
        p->SetMovementKind(MOVETYPE_WALK, 0);
        wall_check();
    }
    UpdateWaterLevel();
}

}  // namespace qm
