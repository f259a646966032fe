// The caste animation state a player owns, and the two small interfaces
// through which it and its player talk to each other.
//
// On top of the shared player animation state it picks the caste's main
// activity (moving, crouching, jumping, and the special actions the server
// announces by event), names the weapon's aim sequences, drives the head and
// aim poses, lays the fire animation over the body, and tilts the drawn
// model onto the surface the player walks on.
#pragma once
#include <cstdint>

#include "animation/baseplayeranimstate.h"
#include "math/vector.h"

class C_BaseCombatWeapon;
class C_BaseAnimatingOverlay;
class CStudioHeader;

namespace qm::weapon {
struct attack;
}

namespace qm::player {

// What the animation state asks of its player.
class i_animation_state_helpers {
public:
    virtual C_BaseCombatWeapon* active_weapon() = 0;
    // Whether movement drives the animation; players always answer true.
    virtual bool animates_movement() = 0;

protected:
    ~i_animation_state_helpers() = default;
};

// The game's own operations of an animation state.
class i_animation_state {
public:
    // 0 primary fire, 3 jump, 5 burrow, 6 unburrow, 7 dig, 8 repair,
    // 9 scream, 10 excrement; any other number changes nothing.
    virtual void animation_event(int32_t event) = 0;
    // A shared (0, 0, 0).
    virtual const Vector& zero_vector() = 0;

protected:
    ~i_animation_state() = default;
};

// Shared activity numbers the caste state plays.
namespace act {
constexpr int32_t kIdle = 1;
constexpr int32_t kWalk = 6;
constexpr int32_t kRun = 10;
constexpr int32_t kRunCrouch = 12;
constexpr int32_t kGlide = 27;
constexpr int32_t kJump = 29;
constexpr int32_t kCrouchIdle = 45;
constexpr int32_t kIdleToRun = 477;
constexpr int32_t kRunToIdle = 478;
constexpr int32_t kBurrow = 1139;
constexpr int32_t kUnburrow = 1141;
constexpr int32_t kDig = 1142;
constexpr int32_t kScream = 1143;
constexpr int32_t kRepair = 1144;
constexpr int32_t kExcrement = 1145;
}  // namespace act

// Animation event numbers.
namespace anim_event {
constexpr int32_t kPrimaryFire = 0;
constexpr int32_t kJump = 3;
constexpr int32_t kBurrow = 5;
constexpr int32_t kUnburrow = 6;
constexpr int32_t kDig = 7;
constexpr int32_t kRepair = 8;
constexpr int32_t kScream = 9;
constexpr int32_t kExcrement = 10;
}  // namespace anim_event

class animation_state final : public CBasePlayerAnimState, public i_animation_state {
public:
    // The configuration every caste animates with.
    static constexpr float kMaxBodyYawDegrees = 90.0f;

    // Action flags: at most one action runs at a time.
    static constexpr int32_t kActionBurrow = 0x1;
    static constexpr int32_t kActionUnburrow = 0x2;
    static constexpr int32_t kActionDig = 0x4;
    static constexpr int32_t kActionScream = 0x8;
    static constexpr int32_t kActionRepair = 0x10;
    static constexpr int32_t kActionExcrement = 0x20;
    static constexpr int32_t kActionJump = 0x40;

    // Overlays: 0 the idle blend, 1..4 the weapon's aim layers, then the
    // fire and reload overlays.
    static constexpr int32_t kOverlayCount = 7;
    static constexpr int32_t kFireOverlay = 5;
    static constexpr int32_t kReloadOverlay = 6;

    // Seconds on the ground or a wall after which a jump is over; shorter
    // and the take-off frame itself would end it.
    static constexpr float kJumpLandDelay = 0.2f;
    static constexpr float kJumpStampDelay = 0.15f;
    // How long an unburrow, dig and the three short actions play, seconds.
    static constexpr float kUnburrowSeconds = 1.0f;
    static constexpr float kDigSeconds = 2.0f;
    static constexpr float kShortActionSeconds = 1.0f;
    // Range of a head or aim pose parameter the model does not limit.
    static constexpr float kDefaultPoseLimit = 40.0f;
    // Degrees per second the drawn model tilts toward its surface.
    static constexpr float kTiltRate = 180.0f;
    // Per second: how fast the aim layers and the walk blend fade.
    static constexpr float kAimWeightRate = 2.0f;
    static constexpr float kIdleBlendRate = 4.0f;

    // One overlay the state plays itself.
    struct overlay_layer {
        int32_t sequence = -1;  // -1 none
        bool playing = false;
        float cycle = 0.0f;  // 0..1
    };

    // Binds a new state to `player` (borrowed); the owner frees it through
    // IPlayerAnimState::Release. Null when allocation fails.
    static animation_state* create(C_BaseAnimatingOverlay* player, i_animation_state_helpers* helpers);

    explicit animation_state(i_animation_state_helpers* helpers) : m_helpers(helpers) {}

    // ---- IPlayerAnimState ----
    void ResetState() override;
    const QAngle& RenderAngles() override { return m_rendered_angles; }

    // ---- CBasePlayerAnimState ----
    const char* StateName() const override { return "animation_state"; }
    void ClearLayers() override;
    void UpdateSequences(CStudioHeader* hdr) override;
    int32_t MainActivity() override;
    int32_t AimLayerSequence(float* cycle, float* aimWeight, bool standing) override;
    float SetBodyYawPose(float yaw) override;
    bool ScalesPlaybackRate() override { return m_helpers ? m_helpers->animates_movement() : true; }
    float MaxGroundSpeed() override;
    void PrintStateOverlay(int32_t firstLine) override;
    float MovementPlaybackRate(bool* isMoving) override;
    void UpdateMovePoses(CStudioHeader* hdr) override;
    void UpdateBodyPitch(CStudioHeader* hdr) override;
    void UpdateFeetYaw() override;
    // Fills overlays 1..4 from the weapon's aim sequences at the aim weight.
    virtual void update_weapon_layers();

    // ---- i_animation_state ----
    void animation_event(int32_t event) override;
    const Vector& zero_vector() override;

    i_animation_state_helpers* helpers() const { return m_helpers; }
    int32_t action_flags() const { return m_action_flags; }
    float action_time() const { return m_action_time; }
    bool jump_fall_started() const { return m_jump_fall_started; }
    const overlay_layer& fire_layer() const { return m_fire; }
    float aim_weight() const { return m_aim_weight; }
    float idle_blend() const { return m_idle_blend; }

private:
    // The active weapon's primary attack when the weapon has aim sequences
    // ("aim" set and a non-empty "aim_prefix"); null otherwise.
    const qm::weapon::attack* aim_attack() const;
    const qm::weapon::attack* primary_attack() const;
    // Starts an action's activity on the body at once.
    void play_now(int32_t activity);
    int32_t outer_activity() const;
    void advance_fire_layer();
    void ease_aim_weight();
    // The pose parameter's range, -40..40 when the model gives none.
    void pose_limits(int32_t index, float& low, float& high) const;

    i_animation_state_helpers* m_helpers;  // the player's; borrowed
    int32_t m_action_flags = 0;            // kAction* bits
    float m_action_time = 0.0f;            // game time: start of a jump or unburrow, end of the rest
    float m_jump_stamp = 0.0f;             // game time a jump counts as airborne from
    bool m_jump_fall_started = false;
    overlay_layer m_fire;
    overlay_layer m_reload;
    float m_aim_weight = 0.0f;  // 0..1
    float m_idle_blend = 0.0f;  // 0..1
    int32_t m_idle_sequence = -1;
    int32_t m_crouch_idle_sequence = -1;
    bool m_first_update_done = false;
    QAngle m_rendered_angles;  // eased toward the surface frame
};

}  // namespace qm::player
