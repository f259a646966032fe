#include "game/world/queen.h"

CUtlVector<c_queen*> g_team_queens[kTeamQueenLists];

c_queen::c_queen(int32_t team) : m_list_team(team) {
    m_iTeamNum = team;
    if (team >= 0 && team < kTeamQueenLists) g_team_queens[team].Append(this);
}

c_queen::~c_queen() {
    if (m_list_team >= 0 && m_list_team < kTeamQueenLists) g_team_queens[m_list_team].RemoveFirstEqual(this);
}
