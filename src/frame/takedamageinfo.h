// One application of damage (how much, of which kinds, by whom, from where,
// with which push) and the module-wide record that gathers the hits of one
// burst of bullets on a single target. The client deals no damage itself:
// applying the gathered damage only clears it.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "frame/datadesc.h"
#include "math/vector.h"

class C_BaseEntity;
class ConVar;

// Base damage that was never set.
constexpr float kDamageBaseUnset = 3.4028235e38f;
// Bytes of the text a damage record carries along (terminator included).
constexpr int32_t kDamageTextBytes = 256;
// Damage kinds that need no push or position; hits of any of these never
// warn about a zero force or position.
constexpr int32_t kDamageNoForceBits = 0x1BFC829;

class CTakeDamageInfo {
public:
    CTakeDamageInfo();
    CTakeDamageInfo(C_BaseEntity* inflictor, C_BaseEntity* attacker, float damage, int32_t bitsDamageType,
                    int32_t customKillType = 0);
    virtual ~CTakeDamageInfo() = default;
    CTakeDamageInfo(const CTakeDamageInfo&) = default;
    CTakeDamageInfo& operator=(const CTakeDamageInfo&) = default;

    virtual const char* GetClassTypeName() const { return "CTakeDamageInfo"; }

    // The attacker falls back to the inflictor when null.
    void Set(C_BaseEntity* inflictor, C_BaseEntity* attacker, const Vector& force, const Vector& position,
             const Vector& reportedPosition, float damage, int32_t bitsDamageType, int32_t customKillType);

    // Null for a handle that does not resolve.
    C_BaseEntity* GetInflictor() const;
    C_BaseEntity* GetAttacker() const;

    // Copies at most kDamageTextBytes - 1 characters; null empties the text.
    void SetText(const char* text);
    const char* GetText() const { return m_szText; }

    static datadesc_t* GetDataDesc();

    Vector m_vecDamageForce;       // push, world units
    Vector m_vecDamagePosition;    // where the push applies
    Vector m_vecReportedPosition;  // position reported to the victim
    EHandle m_hInflictor;
    EHandle m_hAttacker;
    float m_flDamage = 0.0f;
    float m_flMaxDamage = 0.0f;
    float m_flBaseDamage = kDamageBaseUnset;
    int32_t m_bitsDamageType = 0;
    int32_t m_iCustomKillType = 0;
    int32_t m_iAmmoType = -1;              // -1: none
    char m_szText[kDamageTextBytes] = {};  // not saved
};

class CMultiDamage : public CTakeDamageInfo {
public:
    const char* GetClassTypeName() const override { return "CMultiDamage"; }

    // Empties the text, targets `target` (none for null), then Set.
    void Init(C_BaseEntity* target, C_BaseEntity* inflictor, C_BaseEntity* attacker, const Vector& force,
              const Vector& position, const Vector& reportedPosition, float damage, int32_t bitsDamageType,
              int32_t customKillType);
    C_BaseEntity* GetTarget() const;

    static datadesc_t* GetDataDesc();

    EHandle m_hTarget;  // the entity the gathered damage is for
};

// The gathered damage of the current burst.
extern CMultiDamage g_MultiDamage;
// Scales every bullet push ("phys_pushscale").
extern ConVar phys_pushscale;

// Force along the normalised direction by the ammunition's force factor,
// "phys_pushscale" and scale; the position becomes the force origin.
void ComputeBulletForce(CTakeDamageInfo* info, int32_t ammoType, const Vector& bulletDirection,
                        const Vector& forceOrigin, float scale);
void ResetMultiDamage();
// The client applies nothing: a pending target only clears the record.
void FlushMultiDamage();
void AddMultiDamage(const CTakeDamageInfo& info, C_BaseEntity* entity);
