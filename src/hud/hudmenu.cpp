#include "hud/hudmenu.h"

QM_HUD_PANEL_MAPS_DEFINE(CHudMenu, "CHudMenu", tessel::Panel)

CHudMenu::CHudMenu() : CHudElement("CHudMenu"), tessel::Panel(nullptr, "HudMenu") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}
