/*
 * Turns weapon keys, attack presses and console commands into a highlighted weapon and a request
 * to switch to it. Console commands look the element up in the HUD manager and either step the
 * highlight, hand a digit to SelectSlot or ask for the last weapon. ProcessInput turns an attack
 * press into ChooseWeapon, which requests the switch through the frame link and then sends
 * "cancelselect", a command defined here that leads back to CancelWeaponSelection. The visible
 * flag, highlighted handle and time of last activity are the shared state; the derived menu
 * supplies the movement between weapons. An open numbered menu or a player barred from choosing
 * blocks stepping and hides the selection.
 */
#include "hud/basehudweaponselection.h"

#include <cstring>

#include "entities/c_basecombatweapon.h"
#include "engine/engineclient.h"
#include "entities/c_baseplayer.h"
#include "entities/c_basecombatcharacter.h"
#include "frame/engineinterfaces.h"
#include "hud/hudframelink.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "hud/hudmenu.h"
#include "hud/weaponhudsprites.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"

// Read afresh at each use, so a changed style applies from the next key press or search without
// any reset.
ConVar hud_fastswitch("hud_fastswitch", "0", 0x1000080);

namespace {

// Set by the constructor and cleared by the destructor. The console commands don't use it; they go
// through FindSelectionElement.
CBaseHudWeaponSelection* g_pHudWeaponSelection = nullptr;

// The local player flag that takes weapon choice away (no suit, frozen).
constexpr int32_t kPlayerFlagNoSelection = 0x20;
// Buckets and positions a menu walk reaches.
constexpr int32_t kMaxBuckets = 6;
constexpr int32_t kMaxBucketPosition = 20;

void SendClientCommand(const char* command) {
    if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
}

// A null player prevents nothing, so callers that need a player must test for one themselves.
bool PlayerPreventsSelection(C_BasePlayer* player) {
    return player && ((player->m_fFlags & kPlayerFlagNoSelection) || player->IsDead());
}

// The lookup is by registered name, and the cast gives null for an element of another type, so
// callers must test the result.
CBaseHudWeaponSelection* FindSelectionElement() {
    return dynamic_cast<CBaseHudWeaponSelection*>(g_HudManager.FindHudElement("CHudWeaponSelection"));
}

// Whether the key's command may move the selection at all.
bool SelectionCommandAllowed(CBaseHudWeaponSelection* selection) {
    return selection->HudAllowsSelection() && !selection->IsHudMenuPreventingWeaponSelection();
}

// Shared by invnext, invprev and keys 2 and 4 in style 3. With style 0 only the highlight moves
// and the menu waits for a confirmation; with style 1, ChooseWeapon runs in the same call, on the
// weapon just reached.
void StepSelection(bool forward) {
    CBaseHudWeaponSelection* selection = FindSelectionElement();
    if (!selection || !SelectionCommandAllowed(selection)) return;
    if (forward)
        selection->CycleToNextWeapon();
    else
        selection->CycleToPrevWeapon();
    if (hud_fastswitch.GetInt() > 0) selection->ChooseWeapon();
    selection->SetSelectionTime(g_pGlobals ? g_pGlobals->curtime : 0.0f);
}

void SelectSlotCommand(int32_t slot) {
    if (CBaseHudWeaponSelection* selection = FindSelectionElement()) selection->SelectSlot(slot);
}

// ---- Console commands -------------------------------------------------------

// Style 3 gives keys 1 to 4 the last weapon, next, the physics swap and
// previous; every other style keeps them bucket keys.
void Slot1Command() {
    CBaseHudWeaponSelection* selection = FindSelectionElement();
    if (!selection) return;
    if (hud_fastswitch.GetInt() == 3) {
        if (SelectionCommandAllowed(selection)) selection->SwitchToPreviousWeapon();
        return;
    }
    // No permission test is needed here: SelectSlot makes its own, and must get the digit even
    // while a numbered menu is open, since that menu takes it.
    selection->SelectSlot(1);
}

void Slot2Command() {
    if (hud_fastswitch.GetInt() == 3) {
        StepSelection(true);
        return;
    }
    SelectSlotCommand(2);
}

void Slot3Command() {
    if (!FindSelectionElement()) return;
    if (hud_fastswitch.GetInt() == 3) {
        SendClientCommand("phys_swap");
        return;
    }
    SelectSlotCommand(3);
}

void Slot4Command() {
    if (hud_fastswitch.GetInt() == 3) {
        StepSelection(false);
        return;
    }
    SelectSlotCommand(4);
}

void LastInvCommand() {
    CBaseHudWeaponSelection* selection = FindSelectionElement();
    if (selection && SelectionCommandAllowed(selection)) selection->SwitchToPreviousWeapon();
}

void CancelSelectCommand() {
    if (CBaseHudWeaponSelection* selection = FindSelectionElement()) selection->CancelWeaponSelection();
}

ConCommand slot1("slot1", &Slot1Command);
ConCommand slot2("slot2", &Slot2Command);
ConCommand slot3("slot3", &Slot3Command);
ConCommand slot4("slot4", &Slot4Command);
ConCommand slot5("slot5", [] { SelectSlotCommand(5); });
ConCommand slot6("slot6", [] { SelectSlotCommand(6); });
ConCommand slot7("slot7", [] { SelectSlotCommand(7); });
ConCommand slot8("slot8", [] { SelectSlotCommand(8); });
ConCommand slot9("slot9", [] { SelectSlotCommand(9); });
// Digits pass through unchanged, so "slot0" and "slot10" reach SelectSlot as different values, 0
// and 10.
ConCommand slot0("slot0", [] { SelectSlotCommand(0); });
ConCommand slot10("slot10", [] { SelectSlotCommand(10); });
ConCommand invnext("invnext", [] { StepSelection(true); });
ConCommand invprev("invprev", [] { StepSelection(false); });
ConCommand lastinv("lastinv", &LastInvCommand);
ConCommand cancelselect("cancelselect", &CancelSelectCommand);

}  // namespace

C_BaseCombatWeapon* HudWeaponSelection_WeaponAt(C_BasePlayer* player, int32_t slot) {
    return player ? player->GetWeapon(slot) : nullptr;
}

// ---- Element ------------------------------------------------------------------

CBaseHudWeaponSelection::CBaseHudWeaponSelection(const char* name) : CHudElement(name) {
    m_hSelectedWeapon = EHandle();
    SetHiddenBits(0x431);
    g_pHudWeaponSelection = this;
}

CBaseHudWeaponSelection::~CBaseHudWeaponSelection() {
    // Only the recorded element clears the pointer. If A and then B are constructed, destroying A
    // leaves B recorded.
    if (g_pHudWeaponSelection == this) g_pHudWeaponSelection = nullptr;
}

CBaseHudWeaponSelection* Get_HudWeaponSelection() { return g_pHudWeaponSelection; }

float CBaseHudWeaponSelection::Now() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

void CBaseHudWeaponSelection::Init() {
    Reset();
    m_flSelectionTime = Now();
}

void CBaseHudWeaponSelection::InitForVideoMode() {
    LoadAll_WeaponHudSprites();
    Reset();
}

void CBaseHudWeaponSelection::Reset() {
    HideSelection();
    m_flSelectionTime = Now();
}

// Not a pure query: asking while selection is prevented also closes the menu. Code that wants only
// the hidden-bits answer calls HudAllowsSelection or CHudElement::WantsToDraw instead.
bool CBaseHudWeaponSelection::WantsToDraw() {
    if (IsHudMenuPreventingWeaponSelection()) {
        HideSelection();
        return false;
    }
    return CHudElement::WantsToDraw();
}

void CBaseHudWeaponSelection::ProcessInput() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    IHudFrameLink* link = Hud_GetFrameLink();
    const bool passAttacks = hud_fastswitch.GetInt() == 2;

    // Pressing attack on an in-world screen leaves the selection; the screen
    // takes the click, so the shot must not reach the server as well.
    if (player->m_hInWorldScreen.Get()) {
        if (g_HudManager.m_iKeyBits & kHudKeyAttack) {
            if (!passAttacks) {
                // The press is dropped both from the HUD's key bits and through the frame link;
                // clearing just one would leave it visible to the other's readers. Style 2 skips
                // both.
                g_HudManager.m_iKeyBits &= ~kHudKeyAttack;
                if (link) link->ClearInputButtons(kHudKeyAttack);
            }
            SendClientCommand("cancelselect\n");
        }
        return;
    }

    // AcceptsAttackConfirm keeps ordinary firing untouched: with no selection open, the bits stay
    // set and nothing is chosen.
    if ((g_HudManager.m_iKeyBits & (kHudKeyAttack | kHudKeyAttack2)) && AcceptsAttackConfirm()) {
        if (!passAttacks) {
            g_HudManager.m_iKeyBits &= ~(kHudKeyAttack | kHudKeyAttack2);
            if (link) link->ClearInputButtons(kHudKeyAttack | kHudKeyAttack2);
        }
        ChooseWeapon();
    }
}

void CBaseHudWeaponSelection::PerFrameCheck() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (PlayerPreventsSelection(player) && IsInSelectionMode()) CancelWeaponSelection();
}

void CBaseHudWeaponSelection::CancelWeaponSelection() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    if (WantsToDraw()) {
        HideSelection();
        m_hSelectedWeapon = EHandle();
        player->EmitSound("Player.WeaponSelectionClose");
    } else {
        SendClientCommand("escape");
    }
}

void CBaseHudWeaponSelection::RequestWeaponSwitch(C_BaseCombatWeapon* weapon) {
    if (IHudFrameLink* link = Hud_GetFrameLink()) link->SelectWeapon(weapon);
}

void CBaseHudWeaponSelection::SwitchToPreviousWeapon() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    RequestWeaponSwitch(player->GetPreviousWeapon());
}

C_BaseCombatWeapon* CBaseHudWeaponSelection::GetFirstWeaponInSlot(int32_t bucket) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return nullptr;
    C_BaseCombatWeapon* best = nullptr;
    // One past the highest position, so a weapon at position 20 can still become the first
    // candidate.
    int32_t bestPosition = kMaxBucketPosition + 1;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = HudWeaponSelection_WeaponAt(player, i);
        if (!weapon || !weapon->ShowsInSelection() || weapon->GetBucket() != bucket) continue;
        const int32_t position = weapon->GetBucketPosition();
        // "<=" so that of two at one position the later slot wins.
        if (position <= kMaxBucketPosition && position <= bestPosition) {
            best = weapon;
            bestPosition = position;
        }
    }
    return best;
}

// The search includes `position` itself: with weapons at 1, 2 and 4, asking from 2 returns the one
// at 2, and asking from 3 the one at 4. To move past a weapon, the caller passes its position plus
// one.
C_BaseCombatWeapon* CBaseHudWeaponSelection::GetNextWeaponInSlot(int32_t bucket, int32_t position) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || position >= kMaxBucketPosition || bucket >= kMaxBuckets) return nullptr;
    const bool visibleOnly = hud_fastswitch.GetInt() == 2;
    C_BaseCombatWeapon* best = nullptr;
    int32_t bestPosition = kMaxBucketPosition + 1;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = HudWeaponSelection_WeaponAt(player, i);
        if (!weapon || weapon->GetBucket() != bucket) continue;
        // Style 2 accepts any weapon shown in selection, selectable or not, so ChooseWeapon may
        // still deny the one found here.
        if (!(visibleOnly ? weapon->ShowsInSelection() : weapon->IsSelectable())) continue;
        const int32_t at = weapon->GetBucketPosition();
        if (at >= position && at <= kMaxBucketPosition && at <= bestPosition) {
            best = weapon;
            bestPosition = at;
        }
    }
    return best;
}

void CBaseHudWeaponSelection::SetWeaponSelected() { RequestWeaponSwitch(GetSelectedWeapon()); }

void CBaseHudWeaponSelection::ChooseWeapon() {
    C_BaseCombatWeapon* selected = GetSelectedWeapon();
    if (!selected) {
        SendClientCommand("cancelselect\n");
        return;
    }
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    if (selected->IsSelectable()) {
        // Comes before the handle is cleared, because SetWeaponSelected asks GetSelectedWeapon
        // again for the weapon to request.
        SetWeaponSelected();
        m_hSelectedWeapon = EHandle();
        SendClientCommand("cancelselect\n");
        player->EmitSound("Player.WeaponSelected");
    } else {
        // A denied choice keeps the highlight and leaves the menu open, so the player can move on
        // to another weapon.
        player->EmitSound("Player.DenyWeaponSelection");
    }
}

void CBaseHudWeaponSelection::OnWeaponPickup(C_BaseCombatWeapon* weapon) {
    auto* history = dynamic_cast<CHudHistoryResource*>(g_HudManager.FindHudElement("CHudHistoryResource"));
    if (history) history->AddWeaponToHistory(weapon);
}

void CBaseHudWeaponSelection::SelectSlot(int32_t slot) {
    // The numbered menu comes first and consumes the digit even when the hidden bits would bar
    // weapon selection.
    if (IsHudMenuTakingInput()) {
        if (auto* menu = dynamic_cast<CHudMenu*>(g_HudManager.FindHudElement("CHudMenu")))
            menu->SelectMenuItem(slot);
        return;
    }
    // The base test is called by name to avoid the override, which has the side effect of hiding
    // the selection.
    if (!CHudElement::WantsToDraw()) return;
    m_flSelectionTime = Now();
    SelectWeaponSlot(slot);
}

bool CBaseHudWeaponSelection::IsHudMenuTakingInput() {
    auto* menu = dynamic_cast<CHudMenu*>(g_HudManager.FindHudElement("CHudMenu"));
    return menu && menu->IsMenuOpen();
}

bool CBaseHudWeaponSelection::IsHudMenuPreventingWeaponSelection() {
    return PlayerPreventsSelection(C_BasePlayer::LocalPlayer()) || IsHudMenuTakingInput();
}

int32_t CBaseHudWeaponSelection::KeyInput(int32_t, int32_t, const char* binding) {
    // A null binding passes through as unhandled. On a match only the visible flag changes: the
    // highlighted handle stays, and no closing sound plays.
    if (IsInSelectionMode() && binding && V_CompareNoCase(binding, "cancelselect") == 0) {
        HideSelection();
        return 0;
    }
    return 1;
}
