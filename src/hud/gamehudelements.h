// The game's own HUD elements: team win, queen compass, event messages, and kill feed.
// Stand-ins: each element is made in its place in the HUD with its name,
// panel and hide mask; what it shows comes with its own code.
#pragma once

#include "hud/hudelement.h"

namespace qm::hud {

class team_win : public CHudElement, public tessel::Panel {
public:
    team_win();
    QM_HUD_PANEL_MAPS();
};

class queen : public CHudElement, public tessel::Panel {
public:
    queen();
    QM_HUD_PANEL_MAPS();
};

class message : public CHudElement, public tessel::Panel {
public:
    message();
    QM_HUD_PANEL_MAPS();
};

class death : public CHudElement, public tessel::Panel {
public:
    death();
    QM_HUD_PANEL_MAPS();
};

}  // namespace qm::hud
