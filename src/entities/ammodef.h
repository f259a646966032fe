// The table of ammunition types. Weapon scripts name their ammunition by
// text; the table turns a name into a small index once, and bullets, weapons,
// combat characters and the game rules ask every further question by index.
#pragma once
#include <cstdint>

class ConVar;

// Stored in the damage and carry fields: read the value from the entry's
// console variable at query time instead.
constexpr int32_t kAmmoValueFromConVar = -1;
// Stored in the carry field: no limit; combat characters never run out.
constexpr int32_t kAmmoCarryUnlimited = -2;

// Entry flag: a bullet that carries no damage of its own deals the player
// damage of its ammunition type.
constexpr int32_t kAmmoFlagPlayerDamageWhenNone = 2;

struct AmmoTypeEntry {
    char* pName;               // owned by the table (module allocator); null in a free entry
    int32_t nDamageType;       // bit set of damage kinds bullets of this type deal
    int32_t eTracerType;       // kind of tracer drawn for the bullets
    float flDamageForce;       // factor on the physical push of a hit
    int32_t nMinSplashSize;    // smallest water splash of a hit on water
    int32_t nMaxSplashSize;    // largest water splash of a hit on water
    int32_t nFlags;            // kAmmoFlag... bits
    int32_t nPlayerDamage;     // damage to players; kAmmoValueFromConVar = from pPlayerDamageVar
    int32_t nNpcDamage;        // damage to non-player characters; kAmmoValueFromConVar = from pNpcDamageVar
    int32_t nMaxCarry;         // most a character carries; kAmmoValueFromConVar or kAmmoCarryUnlimited
    ConVar* pPlayerDamageVar;  // borrowed, may be null
    ConVar* pNpcDamageVar;     // borrowed, may be null
    ConVar* pMaxCarryVar;      // borrowed, may be null
};

class CAmmoDef {
public:
    // Entry 0 is never a valid ammunition type, so at most 31 types fit.
    static constexpr int32_t kMaxAmmoTypes = 32;

    CAmmoDef();
    virtual ~CAmmoDef();

    CAmmoDef(const CAmmoDef&) = delete;
    CAmmoDef& operator=(const CAmmoDef&) = delete;

    // Index of the first entry whose name equals `name` ignoring the case of
    // ASCII letters; -1 for a null name or one no entry carries.
    int32_t IndexOf(const char* name) const;

    // An index outside the defined types (0, negative, >= the count) gives
    // the default named on each line.
    int32_t DamageBits(int32_t index) const;     // 0
    int32_t TracerKind(int32_t index) const;     // 0
    float ForceFactor(int32_t index) const;      // 0.0
    int32_t SplashSizeMin(int32_t index) const;  // 4
    int32_t SplashSizeMax(int32_t index) const;  // 8
    int32_t EntryFlags(int32_t index) const;     // 0
    // The three below resolve kAmmoValueFromConVar through the entry's
    // variable (0 without one); any other stored value comes back unchanged.
    int32_t PlayerDamage(int32_t index) const;     // 0
    int32_t NonPlayerDamage(int32_t index) const;  // 0
    int32_t CarryLimit(int32_t index) const;       // 0

protected:
    // True for 1 <= index < count; the array bound is checked too, so a
    // count pushed past the array can never send a read outside it.
    bool IsDefined(int32_t index) const;

    int32_t m_nAmmoIndex;  // first free index; starts at 1
    AmmoTypeEntry m_AmmoType[kMaxAmmoTypes];
};
