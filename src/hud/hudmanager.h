// The HUD manager: owns the HUD elements and drives them per level and frame.
#pragma once

class CHudElement;

class CHudManager {
public:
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
