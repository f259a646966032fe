#include "hud/hudgamemessage.h"

QM_HUD_PANEL_MAPS_DEFINE(CHudTrain, "CHudTrain", tessel::Panel)

CHudTrain::CHudTrain() : CHudElement("CHudTrain"), tessel::Panel(nullptr, "HudTrain") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

QM_HUD_PANEL_MAPS_DEFINE(CHudGameMessage, "CHudGameMessage", tessel::Panel)

CHudGameMessage::CHudGameMessage() : CHudElement("CHudGameMessage"), tessel::Panel(nullptr, "HudGameMessage") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}
