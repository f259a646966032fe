// Client GUI start-up and shutdown: the toolkit connection, the client root
// panel and the engine-facing global panels.
#pragma once
#include "engine/interface.h"
#include "frame/gamesystem.h"

// Connects the toolkit for the module "CLIENT", binds the internal input
// service and creates the client root panel; false when any step fails.
bool ClientGui_Startup(CreateInterfaceFn appSystemFactory);
void ClientGui_CreateGlobalPanels();
void ClientGui_Shutdown();

class CViewportClientSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "CViewportClientSystem"; }
};

CViewportClientSystem* Get_ViewportClientSystem();
