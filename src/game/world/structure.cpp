/*
 * Registers two building entities with the client's network class list and keeps two pieces of
 * shared state in step with their lifetimes. Receive tables route incoming values into the fields,
 * and the upgrade's table chains through the structure's. OnDataChanged does its extra work on the
 * creation update: a structure adds a map icon, and an upgrade then joins its team's list. The
 * destructors undo exactly what was recorded at that time, through the saved handle and list
 * number.
 */
#include "game/world/structure.h"

#include <cstddef>

#include "entities/iclientnetworkable.h"
#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/ui/mapoverview.h"

CUtlVector<c_upgrade*> g_team_upgrades[kTeamUpgradeLists];

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Both classes have virtual functions and base classes, so offsetof on them is only conditionally
// supported; that is why the warning is silenced around the tables.
#define STRUCTURE_FIELD(field) static_cast<int32_t>(offsetof(structure, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_structure)
    NetProp_DataTable("baseclass", 0, 0, &DT_animating::g_RecvTable),
    NetProp_Int("m_iHealth", STRUCTURE_FIELD(m_iHealth)),
    NetProp_Int("m_iMaxHealth", STRUCTURE_FIELD(m_iMaxHealth)),
    NetProp_Int("m_structure_type", STRUCTURE_FIELD(m_structure_type)),
    NetProp_Int("m_busted", STRUCTURE_FIELD(m_busted)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_upgrade)
    NetProp_DataTable("baseclass", 0, 0, &DT_structure::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

#undef STRUCTURE_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_StructureClass("structure", &structure::CreateNetworked, nullptr, &DT_structure::g_RecvTable);
NetClassEntry g_UpgradeClass("upgrade", &c_upgrade::CreateNetworked, nullptr, &DT_upgrade::g_RecvTable);

// By type, then ants and termites.
const char* const kMinimapIcons[structure::kTypes][2] = {
    {"minimaps/resource_ant", "minimaps/resource_termite"},
    {"minimaps/offence_ant", "minimaps/offence_termite"},
    {"minimaps/heal_ant", "minimaps/heal_termite"},
    {"minimaps/defence_ant", "minimaps/defence_termite"},
    {"minimaps/defence2_ant", "minimaps/defence2_termite"},
    {"minimaps/upgrade_ant", "minimaps/upgrade_termite"},
};

}  // namespace

IClientNetworkable* structure::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<structure>(entityIndex, serial);
}

NetClassEntry* structure::GetNetClassEntry() { return &g_StructureClass; }

structure::~structure() {
    // A handle of -1 means no icon was stored, as when the entity goes before its creation update.
    // The map overview may also be gone already.
    if (CMapOverview* overview = Get_MapOverview(); overview && m_minimap_handle != -1)
        overview->RemoveObject(m_minimap_handle);
}

const char* structure::minimap_icon(int32_t team, int32_t type) {
    // Both indices are checked before the table is read. Type 1 with team 3 reads row 1, column 1,
    // "minimaps/offence_termite"; team 4 has no column and gives null.
    if (type < 0 || type >= kTypes || team < 2 || team > 3) return nullptr;
    return kMinimapIcons[type][team - 2];
}

void structure::OnDataChanged(int32_t updateType) {
    c_animating::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;
    // Later changes of team or type keep the first icon.
    if (CMapOverview* overview = Get_MapOverview())
        m_minimap_handle = overview->AddObject(minimap_icon(m_iTeamNum, m_structure_type), index, -1.0f);
}

bool structure::is_built() const { return m_effect_type != kEffectGrow; }

// Team 3 tests bit 0x2. A team outside 2 to 4 yields a zero mask, so the result is false.
bool structure::is_busted_by(int32_t team) const { return (m_busted & TeamBusterBit(team)) != 0; }

// ---------------------------------------------------------------------------

IClientNetworkable* c_upgrade::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_upgrade>(entityIndex, serial);
}

NetClassEntry* c_upgrade::GetNetClassEntry() { return &g_UpgradeClass; }

void c_upgrade::OnDataChanged(int32_t updateType) {
    structure::OnDataChanged(updateType);
    // The -1 test keeps a building from joining twice, so removing one entry in the destructor is
    // enough.
    if (updateType != DATA_UPDATE_CREATED || m_list_team != -1) return;
    // A team outside 0 to 4 would index past the array; such a building stays unlisted with
    // m_list_team at -1.
    if (m_iTeamNum < 0 || m_iTeamNum >= kTeamUpgradeLists) return;
    m_list_team = m_iTeamNum;
    g_team_upgrades[m_list_team].Append(this);
}

c_upgrade::~c_upgrade() {
    // The list it joined, not the one its team names now: a team that
    // changed since would leave a dangling pointer behind.
    if (m_list_team != -1) {
        CUtlVector<c_upgrade*>& list = g_team_upgrades[m_list_team];
        list.RemoveFirstEqual(this);
        // An empty list gives its storage back, so a level's lists hold
        // nothing once its entities are gone.
        if (list.Count() == 0) list.ClearAndFree();
    }
}
