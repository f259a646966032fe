/*
 * Puts test weapons into the client entity list and into a player's slots. The weapon is built
 * first, which gives it the entity index and script record the other functions rely on; giving and
 * taking then work by entity handles.
 */
#include "host/hudweapons.h"

#include "entities/c_baseplayer.h"
#include "entities/weaponscript.h"
#include "frame/cliententitylist.h"
#include "lattice/strtools.h"

namespace host {

HudWeapon::HudWeapon(int32_t entityIndex, const char* className, int32_t bucket, int32_t position)
    : bucket(bucket), position(position) {
    index = entityIndex;
    ClientEntityList().AddNetworkableEntity(this, entityIndex);
    m_hWeaponFileInfo = FindOrAddWeaponInfo(className);
    FileWeaponInfo_t* info = GetWeaponInfoByHandle(m_hWeaponFileInfo);
    // A record that already has a print name keeps it.
    if (info->szPrintName[0] == 0) V_CopyN(info->szPrintName, className, sizeof info->szPrintName);
}

void HudWeapon::SetPrintName(const char* name) {
    FileWeaponInfo_t* info = GetWeaponInfoByHandle(m_hWeaponFileInfo);
    V_CopyN(info->szPrintName, name, sizeof info->szPrintName);
}

// Does not check the slot. Without `active`, the player's held weapon stays as it was.
void GiveHudWeapon(C_BasePlayer& player, int32_t slot, HudWeapon& weapon, bool active) {
    weapon.AssignOwner(&player);
    weapon.m_iState = active ? WEAPON_IS_ACTIVE : WEAPON_IS_CARRIED_BY_PLAYER;
    player.m_hMyWeapons[slot] = weapon.GetOwnHandle();
    if (active) player.m_hActiveWeapon = weapon.GetOwnHandle();
}

void TakeHudWeapon(C_BasePlayer& player, int32_t slot) {
    // Must come before the slot is emptied, as it needs the slot's handle to tell whether this
    // weapon is held. The weapon's own owner and state are left alone.
    if (player.m_hActiveWeapon == player.m_hMyWeapons[slot]) player.m_hActiveWeapon = EHandle();
    player.m_hMyWeapons[slot] = EHandle();
}

}  // namespace host
