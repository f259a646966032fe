// Client GUI start-up and shutdown: the toolkit connection, the client root
// panel and the engine-facing global panels; the per-frame loading and
// paused pictures.
#pragma once
#include "engine/interface.h"
#include "frame/gamesystem.h"

// Connects the toolkit for the module "CLIENT", binds the internal input
// service, registers the HUD icon property type (first call only) and
// creates the client root panel; false when any step fails.
bool ClientGui_Startup(CreateInterfaceFn appSystemFactory);
inline bool ClientGuiStartup(CreateInterfaceFn appSystemFactory) { return ClientGui_Startup(appSystemFactory); }
// The seven global panels, under the engine's global and tools layers.
void ClientGui_CreateGlobalPanels();
inline void ClientGui_CreatePanels() { ClientGui_CreateGlobalPanels(); }
// The seven global panels destroyed, in the reverse order of creation.
void ClientGui_DestroyPanels();
// The root first, then the global panels in reverse order, the client
// mode's viewport and the toolkit connection.
void ClientGui_Shutdown();
// Every frame before the HUD is drawn: the loading disc follows the
// engine's loading screen and pause.
void ClientGui_UpdateLoadingAndPaused();

// Lays the client mode out when the game systems start.
class CViewportClientSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "CViewportClientSystem"; }
    bool Init() override;
};

CViewportClientSystem* Get_ViewportClientSystem();
