// The pickup history: the weapons, ammunition and items the local player
// just received, listed bottom-up at the right edge of the panel, each
// fading out; a refused ammunition pickup shows briefly with the
// "ammunition full" text.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "hud/hudelement.h"
#include "lattice/utlvector.h"

class C_BaseCombatWeapon;
class CBitStreamReader;
class CHudIconTexture;
class ConVar;

// "hud_drawhistory_time": seconds an entry stays; a refusal stays half.
extern ConVar hud_drawhistory_time;

class CHudHistoryResource : public CHudElement, public tessel::Panel {
public:
    enum HistoryType : int32_t {
        HISTSLOT_EMPTY = 0,
        HISTSLOT_AMMO = 1,
        HISTSLOT_WEAP = 2,
        HISTSLOT_ITEM = 3,
        HISTSLOT_AMMODENIED = 4,
    };

    struct HistItem {
        int32_t type = HISTSLOT_EMPTY;
        float displayTime = 0.0f;  // current-time seconds until which it shows
        int32_t count = 0;         // ammunition picked up
        // Ammunition type (ammo, refused), weapon entity index (weapon), 1 (item).
        int32_t id = 0;
        EHandle weapon;                          // the weapon's handle; none otherwise
        const CHudIconTexture* icon = nullptr;  // an item's icon; not owned
    };

    // The ammunition-full text, terminator included.
    static constexpr int32_t kAmmoFullChars = 16;
    // Item icon names a server may send, terminator included.
    static constexpr int32_t kItemNameBytes = 1024;

    CHudHistoryResource();
    QM_HUD_PANEL_MAPS();

    void Init() override;
    void Reset() override;
    bool WantsToDraw() override;

    void AddWeaponToHistory(C_BaseCombatWeapon* weapon);
    void AddAmmoToHistory(int32_t type, int32_t id, int32_t count);
    void AddToHistory(int32_t type, int32_t id, C_BaseCombatWeapon* weapon, int32_t count,
                      const CHudIconTexture* icon);

    // The message bodies, read from the reader with its overflow check.
    void OnItemPickupMessage(CBitStreamReader& reader);
    void OnAmmoDeniedMessage(CBitStreamReader& reader);

    int32_t EntryCount() const { return m_PickupHistory.Count(); }
    const HistItem& EntryAt(int32_t i) const { return m_PickupHistory[i]; }
    int32_t CurrentSlot() const { return m_iCurrentHistorySlot; }
    const char16_t* AmmoFullText() const { return m_wcsAmmoFullMsg; }

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

private:
    void CheckClearHistory();

    CUtlVector<HistItem> m_PickupHistory;
    int32_t m_iCurrentHistorySlot = 0;  // index of the next entry to fill
    bool m_bDoNotDraw = true;           // skip the next paint (set by every reset)
    char16_t m_wcsAmmoFullMsg[kAmmoFullChars] = {};
    bool m_bNeedsDraw = false;  // an entry was added or is still visible

public:
    // Animation variables (pixels after proportional scaling; fonts by name).
    float m_flHistoryGap = 0.0f;
    float m_flIconInset = 0.0f;
    float m_flTextInset = 0.0f;
    HFont m_hNumberFont = 0;
    HFont m_hTextFont = 0;
};
