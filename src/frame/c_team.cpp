/*
 * Receives each team's number, score, name and player list, and answers lookups over the living
 * teams. A team joins the shared list in its constructor and leaves it in its destructor. The
 * player list arrives through two proxies: one sizes the vector, the other fills its slots, so a
 * length has to be applied before its elements.
 */
#include "frame/c_team.h"

#include <cstddef>

#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

namespace {

// Construction appends, destruction removes. Its storage goes with the last
// team, so a level's teams leave nothing behind.
CUtlVector<C_Team*>& Teams() {
    static CUtlVector<C_Team*> s_Teams;
    return s_Teams;
}

// The void pointer must have started as a C_BaseEntity pointer, hence the cast in two steps.
C_Team* TeamOf(void* object) { return static_cast<C_Team*>(static_cast<C_BaseEntity*>(object)); }

// The length arrives from the server: anything outside 0..80 is clamped
// before the vector is sized by it.
void RecvProxy_PlayerArrayLength(void* object, int32_t, int32_t length) {
    if (length < 0) length = 0;
    if (length > C_Team::kMaxPlayers) length = C_Team::kMaxPlayers;
    CUtlVector<int32_t>& players = TeamOf(object)->m_aPlayers;
    // An unchanged length keeps the indexes already received. Going from 3 to 5 gives five zeros,
    // to be overwritten as elements arrive.
    if (players.Count() == length) return;
    // A new length starts over: no index of the old list survives.
    players.RemoveAll();
    for (int32_t i = 0; i < length; ++i) players.Append(0);
}

void RecvProxy_PlayerArrayElement(const NetReceiveProxyData* data, void* object, void*) {
    CUtlVector<int32_t>& players = TeamOf(object)->m_aPlayers;
    const int32_t i = data->m_iElement;
    // An element beyond the current length is dropped; the vector never grows here.
    if (i < 0 || i >= players.Count()) return;
    players[i] = data->m_Value.m_Int;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// "player_array_element" passes offset 0 instead, since its proxy finds the vector through the
// object.
#define TEAM_FIELD(field) static_cast<int32_t>(offsetof(C_Team, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Team)
    NetProp_Int("m_iTeamNum", TEAM_FIELD(m_iTeamNum), 4),
    NetProp_Int("m_iScore", TEAM_FIELD(m_iScore), 4),
    NetProp_String("m_szTeamname", TEAM_FIELD(m_szTeamname), C_Team::kTeamNameBuffer),
    NetProp_Int("player_array_element", 0, 4, 0, RecvProxy_PlayerArrayElement),
    NetProp_Array(C_Team::kMaxPlayers, 4, "player_array", RecvProxy_PlayerArrayLength),
END_NET_RECV_TABLE()
// clang-format on

#undef TEAM_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_TeamClass("CTeam", &C_Team::CreateNetworked, nullptr, &DT_Team::g_RecvTable);
}  // namespace

C_Team::C_Team() { Teams().Append(this); }

C_Team::~C_Team() {
    Teams().RemoveFirstEqual(this);
    // Must follow the removal, or the last team would still be counted.
    if (Teams().Count() == 0) Teams().ClearAndFree();
    m_aPlayers.ClearAndFree();
}

NetClassEntry* C_Team::GetNetClassEntry() { return &g_TeamClass; }

IClientNetworkable* C_Team::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_Team* team = new C_Team;
    if (!team) return nullptr;
    // A slot the list refuses gets no entity.
    if (!team->InitNetworked(entityIndex, serial)) {
        // The destructor also takes the refused team off the shared list.
        delete team;
        return nullptr;
    }
    return team;
}

bool C_Team::HasPlayerIndex(int32_t entityIndex) const {
    for (int32_t i = 0; i < m_aPlayers.Count(); ++i)
        if (m_aPlayers[i] == entityIndex) return true;
    return false;
}

C_BaseEntity* C_Team::GetPlayerAt(int32_t i) const {
    if (i < 0 || i >= m_aPlayers.Count()) return nullptr;
    return ClientEntityList().BaseEntityAtIndex(m_aPlayers[i]);
}

C_Team* Team_FindByNumber(int32_t number) {
    for (C_Team* team : Teams())
        if (team->GetTeamNumber() == number) return team;
    return nullptr;
}

C_Team* Team_FindByPlayerIndex(int32_t entityIndex) {
    // Teams are searched in order of construction, so the oldest match wins.
    for (C_Team* team : Teams())
        if (team->HasPlayerIndex(entityIndex)) return team;
    return nullptr;
}

C_Team* Team_GetLocalPlayerTeam() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return nullptr;
    // Membership comes from the received player lists, not from a team number on the player.
    return Team_FindByPlayerIndex(local->GetEntityIndex());
}
