// Who is talking, and the local player's own voice.
// Stand-ins: each element is made in its place in the HUD with its name,
// panel and hide mask; what it shows comes with its own code.
#pragma once

#include "hud/hudelement.h"

class CHudVoiceStatus : public CHudElement, public tessel::Panel {
public:
    CHudVoiceStatus();
    QM_HUD_PANEL_MAPS();
};

class CHudVoiceSelfStatus : public CHudElement, public tessel::Panel {
public:
    CHudVoiceSelfStatus();
    QM_HUD_PANEL_MAPS();
};
