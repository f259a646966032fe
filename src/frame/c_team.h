// Teams: each team of the game is a networked entity; a module-wide list of
// them lets other code find a team by number or a player's team.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "lattice/utlvector.h"

class C_Team : public C_BaseEntity {
public:
    // The most players the server sends for one team.
    static constexpr int32_t kMaxPlayers = 80;
    // Team name buffer, terminator included.
    static constexpr int32_t kTeamNameBuffer = 16;

    C_Team();
    ~C_Team() override;
    C_Team(const C_Team&) = delete;
    C_Team& operator=(const C_Team&) = delete;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_Team"; }  // 13
    const char* GetTypeLabel() const override { return "C_Team"; }      // 16
    int32_t GetTeamIndex() const override { return m_iTeamNum; }        // 66

    // ---- slots 136-141 ----
    virtual const char* GetTeamNameText() const { return m_szTeamname; }   // 136
    virtual int32_t GetTeamScore() const { return m_iScore; }              // 137
    virtual int32_t GetFirstCounter() const { return m_iCounters[0]; }     // 138
    virtual int32_t GetSecondCounter() const { return m_iCounters[1]; }    // 139
    virtual int32_t GetPlayerCount() const { return m_aPlayers.Count(); }  // 140
    virtual bool HasPlayerIndex(int32_t entityIndex) const;                // 141

    int32_t GetTeamNumber() const { return m_iTeamNum; }
    // The entity of the team's i-th player from the client entity list; null
    // when i is out of range or the slot holds no entity.
    C_BaseEntity* GetPlayerAt(int32_t i) const;
    C_BaseEntity* GetPlayerByIndex(int32_t i) const { return GetPlayerAt(i); }

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // Entity indexes of the team's players, as received.
    CUtlVector<int32_t> m_aPlayers;
    char m_szTeamname[kTeamNameBuffer] = {};
    int32_t m_iScore = 0;
    // Not received; the game's team class fills them.
    int32_t m_iCounters[2] = {0, 0};
    int32_t m_iSpareCounter = 0;
    // Shadows the entity's own team field: slot 66 answers this one.
    int32_t m_iTeamNum = 0;
};

// The first team of the list with that number; null when none.
C_Team* Team_FindByNumber(int32_t number);
// The first team of the list with that entity index among its players; null
// when none.
C_Team* Team_FindByPlayerIndex(int32_t entityIndex);
// The local player's team; null without a local player or team.
C_Team* Team_GetLocalPlayerTeam();
