/*
 * Receives two networked creature classes and keeps the per-team queen lists and minimap icons in
 * step with the queens. The factories build the entities and the receive tables fill their fields;
 * OnDataChanged then enrols a newly created queen in g_team_queens and, where the game mode
 * allows, on the minimap. The destructor undoes both from the list index and handle stored at that
 * moment, so those two members must match what was really joined.
 */
#include "game/world/queen.h"

#include <cstddef>

#include "entities/iclientnetworkable.h"
#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/ui/mapoverview.h"
#include "game/world/c_game_rules.h"

// Entries are borrowed: a queen adds itself in OnDataChanged and leaves in its destructor, so a
// pointer taken from here must not outlive the entity.
CUtlVector<c_queen*> g_team_queens[kTeamQueenLists];

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define NPC_FIELD(field) static_cast<int32_t>(offsetof(c_static_npc, field))
// c_queen declares its own m_iMaxHealth, which hides the base one, so that name gives a different
// offset here than through NPC_FIELD; m_iHealth is one shared field.
#define QUEEN_FIELD(field) static_cast<int32_t>(offsetof(c_queen, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_static_npc)
    NetProp_DataTable("baseclass", 0, 0, &DT_animating::g_RecvTable),
    NetProp_Int("m_iHealth", NPC_FIELD(m_iHealth)),
    NetProp_Int("m_iMaxHealth", NPC_FIELD(m_iMaxHealth)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_queen)
    NetProp_DataTable("baseclass", 0, 0, &DT_static_npc::g_RecvTable),
    NetProp_Int("m_iHealth", QUEEN_FIELD(m_iHealth)),
    NetProp_Int("m_iMaxHealth", QUEEN_FIELD(m_iMaxHealth)),
    NetProp_String("m_location_name2", QUEEN_FIELD(m_location_name2), c_queen::kLocationBytes),
    NetProp_Vector("m_res_origin", QUEEN_FIELD(m_res_origin)),
    NetProp_Int("m_order_index", QUEEN_FIELD(m_order_index)),
END_NET_RECV_TABLE()
// clang-format on

#undef QUEEN_FIELD
#undef NPC_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_StaticNpcClass("static_npc", &c_static_npc::CreateNetworked, nullptr,
                               &DT_static_npc::g_RecvTable);
NetClassEntry g_QueenClass("queen", &c_queen::CreateNetworked, nullptr, &DT_queen::g_RecvTable);
}  // namespace

IClientNetworkable* c_static_npc::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_static_npc>(entityIndex, serial);
}

NetClassEntry* c_static_npc::GetNetClassEntry() { return &g_StaticNpcClass; }

// ---------------------------------------------------------------------------

c_queen::c_queen() = default;

c_queen::~c_queen() {
    // The list it joined, not the one its team names now: a team that
    // changed since would leave a dangling pointer behind.
    if (m_list_team != -1) {
        CUtlVector<c_queen*>& list = g_team_queens[m_list_team];
        // A queen joins at most once, guarded by m_list_team, so removing the first match is
        // enough.
        list.RemoveFirstEqual(this);
        // An empty list gives its storage back, so a level's lists hold
        // nothing once its entities are gone.
        if (list.Count() == 0) list.ClearAndFree();
    }
    if (CMapOverview* overview = Get_MapOverview(); overview && m_minimap_handle != -1)
        overview->RemoveObject(m_minimap_handle);
}

IClientNetworkable* c_queen::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_queen>(entityIndex, serial);
}

NetClassEntry* c_queen::GetNetClassEntry() { return &g_QueenClass; }

const char* c_queen::minimap_icon(int32_t team) {
    if (team == 2) return "sprites/queen_ant";
    if (team == 3) return "sprites/queen_termite";
    return nullptr;
}

void c_queen::OnDataChanged(int32_t updateType) {
    c_static_npc::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;
    // A team outside 0 to 4 joins no list and m_list_team stays -1, so the destructor never uses
    // such a number as an index.
    if (m_list_team == -1 && m_iTeamNum >= 0 && m_iTeamNum < kTeamQueenLists) {
        m_list_team = m_iTeamNum;
        g_team_queens[m_list_team].Append(this);
    }
    // The capture-point game shows no queens on the minimap.
    const c_game_rules* rules = Get_GameRules();
    CMapOverview* overview = Get_MapOverview();
    if (overview && rules && rules->m_game_mode == 0 && m_minimap_handle == -1)
        m_minimap_handle = overview->AddObject(minimap_icon(m_iTeamNum), index, -1.0f);
}
