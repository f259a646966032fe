// The HUD's pickup history: what the player just received. Drawing the
// history comes with the HUD code; until then each entry is kept so that
// callers can be checked.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"
#include "lattice/utlvector.h"

class C_BaseCombatWeapon;

class CHudHistoryResource : public CHudElement, public tessel::Panel {
public:
    // Kinds of history entry.
    static constexpr int32_t kHistoryAmmo = 1;
    static constexpr int32_t kHistoryWeapon = 2;

    struct Entry {
        int32_t kind;
        int32_t index;  // ammunition index for kind 1
        int32_t count;
    };

    CHudHistoryResource();
    QM_HUD_PANEL_MAPS();
    void AddToHistory(int32_t kind, int32_t index, int32_t count);
    // A weapon the local player picked up.
    void AddWeaponToHistory(C_BaseCombatWeapon* weapon);

    int32_t EntryCount() const { return m_Entries.Count(); }
    const Entry& EntryAt(int32_t i) const { return m_Entries[i]; }
    void ClearEntries() { m_Entries.RemoveAll(); }

private:
    CUtlVector<Entry> m_Entries;
};
