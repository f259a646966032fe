// The player resource: the one networked entity that carries every player
// slot's scoreboard data (ping, score, deaths, connection, team, life,
// health) and the team colours, and answers them through IGameResources.
// Its own table is empty; the game's subclass receives the arrays.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/gameresources.h"
#include "lattice/color.h"

DECLARE_NET_RECV_TABLE(DT_PlayerResource)

class C_PlayerResource : public C_BaseEntity, public IGameResources {
public:
    // Entity indexes 0 to 80: the world slot and the most players a server
    // holds.
    static constexpr int32_t kSlots = 81;
    // Player names are cut to this many bytes, terminator included.
    static constexpr int32_t kNameBytes = 32;
    // Teams with a colour of their own: unassigned, spectators and three
    // playing teams.
    static constexpr int32_t kColoredTeams = 5;

    C_PlayerResource();
    ~C_PlayerResource() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_PlayerResource"; }  // 13
    const char* GetTypeLabel() const override { return "C_PlayerResource"; }      // 16

    // ---- Added to the entity's own operations ----
    // Connected and marked by the engine as the spectator-TV relay.
    virtual bool IsTVRelay(int32_t index);

    // ---- IGameResources ----
    const char* TeamNameOf(int32_t team) override;
    int32_t TeamScoreOf(int32_t team) override;
    const Color& TeamColorOf(int32_t team) override;
    bool PlayerIsConnected(int32_t index) override;
    bool PlayerIsAlive(int32_t index) override;
    bool PlayerIsBot(int32_t index) override;
    bool PlayerIsLocal(int32_t index) override;
    // "ERRORNAME" outside 0..80, "unconnected" for a free slot or one the
    // engine knows nothing of; otherwise the engine's name, copied bounded
    // into this slot's cache.
    const char* PlayerNameOf(int32_t index) override;
    int32_t PlayerScoreOf(int32_t index) override;
    int32_t PlayerPingOf(int32_t index) override;
    int32_t PlayerDeathsOf(int32_t index) override;
    // Kept for the score board's layout; the game counts no frags.
    int32_t PlayerFragsOf(int32_t index) override;
    int32_t PlayerTeamOf(int32_t index) override;
    int32_t PlayerHealthOf(int32_t index) override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Fields, by entity index ----
    char m_szNames[kSlots][kNameBytes] = {};  // filled on request
    int32_t m_iPing[kSlots] = {};
    int32_t m_iScore[kSlots] = {};
    int32_t m_iDeaths[kSlots] = {};
    // Bytes, not bools: the wire's flags are copied in as 8-bit integers,
    // and a byte can hold whatever arrives.
    uint8_t m_bConnected[kSlots] = {};
    int32_t m_iTeam[kSlots] = {};
    uint8_t m_bAlive[kSlots] = {};
    int32_t m_iPlayerHealth[kSlots] = {};
    Color m_TeamColors[kColoredTeams];

protected:
    static bool IsSlot(int32_t index) { return index >= 0 && index < kSlots; }
    bool IsConnectedSlot(int32_t index) const { return IsSlot(index) && m_bConnected[index] != 0; }
};
