#include "frame/c_team.h"

#include "lattice/strtools.h"
#include "lattice/utlvector.h"

namespace {
CUtlVector<C_Team*>& Teams() {
    static CUtlVector<C_Team*> s_Teams;
    return s_Teams;
}
}  // namespace

C_Team::C_Team() { Teams().Append(this); }

C_Team::~C_Team() {
    Teams().RemoveFirstEqual(this);
    if (Teams().Count() == 0) Teams().ClearAndFree();
}

void C_Team::SetTeam(int32_t number, const char* name) {
    m_iTeamNum = number;
    V_CopyN(m_szTeamname, name ? name : "", sizeof m_szTeamname);
}

C_Team* Team_FindByNumber(int32_t number) {
    for (C_Team* team : Teams())
        if (team->GetTeamNumber() == number) return team;
    return nullptr;
}
