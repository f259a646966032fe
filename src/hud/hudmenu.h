// The numbered menu.
// Stand-ins: each element is made in its place in the HUD with its name,
// panel and hide mask; what it shows comes with its own code.
#pragma once

#include <cstdint>

#include "hud/hudelement.h"

class CHudMenu : public CHudElement, public tessel::Panel {
public:
    CHudMenu();
    QM_HUD_PANEL_MAPS();
    // Displayed and open: the number keys belong to the menu.
    bool IsMenuOpen() const { return m_bMenuOpen; }
    // The item of a pressed number key.
    void SelectMenuItem(int32_t item) { m_iLastSelected = item; }
    int32_t LastSelected() const { return m_iLastSelected; }
    void SetMenuOpen(bool open) { m_bMenuOpen = open; }

private:
    bool m_bMenuOpen = false;
    int32_t m_iLastSelected = 0;
};
