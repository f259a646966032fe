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

namespace {
CBaseHudWeaponSelection* g_pHudWeaponSelection = nullptr;
}

CBaseHudWeaponSelection::CBaseHudWeaponSelection(const char* name) : CHudElement(name) {
    g_pHudWeaponSelection = this;
}

CBaseHudWeaponSelection::~CBaseHudWeaponSelection() {
    if (g_pHudWeaponSelection == this) g_pHudWeaponSelection = nullptr;
}

CBaseHudWeaponSelection* Get_HudWeaponSelection() { return g_pHudWeaponSelection; }

bool CBaseHudWeaponSelection::KeyInput(int32_t, int32_t, const char*) { return false; }

void CBaseHudWeaponSelection::OnWeaponPickup(C_BaseCombatWeapon* weapon) {
    m_pLastPickup = weapon;
    ++m_nPickupNotices;
}

void Show_HudText(const char*) {}
