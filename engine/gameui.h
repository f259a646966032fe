// Engine services for the game's interface: key bindings for menus and the
// game-event manager.
#pragma once
#include "engine/gameevents.h"

#define VENGINE_GAMEUIFUNCS_VERSION "VENGINE_GAMEUIFUNCS_VERSION004"

class IGameUIFuncs {
protected:
    ~IGameUIFuncs() = default;
};
