#include "hud/hudvoicestatus.h"

QM_HUD_PANEL_MAPS_DEFINE(CHudVoiceStatus, "CHudVoiceStatus", tessel::Panel)

CHudVoiceStatus::CHudVoiceStatus() : CHudElement("CHudVoiceStatus"), tessel::Panel(nullptr, "HudVoiceStatus") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}

QM_HUD_PANEL_MAPS_DEFINE(CHudVoiceSelfStatus, "CHudVoiceSelfStatus", tessel::Panel)

CHudVoiceSelfStatus::CHudVoiceSelfStatus() : CHudElement("CHudVoiceSelfStatus"), tessel::Panel(nullptr, "HudVoiceSelfStatus") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}
