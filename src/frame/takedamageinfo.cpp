/*
 * Describes single hits and merges successive hits on one target into the global g_MultiDamage. A
 * hit is filled by Set, may get its force from ComputeBulletForce, and is then passed to
 * AddMultiDamage. A change of target discards the old accumulation and starts a new one; nothing
 * here applies damage to an entity. Entities are held as handles and looked up on each access. The
 * data descriptions list the fields marked for saving, with the accumulator's description chained
 * to that of the plain hit.
 */
#include "frame/takedamageinfo.h"

#include <cstddef>

#include "entities/ammodef.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "game/ammodef_game.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "math/fastmath.h"
#include "plinth/dbg.h"

// Scales every force ComputeBulletForce computes; 1 leaves it unchanged and 0 removes it.
ConVar phys_pushscale("phys_pushscale", "1", 0x2000);

// The one accumulator shared by all callers, so hits from different sources must not be
// interleaved if their totals are to stay together.
CMultiDamage g_MultiDamage;

namespace {

// Zero-force or zero-position hits seen; only the first few are reported
// so a broken weapon cannot flood the console.
int32_t g_ZeroVectorWarnings = 0;
constexpr int32_t kMaxZeroVectorWarnings = 9;

C_BaseEntity* Resolve(EHandle handle) { return ClientEntityList().BaseEntityFromHandle(handle); }

// Turns a null entity into an empty handle, so the setters accept null for any participant.
EHandle HandleOf(const C_BaseEntity* entity) { return entity ? entity->GetOwnHandle() : EHandle(); }

}  // namespace

CTakeDamageInfo::CTakeDamageInfo() = default;

CTakeDamageInfo::CTakeDamageInfo(C_BaseEntity* inflictor, C_BaseEntity* attacker, float damage,
                                 int32_t bitsDamageType, int32_t customKillType) {
    const Vector zero(0.0f, 0.0f, 0.0f);
    Set(inflictor, attacker, zero, zero, zero, damage, bitsDamageType, customKillType);
}

// Without an attacker the inflictor is credited as one. The maximum starts equal to the damage,
// and the base damage and ammo type start at their unset markers. The text is not touched, so a
// caller that reuses an object must clear it separately, as CMultiDamage::Init does.
void CTakeDamageInfo::Set(C_BaseEntity* inflictor, C_BaseEntity* attacker, const Vector& force,
                          const Vector& position, const Vector& reportedPosition, float damage,
                          int32_t bitsDamageType, int32_t customKillType) {
    m_hInflictor = HandleOf(inflictor);
    m_hAttacker = HandleOf(attacker ? attacker : inflictor);
    m_flDamage = damage;
    m_flMaxDamage = damage;
    m_flBaseDamage = kDamageBaseUnset;
    m_bitsDamageType = bitsDamageType;
    m_iCustomKillType = customKillType;
    m_vecDamageForce = force;
    m_vecDamagePosition = position;
    m_vecReportedPosition = reportedPosition;
    m_iAmmoType = -1;
}

C_BaseEntity* CTakeDamageInfo::GetInflictor() const { return Resolve(m_hInflictor); }
C_BaseEntity* CTakeDamageInfo::GetAttacker() const { return Resolve(m_hAttacker); }

// Null clears the text, and longer text is cut to fit the fixed array.
void CTakeDamageInfo::SetText(const char* text) { V_CopyN(m_szText, text ? text : "", kDamageTextBytes); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define DAMAGE_FIELD(cls, field) static_cast<int32_t>(offsetof(cls, field))

// The tables are function-local statics, built on the first call and shared by later ones, so the
// returned pointer stays valid. Names and offsets must follow the members: a renamed or added
// field that should be saved needs its entry changed here too.
datadesc_t* CTakeDamageInfo::GetDataDesc() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_VECTOR, "m_vecDamageForce", DAMAGE_FIELD(CTakeDamageInfo, m_vecDamageForce), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_POSITION_VECTOR, "m_vecDamagePosition",
                       DAMAGE_FIELD(CTakeDamageInfo, m_vecDamagePosition), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_POSITION_VECTOR, "m_vecReportedPosition",
                       DAMAGE_FIELD(CTakeDamageInfo, m_vecReportedPosition), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_EHANDLE, "m_hInflictor", DAMAGE_FIELD(CTakeDamageInfo, m_hInflictor), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_EHANDLE, "m_hAttacker", DAMAGE_FIELD(CTakeDamageInfo, m_hAttacker), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flDamage", DAMAGE_FIELD(CTakeDamageInfo, m_flDamage), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flMaxDamage", DAMAGE_FIELD(CTakeDamageInfo, m_flMaxDamage), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flBaseDamage", DAMAGE_FIELD(CTakeDamageInfo, m_flBaseDamage), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_bitsDamageType", DAMAGE_FIELD(CTakeDamageInfo, m_bitsDamageType), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_iCustomKillType", DAMAGE_FIELD(CTakeDamageInfo, m_iCustomKillType),
                       1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_iAmmoType", DAMAGE_FIELD(CTakeDamageInfo, m_iAmmoType), 1,
                       FIELDDESC_SAVE),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "CTakeDamageInfo");
    return &s_Desc;
}

datadesc_t* CMultiDamage::GetDataDesc() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_EHANDLE, "m_hTarget", DAMAGE_FIELD(CMultiDamage, m_hTarget), 1, FIELDDESC_SAVE),
    };
    // Passing the base description links the inherited damage fields, so only the target is listed
    // above.
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "CMultiDamage", CTakeDamageInfo::GetDataDesc());
    return &s_Desc;
}

#undef DAMAGE_FIELD
#pragma GCC diagnostic pop

void CMultiDamage::Init(C_BaseEntity* target, C_BaseEntity* inflictor, C_BaseEntity* attacker,
                        const Vector& force, const Vector& position, const Vector& reportedPosition,
                        float damage, int32_t bitsDamageType, int32_t customKillType) {
    m_szText[0] = '\0';
    m_hTarget = HandleOf(target);
    Set(inflictor, attacker, force, position, reportedPosition, damage, bitsDamageType, customKillType);
}

C_BaseEntity* CMultiDamage::GetTarget() const { return Resolve(m_hTarget); }

// Overwrites both position and force of the hit. The direction is normalised in a copy, so its
// length has no effect: with a force factor of 100, a push scale of 1 and a scale of 2, the force
// has length 200. Without ammo definitions the factor is 0 and so is the force.
void ComputeBulletForce(CTakeDamageInfo* info, int32_t ammoType, const Vector& bulletDirection,
                        const Vector& forceOrigin, float scale) {
    if (!info) return;
    info->m_vecDamagePosition = forceOrigin;
    Vector direction = bulletDirection;
    g_FastMath.Normalize(direction);
    const CAmmoDef* ammo = Get_AmmoDef();
    const float factor = ammo ? ammo->ForceFactor(ammoType) : 0.0f;
    info->m_vecDamageForce = direction * factor * phys_pushscale.GetFloat() * scale;
}

// Returns every field to its empty state, including the target, so the next AddMultiDamage call
// starts a new accumulation.
void ResetMultiDamage() {
    const Vector zero(0.0f, 0.0f, 0.0f);
    g_MultiDamage.m_szText[0] = '\0';
    g_MultiDamage.m_flDamage = 0.0f;
    g_MultiDamage.m_flMaxDamage = 0.0f;
    g_MultiDamage.m_bitsDamageType = 0;
    g_MultiDamage.m_iCustomKillType = 0;
    g_MultiDamage.m_vecDamageForce = zero;
    g_MultiDamage.m_vecDamagePosition = zero;
    g_MultiDamage.m_vecReportedPosition = zero;
    g_MultiDamage.m_hTarget = EHandle();
    g_MultiDamage.m_hInflictor = EHandle();
    g_MultiDamage.m_hAttacker = EHandle();
    g_MultiDamage.m_flBaseDamage = kDamageBaseUnset;
    g_MultiDamage.m_iAmmoType = -1;
}

// Drops the collected hits without delivering them. When the target no longer resolves nothing is
// cleared, which AddMultiDamage tolerates because its Init call overwrites the old contents.
void FlushMultiDamage() {
    if (g_MultiDamage.GetTarget()) ResetMultiDamage();
}

// Damage and force are summed and type bits are merged, while position, ammo type and text come
// from the latest hit. Hits of 10, 15 and 8 on one target give a damage of 33 and a maximum of 15.
// Inflictor, attacker and custom kill type stay those of the first hit on that target.
void AddMultiDamage(const CTakeDamageInfo& info, C_BaseEntity* entity) {
    if (!entity) return;

    if (!g_MultiDamage.m_hTarget.RefersTo(entity)) {
        FlushMultiDamage();
        const Vector zero(0.0f, 0.0f, 0.0f);
        // Damage and force start at zero because the lines below add this same hit; passing its
        // values here would count it twice.
        g_MultiDamage.Init(entity, info.GetInflictor(), info.GetAttacker(), zero, zero, zero, 0.0f,
                           info.m_bitsDamageType, info.m_iCustomKillType);
    }

    g_MultiDamage.m_bitsDamageType |= info.m_bitsDamageType;
    g_MultiDamage.m_flDamage += info.m_flDamage;
    g_MultiDamage.m_vecDamageForce = g_MultiDamage.m_vecDamageForce + info.m_vecDamageForce;
    g_MultiDamage.m_vecDamagePosition = info.m_vecDamagePosition;
    g_MultiDamage.m_vecReportedPosition = info.m_vecReportedPosition;
    // The maximum is the largest single hit, not the running total, so it is compared with the
    // incoming damage.
    if (info.m_flDamage > g_MultiDamage.m_flMaxDamage) g_MultiDamage.m_flMaxDamage = info.m_flDamage;
    g_MultiDamage.m_iAmmoType = info.m_iAmmoType;
    V_CopyN(g_MultiDamage.m_szText, info.m_szText, kDamageTextBytes);

    const int32_t bits = g_MultiDamage.m_bitsDamageType;
    // The test uses the merged bits, so one hit of a type that needs no force silences the check
    // for the rest of this accumulation. Untyped damage is not checked either.
    if (bits == 0 || (bits & kDamageNoForceBits) != 0) return;
    // This looks at the summed force, so two opposite forces that cancel out are reported as well.
    const bool zeroForce = g_MultiDamage.m_vecDamageForce == Vector(0.0f, 0.0f, 0.0f);
    const bool zeroPosition = g_MultiDamage.m_vecDamagePosition == Vector(0.0f, 0.0f, 0.0f);
    if (!zeroForce && !zeroPosition) return;
    // Counts calls, not messages: a hit lacking both vectors adds one but prints two lines.
    // Nothing here resets the count, so after nine such calls the messages stop for good.
    ++g_ZeroVectorWarnings;
    if (g_ZeroVectorWarnings > kMaxZeroVectorWarnings) return;
    if (zeroForce) Msg("AddMultiDamage:  g_MultiDamage.GetDamageForce() == vec3_origin\n");
    if (zeroPosition) Msg("AddMultiDamage:  g_MultiDamage.GetDamagePosition() == vec3_origin\n");
}
