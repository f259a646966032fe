/*
 * Records when global panels are created and destroyed, numbering both kinds of event from one
 * shared counter so their order can be compared.
 */
#include "hud/globalpanels.h"

namespace {
int32_t g_nGlobalPanelEvents = 0;

CTextMessage g_TextMessage;
}  // namespace

void CGlobalPanelRecord::Create(uint32_t parent) {
    m_Parent = parent;
    m_bCreated = true;
    ++m_nCreates;
    m_nCreatedAt = ++g_nGlobalPanelEvents;
}

void CGlobalPanelRecord::Destroy() {
    m_bCreated = false;
    ++m_nDestroys;
    m_nDestroyedAt = ++g_nGlobalPanelEvents;
}

CTextMessage* Get_TextMessagePanel() { return &g_TextMessage; }
