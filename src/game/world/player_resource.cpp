/*
 * Receives the per-player arrays from the server and answers which teams have busted a player. The
 * receive table fills the inherited arrays as well as m_busted; get_busted reads a player's mask
 * behind a connection test, and is_busted_by tests one team's bit in it. The constructor sets the
 * colours of teams 2 to 4.
 */
#include "game/world/player_resource.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/world/structure.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Taken from the class itself, so moving a field needs no change in the table. The element size
// given for an array must still match its field: 1 byte for m_bConnected and m_bAlive, 4 for the
// others.
#define RESOURCE_FIELD(field) static_cast<int32_t>(offsetof(c_player_resource, field))

// Every array holds a value per player index, 0 to 80.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_qm_player_resource)
    NetProp_DataTable("baseclass", 0, 0, &DT_PlayerResource::g_RecvTable),
    NetProp_InternalArray("m_iPing", RESOURCE_FIELD(m_iPing), 4, C_PlayerResource::kSlots,
                          NetProp_Int("m_iPing[0]", 0, 4)),
    NetProp_InternalArray("m_iScore", RESOURCE_FIELD(m_iScore), 4, C_PlayerResource::kSlots,
                          NetProp_Int("m_iScore[0]", 0, 4)),
    NetProp_InternalArray("m_iDeaths", RESOURCE_FIELD(m_iDeaths), 4, C_PlayerResource::kSlots,
                          NetProp_Int("m_iDeaths[0]", 0, 4)),
    NetProp_InternalArray("m_bConnected", RESOURCE_FIELD(m_bConnected), 1, C_PlayerResource::kSlots,
                          NetProp_Int("m_bConnected[0]", 0, 1)),
    NetProp_InternalArray("m_iTeam", RESOURCE_FIELD(m_iTeam), 4, C_PlayerResource::kSlots,
                          NetProp_Int("m_iTeam[0]", 0, 4)),
    NetProp_InternalArray("m_bAlive", RESOURCE_FIELD(m_bAlive), 1, C_PlayerResource::kSlots,
                          NetProp_Int("m_bAlive[0]", 0, 1)),
    NetProp_InternalArray("m_busted", RESOURCE_FIELD(m_busted), 4, C_PlayerResource::kSlots,
                          NetProp_Int("m_busted[0]", 0, 4)),
END_NET_RECV_TABLE()
// clang-format on

#undef RESOURCE_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_QmPlayerResourceClass("player_resource", &c_player_resource::CreateNetworked, nullptr,
                                      &DT_qm_player_resource::g_RecvTable);
}  // namespace

c_player_resource::c_player_resource() {
    // The index is the team number: green for team 2, then red for 3 and yellow for 4, all opaque.
    m_TeamColors[2].SetColor(0, 255, 0, 255);
    m_TeamColors[3].SetColor(255, 0, 0, 255);
    m_TeamColors[4].SetColor(255, 255, 0, 255);
}

IClientNetworkable* c_player_resource::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_player_resource>(entityIndex, serial);
}

NetClassEntry* c_player_resource::GetNetClassEntry() { return &g_QmPlayerResourceClass; }

int32_t c_player_resource::get_busted(int32_t player) {
    // The connected test also keeps the index inside the arrays.
    return PlayerIsConnected(player) ? m_busted[player] : 0;
}

// A mask of 0x5 gives true for teams 2 and 4 and false for 3. An unconnected player has mask 0, so
// no team matches.
bool c_player_resource::is_busted_by(int32_t player, int32_t team) {
    return (get_busted(player) & TeamBusterBit(team)) != 0;
}
