// A panel's tooltip. Each tooltip keeps its own text; one module-wide popup
// text entry named "tooltip" shows the text of whichever tooltip is active.
// The popup appears once the cursor has rested on the panel for the delay,
// follows the cursor, is sized to about twice as wide as tall and keeps
// clear of the screen's right and bottom edges.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"



namespace tessel {

class IScheme;
class Panel;
class TextEntry;

class Tooltip {
public:
    // Milliseconds between the cursor arriving and the text showing.
    static constexpr int32_t kDefaultDelayMs = 500;
    // Pixels between the cursor and a popup placed below it, and above it
    // when the popup opens to the cursor's left.
    static constexpr int32_t kCursorGap = 20;
    // Width over height the wrapped popup grows to.
    static constexpr double kWidthToHeight = 2.0;
    // A text that wraps into two lines within this width is shown on one
    // line: two short lines look worse than one long one.
    static constexpr int32_t kNarrowWidth = 100;

    // Creates the shared popup on first use. The owner is not kept: every
    // ShowTooltip names the panel to show for. A null text is empty text.
    Tooltip(Panel* owner, const char* text);
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;
    // A tooltip that goes while showing takes the popup down with it: no
    // other tooltip would hide it.
    virtual ~Tooltip();

    // The popup's font becomes the scheme's "DefaultSmall".
    virtual void ApplySchemeSettings(IScheme* scheme);

    // Copies the text and puts it into the popup at once, shown or not.
    void SetText(const char* text);
    const char* GetText() const { return m_Text.Base(); }
    void SetTooltipDelay(int32_t milliseconds) { m_nDelayMs = milliseconds; }
    int32_t GetTooltipDelay() const { return m_nDelayMs; }
    // The text is never wrapped.
    void SetTooltipFormatToSingleLine() { m_bSingleLine = true; }
    bool IsSingleLineForm() const { return m_bSingleLine; }

    // The moment of showing becomes now plus the delay.
    void ResetDelay();
    // The popup takes this tooltip's text and the panel as its parent, and
    // is placed when the delay has passed.
    void ShowTooltip(Panel* currentPanel);
    void HideTooltip();
    // Per-frame placement while showing, once the delay has passed.
    void PerformLayout();

    bool IsShowing() const { return m_bShowing; }
    // Showing and the popup is on screen.
    bool IsVisible() const;

    // The names other parts of the module use.
    void RestartDelay() { ResetDelay(); }
    void ShowAfterDelay(Panel* currentPanel) { ShowTooltip(currentPanel); }
    void HideNow() { HideTooltip(); }
    void Step() { PerformLayout(); }
    void SetSingleLineForm(bool state) { m_bSingleLine = state; }

    // The shared popup; null before the first tooltip or after the release.
    static TextEntry* GetSharedPopup();
    // Deletes the popup while the engine's services are still bound; the
    // next tooltip constructed makes a new one.
    static void ReleaseSharedPopup();

private:
    // Fits the popup to the text: one line, or wrapped to the ratio.
    void SizePopup(TextEntry* popup);

    CUtlVector<char> m_Text;   // NUL-terminated
    int64_t m_nShowTimeMs = 0;  // system clock
    int32_t m_nDelayMs = kDefaultDelayMs;
    bool m_bShowing = false;
    bool m_bSingleLine = false;
};

}  // namespace tessel
