// The global panels and the viewport layout come with the HUD and panel
// code; start-up already connects the toolkit and makes the root panel.
#include "hud/clientgui.h"

#include "engine/tessel.h"
#include "game/ui/rootpanel.h"
#include "hud/hudtexturehandleproperty.h"
#include "tessel/toolkit.h"

namespace {
tessel::IInputInternal* g_pInputInternal = nullptr;
CViewportClientSystem g_ViewportClientSystem;
}  // namespace

bool ClientGui_Startup(CreateInterfaceFn appSystemFactory) {
    CreateInterfaceFn factories[] = {appSystemFactory};
    if (!tessel::ConnectInterfaces("CLIENT", factories, 1)) return false;
    g_pInputInternal =
        static_cast<tessel::IInputInternal*>(appSystemFactory(TESSEL_INPUTINTERNAL_INTERFACE_VERSION, nullptr));
    if (!g_pInputInternal) return false;
    tessel::SetInputInternal(g_pInputInternal);
    HudTextureHandleProperty_Register();
    Create_ClientRootPanel();
    return Get_ClientRootPanel() != 0;
}

void ClientGui_CreateGlobalPanels() {}

void ClientGui_Shutdown() {
    Destroy_ClientRootPanel();
    g_pInputInternal = nullptr;
    tessel::DisconnectInterfaces();
}

CViewportClientSystem* Get_ViewportClientSystem() { return &g_ViewportClientSystem; }
