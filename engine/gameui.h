// Engine services for the game's interface: key bindings for menus and the
// game-event manager.
#pragma once

#define VENGINE_GAMEUIFUNCS_VERSION "VENGINE_GAMEUIFUNCS_VERSION004"
#define GAMEEVENTSMANAGER_INTERFACE_VERSION "GAMEEVENTSMANAGER002"

class IGameUIFuncs {
protected:
    ~IGameUIFuncs() = default;
};

class IGameEventManager2 {
protected:
    ~IGameEventManager2() = default;
};
