// The movement object's command frame: preparing the command, timers, view
// roll and punch, the periodic checks and the dispatch by move type; the
// hull queries, the trace helpers and the velocity sanity check; and the
// console variables every movement step reads.
#include "frame/gamemovement.h"

#include <cmath>
#include <cstring>

#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/kbutton.h"
#include "frame/movehelper.h"
#include "frame/tracefilters.h"
#include "frame/usercmd.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

// clang-format off
ConVar sv_gravity("sv_gravity", "800", 0x2100, "World gravity.");
ConVar sv_stopspeed("sv_stopspeed", "100", 0x2100, "Minimum stopping speed when on ground.");
ConVar sv_noclipaccelerate("sv_noclipaccelerate", "5", 0x2180);
ConVar sv_noclipspeed("sv_noclipspeed", "5", 0x2180);
ConVar sv_specaccelerate("sv_specaccelerate", "5", 0x2180);
ConVar sv_specspeed("sv_specspeed", "3", 0x2180);
ConVar sv_specnoclip("sv_specnoclip", "1", 0x2180);
// MovePlayer starts each command's speed cap from this value; PrepareCommand then narrows it by
// the player's own cap, the surface and the constraint.
ConVar sv_maxspeed("sv_maxspeed", "800", 0x2100);
ConVar sv_accelerate("sv_accelerate", "8", 0x2100);
ConVar sv_airaccelerate("sv_airaccelerate", "10", 0x2100);
ConVar sv_wateraccelerate("sv_wateraccelerate", "10", 0x2100);
ConVar sv_waterfriction("sv_waterfriction", "1", 0x2100);
ConVar sv_footsteps("sv_footsteps", "1", 0x2100, "Play footstep sound for players");
// Sideways speed, in units per second, at which ComputeViewRoll reaches the full roll; below it
// the roll grows in proportion.
ConVar sv_rollspeed("sv_rollspeed", "200", 0x2100);
ConVar sv_rollangle("sv_rollangle", "0", 0x2100, "Max view roll angle");
ConVar sv_friction("sv_friction", "4", 0x2100, "World friction.");
ConVar sv_bounce("sv_bounce", "0", 0x2100,
                 "Bounce multiplier for when physically simulated objects collide with other objects.");
// ClampVelocity applies this to each axis in both directions, so at 1500 a diagonal velocity may
// still be about 2598 units per second long.
ConVar sv_maxvelocity("sv_maxvelocity", "1500", 0x2000,
                      "Maximum speed any ballistically moving object is allowed to attain per axis.");
ConVar sv_stepsize("sv_stepsize", "18", 0x2100);
ConVar sv_skyname("sv_skyname", "sky_urb01", 0x2080, "Current name of the skybox texture");
ConVar sv_backspeed("sv_backspeed", "0.6", 0x2080, "How much to slow down backwards motion");
ConVar sv_waterdist("sv_waterdist", "12", 0x2000, "Vertical view fixup when eyes are near water plane.");
// clang-format on

IGameMovement* g_pGameMovement = nullptr;

namespace {

// Without game rules there is no level to move in; a zero hull keeps a
// stray call harmless.
const GameRulesViewVectors& ViewVectors() {
    // Static because the hull and eye getters return references into the table, which must outlive
    // the call.
    static const GameRulesViewVectors s_None{};
    // The rules are looked up on every call, so a table that appears or changes between calls is
    // picked up without any reset here.
    const C_GameRules* rules = GameRules();
    const GameRulesViewVectors* table = rules ? rules->GetHullTable() : nullptr;
    return table ? *table : s_None;
}

float LengthSqr(const QAngle& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }

}  // namespace

CGameMovement::CGameMovement() = default;
CGameMovement::~CGameMovement() = default;

// ---- The command -----------------------------------------------------------

void CGameMovement::MovePlayer(C_BasePlayer* player, PlayerMoveState* move) {
    // Every step of the command reads the global frame time, so the player's time scale is applied
    // there for the whole frame: a 0.016 s frame at a value of 0.5 moves the player as 0.008 s.
    // The saved value has to be put back before returning, or other users of the global would run
    // at this player's pace.
    const float savedFrameTime = g_pGlobals->frametime;
    g_pGlobals->frametime = savedFrameTime * player->m_flLaggedMovementValue;

    m_pPlayer = player;
    m_pMove = move;
    // The cached point belongs to the previous command, perhaps to another player, and the
    // contents there may have changed since.
    m_nCachedContents = kNoCachedContents;
    m_bSpeedCropped = false;

    // Overwrites whatever cap the record came in with, so PrepareCommand's scaling does not pile
    // up from one command to the next.
    move->maxSpeed = sv_maxspeed.GetFloat();

    RunMoveFrame();

    // Copied only after the frame has run, so steps inside it can still compare the current
    // buttons with the previous ones. The early returns in RunMoveFrame come back here too, which
    // keeps this and the frame time restore on every path.
    move->oldButtons = move->buttons;
    g_pGlobals->frametime = savedFrameTime;
    m_pMove = nullptr;
}

void CGameMovement::RunMoveFrame() {
    C_BasePlayer* player = m_pPlayer;
    PlayerMoveState* move = m_pMove;

    PrepareCommand();

    move->outWishVelocity = Vector();
    move->outJumpVelocity = Vector();
    if (g_pMoveHelper) g_pMoveHelper->ClearTouches();

    CountDownTimers();

    // The basis comes from viewAngles, while PrepareCommand adds punch and roll to the separate
    // angles field, so a shaken view does not turn the movement directions.
    QAngle_ToBasis(move->viewAngles, &m_vecForward, &m_vecRight, &m_vecUp);

    const int32_t moveType = player->m_MoveType;
    // Move types that pass through things or do not walk skip the check. The others pay for it
    // only on the commands where IsCheckDue says so.
    if (IsCheckDue(MOVE_CHECK_STUCK) && moveType != MOVETYPE_NONE && moveType != MOVETYPE_ISOMETRIC &&
        moveType != MOVETYPE_NOCLIP && moveType != MOVETYPE_OBSERVER) {
        // A player who is still stuck ends the frame here: no duck, ladder or movement step runs
        // for this command.
        if (ResolveStuck()) return;
    }

    ClassifyPosition();

    m_nOldWaterLevel = player->m_nWaterLevel;
    // Stored with the sign flipped, so falling is positive: a vertical velocity of -300 gives 300.
    // With a ground entity the line is skipped and the last airborne value stays.
    if (!player->m_hGroundEntity.Get()) player->m_Local.m_flFallVelocity = -move->velocity.z;

    m_nOnLadder = 0;
    if (IsCheckDue(MOVE_CHECK_GROUND)) ClassifyGroundSurface();

    player->UpdateFootsteps(player->m_pSurfaceData, move->origin, move->velocity);

    UpdateDuckJumpEye();
    UpdateDuck();

    // The conditions run left to right, so TryLadderMove is not called for a dead player or one on
    // a train. The move type is tested after the call, so a player of ladder type whose attempt
    // fails goes back to walking in this same command.
    if (!player->pl.deadflag && !(player->m_fFlags & FL_ONTRAIN) && !TryLadderMove() &&
        player->m_MoveType == MOVETYPE_LADDER) {
        player->SetMovementKind(MOVETYPE_WALK, 0);
    }

    // Read again instead of reusing moveType from above, because the ladder step may have just
    // switched the player to walking.
    const int32_t dispatchType = player->m_MoveType;
    switch (dispatchType) {
        case MOVETYPE_NONE:
            return;
        case MOVETYPE_ISOMETRIC:
        case MOVETYPE_WALK:
            RunWalkMode();
            return;
        case MOVETYPE_FLY:
        case MOVETYPE_FLYGRAVITY:
            RunTossMode();
            return;
        case MOVETYPE_NOCLIP:
            RunNoclipMode(sv_noclipspeed.GetFloat(), sv_noclipaccelerate.GetFloat());
            return;
        case MOVETYPE_LADDER:
            RunLadderMode();
            return;
        case MOVETYPE_OBSERVER:
            RunObserverMode();
            return;
        default:
            DevMsg(1, "Bogus pmove player movetype %i on (%i) 0=cl 1=sv\n", dispatchType, 0);
            return;
    }
}

// Turns the raw command into what the frame works with: it caps the move inputs, zeroes them for
// players who may not move, decays the punch and builds the final view angles. It needs the
// maxSpeed that MovePlayer has just reset.
void CGameMovement::PrepareCommand() {
    C_BasePlayer* player = m_pPlayer;
    PlayerMoveState* move = m_pMove;
    const int32_t moveType = player->m_MoveType;

    if (moveType != MOVETYPE_ISOMETRIC && moveType != MOVETYPE_NOCLIP && moveType != MOVETYPE_OBSERVER) {
        const float speedSqr = move->forwardMove * move->forwardMove + move->sideMove * move->sideMove +
                               move->upMove * move->upMove;
        if (move->clientMaxSpeed != 0.0f && move->clientMaxSpeed < move->maxSpeed)
            move->maxSpeed = move->clientMaxSpeed;

        float factor = 1.0f;
        if (player->m_pSurfaceData) factor = player->m_pSurfaceData->maxSpeedFactor;
        // The smaller of the two factors wins; they are not multiplied. ComputeConstraintFactor
        // answers 1 without a constraint, so a surface factor above 1 cannot raise the cap.
        const float constraint = ComputeConstraintFactor();
        if (constraint < factor) factor = constraint;
        move->maxSpeed *= factor;

        // All three inputs shrink by one ratio, which keeps the direction. With a cap of 250 and a
        // factor of 0.5, maxSpeed is 125; inputs 400 and 300 have length 500, so the ratio is 0.25
        // and they become 100 and 75. The test for zero keeps the division valid when the cap is 0
        // or there is no input.
        if (speedSqr != 0.0f && speedSqr > move->maxSpeed * move->maxSpeed) {
            const float ratio = move->maxSpeed / Math_Sqrt(speedSqr);
            move->forwardMove *= ratio;
            move->sideMove *= ratio;
            move->upMove *= ratio;
        }
    }

    // Holding the speed button marks the command as cropped at factor 1, so
    // the duck crop does not apply to it as well.
    if (!m_bSpeedCropped && (move->buttons & BTN_SPEED) &&
        (!player->m_Local.m_bDucked || player->m_Local.m_bDucking)) {
        move->forwardMove *= 1.0f;
        move->sideMove *= 1.0f;
        move->upMove *= 1.0f;
        m_bSpeedCropped = true;
    }

    if ((player->m_fFlags & (FL_ONTRAIN | FL_FROZEN)) || player->m_iHealth <= 0) {
        move->forwardMove = 0.0f;
        move->sideMove = 0.0f;
        move->upMove = 0.0f;
    }

    // Runs before the punch is added below, so the view shows this command's punch and not the
    // previous one. It also runs for a dead player, whose punch goes on settling.
    DecayViewPunch();

    if (player->m_iHealth > 0) {
        const QAngle& punch = player->m_Local.m_vecPunchAngle;
        const QAngle view(move->angles.x + punch.x, move->angles.y + punch.y, move->angles.z + punch.z);
        if (moveType != MOVETYPE_ISOMETRIC && moveType != MOVETYPE_NOCLIP) {
            // The limit is the record's own roll, not sv_rollangle.
            move->angles.z = ComputeViewRoll(view, move->velocity, move->angles.z, sv_rollspeed.GetFloat());
        } else {
            move->angles.z = 0.0f;
        }
        move->angles.x = view.x;
        move->angles.y = view.y;
    } else {
        // Without health the view stays at the angles from before the command, and the eye moves
        // to the dead view height.
        move->angles = move->oldAngles;
        player->m_vecViewOffset = ViewVectors().m_vDeadViewHeight;
    }

    // Brings yaw back under the half turn: 200 becomes -160, the same direction.
    if (move->angles.y > 180.0f) move->angles.y -= 360.0f;
}

// Slows a player who nears the edge of the constraint circle while not heading inwards. With
// radius 100, width 20 and speed factor 0.5 the band starts at 80; at distance 90 the result is
// (10 / 20) * (0.5 - 1) + 1 = 0.75, and it nears 0.5 at the edge.
float CGameMovement::ComputeConstraintFactor() {
    const PlayerMoveState* move = m_pMove;
    if (!move || move->constraintRadius == 0.0f) return 1.0f;

    const Vector toPlayer = move->origin - move->constraintCenter;
    const float distSqr = DotProduct(toPlayer, toPlayer);
    const float inner = move->constraintRadius - move->constraintWidth;
    // Positions inside the band's inner edge, or at or beyond the radius, are not slowed. A width
    // of 0 makes both limits equal, so this returns before the division by the width below.
    if (distSqr <= inner * inner || distSqr >= move->constraintRadius * move->constraintRadius) return 1.0f;

    Vector wish = m_vecForward * move->forwardMove + m_vecRight * move->sideMove + m_vecUp * move->upMove;
    Vector_NormalizeReturnLength(wish);
    Vector outward = toPlayer;
    Vector_NormalizeReturnLength(outward);
    // Only a negative product counts as inwards; moving along the circle gives 0 and is slowed
    // like moving out.
    if (DotProduct(wish, outward) < 0.0f) return 1.0f;  // moving inwards
    return ((Math_Sqrt(distSqr) - inner) / move->constraintWidth) * (move->constraintSpeedFactor - 1.0f) +
           1.0f;
}

// These timers hold milliseconds while frametime is in seconds, hence the factor 1000: a 0.016 s
// frame takes off 16. They use the scaled frame time set by MovePlayer, so a slowed player's
// timers slow down too.
void CGameMovement::CountDownTimers() {
    const float frameMs = 1000.0f * g_pGlobals->frametime;
    CPlayerLocalData& local = m_pPlayer->m_Local;
    float* timers[] = {&local.m_flDucktime, &local.m_flDuckJumpTime, &local.m_flJumpTime,
                       &m_pPlayer->m_flSwimSoundTime};
    for (float* timer : timers) {
        if (*timer > 0.0f) {
            *timer -= frameMs;
            // Stops at exactly 0, so an expired timer reads as 0 and is skipped on later commands.
            if (*timer < 0.0f) *timer = 0.0f;
        }
    }
}

// Leans the view by the part of the velocity that points along the view's right vector. With
// rollAngle 2 and rollSpeed 200, a sideways speed of -100 gives -1, and from 200 upwards the roll
// stays at 2 in the direction of travel.
float CGameMovement::ComputeViewRoll(const QAngle& angles, const Vector& velocity, float rollAngle,
                                     float rollSpeed) {
    Vector right;
    QAngle_ToBasis(angles, nullptr, &right, nullptr);
    float side = DotProduct(velocity, right);
    const float sign = side < 0.0f ? -1.0f : 1.0f;
    side = std::fabs(side);
    // With a rollSpeed of 0 or less this is never true, since side is not negative here, so the
    // division cannot meet a zero.
    if (side < rollSpeed) return sign * rollAngle * side / rollSpeed;
    return sign * rollAngle;
}

// Moves the punch as a damped spring: the angle advances by its velocity, the velocity is damped,
// then the new angle pulls it back towards zero. With dt 0.01, angle 0 and velocity 100, the angle
// becomes 1 and the velocity 91, then 90.35. The order of the steps affects the result, so it must
// match the server's.
void CGameMovement::DecayViewPunch() {
    CPlayerLocalData& local = m_pPlayer->m_Local;
    // The limits are squared lengths, so 0.001 means about 0.03 degrees. Both angle and velocity
    // must be small, because a punch passing through zero at speed is not at rest.
    if (LengthSqr(local.m_vecPunchAngle) <= 0.001f && LengthSqr(local.m_vecPunchAngleVel) <= 0.001f) return;

    const float dt = g_pGlobals->frametime;
    QAngle punch = local.m_vecPunchAngle;
    QAngle vel = local.m_vecPunchAngleVel;
    for (int i = 0; i < 3; ++i) punch[i] += vel[i] * dt;

    float damping = 1.0f - 9.0f * dt;
    // For steps longer than 1/9 s the factor would turn negative and reverse the velocity instead
    // of stopping it.
    if (damping < 0.0f) damping = 0.0f;
    for (int i = 0; i < 3; ++i) vel[i] *= damping;

    // The cap takes hold for steps above about 0.031 s and keeps one long frame from throwing the
    // punch far past zero.
    const float spring = ClampNaNPasses(65.0f * dt, 0.0f, 2.0f);
    for (int i = 0; i < 3; ++i) vel[i] -= punch[i] * spring;

    punch.x = ClampNaNPasses(punch.x, -89.0f, 89.0f);
    punch.y = ClampNaNPasses(punch.y, -179.0f, 179.0f);
    punch.z = ClampNaNPasses(punch.z, -89.0f, 89.0f);

    // Only a real change notifies.
    if (!(vel == local.m_vecPunchAngleVel)) {
        local.NetworkStateChanged();
        local.m_vecPunchAngleVel = vel;
    }
    if (!(punch == local.m_vecPunchAngle)) {
        local.NetworkStateChanged();
        local.m_vecPunchAngle = punch;
    }
}

// ---- Periodic checks -------------------------------------------------------

int32_t CGameMovement::GetCheckTickInterval(int32_t kind) {
    float seconds;
    switch (kind) {
        case MOVE_CHECK_GROUND:
            seconds = 0.3f;
            break;
        case MOVE_CHECK_STUCK:
            seconds = 0.4f;
            break;
        case MOVE_CHECK_LADDER:
            seconds = 0.2f;
            break;
        default:
            return 1;
    }
    // A tick longer than the period (or a broken one) would make the
    // interval 0 and the check a division by zero: every tick checks then.
    const float tick = g_pGlobals->interval_per_tick;
    if (!(tick > 0.0f)) return 1;
    const float ticks = seconds / tick;
    if (!(ticks >= 1.0f)) return 1;
    // Largest float below 2^31; converting anything bigger to int32_t would be undefined.
    if (ticks >= 2147483520.0f) return 2147483520;
    return static_cast<int32_t>(ticks);
}

bool CGameMovement::IsCheckDue(int32_t kind) {
    const CUserCmd* command = m_pPlayer->GetCurrentCommand();
    // Without a command set on the player the check counts from command 0.
    const int64_t number = command ? command->number : 0;
    const int64_t interval = GetCheckTickInterval(kind);
    // Adding the entity index staggers the players, so those at neighbouring indexes do not all
    // trace on the same command. With an interval of 19, player 3 is due at command 16, since 16 +
    // 3 = 19, and player 4 at command 15. The 64-bit sum cannot overflow.
    return (number + m_pPlayer->index) % interval == 0;
}

bool CGameMovement::TakeStuckCheckTurn(float now) {
    const int32_t entity = m_pPlayer->index;
    if (entity < 0 || entity >= kStuckCheckEntities) return true;
    float& last = m_flStuckCheckTime[entity][1];
    // A refused attempt leaves the stored time alone, so repeated calls do not push the next turn
    // further away.
    if (last >= now - 0.05f) return false;
    last = now;
    return true;
}

// ---- Hulls -----------------------------------------------------------------

const Vector& CGameMovement::GetHullMins(bool ducked) {
    return ducked ? ViewVectors().m_vDuckHullMin : ViewVectors().m_vHullMin;
}

const Vector& CGameMovement::GetHullMaxs(bool ducked) {
    return ducked ? ViewVectors().m_vDuckHullMax : ViewVectors().m_vHullMax;
}

const Vector& CGameMovement::GetEyeOffset(bool ducked) {
    return ducked ? ViewVectors().m_vDuckView : ViewVectors().m_vView;
}

const char* CGameMovement::GetMovementClassName() { return "CGameMovement"; }

const Vector& CGameMovement::GetCurrentHullMins() {
    // Any observer mode other than 0 takes precedence over ducking. GetCurrentHullMaxs makes the
    // same choice, and the two must stay in step because SweepPlayerHull builds one box from both.
    if (m_pPlayer->CurrentObserverMode() != 0) return ViewVectors().m_vObsHullMin;
    return GetHullMins(m_pPlayer->m_Local.m_bDucked);
}

const Vector& CGameMovement::GetCurrentHullMaxs() {
    if (m_pPlayer->CurrentObserverMode() != 0) return ViewVectors().m_vObsHullMax;
    return GetHullMaxs(m_pPlayer->m_Local.m_bDucked);
}

// ---- Small slots -----------------------------------------------------------

void CGameMovement::OnJumped(float) {}
float CGameMovement::GetLadderReach() { return 2.0f; }
int32_t CGameMovement::GetLadderTraceMask() { return MASK_PLAYERSOLID; }
float CGameMovement::GetClimbSpeed() { return 200.0f; }
float CGameMovement::GetLadderSideFactor() { return 1.0f; }

int32_t CGameMovement::GetPlayerTraceMask(bool brushOnly) {
    // The brush-only mask is the full player mask without bit 0x2000000.
    return brushOnly ? MASK_PLAYERSOLID_BRUSHONLY : MASK_PLAYERSOLID;
}

// Goes by health, as PrepareCommand does, while the ladder step in RunMoveFrame goes by deadflag.
// It reads the current player, so it may be called only during MovePlayer.
bool CGameMovement::IsPlayerDead() const { return m_pPlayer->m_iHealth < 1; }

// ---- Traces ----------------------------------------------------------------

void CGameMovement::SweepPlayerHull(const Vector& start, const Vector& end, uint32_t mask,
                                    int32_t collisionGroup, TraceResult& trace) {
    RaySweep ray;
    ray.InitBox(start, end, GetCurrentHullMins(), GetCurrentHullMaxs());
    // The filter is given the moving player's own entity; otherwise a sweep starting at the
    // player's position could hit the player.
    CTraceFilterSimple filter(m_pMove->playerHandle.Get(), collisionGroup);
    g_pEngineTrace->TraceRay(ray, mask, &filter, &trace);
}

EHandle CGameMovement::FindBlockingEntity(const Vector& position, int32_t collisionGroup,
                                          TraceResult& trace) {
    const int32_t mask = GetPlayerTraceMask(false);
    // Start and end are the same, so the sweep becomes an overlap test of the hull at that spot.
    // The caller also gets the full trace back.
    SweepPlayerHull(position, position, static_cast<uint32_t>(mask), collisionGroup, trace);
    if ((trace.contents & mask) && trace.entity) return trace.entity->GetOwnHandle();
    return EHandle();
}

int32_t CGameMovement::GetContentsCached(const Vector& point) {
    if (m_nCachedContents != kNoCachedContents) {
        const Vector d = point - m_vecCachedPoint;
        // The distance is measured from the point that was last looked up, not from the last one
        // asked for, so a run of small moves cannot drift more than 1 unit from the cached answer.
        if (DotProduct(d, d) <= 1.0f) return m_nCachedContents;
    }
    m_vecCachedPoint = point;
    m_nCachedContents = g_pEngineTrace->GetPointContents(point, nullptr);
    return m_nCachedContents;
}

void CGameMovement::ClampVelocity() {
    static const char* const kAxes[3] = {"X", "Y", "Z"};
    // The message names the axis through one shared buffer.
    static char s_Axis[32];
    const float maxVelocity = sv_maxvelocity.GetFloat();
    Vector& velocity = m_pMove->velocity;
    Vector& origin = m_pMove->origin;
    for (int i = 0; i < 3; ++i) {
        V_CopyN(s_Axis, kAxes[i], sizeof s_Axis);
        // Must come before the range tests: comparisons with NaN are false, so a NaN would slip
        // through them. An infinite component becomes 0 here as well, not the maximum speed.
        if (IsInfOrNan(velocity[i])) {
            DevMsg(1, "PM  Got a NaN velocity %s\n", s_Axis);
            velocity[i] = 0.0f;
        }
        if (IsInfOrNan(origin[i])) {
            DevMsg(1, "PM  Got a NaN origin on %s\n", s_Axis);
            origin[i] = 0.0f;
        }
        // Each axis is cut on its own, so a clamp can turn the direction: with a limit of 1500,
        // (3000, 1500, 0) becomes (1500, 1500, 0).
        if (velocity[i] > maxVelocity) {
            DevMsg(1, "PM  Got a velocity too high on %s\n", s_Axis);
            velocity[i] = maxVelocity;
        } else if (velocity[i] < -maxVelocity) {
            DevMsg(1, "PM  Got a velocity too low on %s\n", s_Axis);
            velocity[i] = -maxVelocity;
        }
    }
}
