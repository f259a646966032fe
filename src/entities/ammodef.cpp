/*
 * Looks up ammo types by index in a table whose slot 0 never counts as defined. A name is turned
 * into an index once, and the other getters take that index. Each getter checks it with IsDefined
 * first, so the -1 of a failed name lookup yields a default instead of an array read.
 */
#include "entities/ammodef.h"

#include "lattice/convar.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"

namespace {

// Splash sizes a bullet hitting water gets when its type is unknown.
constexpr int32_t kDefaultSplashMin = 4;
constexpr int32_t kDefaultSplashMax = 8;

// A stored number wins unless it is the kAmmoValueFromConVar marker; a marked entry with no convar
// gives 0.
int32_t ResolveFromConVar(int32_t stored, const ConVar* var) {
    if (stored != kAmmoValueFromConVar) return stored;
    if (!var) return 0;
    // Read now, not when the entry was made, so a change on the console
    // takes effect at the next shot.
    return ConVar_TruncateToInt(var->GetFloat());
}

}  // namespace

CAmmoDef::CAmmoDef() : m_nAmmoIndex(1), m_AmmoType{} {}

CAmmoDef::~CAmmoDef() {
    // The table owns its names, so all slots are visited, not just those below m_nAmmoIndex.
    for (int32_t i = 1; i < kMaxAmmoTypes; ++i) {
        if (m_AmmoType[i].pName) MemOverride_Free(m_AmmoType[i].pName);
    }
}

bool CAmmoDef::IsDefined(int32_t index) const {
    // With m_nAmmoIndex at 3, indices 1 and 2 pass while -1, 0 and 3 fail. The last test keeps
    // reads inside the array whatever the counter holds.
    return index >= 1 && index < m_nAmmoIndex && index < kMaxAmmoTypes;
}

int32_t CAmmoDef::IndexOf(const char* name) const {
    if (!name) return -1;
    // Ignores case; among duplicate names the lowest index wins.
    for (int32_t i = 1; IsDefined(i); ++i) {
        const char* stored = m_AmmoType[i].pName;
        if (stored && V_CompareNoCase(stored, name) == 0) return i;
    }
    return -1;
}

int32_t CAmmoDef::DamageBits(int32_t index) const {
    return IsDefined(index) ? m_AmmoType[index].nDamageType : 0;
}

int32_t CAmmoDef::TracerKind(int32_t index) const {
    return IsDefined(index) ? m_AmmoType[index].eTracerType : 0;
}

float CAmmoDef::ForceFactor(int32_t index) const {
    return IsDefined(index) ? m_AmmoType[index].flDamageForce : 0.0f;
}

int32_t CAmmoDef::SplashSizeMin(int32_t index) const {
    return IsDefined(index) ? m_AmmoType[index].nMinSplashSize : kDefaultSplashMin;
}

int32_t CAmmoDef::SplashSizeMax(int32_t index) const {
    return IsDefined(index) ? m_AmmoType[index].nMaxSplashSize : kDefaultSplashMax;
}

int32_t CAmmoDef::EntryFlags(int32_t index) const { return IsDefined(index) ? m_AmmoType[index].nFlags : 0; }

int32_t CAmmoDef::PlayerDamage(int32_t index) const {
    if (!IsDefined(index)) return 0;
    return ResolveFromConVar(m_AmmoType[index].nPlayerDamage, m_AmmoType[index].pPlayerDamageVar);
}

int32_t CAmmoDef::NonPlayerDamage(int32_t index) const {
    if (!IsDefined(index)) return 0;
    return ResolveFromConVar(m_AmmoType[index].nNpcDamage, m_AmmoType[index].pNpcDamageVar);
}

int32_t CAmmoDef::CarryLimit(int32_t index) const {
    if (!IsDefined(index)) return 0;
    return ResolveFromConVar(m_AmmoType[index].nMaxCarry, m_AmmoType[index].pMaxCarryVar);
}
