// Elements, their factories, icons and hide bits come with the HUD code;
// until then the HUD has no element, so every pass is empty and every lookup
// misses.
#include "hud/hudmanager.h"

CHudManager g_HudManager;

void CHudManager::Init() {}
void CHudManager::InitForVideoMode() { ResetHUD(); }
void CHudManager::LevelInit() {}
void CHudManager::ShutdownLevel() {}
void CHudManager::Shutdown() {}
void CHudManager::UpdateHud(bool) {}
void CHudManager::ResetHUD() {}
CHudElement* CHudManager::FindHudElement(const char*) { return nullptr; }
