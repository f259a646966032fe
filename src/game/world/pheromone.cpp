/*
 * Decides on the client which pheromone markers and beams are drawn. Both spawn paths start a
 * timed think; each think compares the marker's team with the local player's, turns the sprite on
 * or off, copies the outcome to the joined beam's m_show and schedules the next think. Network
 * updates re-arm the stored time, and the beam consults m_show when asked whether to draw.
 */
#include "game/world/pheromone.h"

#include <cstddef>

#include "entities/c_baseplayer.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

namespace {
constexpr int32_t kSpectatorTeam = 1;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define PHEROMONE_FIELD(field) static_cast<int32_t>(offsetof(pheromone_client, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_pheromone)
    NetProp_DataTable("baseclass", 0, 0, &DT_Sprite::g_RecvTable),
    NetProp_Int("m_beam", PHEROMONE_FIELD(m_beam), 4, 0, NetProxy_EntityHandle),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_pheromone_beam)
    NetProp_DataTable("baseclass", 0, 0, &DT_Beam::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

#undef PHEROMONE_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_PheromoneClass("pheromone", &pheromone_client::CreateNetworked, nullptr,
                                   &DT_pheromone::g_RecvTable);
    NetClassEntry g_PheromoneBeamClass("pheromone_beam", &c_pheromone_beam::CreateNetworked, nullptr,
                                       &DT_pheromone_beam::g_RecvTable);
}  // namespace

// ============================================================================
// Marker
// ============================================================================

pheromone_client::pheromone_client() = default;

NetClassEntry* pheromone_client::GetNetClassEntry() { return &g_PheromoneClass; }

IClientNetworkable* pheromone_client::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<pheromone_client>(entityIndex, serial);
}

void pheromone_client::schedule_next_check() {
    // The time is stored as well as scheduled because OnDataChanged has to hand the same time in
    // again.
    m_next_check = engineglobals::Now() + kThinkInterval;
    ScheduleClientThink(m_next_check);
}

void pheromone_client::OnNetworkSpawn() {
    C_Sprite::OnNetworkSpawn();
    schedule_next_check();
}

void pheromone_client::SpawnLocal() {
    C_Sprite::SpawnLocal();
    schedule_next_check();
}

// A stored time of zero means the marker has not spawned yet; nothing is re-armed then, as the
// spawn sets up the first check itself.
void pheromone_client::OnDataChanged(int32_t updateType) {
    C_Sprite::OnDataChanged(updateType);
    // Otherwise every update would bring the next check forward to the
    // next frame, and a new marker would be judged before its two seconds.
    if (m_next_check > 0.0f) ScheduleClientThink(m_next_check);
}

c_pheromone_beam* pheromone_client::beam() const {
    // The handle may name any entity; only the game's beam class counts.
    return dynamic_cast<c_pheromone_beam*>(ClientEntityList().BaseEntityFromHandle(m_beam));
}

void pheromone_client::RunClientThink() {
    // Without a local player there is no team to compare, so the marker keeps its state until a
    // later check.
    if (C_BasePlayer* local = C_BasePlayer::LocalPlayer()) {
        const int32_t viewerTeam = local->GetTeamIndex();
        // For a marker of team 3, viewers of team 3 and of team 1 see it, while a viewer of team 2
        // does not.
        const bool visible = GetTeamIndex() == viewerTeam || viewerTeam == kSpectatorTeam;
        const bool drawn = (m_fEffects & EF_NODRAW) == 0;
        if (drawn && !visible)
            TurnOff();
        else if (!drawn && visible)
            TurnOn();
        // The flag is read afresh because drawn was taken before TurnOff or TurnOn. This runs even
        // when the marker did not change, so a beam that resolves late is brought in line at the
        // next check.
        if (c_pheromone_beam* joined = beam()) joined->m_show = (m_fEffects & EF_NODRAW) == 0;
    }
    schedule_next_check();
}

// ============================================================================
// Beam
// ============================================================================

NetClassEntry* c_pheromone_beam::GetNetClassEntry() { return &g_PheromoneBeamClass; }

IClientNetworkable* c_pheromone_beam::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_pheromone_beam>(entityIndex, serial);
}

bool c_pheromone_beam::WantsToDraw() { return C_Beam::WantsToDraw() && m_show; }
