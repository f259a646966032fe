/*
 * Writes the debug overlay service's text items straight onto the screen and forwards line
 * requests to the same service. A tick shows or hides the full-screen panel depending on whether
 * the service has a first text item; while shown, painting walks the service's list, places each
 * item and then tells the service that the pass is over. One static holder owns the panel between
 * create and destroy, while line requests go to the service directly and need no panel.
 */
#include "hud/debugoverlaypanel.h"

#include "engine/enginerender.h"
#include "engine/enginetessel.h"
#include "frame/engineinterfaces.h"
#include "tessel/toolkit.h"

namespace {

CDebugOverlayPanel g_DebugOverlayPanel;

// How far a debug line is lifted off the points it joins, world units.
constexpr float kLineLift = 0.1f;

void FitToScreen(tessel::Panel& panel) {
    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    panel.SetRect(0, 0, wide, tall);
}

}  // namespace

IDebugOverlayPanel* g_pDebugOverlayPanel = &g_DebugOverlayPanel;

CDebugOverlayPanel* Get_DebugOverlayPanel() { return &g_DebugOverlayPanel; }

// ---- CDebugOverlay ----

CDebugOverlay::CDebugOverlay(tessel::PanelHandle parent) : tessel::Panel(nullptr, "CDebugOverlay") {
    ReparentToHandle(parent);
    FitToScreen(*this);
    SetShown(false);
    SetCursorShape(tessel::kCursorNone);
    m_hFont = 0;
    SetForegroundColor(Color(0, 0, 0, 0));
    SetBackgroundPainted(false);

    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    const tessel::PanelHandle sizing = g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_GLOBALS) : 0;
    // Without the scheme service, or when the load answers 0, the panel simply keeps the scheme it
    // already has.
    if (schemes)
        if (const tessel::SchemeHandle scheme =
                schemes->LoadSchemeFromFileEx(sizing, "resource/ClientScheme.res", "Client"))
            SetSchemeHandle(scheme);

    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), kTickMs);
}

void CDebugOverlay::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    if (scheme) m_hFont = scheme->GetFont("DebugOverlay", false);
    // The screen may have changed size since construction, so the panel is fitted again whenever a
    // scheme is applied.
    FitToScreen(*this);
}

bool CDebugOverlay::ShouldDraw() { return g_pDebugOverlay && g_pDebugOverlay->GetFirstText() != nullptr; }

void CDebugOverlay::Tick() { SetShown(ShouldDraw()); }

void CDebugOverlay::Paint() {
    if (!g_pDebugOverlay) return;
    for (const OverlayText* item = g_pDebugOverlay->GetFirstText(); item; item = g_pDebugOverlay->GetNextText(item)) {
        Vector screen(0.0f, 0.0f, 0.0f);
        // Both calls write the pixel position into screen; a result other than 0 drops the item
        // for this paint.
        const int32_t offScreen = item->useOrigin ? g_pDebugOverlay->ScreenPosition(item->origin, screen)
                                                  : g_pDebugOverlay->ScreenPositionXY(item->xPos, item->yPos, screen);
        if (offScreen != 0) continue;
        if (!g_pMatSystemSurface) continue;
        // The service's buffer need not be terminated: bound the text.
        char text[OverlayText::kTextBytes];
        int32_t length = 0;
        while (length < OverlayText::kTextBytes - 1 && item->text[length]) {
            text[length] = item->text[length];
            ++length;
        }
        text[length] = '\0';
        const int32_t x = static_cast<int32_t>(screen.x);
        // Items sharing a point are stacked by their line offset: a point at y 100 with offset 2
        // is written at 100 + 2 * 13 = 126.
        const int32_t y = static_cast<int32_t>(screen.y + static_cast<float>(item->lineOffset * kLineHeight));
        g_pMatSystemSurface->DrawColoredText(m_hFont, x, y, item->r, item->g, item->b, item->a, "%s", text);
    }
    // Comes after the walk, so no item pointer is still in use when the service does its own work.
    g_pDebugOverlay->PostPaintTexts();
}

// ---- CDebugOverlayPanel ----

void CDebugOverlayPanel::Create(tessel::PanelHandle parent) {
    // A second create would otherwise lose the first panel, still shown.
    Destroy();
    m_pPanel = new CDebugOverlay(parent);
}

void CDebugOverlayPanel::Destroy() {
    if (!m_pPanel) return;
    // Detached first, so the parent is not left holding a panel that is being deleted.
    m_pPanel->Reparent(nullptr);
    delete m_pPanel;
    m_pPanel = nullptr;
}

// ---- Debug lines ----

void Draw_DebugOverlayLine(const Vector& start, const Vector& end, int32_t r, int32_t g, int32_t b,
                           bool noDepthTest, float duration) {
    if (!g_pDebugOverlay) return;
    // Raised copies are sent, leaving the caller's points untouched: a z of 64 goes out as 64.1.
    Vector raisedStart = start;
    Vector raisedEnd = end;
    raisedStart.z += kLineLift;
    raisedEnd.z += kLineLift;
    g_pDebugOverlay->AddLineOverlay(raisedStart, raisedEnd, r, g, b, noDepthTest, duration);
}
