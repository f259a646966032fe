// Walking, falling, jumping and swimming: the walk-mode frame and what it
// stands on - acceleration, friction, gravity, jumps, water level and the
// swim move, leaving water over a ledge, sliding along surfaces, steps,
// staying on slopes, ground classification and landing.
//
// Sections:
//   Helpers
//   Walk-mode frame
//   Acceleration and friction
//   Gravity and jumping
//   Water
//   Collision: sliding, steps and slopes
//   Ground and landing
#include <cmath>

#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientunknown.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamemovement_shared.h"
#include "frame/movehelper.h"
#include "frame/tracefilters.h"
#include "math/mathlib.h"

// ---- Helpers --------------------------------------------------------------------

namespace {

// The level direction the move keys ask for and its speed, held to the
// move's maximum.
float HorizontalWish(const PlayerMoveState& move, const Vector& forward, const Vector& right,
                     Vector& wishDir) {
    Vector wishVel = forward * move.forwardMove + right * move.sideMove;
    wishVel.z = 0.0f;
    wishDir = wishVel;
    const float wishSpeed = g_FastMath.Normalize(wishDir);
    return wishSpeed != 0.0f && wishSpeed > move.maxSpeed ? move.maxSpeed : wishSpeed;
}

constexpr int32_t kButtonJump = 0x2;

// Speed that lifts the player 45 units under a gravity of 800; fixed, so a
// server that changes gravity does not change how high players jump.
constexpr float kJumpSpeed = 268.3281573f;
// Fall speeds (units/s): above the first the fall may hurt, above the second
// it is loud, below the third it is silent.
constexpr float kFallPunishSpeed = 580.0f;
constexpr float kFallLoudSpeed = 290.0f;
constexpr float kFallSilentSpeed = 200.0f;
constexpr float kFallLandingSpeed = 350.0f;
// The bumps and planes a slide may meet in one command before it gives up.
constexpr int32_t kMaxBumps = 4;
constexpr int32_t kMaxClipPlanes = 5;
// How far a step move rises above the step size so it does not start its
// descent exactly on the surface it rose from.
constexpr float kStepEpsilon = 0.03125f;

// Blocked bits of SlideAlongPlanes.
constexpr int32_t kBlockedFloor = 1;
constexpr int32_t kBlockedWall = 2;
constexpr int32_t kBlockedTrapped = 4;

// A line trace with the player's mask that passes through the player.
void SweepPoint(C_BasePlayer* player, const Vector& start, const Vector& end, TraceResult& trace) {
    RaySweep ray;
    ray.Init(start, end);
    CTraceFilterSimple filter(static_cast<IClientUnknown*>(player), COLLISION_GROUP_PLAYER_MOVEMENT);
    g_pEngineTrace->TraceRay(ray, MASK_PLAYERSOLID, &filter, &trace);
}

// A box other than the current hull swept the way the hull would be.
void SweepBox(C_BasePlayer* player, const Vector& start, const Vector& end, const Vector& mins,
              const Vector& maxs, TraceResult& trace) {
    RaySweep ray;
    ray.InitBox(start, end, mins, maxs);
    CTraceFilterSimple filter(static_cast<IClientUnknown*>(player), COLLISION_GROUP_PLAYER_MOVEMENT);
    g_pEngineTrace->TraceRay(ray, MASK_PLAYERSOLID, &filter, &trace);
}

}  // namespace

// ---- Walk-mode frame ------------------------------------------------------------

void CGameMovement::RunWalkMode() {
    if (!UpdateWaterLevel()) {
        BeginGravity();
    }

    // Leaving water over a ledge carries the player on its own push; the
    // rest of the frame does not apply.
    if (m_pPlayer->m_flWaterJumpTime != 0.0f) {
        RunWaterExitJump();
        SlideAlongPlanes(nullptr, nullptr);
        UpdateWaterLevel();
        return;
    }

    if (m_pPlayer->m_nWaterLevel >= 2) {
        if (m_pPlayer->m_nWaterLevel == 2) {
            CheckWaterExitJump();
        }
        if (m_pMove->velocity.z < 0.0f && m_pPlayer->m_flWaterJumpTime != 0.0f) {
            m_pPlayer->m_flWaterJumpTime = 0.0f;
        }
        if (m_pMove->buttons & kButtonJump) {
            TryJump();
        } else {
            m_pMove->oldButtons &= ~kButtonJump;
        }
        MoveInWater();
        ClassifyPosition();
        if (movementshared::OnGround(m_pPlayer)) {
            m_pMove->velocity.z = 0.0f;
        }
    } else {
        if (m_pMove->buttons & kButtonJump) {
            TryJump();
        } else {
            m_pMove->oldButtons &= ~kButtonJump;
        }
        if (movementshared::OnGround(m_pPlayer)) {
            m_pMove->velocity.z = 0.0f;
            ApplyGroundFriction();
        }
        ClampVelocity();
        if (movementshared::OnGround(m_pPlayer)) {
            MoveOnGround();
        } else {
            MoveInAir();
        }
        ClassifyPosition();
        ClampVelocity();
        if (!UpdateWaterLevel()) {
            EndGravity();
        }
        if (movementshared::OnGround(m_pPlayer)) {
            m_pMove->velocity.z = 0.0f;
        }
        HandleLanding();
    }

    if ((m_nOldWaterLevel == 0) != (m_pPlayer->m_nWaterLevel == 0)) {
        PlayWaterSound();
    }
}

void CGameMovement::PlayWaterSound() { g_pMoveHelper->PlayMoveSound(m_pMove->origin, "Player.Swim"); }

void CGameMovement::MoveOnGround() {
    Vector forward;
    Vector right;
    QAngle_ToBasis(m_pMove->viewAngles, &forward, &right, nullptr);
    const EHandle oldGround = m_pPlayer->m_hGroundEntity;

    // Walking follows the view's heading only: looking up or down does not
    // slow the walk.
    if (forward.z != 0.0f) {
        forward.z = 0.0f;
        movementshared::Normalize(forward);
    }
    if (right.z != 0.0f) {
        right.z = 0.0f;
        movementshared::Normalize(right);
    }

    Vector wishDir;
    const float wishSpeed = HorizontalWish(*m_pMove, forward, right, wishDir);

    m_pMove->velocity.z = 0.0f;
    ApplyAcceleration(wishDir, wishSpeed, sv_accelerate.GetFloat());
    m_pMove->velocity.z = 0.0f;

    m_pMove->velocity = m_pMove->velocity + m_pPlayer->GetBaseVelocity();
    if (movementshared::Length(m_pMove->velocity) < 1.0f) {
        m_pMove->velocity = Vector(0.0f, 0.0f, 0.0f);
        m_pMove->velocity = m_pMove->velocity - m_pPlayer->GetBaseVelocity();
        return;
    }

    const float frameTime = movementshared::MoveFrameTime();
    Vector dest(m_pMove->origin.x + m_pMove->velocity.x * frameTime,
                m_pMove->origin.y + m_pMove->velocity.y * frameTime, m_pMove->origin.z);
    TraceResult trace;
    SweepPlayerHull(m_pMove->origin, dest, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    m_pMove->outWishVelocity = m_pMove->outWishVelocity + wishDir * wishSpeed;

    if (trace.fraction == 1.0f) {
        m_pMove->origin = trace.endpos;
        m_pMove->velocity = m_pMove->velocity - m_pPlayer->GetBaseVelocity();
        SnapToGround();
        return;
    }

    // Without ground underfoot to step from (it went away this frame) and
    // out of water, or while leaving water over a ledge, a blocked walk
    // just stops here.
    const bool oldGroundGone = ClientEntityList().BaseEntityFromHandle(oldGround) == nullptr;
    if ((oldGroundGone && m_pPlayer->m_nWaterLevel == 0) || m_pPlayer->m_flWaterJumpTime != 0.0f) {
        m_pMove->velocity = m_pMove->velocity - m_pPlayer->GetBaseVelocity();
        return;
    }
    TryStepMove(dest, trace);
    m_pMove->velocity = m_pMove->velocity - m_pPlayer->GetBaseVelocity();
    SnapToGround();
}

void CGameMovement::MoveInAir() {
    Vector forward;
    Vector right;
    QAngle_ToBasis(m_pMove->viewAngles, &forward, &right, nullptr);
    forward.z = 0.0f;
    right.z = 0.0f;
    movementshared::Normalize(forward);
    movementshared::Normalize(right);

    Vector wishDir;
    const float wishSpeed = HorizontalWish(*m_pMove, forward, right, wishDir);

    ApplyAirAcceleration(wishDir, wishSpeed, sv_airaccelerate.GetFloat());
    m_pMove->velocity = m_pMove->velocity + m_pPlayer->GetBaseVelocity();
    SlideAlongPlanes(nullptr, nullptr);
    m_pMove->velocity = m_pMove->velocity - m_pPlayer->GetBaseVelocity();
}

// ---- Acceleration and friction --------------------------------------------------

bool CGameMovement::MayAccelerate() {
    return !m_pPlayer->pl.deadflag && m_pPlayer->m_flWaterJumpTime == 0.0f;
}

void CGameMovement::ApplyAcceleration(const Vector& wishDir, float wishSpeed, float accel) {
    if (!MayAccelerate()) {
        return;
    }
    const float addSpeed = wishSpeed - DotProduct(m_pMove->velocity, wishDir);
    if (addSpeed <= 0.0f) {
        return;
    }
    float accelSpeed = accel * movementshared::MoveFrameTime() * wishSpeed * m_pPlayer->m_surfaceFriction;
    if (accelSpeed > addSpeed) {
        accelSpeed = addSpeed;
    }
    m_pMove->velocity = m_pMove->velocity + wishDir * accelSpeed;
}

void CGameMovement::ApplyAirAcceleration(const Vector& wishDir, float wishSpeed, float accel) {
    if (m_pPlayer->pl.deadflag || m_pPlayer->m_flWaterJumpTime != 0.0f) {
        return;
    }
    // Steering in the air is held to a small speed, but the acceleration
    // still scales with the whole wish speed.
    constexpr float kAirWishSpeedCap = 30.0f;
    const float cappedWish = wishSpeed < kAirWishSpeedCap ? wishSpeed : kAirWishSpeedCap;
    const float addSpeed = cappedWish - DotProduct(m_pMove->velocity, wishDir);
    if (addSpeed <= 0.0f) {
        return;
    }
    float accelSpeed = accel * wishSpeed * movementshared::MoveFrameTime() * m_pPlayer->m_surfaceFriction;
    if (accelSpeed > addSpeed) {
        accelSpeed = addSpeed;
    }
    m_pMove->velocity = m_pMove->velocity + wishDir * accelSpeed;
    m_pMove->outWishVelocity = m_pMove->outWishVelocity + wishDir * accelSpeed;
}

void CGameMovement::ApplyGroundFriction() {
    if (m_pPlayer->m_flWaterJumpTime != 0.0f) {
        return;
    }
    const float speed = movementshared::Length(m_pMove->velocity);
    if (speed < 0.1f) {
        return;
    }
    float drop = 0.0f;
    if (movementshared::OnGround(m_pPlayer)) {
        const float friction = sv_friction.GetFloat() * m_pPlayer->m_surfaceFriction;
        const float stopSpeed = sv_stopspeed.GetFloat();
        // Slow walks stop as quickly as a walk at the stop speed would.
        const float control = speed < stopSpeed ? stopSpeed : speed;
        drop = control * friction * movementshared::MoveFrameTime();
    }
    float newSpeed = speed - drop;
    if (newSpeed < 0.0f) {
        newSpeed = 0.0f;
    }
    newSpeed /= speed;
    m_pMove->velocity = m_pMove->velocity * newSpeed;
    m_pMove->outWishVelocity = m_pMove->outWishVelocity - m_pMove->velocity * (1.0f - newSpeed);
}

// ---- Gravity and jumping --------------------------------------------------------

namespace {

float EntityGravity(const C_BasePlayer* player) {
    return player->m_flGravity != 0.0f ? player->m_flGravity : 1.0f;
}

}  // namespace

// Gravity is split in halves around the move so the path a falling player
// takes in one frame matches the parabola's average speed.
void CGameMovement::BeginGravity() {
    const float frameTime = movementshared::MoveFrameTime();
    m_pMove->velocity.z -= EntityGravity(m_pPlayer) * sv_gravity.GetFloat() * 0.5f * frameTime;
    Vector base = m_pPlayer->GetBaseVelocity();
    m_pMove->velocity.z += base.z * frameTime;
    base.z = 0.0f;
    m_pPlayer->SetBaseVelocity(base);
    ClampVelocity();
}

void CGameMovement::EndGravity() {
    if (m_pPlayer->m_flWaterJumpTime != 0.0f) {
        return;
    }
    m_pMove->velocity.z -=
        EntityGravity(m_pPlayer) * sv_gravity.GetFloat() * movementshared::MoveFrameTime() * 0.5f;
    ClampVelocity();
}

void CGameMovement::ApplyFullGravity() {
    if (m_pPlayer->m_flWaterJumpTime != 0.0f) {
        return;
    }
    const float frameTime = movementshared::MoveFrameTime();
    m_pMove->velocity.z -= EntityGravity(m_pPlayer) * sv_gravity.GetFloat() * frameTime;
    Vector base = m_pPlayer->GetBaseVelocity();
    m_pMove->velocity.z += base.z * frameTime;
    base.z = 0.0f;
    m_pPlayer->SetBaseVelocity(base);
    ClampVelocity();
}

bool CGameMovement::TryJump() {
    if (m_pPlayer->pl.deadflag) {
        m_pMove->oldButtons |= kButtonJump;
        return false;
    }
    if (m_pPlayer->m_flWaterJumpTime != 0.0f) {
        m_pPlayer->m_flWaterJumpTime -= movementshared::MoveFrameTime();
        if (m_pPlayer->m_flWaterJumpTime < 0.0f) {
            m_pPlayer->m_flWaterJumpTime = 0.0f;
        }
        return false;
    }
    // In water the button swims upwards instead.
    if (m_pPlayer->m_nWaterLevel >= 2) {
        SetStandingEntity(nullptr);
        const int32_t waterType = m_pPlayer->GetWaterType();
        if (waterType == CONTENTS_WATER) {
            m_pMove->velocity.z = 100.0f;
        } else if (waterType == CONTENTS_SLIME) {
            m_pMove->velocity.z = 80.0f;
        }
        if (m_pPlayer->m_flSwimSoundTime <= 0.0f) {
            m_pPlayer->m_flSwimSoundTime = 1000.0f;
            PlayWaterSound();
        }
        return false;
    }
    if (!movementshared::OnGround(m_pPlayer)) {
        m_pMove->oldButtons |= kButtonJump;
        return false;
    }
    // Holding the button does not jump again: it must be released first.
    if (m_pMove->oldButtons & kButtonJump) {
        return false;
    }
    const bool duckingFlag = (m_pPlayer->m_fFlags & FL_DUCKING) != 0;
    if ((m_pPlayer->m_Local.m_bDucking && duckingFlag) || m_pPlayer->m_Local.m_flDuckJumpTime > 0.0f) {
        return false;
    }

    SetStandingEntity(nullptr);
    m_pPlayer->EmitFootstep(m_pMove->origin, m_pPlayer->m_pSurfaceData, 1.0f, true);
    g_pMoveHelper->AnimatePlayer(MOVE_ANIM_JUMP);

    const float groundFactor = m_pPlayer->m_pSurfaceData ? m_pPlayer->m_pSurfaceData->jumpFactor : 1.0f;
    const float startZ = m_pMove->velocity.z;
    if (!m_pPlayer->m_Local.m_bDucking && !duckingFlag) {
        m_pMove->velocity.z = startZ + groundFactor * kJumpSpeed;
    } else {
        m_pMove->velocity.z = groundFactor * kJumpSpeed;
    }

    EndGravity();
    m_pMove->outJumpVelocity.z += m_pMove->velocity.z - startZ;
    m_pMove->outStepHeight += 0.15f;

    if (g_pGlobals->maxClients == 1) {
        m_pPlayer->m_Local.m_flJumpTime = 510.0f;
        m_pPlayer->m_Local.m_bInDuckJump = true;
    }
    m_pMove->oldButtons |= kButtonJump;
    return true;
}

// ---- Water ----------------------------------------------------------------------

bool CGameMovement::UpdateWaterLevel() {
    m_pPlayer->m_nWaterLevel = 0;
    m_pPlayer->SetWaterType(0);

    const Vector& mins = GetCurrentHullMins();
    const Vector& maxs = GetCurrentHullMaxs();
    Vector point(m_pMove->origin.x + (mins.x + maxs.x) * 0.5f, m_pMove->origin.y + (mins.y + maxs.y) * 0.5f,
                 m_pMove->origin.z + mins.z + 1.0f);
    int32_t contents = GetContentsCached(point);
    if (contents & MASK_WATER) {
        m_pPlayer->SetWaterType(contents);
        m_pPlayer->m_nWaterLevel = 1;
        point.z = m_pMove->origin.z + (mins.z + maxs.z) * 0.5f;
        contents = g_pEngineTrace->GetPointContents(point, nullptr);
        if (contents & MASK_WATER) {
            m_pPlayer->m_nWaterLevel = 2;
            point.z = m_pMove->origin.z + m_pPlayer->m_vecViewOffset.z;
            contents = g_pEngineTrace->GetPointContents(point, nullptr);
            if (contents & MASK_WATER) {
                m_pPlayer->m_nWaterLevel = 3;
            }
        }
    }

    // A current pushes harder the deeper the player stands in it.
    if (contents & CONTENTS_CURRENT_MASK) {
        Vector push(0.0f, 0.0f, 0.0f);
        if (contents & CONTENTS_CURRENT_0) push.x += 1.0f;
        if (contents & CONTENTS_CURRENT_90) push.y += 1.0f;
        if (contents & CONTENTS_CURRENT_180) push.x -= 1.0f;
        if (contents & CONTENTS_CURRENT_270) push.y -= 1.0f;
        if (contents & CONTENTS_CURRENT_UP) push.z += 1.0f;
        if (contents & CONTENTS_CURRENT_DOWN) push.z -= 1.0f;
        m_pPlayer->SetBaseVelocity(m_pPlayer->GetBaseVelocity() +
                                   push * (50.0f * static_cast<float>(m_pPlayer->m_nWaterLevel)));
    }
    return m_pPlayer->m_nWaterLevel > 1;
}

void CGameMovement::CheckWaterExitJump() {
    Vector flatForward;
    QAngle_ToForward(m_pMove->viewAngles, flatForward);
    flatForward.z = 0.0f;
    movementshared::Normalize(flatForward);

    if (m_pPlayer->m_flWaterJumpTime != 0.0f || m_pMove->velocity.z < -180.0f) {
        return;
    }
    // Backing away from the edge never climbs out.
    Vector flatVelocity(m_pMove->velocity.x, m_pMove->velocity.y, 0.0f);
    const float flatSpeed = movementshared::Normalize(flatVelocity);
    if (flatSpeed != 0.0f && DotProduct(flatVelocity, flatForward) < 0.0f) {
        return;
    }

    const Vector& mins = GetCurrentHullMins();
    const Vector& maxs = GetCurrentHullMaxs();
    Vector centre = m_pMove->origin + (mins + maxs) * 0.5f;
    Vector end = centre + flatForward * 24.0f;
    TraceResult waist;
    SweepPoint(m_pPlayer, centre, end, waist);
    if (waist.fraction >= 1.0f) {
        return;
    }
    // A ledge another player holds up by physics is not one to climb on.
    C_BaseEntity* ledge = Trace_EntityOf(waist.entity);
    if (ledge && ledge->GetPhysicsObject() && (ledge->GetPhysicsObject()->GetGameFlags() & 4) != 0) {
        return;
    }

    centre.z = m_pMove->origin.z + m_pPlayer->m_vecViewOffset.z + 8.0f;
    end = centre + flatForward * 24.0f;
    m_pPlayer->m_vecWaterJumpVel = waist.planeNormal * -50.0f;
    TraceResult eyes;
    SweepPoint(m_pPlayer, centre, end, eyes);
    if (eyes.fraction != 1.0f) {
        return;
    }

    const Vector landing = end;
    end.z -= 1024.0f;
    TraceResult down;
    SweepPoint(m_pPlayer, landing, end, down);
    if (down.fraction < 1.0f && down.planeNormal.z >= movementshared::kMinStandableNormalZ) {
        m_pMove->velocity.z = 256.0f;
        m_pMove->oldButtons |= kButtonJump;
        m_pPlayer->AddFlagBits(FL_WATERJUMP);
        m_pPlayer->m_flWaterJumpTime = 2000.0f;
    }
}

void CGameMovement::RunWaterExitJump() {
    // Milliseconds left of the climb; a server value far past any climb
    // is held to ten seconds.
    if (m_pPlayer->m_flWaterJumpTime > 10000.0f) {
        m_pPlayer->m_flWaterJumpTime = 10000.0f;
    }
    if (m_pPlayer->m_flWaterJumpTime == 0.0f) {
        return;
    }
    m_pPlayer->m_flWaterJumpTime -= 1000.0f * movementshared::MoveFrameTime();
    if (m_pPlayer->m_flWaterJumpTime <= 0.0f || m_pPlayer->m_nWaterLevel == 0) {
        m_pPlayer->m_flWaterJumpTime = 0.0f;
        m_pPlayer->RemoveFlagBits(FL_WATERJUMP);
    }
    m_pMove->velocity.x = m_pPlayer->m_vecWaterJumpVel.x;
    m_pMove->velocity.y = m_pPlayer->m_vecWaterJumpVel.y;
}

void CGameMovement::MoveInWater() {
    const float frameTime = movementshared::MoveFrameTime();
    Vector wishVel = m_vecForward * m_pMove->forwardMove + m_vecRight * m_pMove->sideMove;

    if (m_pMove->buttons & kButtonJump) {
        wishVel.z += m_pMove->clientMaxSpeed;
    } else if (m_pMove->forwardMove == 0.0f && m_pMove->sideMove == 0.0f && m_pMove->upMove == 0.0f) {
        // Without input a swimmer sinks slowly.
        wishVel.z -= 60.0f;
    } else {
        float upWish = m_vecForward.z * m_pMove->forwardMove * 2.0f;
        if (upWish > m_pMove->clientMaxSpeed) upWish = m_pMove->clientMaxSpeed;
        if (upWish < 0.0f) upWish = 0.0f;
        wishVel.z += m_pMove->upMove + upWish;
    }

    Vector wishDir = wishVel;
    float wishSpeed = movementshared::Length(wishVel);
    if (wishSpeed > m_pMove->maxSpeed) {
        wishVel = wishVel * (m_pMove->maxSpeed / wishSpeed);
        wishSpeed = m_pMove->maxSpeed;
    }
    wishSpeed *= 0.8f;

    float newSpeed = 0.0f;
    const float speed = movementshared::Length(m_pMove->velocity);
    if (speed != 0.0f) {
        newSpeed = speed - frameTime * speed * sv_friction.GetFloat() * m_pPlayer->m_surfaceFriction;
        if (newSpeed < 0.1f) {
            newSpeed = 0.0f;
        }
        m_pMove->velocity = m_pMove->velocity * (newSpeed / speed);
    }

    if (wishSpeed >= 0.1f) {
        const float addSpeed = wishSpeed - newSpeed;
        if (addSpeed > 0.0f) {
            wishDir = wishVel;
            movementshared::Normalize(wishDir);
            float accelSpeed =
                sv_accelerate.GetFloat() * wishSpeed * frameTime * m_pPlayer->m_surfaceFriction;
            if (accelSpeed > addSpeed) {
                accelSpeed = addSpeed;
            }
            m_pMove->velocity = m_pMove->velocity + wishDir * accelSpeed;
            m_pMove->outWishVelocity = m_pMove->outWishVelocity + wishDir * accelSpeed;
        }
    }

    m_pMove->velocity = m_pMove->velocity + m_pPlayer->GetBaseVelocity();
    const Vector dest = m_pMove->origin + m_pMove->velocity * frameTime;
    TraceResult trace;
    SweepPlayerHull(m_pMove->origin, dest, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT, trace);

    if (trace.fraction < 1.0f) {
        if (movementshared::OnGround(m_pPlayer)) {
            TryStepMove(dest, trace);
        } else {
            SlideAlongPlanes(nullptr, nullptr);
        }
    } else {
        // The way is free: settle onto whatever lies just below the
        // destination so a swimmer walks up the shore's steps.
        Vector start = dest;
        if (m_pPlayer->m_Local.m_bAllowAutoMovement) {
            start.z += m_pPlayer->m_Local.m_flStepSize + 1.0f;
        }
        SweepPlayerHull(start, dest, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT, trace);
        if (trace.startsolid || trace.allsolid) {
            SlideAlongPlanes(nullptr, nullptr);
        } else {
            m_pMove->outStepHeight += trace.endpos.z - m_pMove->origin.z;
            m_pMove->origin = trace.endpos;
        }
    }
    m_pMove->velocity = m_pMove->velocity - m_pPlayer->GetBaseVelocity();
}

// ---- Collision: sliding, steps and slopes ---------------------------------------

int32_t CGameMovement::ClipAlongPlane(const Vector& in, const Vector& normal, Vector& out, float overbounce) {
    const float backoff = DotProduct(in, normal) * overbounce;
    out = in - normal * backoff;
    // Rounding may leave a sliver heading into the plane; take it out so the
    // next trace does not start against it.
    const float adjust = DotProduct(out, normal);
    if (adjust < 0.0f) {
        out = out - normal * adjust;
    }
    if (normal.z > 0.0f) return kBlockedFloor;
    if (normal.z == 0.0f) return kBlockedWall;
    return 0;
}

int32_t CGameMovement::SlideAlongPlanes(const Vector* firstDest, const TraceResult* firstTrace) {
    Vector startVelocity = m_pMove->velocity;
    const Vector primalVelocity = m_pMove->velocity;
    float timeLeft = movementshared::MoveFrameTime();
    float allFraction = 0.0f;
    int32_t planeCount = 0;
    int32_t blocked = 0;
    Vector planes[kMaxClipPlanes];
    TraceResult trace;

    for (int32_t bump = 0; bump < kMaxBumps; ++bump) {
        if (movementshared::Length(m_pMove->velocity) == 0.0f) {
            break;
        }
        const Vector end = m_pMove->origin + m_pMove->velocity * timeLeft;
        // The caller's walk already traced this exact move; don't trace it
        // twice.
        if (firstDest && firstTrace && end == *firstDest) {
            trace = *firstTrace;
        } else {
            SweepPlayerHull(m_pMove->origin, end, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT,
                            trace);
        }

        allFraction += trace.fraction;
        if (trace.allsolid) {
            m_pMove->velocity = Vector(0.0f, 0.0f, 0.0f);
            return kBlockedTrapped;
        }
        if (trace.fraction > 0.0f) {
            m_pMove->origin = trace.endpos;
            startVelocity = m_pMove->velocity;
            planeCount = 0;
        }
        if (trace.fraction == 1.0f) {
            break;
        }

        g_pMoveHelper->RecordTouch(trace, m_pMove->velocity);
        if (trace.planeNormal.z > movementshared::kMinStandableNormalZ) {
            blocked |= kBlockedFloor;
        }
        if (trace.planeNormal.z == 0.0f) {
            blocked |= kBlockedWall;
        }

        timeLeft -= timeLeft * trace.fraction;
        if (planeCount >= kMaxClipPlanes) {
            m_pMove->velocity = Vector(0.0f, 0.0f, 0.0f);
            break;
        }
        planes[planeCount++] = trace.planeNormal;

        if (planeCount == 1 && m_pPlayer->m_MoveType == MOVETYPE_WALK &&
            !movementshared::OnGround(m_pPlayer)) {
            // Airborne against a single plane: ground is landed on, anything
            // steeper may bounce off on a slippery surface.
            const float overbounce =
                planes[0].z > movementshared::kMinStandableNormalZ
                    ? 1.0f
                    : 1.0f + sv_bounce.GetFloat() * (1.0f - m_pPlayer->m_surfaceFriction);
            ClipAlongPlane(startVelocity, planes[0], m_pMove->velocity, overbounce);
            startVelocity = m_pMove->velocity;
            continue;
        }

        int32_t i = 0;
        for (; i < planeCount; ++i) {
            ClipAlongPlane(startVelocity, planes[i], m_pMove->velocity, 1.0f);
            int32_t j = 0;
            for (; j < planeCount; ++j) {
                if (j != i && DotProduct(m_pMove->velocity, planes[j]) < 0.0f) {
                    break;
                }
            }
            if (j == planeCount) {
                break;
            }
        }
        if (i == planeCount) {
            // No single plane's slide clears the others: two planes leave
            // their crease to move along; more hold the player fast.
            if (planeCount != 2) {
                m_pMove->velocity = Vector(0.0f, 0.0f, 0.0f);
                break;
            }
            Vector crease;
            Vector_Cross(planes[0], planes[1], crease);
            movementshared::Normalize(crease);
            m_pMove->velocity = crease * DotProduct(crease, m_pMove->velocity);
        }
        // Never slide back against the way the command was going: that
        // would make the player jitter in corners.
        if (DotProduct(m_pMove->velocity, primalVelocity) <= 0.0f) {
            m_pMove->velocity = Vector(0.0f, 0.0f, 0.0f);
            break;
        }
    }

    if (allFraction == 0.0f) {
        m_pMove->velocity = Vector(0.0f, 0.0f, 0.0f);
    }
    return blocked;
}

void CGameMovement::TryStepMove(const Vector& dest, const TraceResult& firstTrace) {
    const Vector startOrigin = m_pMove->origin;
    const Vector startVelocity = m_pMove->velocity;
    const float stepReach =
        m_pPlayer->m_Local.m_bAllowAutoMovement ? m_pPlayer->m_Local.m_flStepSize + kStepEpsilon : 0.0f;

    // First along the floor as it is.
    SlideAlongPlanes(&dest, &firstTrace);
    const Vector downOrigin = m_pMove->origin;
    const Vector downVelocity = m_pMove->velocity;

    // Then up by a step, across, and back down.
    m_pMove->origin = startOrigin;
    m_pMove->velocity = startVelocity;
    Vector end = m_pMove->origin;
    end.z += stepReach;
    TraceResult trace;
    SweepPlayerHull(m_pMove->origin, end, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    if (!trace.startsolid && !trace.allsolid) {
        m_pMove->origin = trace.endpos;
    }
    SlideAlongPlanes(nullptr, nullptr);

    end = m_pMove->origin;
    end.z -= stepReach;
    SweepPlayerHull(m_pMove->origin, end, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    if (trace.planeNormal.z < movementshared::kMinStandableNormalZ) {
        // The step lands on something too steep to stand on.
        m_pMove->origin = downOrigin;
        m_pMove->velocity = downVelocity;
    } else {
        if (!trace.startsolid && !trace.allsolid) {
            m_pMove->origin = trace.endpos;
        }
        const Vector upOrigin = m_pMove->origin;
        const float downDistance = (downOrigin.x - startOrigin.x) * (downOrigin.x - startOrigin.x) +
                                   (downOrigin.y - startOrigin.y) * (downOrigin.y - startOrigin.y);
        const float upDistance = (upOrigin.x - startOrigin.x) * (upOrigin.x - startOrigin.x) +
                                 (upOrigin.y - startOrigin.y) * (upOrigin.y - startOrigin.y);
        if (upDistance < downDistance) {
            m_pMove->origin = downOrigin;
            m_pMove->velocity = downVelocity;
        } else {
            m_pMove->velocity.z = downVelocity.z;
        }
    }

    if (m_pMove->origin.z > startOrigin.z) {
        m_pMove->outStepHeight += m_pMove->origin.z - startOrigin.z;
    }
}

void CGameMovement::SnapToGround() {
    Vector start = m_pMove->origin;
    Vector end = m_pMove->origin;
    end.z += 2.0f;
    TraceResult trace;
    SweepPlayerHull(start, end, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    start = trace.endpos;
    end = m_pMove->origin;
    end.z -= m_pPlayer->m_Local.m_flStepSize;
    SweepPlayerHull(start, end, GetPlayerTraceMask(false), COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    // Walking down stairs or a slope keeps the feet on them instead of
    // stepping off into a short fall each frame.
    if (trace.fraction > 0.0f && trace.fraction < 1.0f && !trace.startsolid &&
        trace.planeNormal.z >= movementshared::kMinStandableNormalZ &&
        std::fabs(m_pMove->origin.z - trace.endpos.z) > 0.015625f) {
        m_pMove->origin = trace.endpos;
    }
}

// ---- Ground and landing ---------------------------------------------------------

void CGameMovement::ClassifyPosition() {
    UpdateWaterLevel();
    if (m_pPlayer->m_iObserverMode != 0) {
        return;
    }

    // Rising fast, or climbing off a ladder, leaves the ground whatever is
    // below.
    if (m_pMove->velocity.z > 140.0f ||
        (m_pMove->velocity.z > 0.0f && m_pPlayer->m_MoveType == MOVETYPE_LADDER)) {
        SetStandingEntity(nullptr);
        return;
    }

    Vector start = m_pMove->origin;
    start.z += 2.0f;
    Vector end = m_pMove->origin;
    end.z -= 2.0f;
    TraceResult trace;
    SweepPlayerHull(start, end, MASK_PLAYERSOLID, COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    if (trace.startsolid) {
        start = m_pMove->origin;
        SweepPlayerHull(start, end, MASK_PLAYERSOLID, COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    }
    if (trace.planeNormal.z < movementshared::kMinStandableNormalZ) {
        // The hull's middle may hang over an edge while a corner still
        // stands on something flat.
        TraceGroundQuadrants(start, end, GetCurrentHullMins(), GetCurrentHullMaxs(), trace);
        if (trace.planeNormal.z < movementshared::kMinStandableNormalZ) {
            SetStandingEntity(nullptr);
            if (m_pMove->velocity.z > 0.0f && m_pPlayer->m_MoveType != MOVETYPE_NOCLIP) {
                m_pPlayer->m_surfaceFriction = 0.25f;
            }
            return;
        }
    }

    SetStandingEntity(Trace_EntityOf(trace.entity));
    if (movementshared::OnGround(m_pPlayer)) {
        m_pPlayer->m_flWaterJumpTime = 0.0f;
        C_BaseEntity* ground = Trace_EntityOf(trace.entity);
        if (ground && ground->index != 0) {
            g_pMoveHelper->RecordTouch(trace, m_pMove->velocity);
        }
    }
}

void CGameMovement::TraceGroundQuadrants(const Vector& start, const Vector& end, const Vector& mins,
                                         const Vector& maxs, TraceResult& trace) {
    const float fraction = trace.fraction;
    const Vector endpos = trace.endpos;
    const Vector quadrantMins[4] = {
        mins,
        Vector(std::fmax(mins.x, 0.0f), std::fmax(mins.y, 0.0f), mins.z),
        Vector(mins.x, std::fmax(mins.y, 0.0f), mins.z),
        Vector(std::fmax(mins.x, 0.0f), mins.y, mins.z),
    };
    const Vector quadrantMaxs[4] = {
        Vector(std::fmin(maxs.x, 0.0f), std::fmin(maxs.y, 0.0f), maxs.z),
        maxs,
        Vector(std::fmin(maxs.x, 0.0f), maxs.y, maxs.z),
        Vector(maxs.x, std::fmin(maxs.y, 0.0f), maxs.z),
    };
    for (int32_t quadrant = 0; quadrant < 4; ++quadrant) {
        SweepBox(m_pPlayer, start, end, quadrantMins[quadrant], quadrantMaxs[quadrant], trace);
        if (trace.entity && trace.planeNormal.z >= movementshared::kMinStandableNormalZ) {
            break;
        }
    }
    trace.fraction = fraction;
    trace.endpos = endpos;
}

void CGameMovement::ClassifyGroundSurface() {
    Vector end = m_pMove->origin;
    end.z -= 64.0f;
    TraceResult trace;
    SweepPlayerHull(m_pMove->origin, end, GetPlayerTraceMask(true), COLLISION_GROUP_PLAYER_MOVEMENT, trace);

    m_pPlayer->m_surfaceProps = trace.surfaceProps;
    IPhysicsSurfaceProps* table = g_pMoveHelper->GetSurfaceTable();
    m_pPlayer->m_pSurfaceData = table ? table->GetSurfaceMoveRecord(trace.surfaceProps) : nullptr;
    // An index the table does not know leaves the friction as it was
    // rather than reading past the table.
    if (m_pPlayer->m_pSurfaceData) {
        float friction = m_pPlayer->m_pSurfaceData->friction * 1.25f;
        m_pPlayer->m_surfaceFriction = friction > 1.0f ? 1.0f : friction;
        m_pPlayer->m_chTextureType = static_cast<uint8_t>(m_pPlayer->m_pSurfaceData->gameMaterial);
    }
}

void CGameMovement::SetStandingEntity(C_BaseEntity* ground) {
    C_BaseEntity* oldGround = movementshared::GroundOf(m_pPlayer);
    // Stepping on or off something moving keeps its motion in the base
    // velocity, so the player neither lurches on landing nor stops dead
    // when stepping off.
    if (!oldGround && ground) {
        const Vector& groundVelocity = ground->GetWorldVelocity();
        const Vector& base = m_pPlayer->GetBaseVelocity();
        m_pPlayer->SetBaseVelocity(
            Vector(base.x - groundVelocity.x, base.y - groundVelocity.y, groundVelocity.z));
    } else if (oldGround && !ground) {
        const Vector& groundVelocity = oldGround->GetWorldVelocity();
        const Vector& base = m_pPlayer->GetBaseVelocity();
        m_pPlayer->SetBaseVelocity(
            Vector(base.x + groundVelocity.x, base.y + groundVelocity.y, groundVelocity.z));
    }
    m_pPlayer->SetGroundEntity(ground);
    if (ground) {
        m_pPlayer->AddFlagBits(FL_ONGROUND);
    } else {
        m_pPlayer->RemoveFlagBits(FL_ONGROUND);
    }
}

void CGameMovement::HandleLanding() {
    C_BaseEntity* ground = movementshared::GroundOf(m_pPlayer);
    if (ground && m_pPlayer->m_iHealth > 0 && m_pPlayer->m_Local.m_flFallVelocity >= kFallLandingSpeed) {
        bool alive = true;
        float volume = 0.5f;
        if (m_pPlayer->m_nWaterLevel > 0) {
            // Water breaks the fall.
        } else {
            // Landing on something falling away softens the landing.
            const float groundZ = ground->GetWorldVelocity().z;
            if (groundZ < 0.0f) {
                m_pPlayer->m_Local.m_flFallVelocity += groundZ;
                if (m_pPlayer->m_Local.m_flFallVelocity < 0.1f) {
                    m_pPlayer->m_Local.m_flFallVelocity = 0.1f;
                }
            }
            const float fall = m_pPlayer->m_Local.m_flFallVelocity;
            if (fall > kFallPunishSpeed) {
                alive = g_pMoveHelper->ApplyFallDamage();
                volume = 1.0f;
            } else if (fall > kFallLoudSpeed) {
                volume = 0.85f;
            } else if (fall < kFallSilentSpeed) {
                volume = 0.0f;
            }
        }

        if (volume > 0.0f) {
            m_pPlayer->m_flStepSoundTime = 400.0f;
            m_pPlayer->EmitFootstep(m_pMove->origin, m_pPlayer->m_pSurfaceData, volume, true);
            QAngle punch = m_pPlayer->m_Local.m_vecPunchAngle;
            punch.z = m_pPlayer->m_Local.m_flFallVelocity * 0.013f;
            if (punch.x > 8.0f) {
                punch.x = 8.0f;
            }
            if (!(punch == m_pPlayer->m_Local.m_vecPunchAngle)) {
                m_pPlayer->m_Local.m_vecPunchAngle = punch;
                m_pPlayer->m_Local.NetworkStateChanged();
            }
        }
        if (alive) {
            g_pMoveHelper->AnimatePlayer(MOVE_ANIM_WALK);
        }
    }
    if (movementshared::OnGround(m_pPlayer)) {
        m_pPlayer->m_Local.m_flFallVelocity = 0.0f;
    }
}
