// The HUD manager: owns the HUD elements and drives them per level and frame.
#pragma once
#include <cstdint>

#include "hud/hudtexture.h"
#include "lattice/color.h"
#include "lattice/mempool.h"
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

    // ---- Icons (hudicons.cpp) ------------------------------------------
    // The icon of that name (letter case ignored); null for a null name or
    // one the tables did not define.
    CHudIconTexture* GetIcon(const char* name) const;
    // The stored icon of the given icon's name; a name not yet known gets a
    // precached copy from the pool. Null for a null icon or a full
    // dictionary.
    CHudIconTexture* AddSearchableIcon(const CHudIconTexture* icon);
    // As AddSearchableIcon, under a key made of what the icon draws ("font
    // _c glyph" or "file_left_top_right_bottom"), so icons that draw the
    // same are stored once whatever their names.
    CHudIconTexture* AddIconToList(const CHudIconTexture* icon);
    // Start-up: both texture tables, the first definition of a name winning.
    // Once only, until FreeIcons.
    void LoadIconTables();
    // After a scheme reload: files, rectangles and fonts of the icons the
    // tables define again; nothing before the tables were loaded.
    void RefreshIconTables();
    // Every icon back to the pool; the tables load again at the next Init.
    void FreeIcons();
    bool IconsLoaded() const { return m_bIconsLoaded; }
    const CMemPool& IconPool() const { return m_IconPool; }

    // The scheme colours the HUD draws with: "Normal" and "Caution", at
    // their defaults until a scheme sets them.
    void LoadSchemeColors();
    Color m_clrNormal{255, 208, 64, 255};
    Color m_clrCaution{255, 48, 0, 255};

    ~CHudManager() { FreeIcons(); }

private:
    // The icons the manager owns: 128 records in the first blob, 256 in the
    // second, and so on.
    CMemPool m_IconPool{static_cast<int32_t>(sizeof(CHudIconTexture)), 128, CMemPool::GROW_FAST,
                        "CHudIconTexture"};
    CHudIconDictionary m_Icons;
    bool m_bIconsLoaded = false;
    CUtlVector<CHudElement*> m_Elements;
    int32_t m_nResetHUDCalls = 0;
};

extern CHudManager g_HudManager;
