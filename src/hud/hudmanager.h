// The HUD manager: owns the HUD elements and drives them per level and frame.
#pragma once
#include <cstdint>

#include "hud/hudtexture.h"
#include "lattice/color.h"
#include "lattice/utlvector.h"

class CHudElement;
class ConVar;

// "default_fov": the field of view, degrees, while the server sets none.
extern ConVar default_fov;

// Pressed-key bits the HUD clears every frame.
constexpr int32_t HUD_KEYBITS_CLEARED_PER_FRAME = 0x300000;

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
    // The per-frame HUD step: clears the per-frame key bits and lets the
    // current client mode match the HUD's visibility.
    void UpdateHud(bool active);
    // The input step: when active, the per-frame element pass.
    void ProcessInput(bool active);
    // Called after a saved game's entities are back. The viewport's
    // animation controller and the elements' own resets come with the HUD
    // code; until then the calls are counted so that restores can be checked.
    void ResetHUD();
    int32_t ResetHUDCalls() const { return m_nResetHUDCalls; }
    // The element of that name, or null.
    CHudElement* FindHudElement(const char* name);
    // Takes ownership; the element is deleted at shutdown.
    void AddHudElement(CHudElement* element);

    // Mouse and joystick turning, written by the local player after each
    // update. The zoomed sensitivity replaces "sensitivity" while not 0;
    // the field-of-view scale slows turning while zoomed; a non-zero
    // sensitivity override fixes the zoomed sensitivity at that multiple of
    // "sensitivity".
    float GetMouseSensitivity() const { return m_flMouseSensitivity; }
    float GetFOVSensitivityScale() const { return m_flFOVSensitivityScale; }
    float m_flMouseSensitivity = 0.0f;
    float m_flFOVSensitivityScale = 1.0f;
    float m_flSensitivityOverride = 0.0f;

    // Icons by name (letter case ignored); null for one the HUD lacks. The
    // HUD texture files come with the HUD code: until then the host adds
    // the icons it wants drawn, with their sizes. A name that does not fit
    // or a full table adds nothing.
    static constexpr int32_t kMaxIcons = 32;
    const CHudIconTexture* GetIcon(const char* name) const;
    bool AddIcon(const char* name, int32_t width, int32_t height);
    void RemoveAllIcons() { m_nIcons = 0; }

    // The scheme colours the HUD draws with: "Normal" and "Caution", at
    // their defaults until a scheme sets them.
    void LoadSchemeColors();
    Color m_clrNormal{255, 208, 64, 255};
    Color m_clrCaution{255, 48, 0, 255};

private:
    CHudIconTexture m_Icons[kMaxIcons];
    int32_t m_nIcons = 0;
    CUtlVector<CHudElement*> m_Elements;
    int32_t m_nResetHUDCalls = 0;
};

extern CHudManager g_HudManager;
