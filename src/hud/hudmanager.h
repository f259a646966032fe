// The HUD manager: owns the HUD elements and drives them per level and frame.
#pragma once
#include <cstdint>

class CHudElement;

class CHudManager {
public:
    // Keys the HUD holds down; BTN_HUD1 and BTN_HUD2 pass into every user
    // command's buttons.
    int32_t m_iKeyBits = 0;

    void Init();
    void InitForVideoMode();
    void LevelInit();
    void ShutdownLevel();
    void Shutdown();
    void UpdateHud(bool active);
    void ResetHUD();
    // The element of that name, or null.
    CHudElement* FindHudElement(const char* name);
};

extern CHudManager g_HudManager;
