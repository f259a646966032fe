// The crosshair, captions and the message element come with the HUD code.
#include "hud/hudelement.h"

void CHudCrosshair::SetCrosshairAngle(const QAngle&) {}

void CHudCrosshair::SetCrosshair(const CHudIconTexture* texture, const Color& colour) {
    m_pCrosshair = texture;
    m_CrosshairColour = colour;
    ++m_nSetCalls;
}

void CHudCrosshair::ResetCrosshair() {
    m_pCrosshair = nullptr;
    ++m_nResetCalls;
}
void CHudCloseCaption::QueueCaptionToken(const char* token, float duration, bool fromPlayer, bool direct) {
    m_Queued.push_back(QueuedToken{token ? token : "", duration, fromPlayer, direct});
}
void CHudCloseCaption::ProcessSentenceCaption(const char*) {}

bool CHudWeaponSelection::KeyInput(int32_t, int32_t, const char*) { return false; }

void CHudWeaponSelection::OnWeaponPickup(C_BaseCombatWeapon* weapon) {
    m_pLastPickup = weapon;
    ++m_nPickupNotices;
}

void Show_HudText(const char*) {}
