#include "game/player/animation_state.h"

#include <new>

namespace qm::player {

animation_state* animation_state::create(C_BaseAnimatingOverlay* player, i_animation_state_helpers* helpers) {
    animation_state* state = new (std::nothrow) animation_state(helpers);
    if (!state) return nullptr;
    AnimStateConfig config;
    config.m_flMaxBodyYawDegrees = kMaxBodyYawDegrees;
    config.m_LegAnimType = kLegAnimMoveYaw;
    config.m_bUseAimSequences = true;
    state->Init(player, config);
    return state;
}

const Vector& animation_state::zero_vector() {
    static const Vector s_Zero;
    return s_Zero;
}

}  // namespace qm::player
