/*
 * Owns a list of named panels plus a separate background frame and steers which of them are on
 * screen. Start builds the background and the default panels and subscribes to map changes; after
 * that, console commands and game events go through ShowPanelByName to ShowPanel, which tracks the
 * active panel and one remembered predecessor. RunFrame repairs that pair when the active panel is
 * no longer visible, advances the animations and watches the client root's size. A screen size
 * change deletes the panels and creates the default ones again, so panel pointers must not be kept
 * across it. Two globals publish the object from constructor to destructor.
 */
#include "hud/baseviewport.h"

#include <cstring>

#include "engine/engineclient.h"
#include "engine/enginetessel.h"
#include "engine/globals.h"
#include "engine/tessel.h"
#include "engine/tesselsurface.h"
#include "frame/clientmode.h"
#include "frame/engineinterfaces.h"
#include "hud/hudmanager.h"
#include "hud/hudsize.h"
#include "lattice/color.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

IViewPort* g_pViewPort = nullptr;

namespace {

// Set and cleared together with g_pViewPort, but typed as the concrete class for Get_Viewport.
CBaseViewport* g_pViewport = nullptr;

constexpr const char* kAnimationScript = "scripts/HudAnimations.txt";
constexpr const char* kHudLayout = "scripts/HudLayout.res";

void ShowPanelCommand(bool state) {
    // The count includes the command itself, so "showpanel specgui" gives 2 and passes; a missing
    // or an extra argument makes the command do nothing.
    if (!g_pEngineClient || g_pEngineClient->Cmd_Argc() != 2 || !g_pViewPort) return;
    g_pViewPort->ShowPanelByName(g_pEngineClient->Cmd_Argv(1), state);
}
ConCommand showpanel("showpanel", [] { ShowPanelCommand(true); }, "Shows a viewport panel <name>");
ConCommand hidepanel("hidepanel", [] { ShowPanelCommand(false); }, "Hides a viewport panel <name>");

ConVar hud_autoreloadscript("hud_autoreloadscript", "0", 0,
                            "Automatically reloads the animation script each time one is ran");
ConVar cl_leveloverviewmarker("cl_leveloverviewmarker", "0", 0x4000);

const char* ViewportClassName() { return "CBaseViewport"; }

tessel::PanelHandle EngineClientModulePanel() {
    return g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_CLIENT_MODULE) : 0;
}

}  // namespace

CBaseViewport* Get_Viewport() { return g_pViewport; }

// ---- the background ----

CBaseViewport::CBackGroundPanel::CBackGroundPanel() : tessel::Frame(nullptr, "ViewPortBackGround", true) {
    SetSchemeByName("ClientScheme");
    SetTitleBarShown(false);
    SetMovable(false);
    SetResizable(false);
    SetProportionalMode(true);
}

void CBaseViewport::CBackGroundPanel::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Frame::ApplyScheme(scheme);
    // Runs after the base class has applied the scheme, so this colour is the one that stays. The
    // fallback has alpha 0, so a scheme without "ViewportBG" gives an invisible background.
    SetBackgroundColor(LookupSchemeColor("ViewportBG", Color(0, 0, 0, 0), scheme));
}

void CBaseViewport::CBackGroundPanel::DoLayout() {
    int32_t wide = 0, tall = 0;
    Get_HudSize(wide, tall);
    // The rectangle is set before the base layout runs, so the frame arranges itself for the
    // current HUD size and not the previous one.
    SetRect(0, 0, wide, tall);
    tessel::Frame::DoLayout();
}

// ---- the viewport ----

CBaseViewport::CBaseViewport() : tessel::EditablePanel(nullptr, "CBaseViewport") {
    // The three calls build the class's maps when the first viewport is constructed; later
    // viewports get the same maps back.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    g_pViewport = this;
    g_pViewPort = this;
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
    // The viewport belongs to the client mode, which deletes it; the client
    // root it hangs under must not delete it first.
    SetDeleteWithParent(false);

    // A missing scheme service or a failed load is not fatal: the viewport keeps the scheme it
    // already had, and the controller below copies whichever one is in force.
    if (tessel::ISchemeService* schemes = tessel::GetSchemeService())
        if (const tessel::SchemeHandle scheme = schemes->LoadSchemeFromFileEx(
                EngineClientModulePanel(), "resource/ClientScheme.res", "ClientScheme"))
            SetSchemeHandle(scheme);
    SetProportionalMode(true);

    m_pAnimController = new tessel::AnimationController(this);
    m_pAnimController->SetSchemeHandle(GetScheme());
    m_pAnimController->SetProportionalMode(true);
    m_pAnimController->UseScriptFile(GetHandle(), kAnimationScript, false);
}

CBaseViewport::~CBaseViewport() {
    m_bStarted = false;
    // The viewport goes at module shutdown, when the toolkit runs no more
    // frames for this module: a background marked for deletion now would
    // never be deleted. With a parent, the parent deletes it.
    if (!m_bHasParent) delete GetBackGround();
    // Cleared before RemoveAllPanels, which would otherwise look the background up again and mark
    // it for deletion.
    m_pBackGround = nullptr;
    RemoveAllPanels();
    // The event manager was given this object's address in Start, so it must drop it before the
    // object goes.
    if (m_pGameEventManager) m_pGameEventManager->RemoveListener(this);
    // Each global is cleared only if it still names this object, so destroying an old viewport
    // leaves a newer one published.
    if (g_pViewport == this) g_pViewport = nullptr;
    if (g_pViewPort == this) g_pViewPort = nullptr;
}

tessel::MessageMap* CBaseViewport::GetMessageMap() {
    // The map is built once, on the first call, and shared by all instances. The base call is
    // qualified on purpose: an unqualified one would be virtual and come back into this function
    // while the static is still being initialised. The two getters below work the same way.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CBaseViewport");
        tessel::LinkMessageMap(m, EditablePanel::GetMessageMap(), &ViewportClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* CBaseViewport::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("CBaseViewport");
        tessel::LinkAnimationMap(m, EditablePanel::GetAnimationMap(), &ViewportClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* CBaseViewport::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("CBaseViewport");
        tessel::LinkKeyBindingMap(m, EditablePanel::GetKeyBindingMap(), &ViewportClassName);
        return m;
    }();
    return map;
}

void CBaseViewport::CreateBackGround() {
    // The old pointer is overwritten without a delete, so an earlier background has to be removed
    // first, as OnScreenSizeChanged does through RemoveAllPanels.
    m_pBackGround = new CBackGroundPanel;
    // The handle is recorded along with the pointer because GetBackGround relies on it to tell
    // whether the frame still exists.
    m_hBackGround = tessel::Panel::ToolkitHandleOf(m_pBackGround->GetHandle());
    m_pBackGround->SetZOrder(-20);
    m_pBackGround->SetShown(false);
}

void CBaseViewport::Start(IGameUIFuncs* gameUIFuncs, IGameEventManager2* events) {
    m_pGameUIFuncs = gameUIFuncs;
    m_pGameEventManager = events;
    CreateBackGround();
    // Does nothing in this class; a derived viewport overrides it and adds its panels through
    // AddNewPanel.
    CreateDefaultPanels();
    if (m_pGameEventManager) m_pGameEventManager->AddListener(this, "game_newmap", false);
    m_bStarted = true;
}

bool CBaseViewport::AddNewPanel(IViewPortPanel* panel) {
    if (!panel) {
        DevMsg("CBaseViewport::AddNewPanel: NULL panel.\n");
        return false;
    }
    // Names are kept unique because lookup by name returns the first match, and a second panel of
    // the same name could never be reached that way.
    if (FindPanelByName(panel->GetName())) {
        DevMsg("CBaseViewport::AddNewPanel: panel with name '%s' already exists.\n", panel->GetName());
        return false;
    }
    m_Panels.Append(panel);
    panel->SetParent(GetHandle());
    // The viewport deletes its panels; whatever parent they hang under
    // (the client root after a reparent) must not delete them first.
    if (tessel::Panel* owned = tessel::Panel::FromHandle(panel->GetVPanel())) owned->SetDeleteWithParent(false);
    return true;
}

IViewPortPanel* CBaseViewport::FindPanelByName(const char* name) {
    if (!name) return nullptr;
    // Case matters: "SpecGUI" does not find "specgui".
    for (IViewPortPanel* panel : m_Panels)
        if (std::strcmp(panel->GetName(), name) == 0) return panel;
    return nullptr;
}

void CBaseViewport::ShowPanel(IViewPortPanel* panel, bool state) {
    if (!panel) return;
    // Only input panels take part in the active bookkeeping when shown; others are simply made
    // visible beside the active one. Example: with A active, showing B hides A, remembers it as
    // the last panel and makes B active. Hiding B then makes A active again, shows it and empties
    // the memory. The memory is one deep: showing C while B is active replaces A with B.
    if (state && panel->HasInputElements()) {
        // During demo playback a request to show an input panel is dropped before any state
        // changes, except on Spectator TV.
        if (g_pEngineClient && g_pEngineClient->IsPlayingDemo() && !g_pEngineClient->IsSpectatorTV()) return;
        // Showing the panel that is already active must not enter this block, or it would be
        // hidden and remembered as its own predecessor.
        if (m_pActivePanel && m_pActivePanel != panel) {
            m_pLastActivePanel = m_pActivePanel;
            m_pActivePanel->ShowPanel(false);
        }
        m_pActivePanel = panel;
    } else if (!state) {
        if (panel == m_pActivePanel) m_pActivePanel = nullptr;
        if (m_pLastActivePanel) {
            m_pActivePanel = m_pLastActivePanel;
            m_pLastActivePanel = nullptr;
            m_pActivePanel->ShowPanel(true);
        }
    }
    panel->ShowPanel(state);
    UpdateAllPanels();
}

void CBaseViewport::ShowPanelByName(const char* name, bool state) {
    if (!name) return;
    // "all" and "active" are tested before the lookup, so a panel with either name cannot be
    // addressed here. An unknown name yields null from FindPanelByName, which ShowPanel ignores.
    if (std::strcmp(name, "all") == 0) {
        for (int32_t i = 0; i < m_Panels.Count(); ++i) ShowPanel(m_Panels[i], state);
    } else if (std::strcmp(name, "active") == 0) {
        if (m_pActivePanel) ShowPanel(m_pActivePanel, state);
    } else {
        ShowPanel(FindPanelByName(name), state);
    }
}

void CBaseViewport::UpdateAllPanels() {
    for (int32_t i = 0; i < m_Panels.Count(); ++i)
        if (m_Panels[i]->IsVisible()) m_Panels[i]->Update();
}

void CBaseViewport::ShowBackGround(bool state) {
    if (CBackGroundPanel* background = GetBackGround()) background->SetShown(state);
}

void CBaseViewport::FireGameEvent(IGameEvent* event) {
    if (!event || !event->GetName() || std::strcmp(event->GetName(), "game_newmap") != 0) return;
    // Hiding comes first; in the other order "specgui" would be hidden again straight after being
    // shown.
    ShowPanelByName("all", false);
    if (g_pEngineClient && g_pEngineClient->IsSpectatorTV()) ShowPanelByName("specgui", true);
}

void CBaseViewport::RunFrame() {
    // The active panel can become invisible without ShowPanel being told. The remembered panel
    // then takes its place, or the viewport is left with no active panel, which IsIdle reports as
    // idle.
    if (m_pActivePanel && !m_pActivePanel->IsVisible()) {
        if (m_pLastActivePanel) {
            // Assigned before the ShowPanel call so that it sees the panel as already active and
            // skips its swap, which would otherwise remember the hidden panel.
            m_pActivePanel = m_pLastActivePanel;
            ShowPanel(m_pActivePanel, true);
            m_pLastActivePanel = nullptr;
        } else {
            m_pActivePanel = nullptr;
        }
    }
    if (m_pAnimController) {
        if (g_pGlobals) m_pAnimController->AdvanceTime(g_pGlobals->curtime);
        // Copied every frame, so a change of the console variable takes effect without reloading
        // anything.
        m_pAnimController->SetReloadOnStart(hud_autoreloadscript.GetInt() != 0);
    }
    for (int32_t i = 0; i < m_Panels.Count(); ++i)
        if (m_Panels[i]->NeedsUpdate() && m_Panels[i]->IsVisible()) m_Panels[i]->Update();

    const tessel::PanelHandle root = EngineClientModulePanel();
    tessel::IPanelService* panels = tessel::GetPanelService();
    if (root && panels) {
        int32_t wide = 0, tall = 0;
        panels->GetSize(root, wide, tall);
        // The stored size starts at -1 by -1, so the first frame with a root of real size always
        // triggers a layout; later ones do so only when the size differs. The new size is stored
        // before the call, so one change causes one layout.
        if (wide != m_nRootWide || tall != m_nRootTall) {
            m_nRootWide = wide;
            m_nRootTall = tall;
            if (g_pClientMode) g_pClientMode->Layout();
        }
    }
    tessel::EditablePanel::RunFrame();
}

void CBaseViewport::Paint() {
    const int32_t marker = cl_leveloverviewmarker.GetInt();
    if (marker <= 0) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    surface->DrawSetColor(255, 0, 0, 255);
    // The two lines are the right and bottom edges of a square from the top-left corner. With a
    // value of 100 they run from (100, 0) and from (0, 100), and meet at (100, 100).
    surface->DrawLine(marker, 0, marker, marker);
    surface->DrawLine(0, marker, marker, marker);
}

void CBaseViewport::ReloadScheme(const char* schemeFile) {
    if (schemeFile) {
        if (tessel::ISchemeService* schemes = tessel::GetSchemeService()) {
            if (const tessel::SchemeHandle scheme =
                    schemes->LoadSchemeFromFileEx(EngineClientModulePanel(), schemeFile, "HudScheme")) {
                // The viewport and its animation controller are switched together, and only after
                // a successful load; on failure both keep their former scheme.
                SetSchemeHandle(scheme);
                if (m_pAnimController) m_pAnimController->SetSchemeHandle(scheme);
            }
        }
        SetProportionalMode(true);
    }
    // From here on the steps run with or without a scheme file, so passing null still reloads the
    // script, the layout and the icons.
    if (m_pAnimController) m_pAnimController->UseScriptFile(GetHandle(), kAnimationScript, true);
    SetProportionalMode(true);
    LoadLayoutFile(kHudLayout);
    g_HudManager.RefreshIconTables();
    ScheduleLayout(true, true);
    g_HudManager.ResetHUD();
}

void CBaseViewport::OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) {
    tessel::EditablePanel::OnScreenSizeChanged(oldWide, oldTall);
    ReloadScheme(nullptr);
    // RemoveAllPanels also drops the background, so both are rebuilt below. Only panels added by
    // CreateDefaultPanels come back; the background must exist again before its handle is used in
    // the last line.
    RemoveAllPanels();
    CreateBackGround();
    CreateDefaultPanels();
    if (tessel::IPanelService* panels = tessel::GetPanelService()) panels->MoveToBack(m_pBackGround->GetHandle());
}

void CBaseViewport::RemoveAllPanels() {
    tessel::IPanelService* panels = tessel::GetPanelService();
    for (int32_t i = 0; i < m_Panels.Count(); ++i) {
        IViewPortPanel* panel = m_Panels[i];
        const tessel::PanelHandle handle = panel->GetVPanel();
        // A viewport panel is a toolkit panel: deleting it through the
        // service deletes the object. One without a panel of its own is
        // deleted here.
        if (handle && panels)
            panels->DeletePanel(handle);
        else
            delete panel;
    }
    // The background is only marked here and goes later, but clearing the pointer makes
    // GetBackGround return null at once.
    if (CBackGroundPanel* background = GetBackGround()) background->MarkForDeletion();
    m_pBackGround = nullptr;
    m_Panels.ClearAndFree();
    // Both pointers refer to entries of the list just emptied, so they have to go with it.
    m_pActivePanel = nullptr;
    m_pLastActivePanel = nullptr;
}

void CBaseViewport::ReparentToHandle(tessel::PanelHandle parent) {
    tessel::EditablePanel::ReparentToHandle(parent);
    if (CBackGroundPanel* background = GetBackGround()) background->ReparentToHandle(parent);
    // The panels move to the new parent directly and become siblings of the viewport, no longer
    // its children.
    for (int32_t i = 0; i < m_Panels.Count(); ++i) m_Panels[i]->SetParent(parent);
    // Read by the destructor to decide whether it or the parent deletes the background.
    m_bHasParent = parent != 0;
    if (m_pAnimController) m_pAnimController->SetProportionalMode(true);
}

tessel::SchemeHandle CBaseViewport::GetBackGroundScheme() {
    CBackGroundPanel* background = GetBackGround();
    return background ? background->GetScheme() : 0;
}

tessel::PanelHandle CBaseViewport::GetBackGroundParent() {
    CBackGroundPanel* background = GetBackGround();
    return background ? background->GetParentHandle() : 0;
}

void CBaseViewport::ForgetEnginePanels() {
    // Each object lets go of its engine panel before it is deleted, so its destructor has none
    // left to release. The list ends up empty, and the destructor's later RemoveAllPanels finds
    // nothing to do.
    ForgetEnginePanel();
    if (m_pAnimController) m_pAnimController->ForgetEnginePanel();
    if (CBackGroundPanel* background = GetBackGround()) {
        background->ForgetEnginePanel();
        delete background;
        m_pBackGround = nullptr;
    }
    for (int32_t i = 0; i < m_Panels.Count(); ++i) {
        // The interface does not derive from the toolkit panel, hence the cast; an entry that is
        // no toolkit panel is just deleted.
        if (auto* panel = dynamic_cast<tessel::Panel*>(m_Panels[i])) panel->ForgetEnginePanel();
        delete m_Panels[i];
    }
    m_Panels.ClearAndFree();
    m_pActivePanel = nullptr;
    m_pLastActivePanel = nullptr;
}

// A parent the background was reparented under deletes it with itself: the
// toolkit handle says whether it still lives.
CBaseViewport::CBackGroundPanel* CBaseViewport::GetBackGround() const {
    // The stored pointer may be stale, so it is never dereferenced here; only the handle lookup
    // decides whether it is handed out.
    if (!m_pBackGround) return nullptr;
    if (m_hBackGround == tessel::kInvalidToolkitHandle) return m_pBackGround;  // no toolkit: only we delete it
    return tessel::Panel::FromToolkitHandle(m_hBackGround) ? m_pBackGround : nullptr;
}

int32_t CBaseViewport::GetTopMargin() {
    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    // Two units of a 480-line screen, scaled to the real height: 1080 gives 2160 / 480 = 4.
    // Multiplying first matters, as 2 / 480 in integers is 0. Without a surface the height stays
    // 0, and so does the margin.
    return tall * 2 / 480;
}
