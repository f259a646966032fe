// The caste animation state a player owns, and the two small interfaces
// through which it and its player talk to each other.
//
// The state picks no caste activities yet: it runs the shared player
// animation state with the caste configuration, idles, and ignores events.
#pragma once
#include <cstdint>

#include "animation/baseplayeranimstate.h"
#include "math/vector.h"

class C_BaseCombatWeapon;
class C_BaseAnimatingOverlay;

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
    // 9 scream, 10 excrement.
    virtual void animation_event(int32_t event) = 0;
    // A shared (0, 0, 0).
    virtual const Vector& zero_vector() = 0;

protected:
    ~i_animation_state() = default;
};

class animation_state final : public CBasePlayerAnimState, public i_animation_state {
public:
    // The configuration every caste animates with.
    static constexpr float kMaxBodyYawDegrees = 90.0f;
    static constexpr int32_t kActIdle = 1;

    // Binds a new state to `player` (borrowed); the owner frees it through
    // IPlayerAnimState::Release. Null when allocation fails.
    static animation_state* create(C_BaseAnimatingOverlay* player, i_animation_state_helpers* helpers);

    explicit animation_state(i_animation_state_helpers* helpers) : m_helpers(helpers) {}

    // ---- CBasePlayerAnimState ----
    const char* StateName() const override { return "animation_state"; }
    int32_t MainActivity() override { return kActIdle; }
    int32_t AimLayerSequence(float*, float*, bool) override { return -1; }
    float MaxGroundSpeed() override { return 0.0f; }
    bool ScalesPlaybackRate() override { return m_helpers ? m_helpers->animates_movement() : true; }

    // ---- i_animation_state ----
    void animation_event(int32_t) override {}
    const Vector& zero_vector() override;

    i_animation_state_helpers* helpers() const { return m_helpers; }

private:
    i_animation_state_helpers* m_helpers;  // the player's; borrowed
};

}  // namespace qm::player
