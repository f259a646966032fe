/*
 * Shows and hides two centred panels, one for loading and one for pausing. Each is built the first
 * time it is shown and then reused until Destroy deletes both. Create only stores the parent
 * handle, so it must run before the first show for the panels to be attached to that parent.
 */
#include "hud/loadingdisc.h"

#include "frame/clientutil.h"
#include "tessel/label.h"

namespace {

CLoadingDisc g_LoadingDisc;

// Half-transparent black behind the picture, drawn as a plain fill.
constexpr int32_t kBackgroundStyle = 2;

// Takes the pointer by reference and nulls it, so a repeated Destroy does nothing and a later show
// builds a new panel.
void DeletePanel(CLoadingDiscPanel*& panel) {
    if (!panel) return;
    panel->Reparent(nullptr);
    delete panel;
    panel = nullptr;
}

}  // namespace

ILoadingDisc* g_pLoadingDisc = &g_LoadingDisc;

CLoadingDisc* Get_LoadingDisc() { return &g_LoadingDisc; }

// ---- CLoadingDiscPanel ----

CLoadingDiscPanel::CLoadingDiscPanel(tessel::PanelHandle parent)
    : tessel::EditablePanel(nullptr, "CLoadingDiscPanel") {
    ReparentToHandle(parent);
    SetProportionalMode(true);
    SetSchemeByName("ClientScheme");
    // Starts hidden; the owner shows the panel once it is set up.
    SetShown(false);
    SetCursorShape(tessel::kCursorNone);

    m_pLabel = new tessel::Label(this, "LoadingLabel", "");
    m_pLabel->ForceResolve();
    m_pLabel->SetBackgroundPainted(false);

    LoadSettingsFile("resource/LoadingDiscPanel.res");
    CentreOnHud();
}

void CLoadingDiscPanel::CentreOnHud() {
    const int32_t hudWide = Get_ScreenWidth();
    const int32_t hudTall = Get_ScreenHeight();
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    // A 200 by 100 panel on a 640 by 480 screen lands at (220, 190).
    SetPosition((hudWide - wide) / 2, (hudTall - tall) / 2);
}

void CLoadingDiscPanel::ApplyScheme(tessel::IScheme* scheme) {
    tessel::EditablePanel::ApplyScheme(scheme);
    // Centred again because the size may differ after the scheme is applied.
    CentreOnHud();
}

void CLoadingDiscPanel::PaintBackground() {
    SetBackgroundColor(Color(0, 0, 0, 128));
    SetBackgroundStyle(kBackgroundStyle);
    tessel::EditablePanel::PaintBackground();
}

void CLoadingDiscPanel::SetText(const char* text) {
    if (m_pLabel) m_pLabel->SetText(text);
}

// ---- CLoadingDisc ----

void CLoadingDisc::Create(tessel::PanelHandle parent) { m_Parent = parent; }

void CLoadingDisc::Destroy() {
    DeletePanel(m_pLoadingPanel);
    DeletePanel(m_pPausedPanel);
}

void CLoadingDisc::SetLoadingVisible(bool show) {
    // Hiding a panel that was never shown builds nothing.
    if (show && !m_pLoadingPanel) {
        m_pLoadingPanel = new CLoadingDiscPanel(m_Parent);
        m_pLoadingPanel->ForceResolve();
    }
    if (m_pLoadingPanel) m_pLoadingPanel->SetShown(show);
}

void CLoadingDisc::SetPausedVisible(bool show) {
    if (show && !m_pPausedPanel) {
        m_pPausedPanel = new CLoadingDiscPanel(m_Parent);
        m_pPausedPanel->SetText("#gameui_paused");
        m_pPausedPanel->ForceResolve();
    }
    if (m_pPausedPanel) m_pPausedPanel->SetShown(show);
}
