// The numbered menu.
// Stand-ins: each element is made in its place in the HUD with its name,
// panel and hide mask; what it shows comes with its own code.
#pragma once

#include "hud/hudelement.h"

class CHudMenu : public CHudElement, public tessel::Panel {
public:
    CHudMenu();
    QM_HUD_PANEL_MAPS();
};
