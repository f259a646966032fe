#include "game/ui/mode.h"

#include <cstdio>

#include "engine/engineclient.h"
#include "engine/tesselsurface.h"
#include "entities/c_baseplayer.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "game/ui/mapoverview.h"
#include "game/ui/viewport.h"
#include "hud/panelmetaclassmgr.h"
#include "lattice/convar.h"
#include "tessel/toolkit.h"

namespace {

qm::client::mode g_GameClientMode;
qm::client::mode_manager g_ModeManager;

KeyButtonState g_ShowMinimap{};
KeyButtonState g_ShowTeamPlayer{};

// Team numbers from here on are playing teams (0 unassigned, 1 spectators).
constexpr int32_t kFirstPlayingTeam = 2;
// What the console takes in one line of "browse"'s making.
constexpr int32_t kBrowseCommandBytes = 512;

// Every show command needs the game's viewport and a game to show it in.
bool Guarded() { return g_pViewPort && g_pEngineClient && g_pEngineClient->IsInGame(); }

// The build and call menus belong to a living player of a playing team.
bool PlayingAndAlive() {
    if (!Guarded()) return false;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    return player && player->GetTeamNumber() >= kFirstPlayingTeam && player->IsLiving();
}

void ShowTeam() {
    if (Guarded()) g_pViewPort->ShowPanelByName("team", true);
}
void ShowGarden() {
    if (PlayingAndAlive()) g_pViewPort->ShowPanelByName("buy_structure", true);
}
void ShowCall() {
    if (PlayingAndAlive()) g_pViewPort->ShowPanelByName("call_menu", true);
}

void ShowMinimapDown() {
    if (!Guarded()) return;
    KeyButton_Down(&g_ShowMinimap, true);
    if (CMapOverview* overview = Get_MapOverview()) overview->SetMode(CMapOverview::kModeLarge);
}
void ShowMinimapUp() {
    if (!Guarded()) return;
    KeyButton_Up(&g_ShowMinimap, true);
    if (CMapOverview* overview = Get_MapOverview()) overview->SetMode(CMapOverview::kModeOff);
}

void ShowTeamPlayerDown() {
    if (Guarded()) KeyButton_Down(&g_ShowTeamPlayer, true);
}
void ShowTeamPlayerUp() {
    if (Guarded()) KeyButton_Up(&g_ShowTeamPlayer, true);
}

void Nothing() {}

// The address goes between double quotes into a console line: a quote
// would end it early and a ';' or a line break would start a command of the
// sender's choosing, so any of those, or another control character, refuses
// the whole request.
bool SafeInQuotes(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c == '"' || *c == ';' || *c < 0x20 || *c == 0x7f) return false;
    return true;
}

void Browse() {
    if (!Guarded() || g_pEngineClient->Cmd_Argc() != 2) return;
    const char* address = g_pEngineClient->Cmd_Argv(1);
    if (!address || !SafeInQuotes(address)) return;
    char command[kBrowseCommandBytes];
    const int written = std::snprintf(command, sizeof command, "show_info 2 \"%s\" \"%s\"", address, address);
    // A cut line would lose its closing quote; such an address is not run.
    if (written < 0 || written >= kBrowseCommandBytes) return;
    g_pEngineClient->ClientCmd(command);
}

ConCommand show_team_down("+show_team", ShowTeam, "Display team selection");
ConCommand show_team_up("-show_team", Nothing);
ConCommand show_garden_down("+show_garden", ShowGarden, "Display garden selection");
ConCommand show_garden_up("-show_garden", Nothing);
ConCommand show_call_down("+show_call", ShowCall, "");
ConCommand show_call_up("-show_call", Nothing);
ConCommand show_minimap_down("+show_minimap", ShowMinimapDown);
ConCommand show_minimap_up("-show_minimap", ShowMinimapUp);
ConCommand show_team_player_down("+show_team_player", ShowTeamPlayerDown);
ConCommand show_team_player_up("-show_team_player", ShowTeamPlayerUp);
// The server opens these itself; the key bindings of both halves must still
// resolve.
ConCommand show_taunt_down("+show_taunt", Nothing, "Display taunt selection");
ConCommand show_taunt_up("-show_taunt", Nothing);
ConCommand show_telepatic_down("+show_telepatic", Nothing, "Display telepatic transmission selection");
ConCommand show_telepatic_up("-show_telepatic", Nothing);
ConCommand show_overlay_down("+show_overlay", Nothing);
ConCommand show_overlay_up("-show_overlay", Nothing);
ConCommand browse("browse", Browse, "Browse on the specified url");

ConVar cl_autohelp("cl_autohelp", "1", 128, "Enable/disable automatic help");
ConVar mat_bloom("mat_bloom", "0", 0, "Enable/disable HDR/Bloom");
ConVar mat_bloom_exposure("mat_bloom_exposure", "0.5", 0, "Exposure level");

int32_t ProportionalValue(int32_t value) {
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    if (!schemes) return value;
    return schemes->GetProportionalScaledValueEx(schemes->GetDefaultScheme(), value);
}

}  // namespace

ConVar mp_forcecamera("mp_forcecamera", "0", 8192, "Restricts spectator modes for dead players");
// The server's setting, registered so the console knows it; the client
// itself never reads it.
ConVar mp_allowspectators("mp_allowspectators", "1.0", 0x2000,
                          "toggles whether the server allows spectator mode or not");
ConVar cl_showtextmsg("cl_showtextmsg", "1", 128, "Enable/disable text messages printing on the screen");

IClientMode* Get_GameClientMode() { return &g_GameClientMode; }
IVModeManager* Get_ModeManager() { return &g_ModeManager; }

namespace qm::client {

void mode::CreateViewport() {
    delete m_pViewport;
    m_pViewport = new qm::dialog::viewport;
    m_pViewport->Start(g_pGameUIFuncs, g_pGameEventManager);
}

void mode::FireGameEvent(IGameEvent* event) { ClientModeShared::FireGameEvent(event); }

void mode_manager::Init() {
    g_pClientMode = Get_GameClientMode();
    // The in-world screens' panel recipes.
    Get_PanelMetaClassMgr()->LoadDefinitionFile("scripts/tessel_screens.txt");
}

void mode_manager::LevelInit(const char* mapName) {
    if (g_pClientMode) g_pClientMode->LevelInit(mapName);
}

void mode_manager::LevelShutdown() {
    if (g_pClientMode) g_pClientMode->LevelShutdown();
}

KeyButtonState& show_minimap_button() { return g_ShowMinimap; }
KeyButtonState& show_team_player_button() { return g_ShowTeamPlayer; }

}  // namespace qm::client

int32_t Scale_Horizontal(int32_t value) {
    const int32_t width = Get_ScreenWidth();
    // A screen wider than 4:3: the layout's 640 units span its full width.
    if (ProportionalValue(640) != width)
        return static_cast<int32_t>(static_cast<double>(width) * value * 0.0015625);
    return ProportionalValue(value);
}

int32_t Scale_Vertical(int32_t value) { return ProportionalValue(value); }
