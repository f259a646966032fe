// The prediction dump panel: shows one predicted entity's fields after an
// update. Stand-in: it keeps what it was asked to show and when it was
// cleared, and draws nothing.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"

class C_BaseEntity;

class CPDumpPanel : public CHudElement, public tessel::Panel {
public:
    // The newest panel becomes the module's (GetPDumpPanel) until it goes.
    CPDumpPanel();
    ~CPDumpPanel() override;
    QM_HUD_PANEL_MAPS();

    void ShowEntity(C_BaseEntity* entity, int32_t commandsAcknowledged);
    void ClearAll();

    // What the stand-in remembers: the entity shown last (null once
    // cleared), with its acknowledged count, and how often each call came.
    C_BaseEntity* GetShownEntity() const { return m_pShown; }
    int32_t GetShownCommandsAcknowledged() const { return m_nShownAcknowledged; }
    int32_t GetShowCount() const { return m_nShows; }
    int32_t GetClearCount() const { return m_nClears; }
    void ResetCounts() {
        m_nShows = 0;
        m_nClears = 0;
    }

private:
    C_BaseEntity* m_pShown = nullptr;  // borrowed, only compared
    int32_t m_nShownAcknowledged = 0;
    int32_t m_nShows = 0;
    int32_t m_nClears = 0;
};

// The module's panel; null while no panel exists (before the HUD starts).
CPDumpPanel* GetPDumpPanel();
