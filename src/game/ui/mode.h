// The game's client mode and the mode manager that installs it.
#pragma once
#include "frame/clientmode.h"
#include "frame/kbutton.h"

namespace qm::client {

// The shared client mode; the game's own duty is its viewport.
class mode : public ClientModeShared {
public:
    // Makes the game's viewport and starts it.
    void CreateViewport() override;
};

class mode_manager : public IVModeManager {
public:
    // Installs the game's mode as the current client mode.
    void Init() override;
    void SwitchMode(bool, bool) override {}
    void LevelInit(const char* mapName) override;
    void LevelShutdown() override;
};

// The show-team-player key button; held while the player sprites mark team-mates.
KeyButtonState& show_team_player_button();

}  // namespace qm::client

IClientMode* Get_GameClientMode();
