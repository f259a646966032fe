#include "tessel/tooltip.h"

#include <cmath>
#include <cstring>

#include "engine/tesselsurface.h"
#include "tessel/messagemap.h"
#include "tessel/panel.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// The shared popup. It remembers the text it was last given, so that the
// cursor moves that re-show the same tooltip do not re-lay the text out, and
// the size it was last fitted to, so that a frame with the same text, font
// and screen reuses the fit instead of widening pixel by pixel again.
class TooltipPopup final : public TextEntry {
public:
    TooltipPopup() : TextEntry(nullptr, "tooltip") { m_Shown.Append('\0'); }

    // Anything else that sets the text (the single setter of the text
    // entry) passes here too, so the remembered text never goes stale.
    void SetText(const char* text) override {
        if (!text) text = "";
        if (std::strcmp(text, m_Shown.Base()) == 0) return;
        // The text entry converts and calls the wide setter, which forgets
        // the remembered text: remember this one after it.
        TextEntry::SetText(text);
        m_Shown.AssignArray(text, static_cast<int32_t>(std::strlen(text)) + 1);
    }
    void SetText(const char16_t* text) override {
        // No 8-bit text is remembered for wide text; "\1" matches none a
        // tooltip keeps, so the next 8-bit text is always set.
        m_Shown.RemoveAll();
        m_Shown.Append('\1');
        m_Shown.Append('\0');
        m_bFitValid = false;
        TextEntry::SetText(text);
    }
    void SetFont(HFont font) override {
        if (font != GetFont()) m_bFitValid = false;
        TextEntry::SetFont(font);
    }
    // Never under the cursor as far as input goes: a popup the cursor
    // strays onto would take it from the panel, whose leaving hides it.
    PanelHandle FindPanelAtPoint(int32_t, int32_t, bool) override { return 0; }
    void ApplyScheme(IScheme* scheme) override {
        TextEntry::ApplyScheme(scheme);
        if (scheme) SetFont(scheme->GetFont("DefaultSmall", IsProportional()));
    }

    // The fit of the last sizing, valid while text, font, screen and form
    // are those it was made for.
    bool FitMatches(int32_t screenWide, int32_t screenTall, bool singleLine) const {
        return m_bFitValid && m_hFitFont == GetFont() && m_nFitScreenWide == screenWide &&
               m_nFitScreenTall == screenTall && m_bFitSingleLine == singleLine;
    }
    void KeepFit(int32_t screenWide, int32_t screenTall, bool singleLine) {
        m_bFitValid = true;
        m_hFitFont = GetFont();
        m_nFitScreenWide = screenWide;
        m_nFitScreenTall = screenTall;
        m_bFitSingleLine = singleLine;
        m_bFitMultiline = IsMultiline();
        GetDimensions(m_nFitWide, m_nFitTall);
    }
    void RestoreFit() {
        if (IsMultiline() != m_bFitMultiline) SetMultiline(m_bFitMultiline);
        if (GetWidth() != m_nFitWide || GetHeight() != m_nFitTall) SetDimensions(m_nFitWide, m_nFitTall);
    }

private:
    CUtlVector<char> m_Shown;  // NUL-terminated
    bool m_bFitValid = false;
    HFont m_hFitFont = 0;
    int32_t m_nFitScreenWide = 0;
    int32_t m_nFitScreenTall = 0;
    bool m_bFitSingleLine = false;
    bool m_bFitMultiline = false;
    int32_t m_nFitWide = 0;
    int32_t m_nFitTall = 0;
};

// By handle: the popup may be gone with the engine that held it.
ToolkitHandle g_hPopup = kInvalidToolkitHandle;

TooltipPopup* Popup() { return dynamic_cast<TooltipPopup*>(Panel::FromToolkitHandle(g_hPopup)); }

}  // namespace

TextEntry* Tooltip::GetSharedPopup() { return Popup(); }

void Tooltip::ReleaseSharedPopup() {
    delete Popup();
    g_hPopup = kInvalidToolkitHandle;
}

Tooltip::Tooltip(Panel*, const char* text) {
    TooltipPopup* popup = Popup();
    if (!popup) {
        popup = new TooltipPopup();
        // Shown under whichever panel it serves, but never deleted with it.
        popup->SetDeleteWithParent(false);
        g_hPopup = Panel::ToolkitHandleOf(popup->GetHandle());
    }
    popup->MakePopup(false, false);
    // The frontmost popup that takes keys holds the key focus: a tooltip
    // that took keys would take it from the open menu or list it shows over
    // (which then closes) or from the text entry being typed in.
    popup->SetKeyboardInputAccepted(false);
    SetText(text);
    popup->SetEditable(false);
    popup->SetMultiline(true);
    popup->SetShown(false);
}

Tooltip::~Tooltip() {
    if (m_bShowing) HideTooltip();
}

void Tooltip::ApplySchemeSettings(IScheme* scheme) {
    TooltipPopup* popup = Popup();
    if (popup && scheme) popup->SetFont(scheme->GetFont("DefaultSmall", popup->IsProportional()));
}

void Tooltip::SetText(const char* text) {
    if (!text) text = "";
    m_Text.AssignArray(text, static_cast<int32_t>(std::strlen(text)) + 1);
    if (TooltipPopup* popup = Popup()) popup->SetText(m_Text.Base());
}

void Tooltip::ResetDelay() { m_nShowTimeMs = NowMs() + m_nDelayMs; }

void Tooltip::ShowTooltip(Panel* currentPanel) {
    TooltipPopup* popup = Popup();
    if (popup) {
        popup->SetText(m_Text.Base());
        if (currentPanel && popup->GetParent() != currentPanel) popup->Reparent(currentPanel);
    }
    m_bShowing = true;
    PerformLayout();
}

void Tooltip::HideTooltip() {
    if (TooltipPopup* popup = Popup()) popup->SetShown(false);
    m_bShowing = false;
}

bool Tooltip::IsVisible() const {
    TooltipPopup* popup = Popup();
    return m_bShowing && popup && popup->IsShown();
}

void Tooltip::PerformLayout() {
    if (!m_bShowing || NowMs() < m_nShowTimeMs) return;
    TooltipPopup* popup = Popup();
    if (!popup) return;

    popup->SetShown(true);
    popup->MoveToFront();
    // A popup shown for the first time has not had its scheme yet: its
    // font decides the size.
    popup->ApplyPendingScheme();
    ISchemeService* schemes = GetSchemeService();
    IScheme* scheme = schemes ? schemes->GetIScheme(popup->GetScheme()) : nullptr;
    const Color background = popup->LookupSchemeColor("Tooltip.BgColor", popup->GetBackgroundColor(), scheme);
    const Color text = popup->LookupSchemeColor("Tooltip.TextColor", popup->GetForegroundColor(), scheme);
    // Set only on a change: each setter repaints, and this runs every frame.
    if (background != popup->GetBackgroundColor()) popup->SetBackgroundColor(background);
    if (text != popup->GetForegroundColor()) popup->SetForegroundColor(text);
    if (scheme)
        if (IBorder* border = scheme->GetBorder("ToolTipBorder"); border != popup->GetBorder()) popup->SetBorder(border);

    int32_t x = 0, y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    SizePopup(popup);
    int32_t w = 0, h = 0;
    popup->GetDimensions(w, h);
    int32_t screenWide = 0, screenTall = 0;
    if (ISurfaceService* surface = GetSurfaceService()) surface->GetScreenSize(screenWide, screenTall);

    if (x < screenWide - w) {
        // Room on the right: below the cursor, else with its bottom edge on
        // the cursor line.
        if (screenTall - h > y + kCursorGap)
            popup->SetPosition(x, y + kCursorGap);
        else
            popup->SetPosition(x, y - h);
    } else if (screenTall - h > y) {
        popup->SetPosition(x - w, y);
    } else {
        popup->SetPosition(x - w, y - h - kCursorGap);
    }
}

void Tooltip::SizePopup(TextEntry* entry) {
    auto* popup = static_cast<TooltipPopup*>(entry);
    int32_t screenWide = 0, screenTall = 0;
    if (ISurfaceService* surface = GetSurfaceService()) surface->GetScreenSize(screenWide, screenTall);
    if (popup->FitMatches(screenWide, screenTall, m_bSingleLine)) {
        popup->RestoreFit();
        return;
    }

    popup->SetMultiline(false);
    popup->SizeToText();
    if (!m_bSingleLine) {
        int32_t w = 0, h = 0;
        popup->GetDimensions(w, h);
        popup->SetMultiline(true);
        int32_t wide = static_cast<int32_t>(std::sqrt(2.0 * w * h));
        popup->SetDimensions(wide, 0);
        popup->FitHeightToText();
        if (wide < kNarrowWidth && popup->LineCount() == 2) {
            popup->SetMultiline(false);
            popup->SizeToText();
        } else {
            // The height never grows with the width and stops falling once
            // the text fits on one line, so the width reaches twice it.
            while (popup->GetHeight() > 0 && static_cast<double>(wide) / popup->GetHeight() < kWidthToHeight) {
                ++wide;
                popup->SetWidth(wide);
                popup->FitHeightToText();
            }
        }
    }
    popup->KeepFit(screenWide, screenTall, m_bSingleLine);
}

}  // namespace tessel
