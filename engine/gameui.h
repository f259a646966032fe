// Engine services for the game's interface: key bindings for menus and the
// game-event manager.
#pragma once
#include <cstdint>

#include "engine/gameevents.h"

#define VENGINE_GAMEUIFUNCS_VERSION "VENGINE_GAMEUIFUNCS_VERSION004"

class IGameUIFuncs {
public:
    // The key code bound to a console command line such as "show_scores"
    // (compared exactly); 0 when no key is bound to it.
    virtual int32_t GetKeyCodeForBinding(const char* binding) = 0;

protected:
    ~IGameUIFuncs() = default;
};
