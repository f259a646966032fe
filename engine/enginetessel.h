// The engine's GUI panels: the root panels the engine keeps for each module.
#pragma once
#include <cstdint>

#define VENGINE_TESSEL_INTERFACE_VERSION "VEngineTessel001"

// Root panels the engine keeps.
enum EngineRootPanel : int32_t {
    ENGINE_PANEL_ROOT = 0,
    ENGINE_PANEL_GAMEUI = 1,
    ENGINE_PANEL_CLIENT_MODULE = 2,
    ENGINE_PANEL_TOOLS = 3,
    // The layer of the engine-facing panels drawn over the client's.
    ENGINE_PANEL_GLOBALS = 6,
};

class IEngineTessel {
public:
    // Toolkit handle of one of the engine's root panels; 0 when absent.
    virtual uint32_t GetPanel(int32_t rootPanel) = 0;
    // True while the engine's own game menu shows.
    virtual bool IsGameUIVisible() = 0;

protected:
    ~IEngineTessel() = default;
};
