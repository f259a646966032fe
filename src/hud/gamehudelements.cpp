/*
 * Constructs four HUD elements that are panels too. Each constructor takes the same steps: fetch
 * the three maps, attach to the viewport and set the mask of conditions that hide the element.
 */
#include "hud/gamehudelements.h"

namespace qm::hud {

QM_HUD_PANEL_MAPS_DEFINE(team_win, "team_win", tessel::Panel)

team_win::team_win() : CHudElement("team_win"), tessel::Panel(nullptr, "hud.team_win") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

QM_HUD_PANEL_MAPS_DEFINE(queen, "queen", tessel::Panel)

queen::queen() : CHudElement("queen"), tessel::Panel(nullptr, "hud.queen") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    // Three bits, 0x800, 0x10 and 0x8; the message element shares 0x10.
    SetHiddenBits(0x818);
}

QM_HUD_PANEL_MAPS_DEFINE(message, "message", tessel::Panel)

message::message() : CHudElement("message"), tessel::Panel(nullptr, "hud.message") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x10);
}

// The panel's name differs from the element's, so a lookup must use the right one.
QM_HUD_PANEL_MAPS_DEFINE(death, "death", tessel::Panel)

death::death() : CHudElement("death"), tessel::Panel(nullptr, "HudDeathNotice") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

}  // namespace qm::hud
