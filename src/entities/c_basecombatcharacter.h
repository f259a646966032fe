// Every entity that carries weapons and ammunition: players, non-player
// characters and grenades. Adds the attack time, the blood colour, one
// ammunition count per type, the owned weapons and the weapon in hand, and
// the rules for switching between them.
#pragma once
#include <cstdint>

#include "animation/c_baseflex.h"
#include "entities/ehandle.h"

class C_BaseCombatWeapon;

DECLARE_NET_RECV_TABLE(DT_BaseCombatCharacter)
DECLARE_NET_RECV_TABLE(DT_BCCLocalPlayerExclusive)

class C_BaseCombatCharacter : public C_BaseFlex {
public:
    // One count per ammunition table entry.
    static constexpr int32_t kMaxAmmoSlots = 32;
    static constexpr int32_t kMaxWeaponSlots = 48;

    C_BaseCombatCharacter();
    ~C_BaseCombatCharacter() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Inherited slots ----
    int32_t GetBleedColor() override { return m_bloodColor; }
    bool IsCombatEntity() const override { return true; }
    C_BaseCombatCharacter* AsCombatCharacter() override { return this; }
    const char* GetClassTypeName() const override { return "C_BaseCombatCharacter"; }
    const char* GetTypeLabel() const override { return "C_BaseCombatCharacter"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;

    // ---- Added slots, in this order ----
    // Puts the weapon in hand, the current one away first; false when the
    // switch is refused. The view-model index is the player's business.
    virtual bool SwitchToWeapon(C_BaseCombatWeapon* weapon, int32_t viewModelIndex = 0);
    virtual bool CanSwitchToWeapon(C_BaseCombatWeapon* weapon);
    // The weapon of `m_hActiveWeapon`; null when the handle does not resolve.
    virtual C_BaseCombatWeapon* GetHeldWeapon() const;

    // ---- Operations ----
    void SetBloodTint(int32_t colour) { m_bloodColor = colour; }
    // 0 outside 0..31; 999 for an unlimited type.
    int32_t AmmoCountOf(int32_t ammoIndex) const;
    // Nothing for a count <= 0, an index outside 0..31 or an unlimited type.
    void SpendAmmo(int32_t count, int32_t ammoIndex);
    // Null outside 0..47 or when the handle does not resolve.
    C_BaseCombatWeapon* WeaponInSlot(int32_t slot) const;
    C_BaseCombatWeapon* GetWeapon(int32_t slot) const { return WeaponInSlot(slot); }
    int32_t WeaponSlotCount() const { return kMaxWeaponSlots; }
    // The first owned weapon of that map class name (letter case counts)
    // and variant; null when none.
    C_BaseCombatWeapon* OwnsWeaponOfType(const char* className, int32_t variant) const;
    // Whether the character's vehicle seat allows weapons; true outside a
    // vehicle. Defined with the player's code, which knows the vehicle.
    bool CheckVehicleRole() const;

    // ---- Fields ----
    float m_flNextAttack = 0.0f;            // game time before which the character may not attack
    int32_t m_bloodColor = 0;               // colour code of the blood
    int32_t m_iAmmo[kMaxAmmoSlots] = {};    // by ammunition-table index
    EHandle m_hMyWeapons[kMaxWeaponSlots];  // -1 in an empty slot
    EHandle m_hActiveWeapon;                // -1: none
};

// The local player's weapon in hand; null without a local player.
C_BaseCombatWeapon* GetLocalPlayerActiveWeapon();
// The entity's map class name equals `name`, letter case counting.
bool ClassnameMatches(C_BaseEntity* entity, const char* name);
