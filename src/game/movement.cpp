// The game's movement: hulls by caste, speed factors, acceleration,
// walking, gravity, friction, the velocity clamp, crouching and the roaming
// observer. Wall walking, the wall jump and flight are in movement_wall.cpp.
#include "game/movement.h"

#include <cmath>

#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "frame/c_team.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/kbutton.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/world/c_game_rules.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace {

qm::movement g_GameMovement;
// The module's movement is the game's, from load on.
const bool g_bMovementBound = (g_pGameMovement = &g_GameMovement, true);

// Speed by the team's upgrade level 0..4; any other level takes the last.
constexpr float kUpgradeSpeed[] = {1.0f, 1.05f, 1.1f, 1.15f, 1.2f};
// Also given to a negative level. A missing team is different: speed_factor counts it as level 0,
// which gives 1.0.
constexpr float kTopUpgradeSpeed = 1.25f;

// UpdateDuck allows crouching from this status upwards, so a burrowed player (6) passes that test
// too.
constexpr int32_t kStatusPlaying = 5;
constexpr int32_t kStatusBurrowed = 6;
constexpr int32_t kEffectFast = 0x1;
constexpr int32_t kEffectFaster = 0x2;
constexpr int32_t kCarryObject = 1;
constexpr int32_t kCarryBarricade = 2;

bool IsNonFinite(float value) { return !std::isfinite(value); }

}  // namespace

namespace qm {
// The interface lookup hands out the same object that g_pGameMovement points to, so both routes
// share one move state.
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(movement, IGameMovement, INTERFACENAME_GAMEMOVEMENT, g_GameMovement);
}  // namespace qm

namespace qm {

movement::movement() = default;
movement::~movement() = default;

// m_player is set just for the span of the base's move, and the overrides below test it to choose
// between the game's rules and the base's. A player of another class fails the cast and leaves it
// null, so such a move runs on the base's rules throughout.
void movement::MovePlayer(C_BasePlayer* player, PlayerMoveState* move) {
    m_player = dynamic_cast<c_qm_player*>(player);
    // A broken update must not carry a non-finite normal into the hull
    // sweeps: it counts as the floor's.
    if (m_player) m_player->m_wall_normal = m_player->surface_normal();
    CGameMovement::MovePlayer(player, move);
    // Cleared so that a hull query between moves goes to the local player in hull_owner, not to
    // whoever moved last.
    m_player = nullptr;
}

// Hull queries may come outside a move, when m_player is null. The result can still be null when
// there is no local player, which is why the getters keep a fallback to the base.
c_qm_player* movement::hull_owner() const {
    if (m_player) return m_player;
    return c_qm_player::get_local_player();
}

bool movement::on_ground() const {
    return ClientEntityList().BaseEntityFromHandle(m_pPlayer->m_hGroundEntity) != nullptr;
}

// For a unit normal the x and y bounds already force z beyond 0.7 either way, and the z test then
// rules out ceilings. A 20-degree slope along x (x = 0.34) passes, a 45-degree one (x = 0.71)
// fails, and a flat ceiling (0, 0, -1) fails on z alone.
bool movement::is_floor_like(const Vector& n) {
    return n.x > -0.5f && n.x < 0.5f && n.y > -0.5f && n.y < 0.5f && n.z > -0.5f;
}

// ---------------------------------------------------------------------------
// Hulls

const Vector& movement::GetHullMins(bool ducked) {
    const c_qm_player* p = hull_owner();
    if (!p) return CGameMovement::GetHullMins(ducked);
    return ducked ? p->hull().crouched_mins : p->hull().standing_mins;
}

const Vector& movement::GetHullMaxs(bool ducked) {
    const c_qm_player* p = hull_owner();
    if (!p) return CGameMovement::GetHullMaxs(ducked);
    return ducked ? p->hull().crouched_maxs : p->hull().standing_maxs;
}

const Vector& movement::GetEyeOffset(bool ducked) {
    const c_qm_player* p = hull_owner();
    if (!p) return CGameMovement::GetEyeOffset(ducked);
    return ducked ? p->hull().crouched_view : p->hull().standing_view;
}

// An observer has one hull whether ducked or not, so the mode is tested before m_bDucked.
// GetCurrentHullMaxs must choose in the same order, or mins and maxs would come from different
// hulls.
const Vector& movement::GetCurrentHullMins() {
    if (!m_player) return CGameMovement::GetCurrentHullMins();
    if (m_player->CurrentObserverMode() != 0) return m_player->hull().observer_mins;
    return GetHullMins(m_player->m_Local.m_bDucked);
}

const Vector& movement::GetCurrentHullMaxs() {
    if (!m_player) return CGameMovement::GetCurrentHullMaxs();
    if (m_player->CurrentObserverMode() != 0) return m_player->hull().observer_maxs;
    return GetHullMaxs(m_player->m_Local.m_bDucked);
}

// ---------------------------------------------------------------------------
// Speed

float movement::speed_factor() const {
    // The factors multiply. A class 1 player on a level 2 team, with kEffectFast and carrying an
    // object, gets 1.1 * 1.1 * 1.5 * 0.85, about 1.54.
    const c_qm_player* p = m_player;
    if (!p) return 1.0f;
    float x = 1.0f;
    const c_game_rules* rules = Get_GameRules();
    // Missing rules count as game mode 0. In other modes the team's level is ignored and x stays
    // 1.
    if (!rules || rules->m_game_mode == 0) {
        const auto* team = dynamic_cast<const c_qm_team*>(Team_FindByNumber(p->GetTeamNumber()));
        const int32_t level = team ? team->get_upgrade_level() : 0;
        x = (level >= 0 && level < 5) ? kUpgradeSpeed[level] : kTopUpgradeSpeed;
    }
    switch (p->m_current_class) {
        case 0:
            return 1.0f;  // no caste yet: nothing scales, not even the team's level
        case 1:
        case 8:
        case 15:
            x *= 1.1f;  // workers
            break;
        case 7:
        case 14:
        case 21:
            x *= 0.8f;  // queens
            break;
        default:
            break;
    }
    if (p->m_status == qm::player::kStatusLarva)
        x *= 0.4f;
    else if (p->m_status == kStatusBurrowed)
        x *= 0.2f;
    else if (p->m_status == qm::player::kStatusImmobile)
        x = 0.0f;
    // These are bits and they stack: slow together with kEffectFaster gives 0.1 * 2.0 = 0.2. An
    // immobile player stays at 0 whatever follows.
    if (p->m_status2 & qm::player::kEffectSlow) x *= 0.1f;
    if (p->m_status2 & kEffectFast) x *= 1.5f;
    if (p->m_status2 & kEffectFaster) x *= 2.0f;
    if (p->m_carry == kCarryObject) {
        x *= 0.85f;
    } else if (p->m_carry == kCarryBarricade) {
        // A mass other than 0, 1 or 2 does not slow the carrier.
        if (p->m_barricade_mass == 0 || p->m_barricade_mass == 2)
            x *= 0.7f;
        else if (p->m_barricade_mass == 1)
            x *= 0.5f;
    }
    return x;
}

// Scales the wish in place, so it must run once per move: a second call would turn 0.8 into 0.64.
// maxSpeed is left alone, so a factor above 1 gains nothing once the wish in MoveOnGround reaches
// that cap.
float movement::apply_speed_factors() {
    const float x = speed_factor();
    m_pMove->forwardMove *= x;
    m_pMove->sideMove *= x;
    return x;
}

// Only an exact 0 is replaced. ApplyFullGravity reads 0 as a scale of 1, so without this step a
// saved scale of 0.5 would be lost and the player would fall at full gravity.
void movement::restore_gravity() {
    if (m_pPlayer->m_flGravity == 0.0f) m_pPlayer->m_flGravity = m_saved_gravity;
}

// ---------------------------------------------------------------------------
// Acceleration, friction, clamp, gravity

bool movement::MayAccelerate() {
    if (!m_player) return CGameMovement::MayAccelerate();
    // Roaming observers are let through although dead, because RunObserverMode steers them through
    // ApplyAcceleration.
    if (m_pPlayer->pl.deadflag && m_pPlayer->CurrentObserverMode() != OBSERVER_ROAMING) return false;
    return m_pPlayer->m_flWaterJumpTime == 0.0f;
}

void movement::ApplyAcceleration(const Vector& wishDir, float wishSpeed, float accel) {
    if (!m_player) {
        CGameMovement::ApplyAcceleration(wishDir, wishSpeed, accel);
        return;
    }
    if (!MayAccelerate()) return;
    // Against the whole speed, not the speed along the wish: turning never
    // gains speed.
    const float add = wishSpeed - Vector_Length(m_pMove->velocity);
    if (add <= 0.0f) return;
    // With friction 1, a frame of 0.015 s, a wish of 300 and accel 10 the step is 45. At a speed
    // of 280 only 20 is missing, so the step is cut to 20 and the result cannot pass the wish
    // speed. The cap then limits what is left.
    float step = m_pPlayer->m_surfaceFriction * engineglobals::FrameTime() * wishSpeed * accel;
    if (step > add) step = add;
    if (step > m_acceleration_cap) step = m_acceleration_cap;
    m_pMove->velocity = m_pMove->velocity + wishDir * step;
}

void movement::apply_friction() {
    if (m_pPlayer->m_flWaterJumpTime != 0.0f) return;
    const float speed = Vector_Length(m_pMove->velocity);
    // Leaving here also keeps the division by speed below away from zero.
    if (speed < 0.1f) return;
    constexpr float kLeastControl = 400.0f;
    // Below 400 the loss is worked out as if the speed were 400, so a slow player stops in finite
    // time instead of fading out. With a friction of 4 and a frame of 0.015 s, a speed of 100
    // loses 24 and share becomes 0.76.
    const float control = speed > kLeastControl ? speed : kLeastControl;
    const float drop =
        control * (m_pPlayer->m_surfaceFriction * sv_friction.GetFloat()) * engineglobals::FrameTime();
    float share = speed - drop;
    if (share < 0.0f) share = 0.0f;
    share /= speed;
    m_pMove->velocity = m_pMove->velocity * share;
    m_pMove->outWishVelocity = m_pMove->outWishVelocity - m_pMove->velocity * (1.0f - share);
}

void movement::clamp_velocity() {
    Vector& velocity = m_pMove->velocity;
    Vector& origin = m_pMove->origin;
    // The limit holds per axis, not for the length: with 300, a velocity of (300, 300, 0) passes
    // unchanged at about 424.
    const float limit = on_ground() ? m_ground_velocity_cap : sv_maxvelocity.GetFloat();
    for (int32_t i = 0; i < 3; ++i) {
        // Tested before the limits because a NaN compares false with both and would slip through.
        // An infinite component becomes 0, not the limit.
        if (IsNonFinite(velocity[i])) velocity[i] = 0.0f;
        if (IsNonFinite(origin[i])) origin[i] = 0.0f;
        if (velocity[i] > limit)
            velocity[i] = limit;
        else if (velocity[i] < -limit)
            velocity[i] = -limit;
    }
}

void movement::ApplyFullGravity() {
    if (!m_player) {
        CGameMovement::ApplyFullGravity();
        return;
    }
    if (m_pPlayer->m_flWaterJumpTime != 0.0f) return;
    const float g = m_pPlayer->m_flGravity != 0.0f ? m_pPlayer->m_flGravity : 1.0f;
    const float frameTime = engineglobals::FrameTime();
    m_pMove->velocity.z -= g * sv_gravity.GetFloat() * frameTime;
    Vector base = m_pPlayer->GetBaseVelocity();
    // The base velocity's height is spent here, scaled by the frame time, and then cleared so that
    // it is not applied again.
    m_pMove->velocity.z += base.z * frameTime;
    base.z = 0.0f;
    m_pPlayer->SetBaseVelocity(base);
}

// ---------------------------------------------------------------------------
// Walking

void movement::RunWalkMode() {
    if (m_player) {
        // Both steps come before the base's walk so that it starts from the scaled moves and the
        // restored gravity.
        apply_speed_factors();
        restore_gravity();
    }
    CGameMovement::RunWalkMode();
}

void movement::MoveOnGround() {
    if (!m_player) {
        CGameMovement::MoveOnGround();
        return;
    }
    PlayerMoveState* move = m_pMove;
    Vector forward, right;
    QAngle_ToBasis(move->viewAngles, &forward, &right, nullptr);
    Vector_NormalizeReturnLength(forward);
    Vector_NormalizeReturnLength(right);
    // Kept from before the move, for the test further down of whether the player stood on
    // anything.
    const EHandle oldGround = m_pPlayer->m_hGroundEntity;

    // Walls and ceilings are walked on too, so the wish keeps its height.
    Vector wishDir = forward * move->forwardMove + right * move->sideMove;
    float wishSpeed = Vector_NormalizeReturnLength(wishDir);
    if (wishSpeed != 0.0f && wishSpeed > move->maxSpeed) wishSpeed = move->maxSpeed;

    ApplyAcceleration(wishDir, wishSpeed, sv_accelerate.GetFloat());

    const Vector& base = m_pPlayer->GetBaseVelocity();
    // The base velocity is added for the sweep and taken off again on each way out, so that it
    // does not pile up in the player's own velocity from frame to frame.
    move->velocity = move->velocity + base;
    if (Vector_Length(move->velocity) < 1.0f) {
        // The total is set to zero and the base then taken off: a base of (50, 0, 0) leaves (-50,
        // 0, 0), which adds up to a standstill.
        move->velocity = Vector() - base;
        return;
    }
    const float frameTime = engineglobals::FrameTime();
    // The sweep is level. A velocity of (200, 0, 100) over 0.015 s aims 3 units ahead at the same
    // height, and the upward part stays in the velocity without moving the origin here.
    const Vector dest(move->origin.x + move->velocity.x * frameTime,
                      move->origin.y + move->velocity.y * frameTime, move->origin.z);
    TraceResult trace;
    SweepPlayerHull(move->origin, dest, MASK_PLAYERSOLID, COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    move->outWishVelocity = move->outWishVelocity + wishDir * wishSpeed;
    if (trace.fraction == 1.0f) {
        move->origin = trace.endpos;
        move->velocity = move->velocity - base;
        return;
    }
    const bool stoodOnNothing = ClientEntityList().BaseEntityFromHandle(oldGround) == nullptr;
    // Stepping over the obstacle needs ground at the start of the move or water around the player.
    // Otherwise, and during a water jump, the origin stays where it was.
    if ((stoodOnNothing && m_pPlayer->m_nWaterLevel == 0) || m_pPlayer->m_flWaterJumpTime != 0.0f) {
        move->velocity = move->velocity - base;
        return;
    }
    TryStepMove(dest, trace);
    move->velocity = move->velocity - base;
}

// ---------------------------------------------------------------------------
// Crouching

namespace {

// What standing adds to the crouched hull, per axis.
Vector HullDifference(const c_qm_player& p) {
    // A standing hull 72 high and a crouched one 36 high give z = 36; equal widths give 0 for x
    // and y.
    const c_qm_player::caste_hull& h = p.hull();
    return (h.standing_maxs - h.standing_mins) - (h.crouched_maxs - h.crouched_mins);
}

// Where the crouched hull's mins lie from the standing one's.
Vector CrouchedMinsOffset(const c_qm_player& p) { return p.hull().crouched_mins - p.hull().standing_mins; }

}  // namespace

void movement::UpdateDuck() {
    if (!m_player) {
        CGameMovement::UpdateDuck();
        return;
    }
    const bool mayCrouch = m_pPlayer->m_iHealth > 0 &&
                           m_pPlayer->GetTeamNumber() != qm::player::kTeamSpectator &&
                           m_player->m_status >= kStatusPlaying;
    // The duck bit is still copied to oldButtons, so a key held through this time does not look
    // like a fresh press once crouching is allowed. A crouch already in effect is left as it is.
    if (!mayCrouch) {
        if (m_pMove->buttons & BTN_DUCK)
            m_pMove->oldButtons |= BTN_DUCK;
        else
            m_pMove->oldButtons &= ~BTN_DUCK;
        return;
    }
    CGameMovement::UpdateDuck();
}

void movement::CompleteDuck() {
    if (!m_player) {
        CGameMovement::CompleteDuck();
        return;
    }
    m_pPlayer->AddFlagBits(FL_DUCKING);
    m_pPlayer->m_Local.m_bDucked = true;
    m_pPlayer->m_Local.m_bDucking = false;
    m_pPlayer->m_vecViewOffset = m_player->hull().crouched_view;
    // On the ground the underside stays put: with standing mins at -36 and crouched mins at -18
    // the origin drops by 18. In the air the origin rises by the height lost, so with equal mins
    // and heights of 72 and 36 the top stays at 72 and the legs are drawn up.
    if (on_ground())
        m_pMove->origin = m_pMove->origin - CrouchedMinsOffset(*m_player);
    else
        m_pMove->origin = m_pMove->origin + HullDifference(*m_player);
    // The shift may push the hull into something solid, so this follows it; the position is
    // classified last, from the final origin.
    FreeCrouchStuck(true);
    ClassifyPosition();
}

void movement::BeginUnduckJump() {
    if (!m_player) {
        CGameMovement::BeginUnduckJump();
        return;
    }
    m_pPlayer->AddFlagBits(FL_DUCKING);
    m_pPlayer->m_Local.m_bDucked = true;
    m_pPlayer->m_Local.m_bDucking = false;
    m_pPlayer->m_vecViewOffset = m_player->hull().crouched_view;
    // Takes the airborne shift without asking about the ground. CompleteUnduckJump takes the same
    // difference off again.
    m_pMove->origin = m_pMove->origin + HullDifference(*m_player);
    FreeCrouchStuck(true);
    ClassifyPosition();
}

bool movement::HasRoomToUnduck() {
    if (!m_player) return CGameMovement::HasRoomToUnduck();
    // The reverse of CompleteDuck's shift. It must match the target in CompleteUnduck, or the room
    // would be tested in one place and the player stood up in another.
    const Vector target = on_ground() ? m_pMove->origin + CrouchedMinsOffset(*m_player)
                                      : m_pMove->origin - HullDifference(*m_player);
    TraceResult trace;
    CPlayerLocalData& local = m_pPlayer->m_Local;
    const bool saved = local.m_bDucked;
    local.m_bDucked = false;  // the sweep takes the standing hull
    SweepPlayerHull(m_pMove->origin, target, MASK_PLAYERSOLID, COLLISION_GROUP_PLAYER_MOVEMENT, trace);
    local.m_bDucked = saved;
    // With equal mins on the ground the target is the origin itself, so the sweep has no length
    // and startsolid is what reveals a low ceiling.
    return !trace.startsolid && trace.fraction == 1.0f;
}

void movement::CompleteUnduck() {
    if (!m_player) {
        CGameMovement::CompleteUnduck();
        return;
    }
    // Room is not tested here, so HasRoomToUnduck has to have answered true for the same origin
    // and ground state.
    const Vector target = on_ground() ? m_pMove->origin + CrouchedMinsOffset(*m_player)
                                      : m_pMove->origin - HullDifference(*m_player);
    m_pMove->origin = target;
    m_pPlayer->m_Local.m_bDucked = false;
    m_pPlayer->RemoveFlagBits(FL_DUCKING);
    m_pPlayer->m_Local.m_bDucking = false;
    m_pPlayer->m_vecViewOffset = m_player->hull().standing_view;
    m_pPlayer->m_Local.m_flDucktime = 0.0f;
    ClassifyPosition();
}

void movement::CompleteUnduckJump(const TraceResult& trace) {
    if (!m_player) {
        CGameMovement::CompleteUnduckJump(trace);
        return;
    }
    const Vector d = HullDifference(*m_player);
    const float f = trace.fraction;
    CPlayerLocalData& local = m_pPlayer->m_Local;
    m_pPlayer->RemoveFlagBits(FL_DUCKING);
    local.m_bDucked = false;
    local.m_bDucking = false;
    local.m_flDucktime = 0.0f;
    local.m_flDuckJumpTime = 0.0f;
    local.m_flJumpTime = 0.0f;
    Vector view = m_player->hull().standing_view;
    // The view gives up the height the origin could not drop, so the eye ends at the same world
    // height for any fraction. With d.z 36, a standing view of 64 and a fraction of 0.5, the
    // origin falls 18 and the view is 46, a net 28 above the old origin; a fraction of 1 gives 64
    // - 36, also 28.
    view.z -= d.z - d.z * f;
    m_pPlayer->m_vecViewOffset = view;
    m_pMove->origin.x -= d.x;
    m_pMove->origin.y -= d.y;
    m_pMove->origin.z -= d.z * f;
    ClassifyPosition();
}

// ---------------------------------------------------------------------------
// Observer

void movement::RunObserverMode() {
    if (!m_player) {
        CGameMovement::RunObserverMode();
        return;
    }
    PlayerMoveState* move = m_pMove;
    const int32_t mode = m_pPlayer->CurrentObserverMode();
    if (mode == OBSERVER_IN_EYE || mode == OBSERVER_CHASE) {
        C_BaseEntity* target = ClientEntityList().BaseEntityFromHandle(m_pPlayer->m_hObserverTarget);
        // When the target is gone the observer keeps the last position, angles and velocity.
        if (target) {
            move->origin = target->GetWorldPosition();
            move->angles = target->GetWorldRotation();
            move->viewAngles = target->GetWorldRotation();
            move->velocity = target->GetWorldVelocity();
        }
        return;
    }
    if (mode != OBSERVER_ROAMING) return;

    const float maxSpeed = sv_specspeed.GetFloat() * sv_maxspeed.GetFloat();
    float factor = sv_specspeed.GetFloat();
    // The key halves the wish but not maxSpeed. With sv_specspeed 3 and sv_maxspeed 320 the cap is
    // 960: a forward move of 400 asks for 1200 and is held to 960, while with the key it asks for
    // 600.
    if (move->buttons & kButtonSpeed) factor *= 0.5f;
    Vector forward, right;
    QAngle_ToBasis(move->viewAngles, &forward, &right, nullptr);
    Vector_NormalizeReturnLength(forward);
    Vector_NormalizeReturnLength(right);
    Vector wishDir = forward * (move->forwardMove * factor) + right * (move->sideMove * factor);
    float wishSpeed = Vector_NormalizeReturnLength(wishDir);
    if (wishSpeed > maxSpeed) wishSpeed = maxSpeed;

    const float accel = sv_specaccelerate.GetFloat();
    const float frameTime = engineglobals::FrameTime();
    if (accel > 0.0f) {
        ApplyAcceleration(wishDir, wishSpeed, accel);
        const float speed = Vector_Length(move->velocity);
        // Stops a drifting observer outright and skips the move, which also keeps the division by
        // speed below away from tiny values.
        if (speed < 1.0f) {
            move->velocity = Vector();
            return;
        }
        // A quarter of the top speed is the least that friction works on: at a cap of 960 a speed
        // of 100 is slowed as if it were 240.
        const float control = speed > maxSpeed * 0.25f ? speed : maxSpeed * 0.25f;
        float kept = speed - m_pPlayer->m_surfaceFriction * sv_friction.GetFloat() * frameTime * control;
        if (kept < 0.0f) kept = 0.0f;
        move->velocity = move->velocity * (kept / speed);
    } else {
        move->velocity = wishDir * wishSpeed;
    }
    if (sv_specnoclip.GetBool()) {
        move->origin = move->origin + move->velocity * frameTime;
        // With a negative accel no velocity is left over after the move. At exactly 0 it stays,
        // but the next roaming frame overwrites it with the new wish.
        if (accel < 0.0f) move->velocity = Vector();
        return;
    }
    // Clamped first so that the slide starts from finite, limited values; the noclip path above
    // moves without this clamp.
    clamp_velocity();
    SlideAlongPlanes();
}

}  // namespace qm
