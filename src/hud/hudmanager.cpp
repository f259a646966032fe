// Element factories and hide bits come with the HUD code. Until then
// the HUD makes the two elements the client mode works with, the chat and
// the weapon selection.
#include "hud/hudmanager.h"

#include <cstring>

#include "frame/input.h"

#include "frame/clientmode.h"
#include "hud/hudchat.h"
#include "hud/hudelement.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"

CHudManager g_HudManager;

ConVar default_fov("default_fov", "90", 0x4000);

void CHudManager::Init() {
    if (!FindHudElement("CHudChat")) AddHudElement(new CHudChat);
    if (!FindHudElement("CHudWeaponSelection")) AddHudElement(new CHudWeaponSelection);
    LoadIconTables();
}

void CHudManager::InitForVideoMode() { ResetHUD(); }
void CHudManager::LevelInit() {}
void CHudManager::ShutdownLevel() {}

void CHudManager::Shutdown() { m_Elements.DeleteAllAndFree(); }

void CHudManager::UpdateHud(bool) {
    m_iKeyBits &= ~HUD_KEYBITS_CLEARED_PER_FRAME;
    if (g_pClientMode) g_pClientMode->ApplyHudVisibility();
}

void CHudManager::ProcessInput(bool active) {
    if (!active) return;
    if (input) m_iKeyBits = input->CollectButtonBits(false);
    for (CHudElement* element : m_Elements) element->OnThink();
}

void CHudManager::ResetHUD() { ++m_nResetHUDCalls; }

CHudElement* CHudManager::FindHudElement(const char* name) {
    if (!name) return nullptr;
    for (CHudElement* element : m_Elements)
        if (V_CompareNoCase(element->GetName(), name) == 0) return element;
    return nullptr;
}

void CHudManager::AddHudElement(CHudElement* element) {
    if (element) m_Elements.Append(element);
}

void CHudManager::LoadSchemeColors() {
    m_clrNormal = Color(255, 208, 64, 255);
    m_clrCaution = Color(255, 48, 0, 255);
}
