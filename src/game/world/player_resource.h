// The game's player resource: the per-player score, deaths, ping, team,
// life and connection that the score board and the map read, the team
// colours of the three playing teams, and which teams have busted each
// player.
#pragma once
#include <cstdint>

#include "entities/c_playerresource.h"

DECLARE_NET_RECV_TABLE(DT_qm_player_resource)

class c_player_resource : public C_PlayerResource {
public:
    c_player_resource();
    ~c_player_resource() override = default;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "c_player_resource"; }  // 13
    const char* GetTypeLabel() const override { return "c_player_resource"; }      // 16

    // The teams that have busted the player (0x1 team 2, 0x2 team 3, 0x4
    // team 4); 0 for a slot that is not connected or outside 0..80.
    virtual int32_t get_busted(int32_t player);
    // Whether `team` has busted the player; never for a team other than
    // 2, 3 and 4.
    bool is_busted_by(int32_t player, int32_t team);
    // The name the game's interface asks by.
    bool is_busted(int32_t player, int32_t team) { return is_busted_by(player, team); }

    // ---- Networked, by player index ----
    int32_t m_busted[kSlots] = {};
};
