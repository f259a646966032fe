/*
 * Receives a team's networked state and keeps its upgrade level up to date. A network update
 * schedules a think, and the think counts the finished buildings in the team's upgrade list,
 * stores the level and schedules its own successor. The level is thus computed on the client and
 * is not part of the receive table.
 */
#include "game/player/c_qm_team.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/world/structure.h"
#include "lattice/convar.h"

ConVar dev_upgrade_count("dev_upgrade_count", "0", 0x2100);

DECLARE_NET_RECV_TABLE(DT_Team)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define QM_TEAM_FIELD(field) static_cast<int32_t>(offsetof(c_qm_team, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_qm_team)
    NetProp_DataTable("baseclass", 0, 0, &DT_Team::g_RecvTable),
    NetProp_Int("m_in_use", QM_TEAM_FIELD(m_in_use), 4),
    NetProp_Int("m_resources_current", QM_TEAM_FIELD(m_resources_current), 4),
    NetProp_Int("m_resources_total", QM_TEAM_FIELD(m_resources_total), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef QM_TEAM_FIELD
#pragma GCC diagnostic pop

namespace {
// Ties the network name to the function that creates the entity and to the table that decodes its
// fields.
NetClassEntry g_QmTeamClass("qm_team", &c_qm_team::CreateNetworked, nullptr, &DT_qm_team::g_RecvTable);
}  // namespace

NetClassEntry* c_qm_team::GetNetClassEntry() { return &g_QmTeamClass; }

IClientNetworkable* c_qm_team::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_qm_team>(entityIndex, serial);
}

void c_qm_team::BeforeDataUpdate(int32_t updateType) {
    C_Team::BeforeDataUpdate(updateType);
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

void c_qm_team::RunClientThink() {
    int32_t built = 0;
    // Team numbers outside the lists have no upgrade buildings.
    const int32_t number = GetTeamNumber();
    // The number indexes an array, so it has to be checked before the list is read; a team outside
    // the range counts 0.
    if (number >= 0 && number < kTeamUpgradeLists) {
        for (const c_upgrade* upgrade : g_team_upgrades[number])
            if (upgrade && upgrade->is_built()) ++built;
    }
    m_upgrade_level = built;
    // Any value but 0 wins, even a negative one, and the count returns at the next think after it
    // is set back to 0.
    if (dev_upgrade_count.GetInt() != 0) m_upgrade_level = dev_upgrade_count.GetInt();
    ScheduleClientThink(engineglobals::Now() + kRecountInterval);
}
