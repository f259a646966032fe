// The panel that lists a HUD panel's animation variables.
// Stand-ins: each element is made in its place in the HUD with its name,
// panel and hide mask; what it shows comes with its own code.
#pragma once

#include "hud/hudelement.h"

class CHudAnimationInfo : public CHudElement, public tessel::Panel {
public:
    CHudAnimationInfo();
    QM_HUD_PANEL_MAPS();
};
