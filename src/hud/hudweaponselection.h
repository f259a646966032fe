// The weapon menu the player sees: six bucket boxes across the top, the
// chosen bucket opened into a column with the weapons' icons, and the
// highlighted weapon's name. Opens, fades and closes through the HUD
// animation script.
#pragma once
#include <cstdint>

#include "hud/basehudweaponselection.h"
#include "lattice/color.h"

class CHudWeaponSelection : public CBaseHudWeaponSelection, public tessel::Panel {
public:
    // Seconds without selection activity before the menu fades, and before
    // it hides.
    static constexpr float kFadeAfter = 5.0f;
    static constexpr float kHideAfter = 6.5f;

    CHudWeaponSelection();
    QM_HUD_PANEL_MAPS();

    // ---- The base's slots ----
    bool WantsToDraw() override;
    void PerFrameCheck() override;
    void OpenSelection() override;
    void HideSelection() override;
    void CycleToNextWeapon() override;
    void CycleToPrevWeapon() override;
    C_BaseCombatWeapon* GetWeaponInSlot(int32_t bucket, int32_t position) override;
    void SelectWeaponSlot(int32_t slot) override;
    C_BaseCombatWeapon* GetSelectedWeapon() override;
    bool AcceptsAttackConfirm() override { return IsInSelectionMode(); }
    // Null highlights nothing.
    virtual void SetSelectedWeapon(C_BaseCombatWeapon* weapon);

    // ---- Panel ----
    void ApplyScheme(tessel::IScheme* scheme) override;
    void RunFrame() override;
    void Paint() override;

    // The selectable weapon next after (bucket, position) in bucket-then-
    // position order, below (6, 20); the earlier weapon slot wins a tie.
    C_BaseCombatWeapon* FindNextWeaponInWeaponSelection(int32_t bucket, int32_t position);
    // The selectable weapon last before (bucket, position), above (-1, -1).
    C_BaseCombatWeapon* FindPrevWeaponInWeaponSelection(int32_t bucket, int32_t position);
    // The number keys with a fast-switch style: straight to the next
    // weapon of the bucket.
    void FastWeaponSwitch(int32_t bucketIndex);
    // A cornered box, alpha 0..255, with the digit `number` at its corner
    // when number >= 0.
    void DrawBox(int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour, float alpha, int32_t number);

    bool FadeOutStarted() const { return m_bFadingOut; }

    // ---- Animation variables (script names in the class's map) ----
    uint32_t m_hNumberFont = 0;               // "NumberFont"
    uint32_t m_hTextFont = 0;                 // "TextFont"
    float m_flSmallBoxSize = 0.0f;            // "SmallBoxSize", pixels
    float m_flLargeBoxWide = 0.0f;            // "LargeBoxWide", pixels
    float m_flLargeBoxTall = 0.0f;            // "LargeBoxTall", pixels
    float m_flBoxGap = 0.0f;                  // "BoxGap", pixels
    float m_flSelectionNumberXPos = 0.0f;     // "SelectionNumberXPos", pixels
    float m_flSelectionNumberYPos = 0.0f;     // "SelectionNumberYPos", pixels
    float m_flTextYPos = 0.0f;                // "TextYPos", pixels below the box's top
    float m_flAlphaOverride = 0.0f;           // "Alpha", 0..255
    float m_flSelectionAlphaOverride = 0.0f;  // "SelectionAlpha", 0..255
    Color m_TextColor{0, 0, 0, 0};            // "TextColor"
    Color m_NumberColor{0, 0, 0, 0};          // "NumberColor"
    Color m_EmptyBoxColor{0, 0, 0, 0};        // "EmptyBoxColor"
    Color m_BoxColor{0, 0, 0, 0};             // "BoxColor"
    Color m_SelectedBoxColor{0, 0, 0, 0};     // "SelectedBoxClor"
    float m_flWeaponPickupGrowTime = 0.0f;    // "SelectionGrowTime", seconds; not drawn with
    float m_flTextScan = 0.0f;                // "TextScan", 0..1 of the name revealed

private:
    void StartAnimationEvent(const char* name);
    void DrawWeaponName(C_BaseCombatWeapon* weapon, int32_t x, int32_t y, int32_t boxWide);

    bool m_bFadingOut = false;  // "FadeOutWeaponSelectionMenu" started
};
