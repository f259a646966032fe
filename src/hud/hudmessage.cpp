#include "hud/hudmessage.h"

QM_HUD_PANEL_MAPS_DEFINE(CHudMessage, "CHudMessage", tessel::Panel)

CHudMessage::CHudMessage() : CHudElement("CHudMessage"), tessel::Panel(nullptr, "HudMessage") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}
