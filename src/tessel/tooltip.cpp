#include "tessel/tooltip.h"

#include "tessel/toolkit.h"

namespace tessel {

namespace {
int64_t Now() {
    ISystemService* system = GetSystemService();
    return system ? system->GetTimeMillis() : 0;
}
}  // namespace

Tooltip::Tooltip(Panel* panel, const char* text) : m_pParent(panel) { SetText(text); }

void Tooltip::SetText(const char* text) { m_Text.Set(text ? text : ""); }

void Tooltip::ResetDelay() { m_nShowAtMs = Now() + m_nDelayMs; }

void Tooltip::ShowTooltip(Panel* currentPanel) {
    if (currentPanel) m_pParent = currentPanel;
    m_bShowing = true;
    PerformLayout();
}

void Tooltip::HideTooltip() {
    m_bShowing = false;
    m_bVisible = false;
}

void Tooltip::PerformLayout() {
    if (m_bShowing && Now() >= m_nShowAtMs) m_bVisible = true;
}

}  // namespace tessel
