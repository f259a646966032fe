#include "hud/hudcommentary.h"

QM_HUD_PANEL_MAPS_DEFINE(CHudCommentary, "CHudCommentary", tessel::Panel)

CHudCommentary::CHudCommentary() : CHudElement("CHudCommentary"), tessel::Panel(nullptr, "HudCommentary") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x10);
}
