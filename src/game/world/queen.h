// Creatures that stand still but have health, and each team's queens among
// them. A queen keeps itself in its team's list (the nest-site rules and the
// game's interface walk them), shows a minimap icon in the standard game and
// carries its place name and resource delivery point.
#pragma once
#include <cstdint>

#include "game/world/animating.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_static_npc)
DECLARE_NET_RECV_TABLE(DT_queen)

class c_static_npc : public c_animating {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "c_static_npc"; }  // 13
    const char* GetTypeLabel() const override { return "c_static_npc"; }      // 16
    int32_t GetHealthAmount() const override { return m_iHealth; }            // 96
    int32_t GetMaxHealthAmount() const override { return m_iMaxHealth; }      // 97
    // Sensor vision draws static creatures.
    bool IsAiCharacter() const override { return true; }  // 121

    // ---- Networked (health is the entity's own m_iHealth) ----
    int32_t m_iMaxHealth = 0;
};

class c_queen : public c_static_npc {
public:
    static constexpr int32_t kLocationBytes = 24;

    c_queen();
    ~c_queen() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "c_queen"; }  // 13
    const char* GetTypeLabel() const override { return "c_queen"; }      // 16
    // The queen's own maximum, not the static creature's.
    int32_t GetMaxHealthAmount() const override { return m_iMaxHealth; }  // 97
    // On creation the queen joins its team's list and, in the standard
    // game, the minimap.
    void OnDataChanged(int32_t updateType) override;

    // The minimap icon of a queen of `team`; null for teams other than 2
    // and 3.
    static const char* minimap_icon(int32_t team);

    int32_t minimap_handle() const { return m_minimap_handle; }

    // ---- Networked ----
    int32_t m_iMaxHealth = 0;
    char m_location_name2[kLocationBytes] = "not defined";
    Vector m_res_origin;
    int32_t m_order_index = 0;

private:
    int32_t m_minimap_handle = -1;
    // The list it joined, whatever its team is by the time it goes; -1 none.
    int32_t m_list_team = -1;
};

// Team numbers 0 to 4 index the lists.
constexpr int32_t kTeamQueenLists = 5;
// Each team's queens in creation order; borrowed.
extern CUtlVector<c_queen*> g_team_queens[kTeamQueenLists];
