/*
 * Creates, hands out and destroys the single root panel of the client. Create_ClientRootPanel must
 * run before the getters return anything but 0 or null, and Destroy_ClientRootPanel takes them
 * back to that state. Between the two, the panel keeps to the screen's size and starts the theme
 * at its first tick.
 */
#include "game/ui/rootpanel.h"

#include <new>

#include "engine/enginetessel.h"
#include "engine/tessel.h"
#include "frame/cdll_client_int.h"
#include "game/ui/music.h"
#include "tessel/toolkit.h"

namespace {
// Owned here; the getters lend it out, so a pointer taken from them must not be used after
// Destroy_ClientRootPanel.
qm::dialog::root* g_pClientRoot = nullptr;
constexpr const char* kThemeSong = "sound/music/qm_theme.mp3";
}  // namespace

namespace qm::dialog {

root::root(uint32_t parent) : tessel::Panel(nullptr, "QM Root Panel") {
    ReparentToHandle(parent);
    SetContentPainted(false);
    SetBorderPainted(false);
    SetBackgroundPainted(false);
    SetAfterChildrenPainted(true);
    CoverScreen();
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), 0);
}

void root::CoverScreen() {
    // Both stay 0 when there is no surface service, which leaves an empty rectangle until the next
    // scheme application.
    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    SetRect(0, 0, wide, tall);
}

void root::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    CoverScreen();
}

// Once per module life, whatever the player is doing: the theme replaces
// another song that happens to play.
void root::Tick() {
    if (theme_started) return;
    // Set before the file is opened, so a song that fails to open is not tried again at each tick.
    theme_started = true;
    qm::media::music& player = qm::media::music::instance();
    if (player.open(kThemeSong)) player.play(true);
}

}  // namespace qm::dialog

void Create_ClientRootPanel() {
    const uint32_t parent = g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_CLIENT_MODULE) : 0;
    g_pClientRoot = new (std::nothrow) qm::dialog::root(parent);
}

void Destroy_ClientRootPanel() {
    delete g_pClientRoot;
    g_pClientRoot = nullptr;
}

uint32_t Get_ClientRootPanel() { return g_pClientRoot ? g_pClientRoot->GetHandle() : 0u; }

qm::dialog::root* Get_ClientRoot() { return g_pClientRoot; }
