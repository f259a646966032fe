// The game's event sounds: the game event "qm_message" turned into event
// music and warnings for the local team, the warnings held back for 30
// seconds after each one plays. Draws nothing. It also carries the map
// vote's user message "Votemap" to the vote dialog.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"

class IGameEvent;

namespace qm::hud {

class message : public CHudElement, public tessel::Panel {
public:
    // "message" values of "qm_message".
    enum kind : int32_t {
        kGameStart = 2,
        kWinning = 3,
        kRush = 4,
        kQueenHurt = 5,
        kStructureHurt = 6,
        kNpcHurt = 7,
        kQueenScream = 8,
    };
    // Seconds a played warning keeps its kind quiet.
    static constexpr float kGuardSeconds = 30.0f;

    message();
    QM_HUD_PANEL_MAPS();

    // Listens to "qm_message", hooks "Votemap" and lifts the guards.
    void Init() override;
    void FireGameEvent(IGameEvent* event) override;
    // A scheme change also lifts every running guard.
    void ApplyScheme(tessel::IScheme* scheme) override;

    // Game times before which each warning stays quiet; 0 when none ran.
    float queen_hurt_until = 0.0f;
    float structure_hurt_until = 0.0f;
    float npc_hurt_until = 0.0f;

private:
    // A warning for `hurt_team`: played and guarded only for the local team.
    void warn(float& guard, int32_t local_team, int32_t hurt_team, const char* const (&sounds)[3]);

    bool m_listening = false;
};

}  // namespace qm::hud
