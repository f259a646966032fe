#include "entities/c_basecombatcharacter.h"

#include "entities/c_basecombatweapon.h"

// Interfaces only: the character's rules arrive with its own code.

C_BaseCombatCharacter::C_BaseCombatCharacter() = default;
C_BaseCombatCharacter::~C_BaseCombatCharacter() = default;

IClientNetworkable* C_BaseCombatCharacter::CreateNetworked(int32_t, int32_t) { return nullptr; }
datadesc_t* C_BaseCombatCharacter::GetPredictionFieldList() { return C_BaseFlex::GetPredictionFieldList(); }
NetClassEntry* C_BaseCombatCharacter::GetNetClassEntry() { return C_BaseFlex::GetNetClassEntry(); }

bool C_BaseCombatCharacter::SwitchToWeapon(C_BaseCombatWeapon*, int32_t) { return false; }
bool C_BaseCombatCharacter::CanSwitchToWeapon(C_BaseCombatWeapon*) { return false; }
C_BaseCombatWeapon* C_BaseCombatCharacter::GetHeldWeapon() const { return nullptr; }

int32_t C_BaseCombatCharacter::AmmoCountOf(int32_t ammoIndex) const {
    return ammoIndex >= 0 && ammoIndex < kMaxAmmoSlots ? m_iAmmo[ammoIndex] : 0;
}
void C_BaseCombatCharacter::SpendAmmo(int32_t count, int32_t ammoIndex) {
    if (count <= 0 || ammoIndex < 0 || ammoIndex >= kMaxAmmoSlots) return;
    m_iAmmo[ammoIndex] = m_iAmmo[ammoIndex] > count ? m_iAmmo[ammoIndex] - count : 0;
}
C_BaseCombatWeapon* C_BaseCombatCharacter::WeaponInSlot(int32_t) const { return nullptr; }
C_BaseCombatWeapon* C_BaseCombatCharacter::OwnsWeaponOfType(const char*, int32_t) const { return nullptr; }

C_BaseCombatWeapon* GetLocalPlayerActiveWeapon() { return nullptr; }
bool ClassnameMatches(C_BaseEntity*, const char*) { return false; }
