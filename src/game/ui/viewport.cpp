/*
 * Puts the game's UI viewport into service: it makes itself reachable through g_pViewPort, adds
 * the localisation file, creates the panels and, during a game, hides the main menu's windows. The
 * constructor builds the three toolkit maps before it sets the global, through which other dialogs
 * show panels by name. CreateDefaultPanels hands the panels to the base viewport; RunFrame then
 * walks that list by index, and GetTopMargin looks one of them up by name.
 */
#include "game/ui/viewport.h"

#include <cstring>
#include <new>

#include "engine/engineclient.h"
#include "engine/tesselsurface.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "game/ui/choice.h"
#include "game/ui/classselection.h"
#include "game/ui/credits.h"
#include "game/ui/mapoverview.h"
#include "game/ui/music_play_list.h"
#include "game/ui/music_player.h"
#include "game/ui/queenselection.h"
#include "game/ui/score_board.h"
#include "game/ui/spectator.h"
#include "game/ui/structuremenus.h"
#include "game/ui/teamselection.h"
#include "game/ui/textwindow.h"
#include "hud/hudmanager.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

constexpr const char* kLocalisationFile = "resource/qm_%language%.txt";

const char* ViewportClassName() { return "viewport"; }

// The main menu's windows; a game in progress closes them.
bool BelongsToMainMenu(const char* name) {
    // The comparison is exact and case-sensitive, so these strings must stay equal to what the
    // panels return from GetName. A window renamed elsewhere would simply stay open in a game.
    return std::strcmp(name, "credits") == 0 || std::strcmp(name, "music_play_list") == 0 ||
           std::strcmp(name, "music_player") == 0;
}

// One 480th of the screen height, rounded as the layout files were measured
// with: the margin is formed from it and truncated once, so on a screen
// height that is an exact multiple of 240 it comes out one pixel short.
constexpr double kPerRow = 0.0020833333;
// Rows of the 480-row layout the spectator bar takes.
constexpr double kSpectatorBarRows = 52.0;

}  // namespace

namespace qm::dialog {

viewport::viewport() {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    g_pViewPort = this;
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService())
        localize->AddFile(tessel::GetFileService(), kLocalisationFile, nullptr);
}

tessel::MessageMap* viewport::GetMessageMap() {
    // The static's initialiser runs once, on the first call, so the map is linked to its base a
    // single time and later calls return the same pointer. The base call is qualified because an
    // unqualified one would re-enter this function while the static is still being initialised.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("viewport");
        tessel::LinkMessageMap(m, CBaseViewport::GetMessageMap(), &ViewportClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* viewport::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("viewport");
        tessel::LinkAnimationMap(m, CBaseViewport::GetAnimationMap(), &ViewportClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* viewport::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("viewport");
        tessel::LinkKeyBindingMap(m, CBaseViewport::GetKeyBindingMap(), &ViewportClassName);
        return m;
    }();
    return map;
}

void viewport::CreateDefaultPanels() {
    IViewPort* self = this;
    // A failed allocation hands null on; the base refuses it with a message.
    AddNewPanel(new (std::nothrow) score_board(self));
    AddNewPanel(new (std::nothrow) text_window(self));
    AddNewPanel(new (std::nothrow) spectator(self));
    AddNewPanel(new (std::nothrow) spectator_menu(self));
    AddNewPanel(new (std::nothrow) team_selection(self));
    AddNewPanel(new (std::nothrow) class_selection(self));
    AddNewPanel(new (std::nothrow) queen_selection(self));
    AddNewPanel(new (std::nothrow) buy_structure(self));
    AddNewPanel(new (std::nothrow) call_menu(self));
    AddNewPanel(new (std::nothrow) taunt(self));
    AddNewPanel(new (std::nothrow) telepatic(self));
    AddNewPanel(new (std::nothrow) votemap(self));
    AddNewPanel(new (std::nothrow) CMapOverview(self));
    AddNewPanel(new (std::nothrow) credits);
    AddNewPanel(new (std::nothrow) music_player);
    AddNewPanel(new (std::nothrow) music_play_list);
}

void viewport::ApplyScheme(tessel::IScheme* scheme) {
    // Goes straight to the toolkit panel's version rather than CBaseViewport's. The background is
    // switched off after it, so a setting made there does not last.
    tessel::Panel::ApplyScheme(scheme);
    g_HudManager.LoadSchemeColors(scheme);
    SetBackgroundPainted(false);
}

void viewport::RunFrame() {
    CBaseViewport::RunFrame();
    if (!g_pEngineClient || !g_pEngineClient->IsInGame()) return;
    for (int32_t i = 0; i < PanelCount(); ++i) {
        IViewPortPanel* panel = PanelAt(i);
        // A window whose NeedsUpdate returns false is passed over, whatever its name. The
        // visibility test keeps ShowPanel from being called every frame on a window already
        // hidden.
        if (panel->NeedsUpdate() && panel->IsVisible() && BelongsToMainMenu(panel->GetName()))
            panel->ShowPanel(false);
    }
}

int32_t viewport::GetTopMargin() {
    const double row = static_cast<double>(Get_ScreenHeight()) * kPerRow;
    // At 1080 rows, row is just under 2.25 and base is 4; with the bar shown, nearly 117 plus 4
    // truncates to 120. At 480 rows the two results are 1 and 52.
    const int32_t base = static_cast<int32_t>(row * 2.0);
    IViewPortPanel* bar = FindPanelByName("specgui");
    if (bar && bar->IsVisible()) return static_cast<int32_t>(row * kSpectatorBarRows + static_cast<double>(base));
    return base;
}

}  // namespace qm::dialog
