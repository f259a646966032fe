// The sprites drawn over players: the team's icon over every living
// team-mate while the show-team-player button is held, and the pheromone
// call (help, attack, meet) a team-mate is showing. One object, made on
// first use by the game's view renderer and deleted at its shutdown; it
// holds its six materials for its whole life.
#pragma once
#include <cstdint>

#include "game/singleton.h"
#include "lattice/materialref.h"
#include "math/vector.h"

class IMaterialSystem;

namespace qm::view {

class player_sprites : public qm::common::singleton<player_sprites> {
public:
    // Team icons stand this far above a team-mate's centre, in units.
    static constexpr float kTeamIconHeight = 50.0f;
    // Half the side of the quads, in units.
    static constexpr float kTeamIconHalfSize = 16.0f;
    static constexpr float kPheromoneHalfSize = 64.0f;
    // Pheromone calls by m_warning_status - 1: help, attack, meet.
    static constexpr int32_t kPheromoneKinds = 3;

    player_sprites();
    // Lets go of whatever is still held without calling the material system:
    // deleted at module exit, the object may outlive the system.
    ~player_sprites() override;

    // Hands the six references back; the renderer's shutdown calls it while
    // the material system is there, before deleting the object.
    void release_materials();

    // Once a frame, from the renderer's talker-icon pass.
    void draw();

    // The icon of a playing team (2 ant, 3 termite, 4 wasp); null otherwise.
    IMaterial* team_icon(int32_t team) const;
    // Pheromone kind 0..2; null otherwise.
    IMaterial* pheromone(int32_t kind) const;

private:
    void draw_team_icons(int32_t team, const Vector& h, const Vector& v);
    void draw_pheromones(int32_t team, const Vector& h, const Vector& v);

    CMaterialRef m_ant_icon;
    CMaterialRef m_termite_icon;
    CMaterialRef m_wasp_icon;
    CMaterialRef m_pheromones[kPheromoneKinds];
    // The material system the six came from: when the module is bound to
    // another (or none), the references are let go of, not handed back.
    IMaterialSystem* m_system = nullptr;
};

}  // namespace qm::view
