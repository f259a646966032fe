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

namespace tessel {
class IScheme;
}

// Added to the local player's HUD hide bits; the game's dialogs set bit 4
// (hide everything) while they are shown. 0 at load.
extern int32_t g_iHudExtraHideBits;
// The centre-print font (scheme "ClientScheme", "CenterPrintText"), taken
// at HUD start-up; 0 before.
extern uint32_t g_hCenterPrintFont;

// HUD hide bits the manager itself tests.
constexpr int32_t HIDEHUD_ALL = 0x4;              // everything
constexpr int32_t HIDEHUD_HEALTH = 0x10;          // also hidden while the player has no health
constexpr int32_t HIDEHUD_NEEDSUIT = 0x20;        // also hidden while the player wears no suit

class CHudManager {
public:
    // Input button bits of the current frame (UpdateFrame); bits 20 and 21
    // are cleared by UpdateHud. BTN_HUD1 and BTN_HUD2 pass into every user
    // command's buttons.
    int32_t m_iKeyBits = 0;

    // Once, from the client's Init: the "ResetHUD" hook, the centre-print
    // font, every element from its factory, the elements' Init, the layout
    // check against "scripts/HudLayout.res" and the icon tables.
    void Init();
    // The elements' video hook, then a HUD reset.
    void InitForVideoMode();
    void LevelInit();
    void ShutdownLevel();
    // Deletes the elements from the last to the first.
    void Shutdown();
    // Every frame: clears the per-frame key bits and lets the client mode
    // match the HUD's visibility. `active` is not used.
    void UpdateHud(bool active);
    // Every frame from the client mode's input step: when active, the
    // input's button bits, then Think. When not active nothing changes.
    void UpdateFrame(bool active);
    // Per element in list order: the draw test, activity, the panel's
    // visibility and, while drawn, input; then the active weapon's HUD hook.
    void Think();
    // Animations cancelled, the elements' resets, animations run to their
    // end, both sensitivities zeroed.
    void ResetHUD();

    // The first element of that name without regard to case; a miss gives
    // a level-1 developer warning and null (a null name: null, silently).
    CHudElement* FindHudElement(const char* name) const;
    // Appends the element and marks it registered; the manager owns it.
    void AddElement(CHudElement* element);
    // Drops the first occurrence; an element leaving outside Shutdown calls
    // this from its destructor.
    void RemoveElement(CHudElement* element);
    int32_t ElementCount() const { return m_Elements.Count(); }
    CHudElement* ElementAt(int32_t i) const { return m_Elements[i]; }

    // Whether an element with this hide mask is hidden now.
    bool IsHidden(int32_t mask) const;

    // Mouse and joystick turning, written by the local player after each
    // update. The zoomed sensitivity replaces "sensitivity" while not 0;
    // the field-of-view scale slows turning while zoomed; a non-zero
    // sensitivity override fixes the zoomed sensitivity at that multiple of
    // "sensitivity". Every HUD reset zeroes the override and the zoomed
    // sensitivity.
    float GetMouseSensitivity() const { return m_flMouseSensitivity; }
    float GetFOVSensitivityScale() const { return m_flFOVSensitivityScale; }
    float m_flMouseSensitivity = 0.0f;
    // Neutral until the player's view code first writes it: a scale of 0
    // would leave the joystick unable to turn before the first view.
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

    // The scheme colours the HUD draws with, each at its default when the
    // scheme (or a null scheme) lacks it. Zero until the first load.
    void LoadSchemeColors(tessel::IScheme* scheme);
    Color m_clrNormal{0, 0, 0, 0};
    Color m_clrCaution{0, 0, 0, 0};
    Color m_clrYellowish{0, 0, 0, 0};

    ~CHudManager();

private:
    // Reports elements the layout file does not place, elements without a
    // panel part and panels without a parent; changes nothing.
    void CheckLayout() const;

    // The icons the manager owns: 128 records in the first blob, 256 in the
    // second, and so on.
    CMemPool m_IconPool{static_cast<int32_t>(sizeof(CHudIconTexture)), 128, CMemPool::GROW_FAST,
                        "CHudIconTexture"};
    CHudIconDictionary m_Icons;
    bool m_bIconsLoaded = false;
    CUtlVector<CHudElement*> m_Elements;
};

extern CHudManager g_HudManager;
