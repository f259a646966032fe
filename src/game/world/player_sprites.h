// The sprites drawn over players (team icons, pheromone calls): one object,
// made on first use by the game's view renderer and deleted at its
// shutdown. It draws nothing yet; the renderer only needs it to exist and
// be drawn each frame.
#pragma once
#include <cstdint>

#include "game/singleton.h"

namespace qm::view {

class player_sprites : public qm::common::singleton<player_sprites> {
public:
    player_sprites() = default;
    ~player_sprites() override = default;

    // Once a frame, from the renderer's talker-icon pass.
    void draw() { ++m_draws; }
    int32_t draws() const { return m_draws; }

private:
    int32_t m_draws = 0;
};

}  // namespace qm::view
