// The game's status HUD element.
// Stand-ins: each element is made in its place in the HUD with its name,
// panel and hide mask; what it shows comes with its own code.
#pragma once

#include "hud/hudelement.h"

namespace qm::hud {

class health : public CHudElement, public tessel::EditablePanel {
public:
    health();
    QM_HUD_PANEL_MAPS();
};

}  // namespace qm::hud
