#include "hud/hudanimationinfo.h"

QM_HUD_PANEL_MAPS_DEFINE(CHudAnimationInfo, "CHudAnimationInfo", tessel::Panel)

CHudAnimationInfo::CHudAnimationInfo() : CHudElement("CHudAnimationInfo"), tessel::Panel(nullptr, "HudAnimationInfo") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}
