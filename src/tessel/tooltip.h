// A panel's tooltip: its text, the delay before it shows and whether it is
// showing. The shared popup that displays the text comes with the text
// entry; until then showing is a state the panel's frame keeps.
#pragma once
#include <cstdint>

#include "lattice/ownedstring.h"

namespace tessel {

class Panel;

class Tooltip {
public:
    // Milliseconds between the cursor arriving and the text showing.
    static constexpr int32_t kDefaultDelayMs = 500;

    // A null text is kept as empty text.
    Tooltip(Panel* panel, const char* text);

    void SetText(const char* text);
    const char* GetText() { return m_Text.Get(); }
    void SetTooltipDelay(int32_t milliseconds) { m_nDelayMs = milliseconds; }
    int32_t GetTooltipDelay() const { return m_nDelayMs; }

    // The moment of showing becomes now plus the delay.
    void ResetDelay();
    // Marks the tooltip showing for the panel; it appears once the delay
    // has passed (PerformLayout).
    void ShowTooltip(Panel* currentPanel);
    void HideTooltip();
    // Per-frame step: while showing, the text appears once the delay passed.
    void PerformLayout();

    bool IsShowing() const { return m_bShowing; }
    // The panel the tooltip shows for.
    Panel* GetPanel() const { return m_pParent; }
    // The delay has passed while showing.
    bool IsVisible() const { return m_bVisible; }

    // The names other parts of the module use.
    void RestartDelay() { ResetDelay(); }
    void ShowAfterDelay(Panel* currentPanel) { ShowTooltip(currentPanel); }
    void HideNow() { HideTooltip(); }
    void Step() { PerformLayout(); }

    // The single-line form: the shared popup shows the text on one line
    // rather than wrapped (list headers use it).
    void SetSingleLineForm(bool state) { m_bSingleLine = state; }
    bool IsSingleLineForm() const { return m_bSingleLine; }

private:
    Panel* m_pParent;  // borrowed: the panel owns its tooltip
    CUtlOwnedString m_Text;
    int32_t m_nDelayMs = kDefaultDelayMs;
    int64_t m_nShowAtMs = 0;  // system clock
    bool m_bShowing = false;
    bool m_bVisible = false;
    bool m_bSingleLine = false;
};

}  // namespace tessel
