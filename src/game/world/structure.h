// The game's buildings as far as the teams count them: a building and the
// upgrade building, with each team's list of upgrade buildings. The networked
// buildings (their tables, growth and fades, minimap icons) are not here yet;
// until they are, whatever is put in the lists is what the teams count.
// A building is an animated entity, as the sensor vision expects of what
// it shows.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "lattice/utlvector.h"

class structure : public C_BaseAnimating {
public:
    // The render effect of a building that is still growing.
    static constexpr uint8_t kRenderEffectGrowing = 25;

    const char* GetClassTypeName() const override { return "c_structure"; }  // 13
    const char* GetTypeLabel() const override { return "structure"; }        // 16

    bool is_built() const { return m_nRenderFX != kRenderEffectGrowing; }
};

class c_upgrade : public structure {
public:
    const char* GetClassTypeName() const override { return "c_upgrade"; }  // 13
    const char* GetTypeLabel() const override { return "c_upgrade"; }      // 16
};

// Team numbers 0 to 4 index the lists.
constexpr int32_t kTeamUpgradeLists = 5;
// Each team's upgrade buildings in the order they were made; borrowed.
extern CUtlVector<c_upgrade*> g_team_upgrades[kTeamUpgradeLists];
