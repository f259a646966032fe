/*
 * Chooses and drives a caste's body animation on top of CBasePlayerAnimState. Events set an action
 * flag and a time, and MainActivity turns these, or ground state and speed when no action runs,
 * into an activity. UpdateSequences settles the main sequence first, then stores its top ground
 * speed, eases the aim weight and lays the aim and fire overlays, because each step reads what the
 * one before left. The pose methods read the same velocity, eye yaw and playing activity to steer
 * the head, legs and idle blend. UpdateFeetYaw also eases the angles that RenderAngles hands out.
 */
#include "game/player/animation_state.h"

#include <cmath>
#include <new>

#include "animation/c_baseanimatingoverlay.h"
#include "animation/studio_sequence.h"
#include "engine/globals.h"
#include "entities/c_basecombatweapon.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "game/player/qm_player.h"
#include "game/angle_curves.h"
#include "game/weapons/weapon_info.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace qm::player {

namespace {

// Below this horizontal speed (units/s) a caste stands; above kRunSpeed it
// runs.
constexpr float kStandingSpeed = 0.5f;
constexpr float kRunSpeed = 200.0f;
// A body moving faster than this (units/s, all three axes) turns its feet.
constexpr float kTurningSpeed = 2.0f;
// Held buttons that count as moving for the feet: attack, jump and the
// second attack.
constexpr int32_t kTurningButtons = 0x1 | 0x2 | 0x800;
// Top ground speeds by the body's activity, units/s.
constexpr float kWalkGroundSpeed = 100.0f;
// Playback rate is speed over these tops, so a run that starts just above 200 units/s plays at
// about 200 / 250 = 0.8 speed.
constexpr float kRunGroundSpeed = 250.0f;
constexpr float kCrouchGroundSpeed = 85.0f;
// Status codes the debug text names.
constexpr int32_t kStatusUnburrowing = 7;

// Moves `value` toward `target` by at most `step`.
float Approach(float target, float value, float step) {
    // Both branches stop at the target instead of passing it, so repeated calls settle there and
    // do not swing around it. From 0.95 toward 1 with a step of 0.1 the result is 1, not 1.05.
    if (value < target) return value + step > target ? target : value + step;
    return value - step < target ? target : value - step;
}

// Maps angles given as 0..360 onto -180..180, so 350 becomes -10. It subtracts one turn at most
// and leaves negative angles as they are, so the input must already be above -180 and no greater
// than 540.
float Wrap180(float angle) {
    if (angle > 180.0f) return angle - 360.0f;
    return angle;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

animation_state* animation_state::create(C_BaseAnimatingOverlay* player, i_animation_state_helpers* helpers) {
    // The nothrow form turns a failed allocation into null, which callers have to check before
    // they use the state.
    animation_state* state = new (std::nothrow) animation_state(helpers);
    if (!state) return nullptr;
    AnimStateConfig config;
    config.m_flMaxBodyYawDegrees = kMaxBodyYawDegrees;
    // With this leg type UpdateFeetYaw turns moving feet straight to the eyes, and UpdateMovePoses
    // writes the single "move_yaw" pose instead of the "move_x" and "move_y" pair.
    config.m_LegAnimType = kLegAnimMoveYaw;
    config.m_bUseAimSequences = true;
    state->Init(player, config);
    return state;
}

// Returns a reference to one function-local static, so it stays valid after the call and is shared
// by all states.
const Vector& animation_state::zero_vector() {
    static const Vector s_Zero;
    return s_Zero;
}

// Clearing the flag makes the next UpdateFeetYaw snap the feet to the eyes, so a reset body does
// not turn slowly out of its old heading.
void animation_state::ResetState() {
    CBasePlayerAnimState::ResetState();
    m_first_update_done = false;
}

// Sizes the overlay list and switches each layer off. A layer comes back when its writer gives it
// an order again, as UpdateMovePoses does for the idle blend and advance_fire_layer for the fire
// overlay.
void animation_state::ClearLayers() {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return;
    outer->SetLayerCount(kOverlayCount);
    for (int32_t i = 0; i < outer->GetLayerCount(); ++i)
        outer->GetLayer(i)->m_nOrder = C_AnimationLayer::kOrderOff;
}

// ---------------------------------------------------------------------------
// The weapon

const qm::weapon::attack* animation_state::primary_attack() const {
    // Null helpers and an empty hand both end as a null attack, and the callers treat that as
    // having nothing to aim or fire with.
    C_BaseCombatWeapon* weapon = m_helpers ? m_helpers->active_weapon() : nullptr;
    if (!weapon) return nullptr;
    // This points into the record info_of refers to, not to a copy, so the caller must not free
    // it.
    return &qm::weapon::info_of(weapon->GetWeaponInfoHandle()).primary;
}

const qm::weapon::attack* animation_state::aim_attack() const {
    const qm::weapon::attack* attack = primary_attack();
    if (!attack || !attack->aim || attack->aim_prefix[0] == '\0') return nullptr;
    return attack;
}

// ---------------------------------------------------------------------------
// Events

void animation_state::play_now(int32_t activity) {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return;
    const int32_t sequence = outer->SelectWeightedSequence(activity);
    if (sequence >= 0) {
        outer->ChangeSequence(sequence);
        outer->ResetSequenceTiming();
    }
    RestartMainCycle();
}

// Records what the server announced, for later updates to act on. Each action assigns the flags
// rather than adding to them, so a new action replaces the running one. Firing leaves the flags
// alone and can therefore overlap any action.
void animation_state::animation_event(int32_t event) {
    const float now = engineglobals::Now();
    switch (event) {
        case anim_event::kPrimaryFire: {
            const qm::weapon::attack* attack = primary_attack();
            C_BaseAnimatingOverlay* outer = GetOuter();
            // A weapon without a prefix, or a missing body, gives -1, which also clears `playing`.
            // A shot during an earlier shot starts the animation again from cycle 0.
            m_fire.sequence =
                attack && attack->prefix[0] != '\0' && outer ? outer->FindSequence(attack->prefix) : -1;
            m_fire.cycle = 0.0f;
            m_fire.playing = m_fire.sequence >= 0;
            return;
        }
        case anim_event::kJump:
            // Nothing is played here: MainActivity starts the glide when it next runs. The time is
            // the take-off, which the landing delay is measured from.
            m_action_flags = kActionJump;
            m_action_time = now;
            m_jump_stamp = now + kJumpStampDelay;
            return;
        case anim_event::kBurrow:
            // No time is stored because a burrow has no end of its own. MainActivity keeps
            // returning it until another action event replaces the flag.
            m_action_flags = kActionBurrow;
            play_now(act::kBurrow);
            return;
        case anim_event::kUnburrow:
            m_action_flags = kActionUnburrow;
            play_now(act::kUnburrow);
            // This is the start time, unlike the dig and the short actions below, which store
            // their end. MainActivity compares the two kinds differently, so they must not be
            // mixed.
            m_action_time = now;
            return;
        case anim_event::kDig:
            m_action_flags = kActionDig;
            play_now(act::kDig);
            // A dig announced at time 10 stores 12, and MainActivity drops it once the clock has
            // passed that.
            m_action_time = now + kDigSeconds;
            return;
        case anim_event::kRepair:
            m_action_flags = kActionRepair;
            play_now(act::kRepair);
            m_action_time = now + kShortActionSeconds;
            return;
        case anim_event::kScream:
            m_action_flags = kActionScream;
            play_now(act::kScream);
            m_action_time = now + kShortActionSeconds;
            return;
        case anim_event::kExcrement:
            m_action_flags = kActionExcrement;
            play_now(act::kExcrement);
            m_action_time = now + kShortActionSeconds;
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Main activity and sequences

int32_t animation_state::outer_activity() const {
    // Reads the activity from the sequence actually on the body, which can differ from the one
    // MainActivity asks for. Without a body it is -1, which matches none of the act numbers.
    C_BaseAnimatingOverlay* outer = GetOuter();
    return outer ? outer->ActivityOfSequence(outer->GetSequence()) : -1;
}

// Picks the activity by priority: jump, unburrow, burrow, the timed actions, then crouching,
// standing, walking or running. It also ends actions that have run out, so calling it changes
// state and is more than a query.
int32_t animation_state::MainActivity() {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return act::kIdle;
    const float speed = OuterHorizontalSpeed();
    const float now = engineglobals::Now();

    if (m_action_flags & kActionJump) {
        const bool landed = outer->m_MoveType == MOVETYPE_LADDER || (outer->m_fFlags & FL_ONGROUND);
        // The body can still carry its ground flag just after take-off, so landing counts only
        // after the delay. For a jump at time 10, ground contact at 10.1 is ignored, while at
        // 10.25 it ends the jump and the code goes on to pick a normal activity in the same call.
        if (now - m_action_time > kJumpLandDelay && landed) {
            m_action_flags = 0;
            RestartMainCycle();
        } else {
            if (outer->GetSequence() < 0) return act::kJump;
            // The first pass of a jump starts the glide on the body itself; the flag keeps later
            // passes from restarting it every frame.
            if (!m_jump_fall_started) {
                m_jump_fall_started = true;
                play_now(act::kGlide);
                return act::kGlide;
            }
            const int32_t current = outer_activity();
            // Follows what the body is really playing: glide holds while glide or idle is on it,
            // and any other sequence asks for the jump activity.
            return current == act::kGlide || current == act::kIdle ? act::kGlide : act::kJump;
        }
    }

    // Here the stored time is the start, so the elapsed time is compared. Clearing the flags first
    // lets this same call go on to a movement activity.
    if ((m_action_flags & kActionUnburrow) && now - m_action_time >= kUnburrowSeconds) m_action_flags = 0;

    if (m_action_flags & kActionUnburrow) return act::kUnburrow;
    if (m_action_flags & kActionBurrow) return act::kBurrow;
    struct timed_action {
        int32_t flag;
        int32_t activity;
    };
    static const timed_action kTimed[] = {{kActionDig, act::kDig},
                                          {kActionRepair, act::kRepair},
                                          {kActionScream, act::kScream},
                                          {kActionExcrement, act::kExcrement}};
    for (const timed_action& a : kTimed) {
        if (!(m_action_flags & a.flag)) continue;
        // Here the stored time is the end. Leaving the loop falls through to the movement choice,
        // so no frame is spent on a finished action.
        if (now > m_action_time) {
            m_action_flags = 0;
            break;
        }
        return a.activity;
    }

    // Reached only when no action holds the body, which arms the glide for the next jump.
    m_jump_fall_started = false;
    // Ducking is tested before speed, so a crouched body never walks or runs upright however fast
    // it moves. Upright, 0.5 still stands, 120 walks, and exactly 200 is still a walk.
    if (outer->m_fFlags & FL_DUCKING) return speed > kStandingSpeed ? act::kRunCrouch : act::kCrouchIdle;
    if (speed <= kStandingSpeed) return act::kIdle;
    return speed > kRunSpeed ? act::kRun : act::kWalk;
}

// Builds the aim sequence's name from a stance prefix and the weapon's own suffix: a running body
// whose weapon has the suffix "claw" looks up "run_all_claw". The two float outputs are not
// written. A weapon without aim sequences gives -1.
int32_t animation_state::AimLayerSequence(float*, float*, bool standing) {
    const qm::weapon::attack* attack = aim_attack();
    if (!attack) return -1;
    const int32_t current = CurrentMainActivity();
    const char* prefix = "idle_";
    if (standing) {
        if (current == act::kCrouchIdle) prefix = "crouch_idle_";
    } else {
        switch (current) {
            case act::kWalk:
            case act::kIdleToRun:
            case act::kRunToIdle:
                prefix = "walk_all_";
                break;
            case act::kRun:
                prefix = "run_all_";
                break;
            case act::kRunCrouch:
                prefix = "crouch_walk_";
                break;
            case act::kCrouchIdle:
                prefix = "crouch_idle_";
                break;
            // Activities with no moving variant, such as a jump or a dig, keep the "idle_" prefix.
            default:
                break;
        }
    }
    return CalcSequenceIndex("%s%s", prefix, attack->aim_prefix);
}

// Uses the activity now playing, so it must be asked after the main sequence has been updated.
// Special actions and jumps give 0, which stands for no ground speed.
float animation_state::MaxGroundSpeed() {
    switch (outer_activity()) {
        case act::kIdle:
        case act::kWalk:
            return kWalkGroundSpeed;
        case act::kRun:
            return kRunGroundSpeed;
        case act::kRunCrouch:
            return kCrouchGroundSpeed;
        default:
            return 0.0f;
    }
}

// Scales the legs to the real speed so that the feet keep pace with the ground: 50 units/s against
// a top of 100 plays at 0.5. The result stays within 0.01..10 while moving and is 1 when standing
// or when movement does not drive the animation. `isMoving` may be null.
float animation_state::MovementPlaybackRate(bool* isMoving) {
    Vector velocity;
    EstimateOuterVelocity(velocity);
    const float speed = Vector_Length(velocity);
    bool moving = false;
    float rate = 1.0f;
    if (speed > kStandingSpeed && ScalesPlaybackRate()) {
        moving = true;
        const float top = StoredMaxGroundSpeed();
        // A sequence that claims no ground speed would give an endless rate.
        rate = top < 0.001f ? 0.01f : ClampNaNPasses(speed / top, 0.01f, 10.0f);
    }
    if (isMoving) *isMoving = moving;
    return rate;
}

// ---------------------------------------------------------------------------
// Pose parameters

void animation_state::pose_limits(int32_t index, float& low, float& high) const {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer || !outer->PoseParameterLimits(index, low, high)) {
        low = -kDefaultPoseLimit;
        high = kDefaultPoseLimit;
    }
}

// Turns the head and the aim by the same yaw, each held to its own range, and returns the head's
// share. A yaw of 70 on a model without limits gives 40. A model without "head_yaw" returns 0
// before the aim pose is touched.
float animation_state::SetBodyYawPose(float yaw) {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return 0.0f;
    const int32_t head = outer->FindPoseParameter("head_yaw");
    if (head < 0) return 0.0f;
    yaw = Wrap180(yaw);
    float low, high;
    pose_limits(head, low, high);
    const float headYaw = ClampNaNPasses(yaw, low, high);
    SetOuterPoseParameter(head, headYaw);
    const int32_t aim = outer->FindPoseParameter("aim_yaw");
    if (aim >= 0) {
        pose_limits(aim, low, high);
        SetOuterPoseParameter(aim, ClampNaNPasses(yaw, low, high));
    }
    return headYaw;
}

void animation_state::UpdateBodyPitch(CStudioHeader*) {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return;
    const int32_t head = outer->FindPoseParameter("head_pitch");
    float low, high;
    // The index may be -1 here, so the write below checks it again. The aim pose reuses the pitch
    // held to the head's range and does not look up limits of its own.
    pose_limits(head, low, high);
    const float pitch = ClampNaNPasses(Wrap180(EyePitch()), low, high);
    if (head >= 0) SetOuterPoseParameter(head, pitch);
    const int32_t aim = outer->FindPoseParameter("aim_pitch");
    if (aim >= 0) SetOuterPoseParameter(aim, pitch);
    g_AnimStateDebug.bodyPitch = pitch;
}

// Points the legs along the movement and blends an idle pose over a slow walk. The rate serves
// twice: as the length of the move vector for two-axis legs, and as the measure of how much idle
// is mixed in for the others.
void animation_state::UpdateMovePoses(CStudioHeader*) {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return;
    const float dt = engineglobals::FrameTime();
    bool moving = false;
    const float rate = MovementPlaybackRate(&moving);

    if (Config().m_LegAnimType == kLegAnimMoveXY) {
        UpdateGaitYaw();
        // The gait direction is taken relative to the eyes and negated, because the pose wants the
        // angle from the movement to the view.
        const float moveYaw = Angle_Normalize(-(GaitYaw() - EyeYaw()));
        const int32_t ix = outer->FindPoseParameter("move_x");
        const int32_t iy = outer->FindPoseParameter("move_y");
        constexpr float kRadians = 3.14159265358979f / 180.0f;
        // The rate is the vector's length, so half speed straight ahead gives a "move_x" of 0.5
        // and a "move_y" of 0.
        if (ix >= 0) SetOuterPoseParameter(ix, rate * std::cos(moveYaw * kRadians));
        if (iy >= 0) SetOuterPoseParameter(iy, -rate * std::sin(moveYaw * kRadians));
        return;
    }

    UpdateGaitYaw();
    const float moveYaw = Angle_Normalize(-(GaitYaw() - EyeYaw()));
    const int32_t index = outer->FindPoseParameter("move_yaw");
    if (index >= 0) SetOuterPoseParameter(index, moveYaw);
    g_AnimStateDebug.moveYaw = moveYaw;

    // Overlay 0 blends the idle pose in while standing and fades it in a
    // walk, so that a slow walk does not slide.
    float weight = 0.0f;
    switch (outer_activity()) {
        case act::kWalk:
            weight = m_idle_blend + kIdleBlendRate * dt;
            // In a walk the blend rises at 4 per second but is capped at 1 - rate: a rate of 0.25
            // allows at most 0.75 idle. At a rate above 1 the cap is negative, and the next line
            // brings the weight back to 0.
            weight = moving ? ClampNaNPasses(weight, 0.0f, 1.0f - rate) : (weight > 1.0f ? 1.0f : weight);
            if (weight < 0.0f) weight = 0.0f;
            m_idle_blend = weight;
            break;
        case act::kIdle:
            if (moving) {
                // This weight is not stored in m_idle_blend, so a body that starts to move keeps
                // the blend it had built up while standing.
                weight = ClampNaNPasses(1.0f - rate, 0.0f, 1.0f);
            } else {
                weight = m_idle_blend + kIdleBlendRate * dt;
                if (weight > 1.0f) weight = 1.0f;
                m_idle_blend = weight;
            }
            break;
        default:
            // Any other activity drops the blend to 0, so the idle has to fade in afresh
            // afterwards.
            m_idle_blend = 0.0f;
            break;
    }
    if (outer->GetLayerCount() <= kIdleLayer) return;
    C_AnimationLayer* idle = outer->GetLayer(kIdleLayer);

    const int32_t current = CurrentMainActivity();
    const bool crouched = current == act::kCrouchIdle || current == act::kRunCrouch;
    // The picks are made on first use and then kept, since choosing a weighted sequence every
    // frame would make the idle flicker between variants.
    if (m_idle_sequence == -1) {
        m_idle_sequence = outer->SelectWeightedSequence(act::kIdle);
        m_crouch_idle_sequence = outer->SelectWeightedSequence(act::kCrouchIdle);
    }
    int32_t sequence = crouched ? m_crouch_idle_sequence : m_idle_sequence;
    float cycle = idle->m_flCycle + outer->SequenceCycleRate(sequence) * dt;
    if (cycle > 1.0f) {
        // A new loop may pick another of the weighted idles.
        m_idle_sequence = outer->SelectWeightedSequence(act::kIdle);
        m_crouch_idle_sequence = outer->SelectWeightedSequence(act::kCrouchIdle);
        sequence = crouched ? m_crouch_idle_sequence : m_idle_sequence;
    }
    // Keeps only the fraction, so a cycle of 1.03 goes on at 0.03 and the loop loses no time at
    // the seam.
    cycle -= std::floor(cycle);
    idle->m_nSequence = sequence;
    idle->m_flWeight = weight;
    idle->m_flPlaybackRate = 1.0f;
    idle->m_flCycle = cycle;
    idle->m_nOrder = 0;
}

// ---------------------------------------------------------------------------
// Feet, body and the tilt onto the surface

void animation_state::UpdateFeetYaw() {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return;
    Vector velocity;
    EstimateOuterVelocity(velocity);
    int32_t buttons = 0;
    auto* player = dynamic_cast<c_qm_player*>(outer);
    if (player) buttons = player->m_nButtons;
    const bool moving = Vector_Length(velocity) > kTurningSpeed || (buttons & kTurningButtons) != 0;

    const float eye = EyeYaw();
    const float now = engineglobals::Now();
    float goal = GoalFeetYaw();
    float current = CurrentFeetYaw();
    float lastTurn = LastTurnTime();
    const float maxBodyYaw = Config().m_flMaxBodyYawDegrees;
    const int32_t legs = Config().m_LegAnimType;

    if (!m_first_update_done) {
        goal = current = eye;
        m_first_update_done = true;
    } else if (player && player->IsTheLocalPlayer() && !C_BasePlayer::InputInThirdPerson()) {
        goal = current = eye;
    } else if (moving) {
        if (legs == kLegAnimMoveXY || legs == kLegAnimMoveYaw) {
            goal = current = eye;
        } else {
            constexpr float kDegrees = 180.0f / 3.14159265358979f;
            goal = std::atan2(velocity.y, velocity.x) * kDegrees;
            // Moving backwards relative to the eyes: the legs run backwards
            // rather than the body spinning round.
            if (std::cos((eye - goal) / kDegrees) < -0.01f) goal += 180.0f;
        }
    } else if (now - lastTurn > mp_facefronttime.GetFloat()) {
        goal = eye;
    } else {
        const float d = Angle_Normalize(goal - eye);
        // The feet follow only once the eyes pass the limit, and then by one limit's worth: with
        // the feet at 0 and the eyes at 100, the goal becomes 90, which leaves the head 10 degrees
        // to cover.
        if (std::fabs(d) > maxBodyYaw) goal = d > 0.0f ? goal - maxBodyYaw : goal + maxBodyYaw;
    }
    goal = Angle_Normalize(goal);
    // Turning feet refresh the turn time, which holds off the squaring up above until they have
    // come to rest.
    if (current != goal) {
        ApproachYaw(goal, mp_feetyawrate.GetFloat(), maxBodyYaw, engineglobals::FrameTime(), current);
        lastTurn = now;
    }
    SetFeetYaws(goal, current, lastTurn);

    // The drawn body lies in the surface's frame, turned to the feet.
    const Vector normal = player ? player->surface_normal() : Vector(0.0f, 0.0f, 1.0f);
    QAngle target;
    c_qm_player::wall_frame_angles(normal, current, target);
    const float dt = engineglobals::FrameTime();
    // Each axis eases on its own, so stepping from floor to wall swings the model over instead of
    // snapping it.
    Approach_AngleEased(target.x, kTiltRate, 360.0f, dt, &m_rendered_angles.x);
    Approach_AngleEased(target.y, kTiltRate, 360.0f, dt, &m_rendered_angles.y);
    Approach_AngleEased(target.z, kTiltRate, 360.0f, dt, &m_rendered_angles.z);

    const float bodyYaw = Angle_Normalize(eye - current);
    SetBodyYawPose(bodyYaw);
    g_AnimStateDebug.bodyYaw = bodyYaw;
}

// ---------------------------------------------------------------------------
// Layers

void animation_state::ease_aim_weight() {
    const float step = kAimWeightRate * engineglobals::FrameTime();
    if (Config().m_bUseAimSequences && aim_attack()) {
        const int32_t current = outer_activity();
        const float target = current == act::kJump || current == act::kGlide ? 0.5f : 1.0f;
        m_aim_weight = Approach(target, m_aim_weight, step);
    } else {
        m_aim_weight = Approach(0.0f, m_aim_weight, step);
    }
}

void animation_state::UpdateSequences(CStudioHeader*) {
    UpdateMainSequence();
    StoreMaxGroundSpeed();
    ease_aim_weight();
    if (m_aim_weight > 0.0f) update_weapon_layers();
    advance_fire_layer();
}

// Lays the standing aim at the full aim weight and the moving aim scaled by the playback rate, so
// at a rate of 0.5 the moving pair counts half as much. The rate can go above 1, and the four
// layers are normalized together after both are written.
void animation_state::update_weapon_layers() {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return;
    const float cycle = outer->GetCycle();
    BlendLayerSequence(cycle, kFirstStandingAimLayer, true, StandingAimListForUpdate(), m_aim_weight);
    bool moving = false;
    const float rate = MovementPlaybackRate(&moving);
    if (ScalesPlaybackRate() && moving)
        BlendLayerSequence(cycle, kFirstMovingAimLayer, false, MovingAimListForUpdate(), rate * m_aim_weight);
    NormalizeLayerWeights(kFirstStandingAimLayer, 4);
}

// Advances the shot that animation_event started and shows it at full weight. A sequence rate of 2
// cycles per second lasts half a second.
void animation_state::advance_fire_layer() {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer || !m_fire.playing) return;
    m_fire.cycle += outer->SequenceCycleRate(m_fire.sequence) * engineglobals::FrameTime();
    // Returns before the layer is written, so a finished shot leaves nothing on the overlay for
    // this frame.
    if (m_fire.cycle > 1.0f) {
        m_fire.playing = false;
        m_fire.sequence = -1;
        return;
    }
    // The cycle has already moved on, so a body with too few overlays still finishes its shot on
    // time.
    if (outer->GetLayerCount() <= kFireOverlay) return;
    C_AnimationLayer* layer = outer->GetLayer(kFireOverlay);
    layer->m_nSequence = m_fire.sequence;
    layer->m_flCycle = m_fire.cycle;
    layer->m_flWeight = 1.0f;
    layer->m_nOrder = kFireOverlay;
}

// ---------------------------------------------------------------------------
// Debug text

void animation_state::PrintStateOverlay(int32_t firstLine) {
    C_BaseAnimatingOverlay* outer = GetOuter();
    if (!outer) return;
    CStudioHeader* hdr = outer->GetStudioHeader();
    int32_t line = firstLine;
    AnimStateLogLine(line++, "fire  : %s, cycle: %.2f\n",
                     m_fire.playing ? GetSequenceName(hdr, m_fire.sequence) : "[not firing]", m_fire.cycle);
    AnimStateLogLine(line++, "reload: %s, cycle: %.2f\n",
                     m_reload.playing ? GetSequenceName(hdr, m_reload.sequence) : "[not reloading]",
                     m_reload.cycle);
    const auto* player = dynamic_cast<const c_qm_player*>(outer);
    const int32_t status = player ? player->m_status : 0;
    AnimStateLogLine(
        line++, "status: %s\n",
        status == kStatusBurrowed ? "BURROW" : (status == kStatusUnburrowing ? "UNBURROW" : "OTHER"));
    CBasePlayerAnimState::PrintStateOverlay(line);
}

}  // namespace qm::player
