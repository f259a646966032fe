/*
 * Brings the client's GUI up and down and feeds the loading disc its state. ClientGui_Startup has
 * to succeed before panels are made, as it connects the toolkit they live in; ClientGui_Shutdown
 * removes the panels and the viewport before it cuts that connection. The global panels hang under
 * two engine layers, and ClientGui_UpdateLoadingAndPaused only reads engine state, so it can run
 * on each frame.
 */
#include "hud/clientgui.h"

#include "engine/engineclient.h"
#include "engine/enginetessel.h"
#include "engine/tessel.h"
#include "frame/clientmode.h"
#include "frame/engineinterfaces.h"
#include "game/ui/rootpanel.h"
#include "hud/centerprint.h"
#include "hud/debugoverlaypanel.h"
#include "hud/fpspanel.h"
#include "hud/hudtexturehandleproperty.h"
#include "hud/loadingdisc.h"
#include "hud/messagechars.h"
#include "hud/netgraphpanel.h"
#include "hud/textmessagepanel.h"
#include "lattice/convar.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace {

tessel::IInputInternal* g_pInputInternal = nullptr;
CViewportClientSystem g_ViewportClientSystem;

ConVar cl_showpausedimage("cl_showpausedimage", "1", 0, "Show the 'Paused' image when game is paused.");

void PanelAnimationCommand() {
    // A count of 2 is the command and one panel name; any other count prints the maps of all
    // panels.
    if (g_pEngineClient && g_pEngineClient->Cmd_Argc() == 2)
        tessel::PrintAnimationMaps(g_pEngineClient->Cmd_Argv(1));
    else
        tessel::PrintAnimationMaps(nullptr);
}
ConCommand cl_panelanimation("cl_panelanimation", &PanelAnimationCommand,
                             "Shows panel animation variables: <panelname | blank for all panels>.");

}  // namespace

bool CViewportClientSystem::Init() {
    if (g_pClientMode) g_pClientMode->Layout();
    return true;
}

bool ClientGui_Startup(CreateInterfaceFn appSystemFactory) {
    CreateInterfaceFn factories[] = {appSystemFactory};
    if (!tessel::ConnectInterfaces("CLIENT", factories, 1)) return false;
    g_pInputInternal =
        static_cast<tessel::IInputInternal*>(appSystemFactory(TESSEL_INPUTINTERNAL_INTERFACE_VERSION, nullptr));
    // The toolkit gets the input service only once it is known to exist; without it start-up stops
    // before the root panel is made.
    if (!g_pInputInternal) return false;
    tessel::SetInputInternal(g_pInputInternal);
    // Only the first call registers: the converter list keeps what it got.
    HudTextureHandleProperty_Register();
    Create_ClientRootPanel();
    return Get_ClientRootPanel() != 0;
}

void ClientGui_CreateGlobalPanels() {
    // Without the engine's service the parent handle is 0 and the panels are still created.
    const uint32_t globals = g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_GLOBALS) : 0;
    const uint32_t tools = g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_TOOLS) : 0;
    Get_TextMessagePanel()->Create(globals);
    Get_CenterPrint()->Create(globals);
    Get_LoadingDisc()->Create(globals);
    Get_MessageChars()->Create(globals);
    Get_FPSPanel()->Create(tools);
    Get_NetGraphPanel()->Create(tools);
    Get_DebugOverlayPanel()->Create(globals);
}

void ClientGui_DestroyPanels() {
    Get_DebugOverlayPanel()->Destroy();
    Get_NetGraphPanel()->Destroy();
    Get_FPSPanel()->Destroy();
    Get_MessageChars()->Destroy();
    Get_LoadingDisc()->Destroy();
    Get_CenterPrint()->Destroy();
    Get_TextMessagePanel()->Destroy();
}

void ClientGui_Shutdown() {
    Destroy_ClientRootPanel();
    ClientGui_DestroyPanels();
    // The viewport belongs to the client mode, which deletes it here.
    if (g_pClientMode) g_pClientMode->ShutdownViewport();
    // Dropped before the toolkit is disconnected, so no stale pointer to its service remains here.
    g_pInputInternal = nullptr;
    tessel::DisconnectInterfaces();
}

void ClientGui_UpdateLoadingAndPaused() {
    if (!g_pEngineClient) return;
    const bool demo = g_pEngineClient->IsPlayingDemo();
    ILoadingDisc* disc = g_pLoadingDisc;
    // Demo playback hides both pictures, though the engine may be loading or paused.
    disc->SetLoadingVisible(g_pEngineClient->IsDrawingLoadingImage() && !demo);
    const bool gameMenu = g_pEngineTessel && g_pEngineTessel->IsGameUIVisible();
    // The paused picture gives way to the game menu, to cl_showpausedimage 0 and to an engine that
    // holds it back.
    disc->SetPausedVisible(!gameMenu && cl_showpausedimage.GetInt() != 0 && g_pEngineClient->IsPaused() &&
                           !g_pEngineClient->HoldsBackPausedImage() && !demo);
}

CViewportClientSystem* Get_ViewportClientSystem() { return &g_ViewportClientSystem; }
