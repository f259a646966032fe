// The local player's screen effects. The passes they choose come with the
// player's effect state; until then a frame only counts that it asked.
#include "game/player/qm_player.h"
#include "game/world/viewrender.h"

void c_qm_player::draw_screen_effects(qm::view::render* renderer) {
    (void)renderer;
    ++m_screen_effect_frames;
}
