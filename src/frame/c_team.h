// Teams: each team is a networked entity; a module-wide list of them lets
// other code find a team by number.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

// The team's networked table, its players and scores come with the team
// code; until then a team keeps its number and name.
class C_Team : public C_BaseEntity {
public:
    C_Team();
    ~C_Team() override;
    C_Team(const C_Team&) = delete;
    C_Team& operator=(const C_Team&) = delete;

    const char* GetTeamNameText() const { return m_szTeamname; }
    int32_t GetTeamNumber() const { return m_iTeamNum; }
    void SetTeam(int32_t number, const char* name);

private:
    char m_szTeamname[16] = {};
};

// The first team of the list with that number; null when none.
C_Team* Team_FindByNumber(int32_t number);
