// The game's client mode, the mode manager that installs it, the key
// bindings that open the game's menus, and the scaling from the 640x480
// layout every game dialog and HUD element is designed in to screen pixels.
#pragma once
#include <cstdint>

#include "frame/clientmode.h"
#include "frame/kbutton.h"

namespace qm::client {

// The shared client mode; the game's own duty is its viewport.
class mode : public ClientModeShared {
public:
    // Makes the game's viewport, keeps it as the mode's viewport and starts
    // it with the engine's game-UI functions and game-event manager.
    void CreateViewport() override;
    const char* GetName() override { return "mode"; }
    // The game adds no event handling of its own.
    void FireGameEvent(IGameEvent* event) override;
};

class mode_manager : public IVModeManager {
public:
    // Installs the game's mode as the current client mode, then loads the
    // in-world screens' panel recipes.
    void Init() override;
    void SwitchMode(bool, bool) override {}
    void LevelInit(const char* mapName) override;
    void LevelShutdown() override;
    void SwitchHook(int32_t) override {}
};

// The minimap key button; held while "+show_minimap" is down.
KeyButtonState& show_minimap_button();

// The show-team-player key button; held while the player sprites mark team-mates.
KeyButtonState& show_team_player_button();

}  // namespace qm::client

IClientMode* Get_GameClientMode();

class ConVar;
// Which other players a dead player may watch; the map overview hides
// players by it too.
extern ConVar mp_forcecamera;

// A horizontal layout value (640 units wide) in screen pixels. On a screen
// whose width is not what the scheme's proportional scaling makes of 640
// (a wide screen) the value is stretched to the screen width.
int32_t Scale_Horizontal(int32_t value);
// A vertical layout value (480 units high) in screen pixels.
int32_t Scale_Vertical(int32_t value);
