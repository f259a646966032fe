#include "game/ui/mode.h"

#include "frame/engineinterfaces.h"
#include "game/ui/viewport.h"
#include "hud/panelmetaclassmgr.h"

namespace {
qm::client::mode g_GameClientMode;
qm::client::mode_manager g_ModeManager;
}  // namespace

IClientMode* Get_GameClientMode() { return &g_GameClientMode; }
IVModeManager* Get_ModeManager() { return &g_ModeManager; }

namespace qm::client {

void mode::CreateViewport() {
    delete m_pViewport;
    m_pViewport = new qm::dialog::viewport;
    m_pViewport->Start(g_pGameUIFuncs, g_pGameEventManager);
}

void mode_manager::Init() {
    // The in-world screens' panel recipes.
    Get_PanelMetaClassMgr()->LoadDefinitionFile("scripts/tessel_screens.txt");
    g_pClientMode = Get_GameClientMode();
}

void mode_manager::LevelInit(const char* mapName) {
    if (g_pClientMode) g_pClientMode->LevelInit(mapName);
}

void mode_manager::LevelShutdown() {
    if (g_pClientMode) g_pClientMode->LevelShutdown();
}

}  // namespace qm::client
