#include "hud/hudhistoryresource.h"

#include "entities/c_basecombatweapon.h"

QM_HUD_PANEL_MAPS_DEFINE(CHudHistoryResource, "CHudHistoryResource", tessel::Panel)

CHudHistoryResource::CHudHistoryResource()
    : CHudElement("CHudHistoryResource"), tessel::Panel(nullptr, "HudHistoryResource") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

void CHudHistoryResource::AddToHistory(int32_t kind, int32_t index, int32_t count) {
    m_Entries.Append(Entry{kind, index, count});
}

void CHudHistoryResource::AddWeaponToHistory(C_BaseCombatWeapon* weapon) {
    if (weapon) AddToHistory(kHistoryWeapon, weapon->GetEntityIndex(), 0);
}
