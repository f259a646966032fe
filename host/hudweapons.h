// Weapons for the HUD's weapon menu: carried by the local player in one of
// its 48 weapon slots, with bucket, position, ammunition and visibility set
// by the test or scene.
#pragma once
#include <cstdint>

#include "entities/c_basecombatweapon.h"

class C_BasePlayer;

namespace host {

class HudWeapon : public C_BaseCombatWeapon {
public:
    // Joins the client entity list at `entityIndex` with the script record
    // of `className` (made when new; its print name is the class name until
    // set).
    HudWeapon(int32_t entityIndex, const char* className, int32_t bucket, int32_t position);
    HudWeapon(const HudWeapon&) = delete;
    HudWeapon& operator=(const HudWeapon&) = delete;

    int32_t GetBucket() const override { return bucket; }
    int32_t GetBucketPosition() const override { return position; }
    bool ShowsInSelection() override { return visible; }
    bool HasUsableAmmo() override { return hasAmmo; }
    void SetPrintName(const char* name);

    int32_t bucket;
    int32_t position;
    bool visible = true;
    bool hasAmmo = true;
};

// Puts the weapon into the player's weapon slot (0 to 47) and makes the
// player its owner; `active` also makes it the held weapon.
void GiveHudWeapon(C_BasePlayer& player, int32_t slot, HudWeapon& weapon, bool active = false);
// Empties the slot.
void TakeHudWeapon(C_BasePlayer& player, int32_t slot);

}  // namespace host
