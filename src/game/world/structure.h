// The game's buildings: six kinds of structure with health, each showing a
// minimap icon from its creation to its destruction, and the upgrade
// building, which each team counts through its list of them.
#pragma once
#include <cstdint>

#include "game/world/animating.h"
#include "lattice/utlvector.h"

DECLARE_NET_RECV_TABLE(DT_structure)
DECLARE_NET_RECV_TABLE(DT_upgrade)

class structure : public c_animating {
public:
    // m_structure_type values.
    static constexpr int32_t kResource = 0;
    static constexpr int32_t kOffence = 1;
    static constexpr int32_t kHeal = 2;
    static constexpr int32_t kDefence = 3;
    static constexpr int32_t kSecondDefence = 4;
    static constexpr int32_t kUpgrade = 5;
    static constexpr int32_t kTypes = 6;

    structure() = default;
    ~structure() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "c_structure"; }  // 13
    const char* GetTypeLabel() const override { return "structure"; }        // 16
    int32_t GetHealthAmount() const override { return m_iHealth; }           // 96
    int32_t GetMaxHealthAmount() const override { return m_iMaxHealth; }     // 97
    // On creation the building registers its minimap icon, once.
    void OnDataChanged(int32_t updateType) override;

    // False only while the building is still growing.
    virtual bool is_built() const;
    // Whether `team` (2, 3 or 4) has busted the building; never for any
    // other team.
    virtual bool is_busted_by(int32_t team) const;

    // The minimap icon of a building of `team` and `type`; null for a team
    // other than 2 and 3 or a type outside 0..5.
    static const char* minimap_icon(int32_t team, int32_t type);

    int32_t minimap_handle() const { return m_minimap_handle; }

    // ---- Networked (health is the entity's own m_iHealth) ----
    int32_t m_iMaxHealth = 0;
    int32_t m_structure_type = 0;
    int32_t m_busted = 0;  // 0x1 team 2, 0x2 team 3, 0x4 team 4

private:
    int32_t m_minimap_handle = -1;
};

class c_upgrade : public structure {
public:
    c_upgrade() = default;
    ~c_upgrade() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "c_upgrade"; }  // 13
    const char* GetTypeLabel() const override { return "c_upgrade"; }      // 16
    // On creation the upgrade joins its team's list.
    void OnDataChanged(int32_t updateType) override;

private:
    // The list it joined, whatever its team is by the time it goes; -1 none.
    int32_t m_list_team = -1;
};

// Team numbers 0 to 4 index the lists.
constexpr int32_t kTeamUpgradeLists = 5;
// Each team's upgrade buildings in the order they were made; borrowed.
extern CUtlVector<c_upgrade*> g_team_upgrades[kTeamUpgradeLists];

// The team bit of a team number in the game's per-team bit sets (team 2
// 0x1, 3 0x2, 4 0x4); 0 for any other number.
constexpr int32_t TeamBusterBit(int32_t team) { return team >= 2 && team <= 4 ? 1 << (team - 2) : 0; }
