#include "hud/pdumppanel.h"

namespace {
CPDumpPanel* g_pPDumpPanel = nullptr;
}

QM_HUD_PANEL_MAPS_DEFINE(CPDumpPanel, "CPDumpPanel", tessel::Panel)

CPDumpPanel::CPDumpPanel() : CHudElement("CPDumpPanel"), tessel::Panel(nullptr, "HudPredictionDump") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    g_pPDumpPanel = this;
}

CPDumpPanel::~CPDumpPanel() {
    if (g_pPDumpPanel == this) g_pPDumpPanel = nullptr;
}

void CPDumpPanel::ShowEntity(C_BaseEntity* entity, int32_t commandsAcknowledged) {
    m_pShown = entity;
    m_nShownAcknowledged = commandsAcknowledged;
    ++m_nShows;
}

void CPDumpPanel::ClearAll() {
    m_pShown = nullptr;
    m_nShownAcknowledged = 0;
    ++m_nClears;
}

CPDumpPanel* GetPDumpPanel() { return g_pPDumpPanel; }
