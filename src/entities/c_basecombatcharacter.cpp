/*
 * Keeps a character's ammunition counts, owned weapons and weapon in hand, and decides when the
 * hand may change weapons. Weapons are stored as handles and resolved through the client entity
 * list on each query, so callers must expect null. The counts are indexed like the ammunition
 * table, which is asked whether a type is unlimited before a count is read or lowered. A switch to
 * another weapon runs CanSwitchToWeapon, PutAway on the old weapon, the handle change and TakeOut
 * on the new one, in that order.
 */
#include "entities/c_basecombatcharacter.h"

#include <cstddef>
#include <cstring>

#include "entities/ammodef.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/ammodef_game.h"

namespace {

// Checks the array bound only. Slot 0 passes although the table defines no type there; its carry
// limit is 0, so it is never unlimited.
bool IsAmmoIndex(int32_t ammoIndex) {
    return ammoIndex >= 0 && ammoIndex < C_BaseCombatCharacter::kMaxAmmoSlots;
}

// False without a table. An index the table does not define has a carry limit of 0 and so counts
// as limited too.
bool IsUnlimited(int32_t ammoIndex) {
    const CAmmoDef* ammo = Get_AmmoDef();
    return ammo && ammo->CarryLimit(ammoIndex) == kAmmoCarryUnlimited;
}

// The cast gives null for an entity that is not a weapon, so one null test covers that and a
// handle that does not resolve.
C_BaseCombatWeapon* WeaponOfHandle(const EHandle& handle) {
    return dynamic_cast<C_BaseCombatWeapon*>(ClientEntityList().BaseEntityFromHandle(handle));
}

}  // namespace

// ---------------------------------------------------------------------------
// Networking and prediction

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define BCC_FIELD(field) static_cast<int32_t>(offsetof(C_BaseCombatCharacter, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BCCLocalPlayerExclusive)
    NetProp_Float("m_flNextAttack", BCC_FIELD(m_flNextAttack)),
    NetProp_Int("m_hMyWeapons[0]", BCC_FIELD(m_hMyWeapons), 4, 0, NetProxy_EntityHandle),
    NetProp_Array(C_BaseCombatCharacter::kMaxWeaponSlots, 4, "m_hMyWeapons"),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BaseCombatCharacter)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseFlex::g_RecvTable),
    NetProp_DataTable("bcc_localdata", 0, 0, &DT_BCCLocalPlayerExclusive::g_RecvTable),
    NetProp_Int("m_hActiveWeapon", BCC_FIELD(m_hActiveWeapon), 4, 0, NetProxy_EntityHandle),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseCombatCharacter::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "m_iAmmo", BCC_FIELD(m_iAmmo), kMaxAmmoSlots, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flNextAttack", BCC_FIELD(m_flNextAttack), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hActiveWeapon", BCC_FIELD(m_hActiveWeapon), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hMyWeapons", BCC_FIELD(m_hMyWeapons), kMaxWeaponSlots, kNet),
    };
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid. It is chained to the base class's list.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BaseCombatCharacter", C_BaseFlex::GetPredictionFieldList());
    return &s_Desc;
}

#undef BCC_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_BaseCombatCharacterClass("CBaseCombatCharacter", &C_BaseCombatCharacter::CreateNetworked,
                                         nullptr, &DT_BaseCombatCharacter::g_RecvTable);
}  // namespace

// ---------------------------------------------------------------------------
// Creation

// The handles and counts are set by their initialisers: every handle -1,
// every count 0.
C_BaseCombatCharacter::C_BaseCombatCharacter() = default;
C_BaseCombatCharacter::~C_BaseCombatCharacter() = default;

NetClassEntry* C_BaseCombatCharacter::GetNetClassEntry() { return &g_BaseCombatCharacterClass; }

IClientNetworkable* C_BaseCombatCharacter::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_BaseCombatCharacter* character = new C_BaseCombatCharacter;
    if (!character) return nullptr;
    // When the slot is refused the object is deleted here, so a caller gets either an initialised
    // character or null.
    if (!character->InitNetworked(entityIndex, serial)) {
        delete character;
        return nullptr;
    }
    return character;
}

// ---------------------------------------------------------------------------
// Ammunition

int32_t C_BaseCombatCharacter::AmmoCountOf(int32_t ammoIndex) const {
    // The weapons' ammunition tests pass -1 for a missing type and rely on getting 0 here.
    if (!IsAmmoIndex(ammoIndex)) return 0;
    // Characters never run out of an unlimited type.
    if (IsUnlimited(ammoIndex)) return 999;
    return m_iAmmo[ammoIndex];
}

void C_BaseCombatCharacter::SpendAmmo(int32_t count, int32_t ammoIndex) {
    if (count <= 0 || !IsAmmoIndex(ammoIndex) || IsUnlimited(ammoIndex)) return;
    // Holding 30 and spending 50 leaves 0, and so does a negative received count: -5 is not above
    // any positive count.
    const int32_t held = m_iAmmo[ammoIndex];
    // A received count may sit anywhere in its range; subtract without
    // overflowing past the bottom.
    const int32_t left = held > count ? held - count : 0;
    if (left != held) m_iAmmo[ammoIndex] = left;
}

// ---------------------------------------------------------------------------
// Weapons

C_BaseCombatWeapon* C_BaseCombatCharacter::GetHeldWeapon() const { return WeaponOfHandle(m_hActiveWeapon); }

C_BaseCombatWeapon* C_BaseCombatCharacter::WeaponInSlot(int32_t slot) const {
    if (slot < 0 || slot >= kMaxWeaponSlots) return nullptr;
    return WeaponOfHandle(m_hMyWeapons[slot]);
}

C_BaseCombatWeapon* C_BaseCombatCharacter::OwnsWeaponOfType(const char* className, int32_t variant) const {
    if (!className) return nullptr;
    for (int32_t i = 0; i < kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = WeaponInSlot(i);
        if (weapon && ClassnameMatches(weapon, className) && weapon->GetVariant() == variant) return weapon;
    }
    return nullptr;
}

bool C_BaseCombatCharacter::SwitchToWeapon(C_BaseCombatWeapon* weapon, int32_t) {
    if (!weapon) return false;
    C_BaseCombatWeapon* active = GetHeldWeapon();
    // Choosing the weapon already in hand skips the checks below: it is taken out again if hidden,
    // and false means nothing had to change.
    if (weapon == active) return weapon->IsShownInHand() ? false : weapon->TakeOut();
    if (!CanSwitchToWeapon(weapon)) return false;
    // The old weapon may still refuse here, in which case the handle has not been touched and it
    // stays in hand.
    if (active && !active->PutAway(weapon)) return false;
    // Set before TakeOut, so GetHeldWeapon already names the new weapon while it is being taken
    // out.
    m_hActiveWeapon = weapon->GetOwnHandle();
    return weapon->TakeOut();
}

bool C_BaseCombatCharacter::CanSwitchToWeapon(C_BaseCombatWeapon* weapon) {
    if (!weapon) return false;
    // The downcast below is valid only because this test has established that the object is a
    // player.
    if (IsPlayerEntity()) {
        C_BaseEntity* vehicle =
            ClientEntityList().BaseEntityFromHandle(static_cast<C_BasePlayer*>(this)->m_hVehicle);
        if (vehicle && vehicle->GetVehicleAccess() && !CheckVehicleRole()) return false;
    }
    // HasAmmoAtAll counts the rounds of the weapon's own owner, or those stored in an unowned
    // weapon. This character may hold rounds for it all the same, so its own count is asked before
    // refusing.
    if (!weapon->HasAmmoAtAll()) {
        const int32_t type = weapon->PrimaryAmmoIndex();
        if (type == -1) return false;
        if (!IsUnlimited(type) && AmmoCountOf(type) == 0) return false;
    }
    if (!weapon->CanTakeOut()) return false;
    C_BaseCombatWeapon* active = GetHeldWeapon();
    // Asked last and without side effects of the switch itself; an empty hand has nothing to
    // refuse.
    if (active && !active->CanPutAway()) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Free helpers

C_BaseCombatWeapon* GetLocalPlayerActiveWeapon() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    return player ? player->GetHeldWeapon() : nullptr;
}

bool ClassnameMatches(C_BaseEntity* entity, const char* name) {
    if (!entity || !name) return false;
    return std::strcmp(entity->GetEntityClassName(), name) == 0;
}
