// The rules of choosing a weapon from the HUD: the number keys, next and
// previous, the last weapon, confirming with the attack buttons and
// cancelling. The drawn menu (CHudWeaponSelection) supplies the searches
// and movements this base leaves abstract.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "hud/hudelement.h"

class C_BaseCombatWeapon;
class C_BasePlayer;
class ConVar;

// "hud_fastswitch": the selection style, read as an integer. 0 the number
// keys open and step the menu; non-zero they switch at once; above 0 next
// and previous choose at once; 2 leaves confirming attack presses to the
// server; 3 gives keys 1 to 4 other jobs.
extern ConVar hud_fastswitch;

// Button bits of the HUD's key bits that confirm a selection.
constexpr int32_t kHudKeyAttack = 0x1;
constexpr int32_t kHudKeyAttack2 = 0x800;

class CBaseHudWeaponSelection : public CHudElement {
public:
    // Highlights nothing and becomes the element Get_HudWeaponSelection
    // answers.
    explicit CBaseHudWeaponSelection(const char* name);
    // An element that dies stops being the recorded one, so the weapon code
    // never reaches a freed element.
    ~CBaseHudWeaponSelection() override;

    const char* GetClassName() const override { return "CBaseHudWeaponSelection"; }
    void Init() override;
    void InitForVideoMode() override;
    void Reset() override;
    void ProcessInput() override;
    bool WantsToDraw() override;

    // ---- Its own operations, in this order ----
    // Cancels an open menu when the local player cannot choose (suit flag
    // 0x20 or dead).
    virtual void PerFrameCheck();
    virtual void OpenSelection() { m_bSelectionVisible = true; }
    virtual void HideSelection() { m_bSelectionVisible = false; }
    // Closes a shown menu, or passes "escape" to the engine when none is.
    virtual void CancelWeaponSelection();
    virtual void CycleToNextWeapon() = 0;
    virtual void CycleToPrevWeapon() = 0;
    virtual void SwitchToPreviousWeapon();
    virtual C_BaseCombatWeapon* GetWeaponInSlot(int32_t bucket, int32_t position) = 0;
    virtual void SelectWeaponSlot(int32_t slot) = 0;
    // The lowest-placed weapon of the bucket shown in selection; the later
    // weapon slot wins a tie. Null without a local player.
    virtual C_BaseCombatWeapon* GetFirstWeaponInSlot(int32_t bucket);
    // The lowest-placed weapon of the bucket at or below `position` that
    // can be chosen; null for position 20 on or bucket 6 on.
    virtual C_BaseCombatWeapon* GetNextWeaponInSlot(int32_t bucket, int32_t position);
    virtual void SetWeaponSelected();
    // Switches to the highlighted weapon when it can be chosen.
    virtual void ChooseWeapon();
    virtual C_BaseCombatWeapon* GetSelectedWeapon() = 0;
    // The local player received the weapon; the pickup history lists it.
    virtual void OnWeaponPickup(C_BaseCombatWeapon* weapon);
    virtual bool IsInSelectionMode() { return m_bSelectionVisible; }
    // A number key: the numbered menu's while that is open, else a bucket.
    virtual void SelectSlot(int32_t slot);
    virtual bool IsHudMenuTakingInput();
    virtual bool IsHudMenuPreventingWeaponSelection();
    // Two hooks nothing in the client calls; kept for their places.
    virtual void UnusedHook7(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
    virtual bool UnusedHook2(int32_t, int32_t) { return false; }
    // 0 when the key is swallowed: the cancel binding while the menu is
    // open closes the menu instead of running the command.
    virtual int32_t KeyInput(int32_t down, int32_t keyCode, const char* binding);
    virtual bool AcceptsAttackConfirm() { return IsInSelectionMode(); }

    // The hidden-bits test alone, which the commands ask rather than the
    // menu's own answer.
    bool HudAllowsSelection() { return CHudElement::WantsToDraw(); }
    float SelectionTime() const { return m_flSelectionTime; }
    void SetSelectionTime(float time) { m_flSelectionTime = time; }
    // The highlighted weapon's handle; invalid for none.
    const EHandle& SelectedHandle() const { return m_hSelectedWeapon; }

protected:
    // Asks the input object to switch to the weapon with the next command.
    static void RequestWeaponSwitch(C_BaseCombatWeapon* weapon);
    static float Now();

    float m_flSelectionTime = 0.0f;  // client time of the last selection activity
    bool m_bSelectionVisible = false;
    EHandle m_hSelectedWeapon;  // the highlighted weapon; invalid for none
};

// The element last constructed and still alive; null before the first.
CBaseHudWeaponSelection* Get_HudWeaponSelection();

// The local player's weapon in a weapon slot (0 to 47); null without a
// local player or weapon.
C_BaseCombatWeapon* HudWeaponSelection_WeaponAt(C_BasePlayer* player, int32_t slot);
