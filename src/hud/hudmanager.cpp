// Element factories, icons and hide bits come with the HUD code. Until then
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

const CHudIconTexture* CHudManager::GetIcon(const char* name) const {
    if (!name) return nullptr;
    for (int32_t i = 0; i < m_nIcons; ++i)
        if (V_CompareNoCase(m_Icons[i].name, name) == 0) return &m_Icons[i];
    return nullptr;
}

bool CHudManager::AddIcon(const char* name, int32_t width, int32_t height) {
    if (!name || m_nIcons >= kMaxIcons) return false;
    if (strnlen(name, CHudIconTexture::kNameBytes) >= static_cast<size_t>(CHudIconTexture::kNameBytes)) return false;
    CHudIconTexture& icon = m_Icons[m_nIcons++];
    V_CopyN(icon.name, name, CHudIconTexture::kNameBytes);
    icon.width = width;
    icon.height = height;
    return true;
}

void CHudManager::LoadSchemeColors() {
    m_clrNormal = Color(255, 208, 64, 255);
    m_clrCaution = Color(255, 48, 0, 255);
}
