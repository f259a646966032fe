// The train speed and game message elements.
// Stand-ins: each element is made in its place in the HUD with its name,
// panel and hide mask; what it shows comes with its own code.
#pragma once

#include "hud/hudelement.h"

class CHudTrain : public CHudElement, public tessel::Panel {
public:
    CHudTrain();
    QM_HUD_PANEL_MAPS();
};

class CHudGameMessage : public CHudElement, public tessel::Panel {
public:
    CHudGameMessage();
    QM_HUD_PANEL_MAPS();
};
