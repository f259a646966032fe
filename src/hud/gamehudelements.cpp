#include "hud/gamehudelements.h"

namespace qm::hud {

QM_HUD_PANEL_MAPS_DEFINE(health, "health", tessel::EditablePanel)

health::health() : CHudElement("health"), tessel::EditablePanel(nullptr, "HudHealth") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x18);
}

}  // namespace qm::hud
