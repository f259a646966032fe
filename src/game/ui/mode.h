// The game's client mode and the mode manager that installs it.
#pragma once
#include "frame/clientmode.h"

namespace qm::client {

// The shared client mode whose one game duty, making the game's viewport,
// arrives with the viewport code.
class mode : public ClientModeShared {};

class mode_manager : public IVModeManager {
public:
    // Installs the game's mode as the current client mode.
    void Init() override;
    void SwitchMode(bool, bool) override {}
    void LevelInit(const char* mapName) override;
    void LevelShutdown() override;
};

}  // namespace qm::client

IClientMode* Get_GameClientMode();
