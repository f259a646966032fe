#include "hud/pdumppanel.h"

namespace {
CPDumpPanel g_PDumpPanel;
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

CPDumpPanel* GetPDumpPanel() { return &g_PDumpPanel; }
