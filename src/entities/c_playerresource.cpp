#include "entities/c_playerresource.h"

#include "engine/engineclient.h"
#include "entities/c_baseplayer.h"
#include "entities/networkedfactory.h"
#include "frame/c_team.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/strtools.h"

namespace {

// Construction makes the entity current and destruction forgets it, so only
// a live one is ever answered.
C_PlayerResource* g_PlayerResource = nullptr;

// Teams past the coloured ones share this one, never written.
const Color kNoTeamColor(0, 0, 0, 0);

// The engine's record of the slot; false when it has none.
bool EnginePlayerInfo(int32_t index, PlayerInfo& info) {
    return g_pEngineClient && g_pEngineClient->GetPlayerInfo(index, &info);
}

}  // namespace

IGameResources* CurrentGameResources() { return g_PlayerResource; }

// The base resource receives nothing: the game's resource table names this
// one as its base and carries every per-player array itself.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_PlayerResource)
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    NetClassEntry g_PlayerResourceClass("CPlayerResource", &C_PlayerResource::CreateNetworked, nullptr,
                                        &DT_PlayerResource::g_RecvTable);
}  // namespace

C_PlayerResource::C_PlayerResource() {
    for (Color& colour : m_TeamColors) colour.SetColor(204, 204, 204, 255);
    g_PlayerResource = this;
}

C_PlayerResource::~C_PlayerResource() {
    if (g_PlayerResource == this) g_PlayerResource = nullptr;
}

NetClassEntry* C_PlayerResource::GetNetClassEntry() { return &g_PlayerResourceClass; }

IClientNetworkable* C_PlayerResource::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PlayerResource>(entityIndex, serial);
}

bool C_PlayerResource::IsTVRelay(int32_t index) {
    if (!IsConnectedSlot(index)) return false;
    PlayerInfo info;
    return EnginePlayerInfo(index, info) && info.isTVRelay;
}

const char* C_PlayerResource::TeamNameOf(int32_t team) {
    const C_Team* found = Team_FindByNumber(team);
    return found ? found->GetTeamNameText() : "Unknown";
}

int32_t C_PlayerResource::TeamScoreOf(int32_t team) {
    const C_Team* found = Team_FindByNumber(team);
    return found ? found->GetTeamScore() : 0;
}

const Color& C_PlayerResource::TeamColorOf(int32_t team) {
    if (team < 0 || team >= kColoredTeams) return kNoTeamColor;
    return m_TeamColors[team];
}

bool C_PlayerResource::PlayerIsConnected(int32_t index) { return IsConnectedSlot(index); }

bool C_PlayerResource::PlayerIsAlive(int32_t index) { return IsSlot(index) && m_bAlive[index] != 0; }

bool C_PlayerResource::PlayerIsBot(int32_t index) {
    if (!IsConnectedSlot(index)) return false;
    PlayerInfo info;
    return EnginePlayerInfo(index, info) && info.fakePlayer;
}

bool C_PlayerResource::PlayerIsLocal(int32_t index) {
    const C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    return local && local->GetEntityIndex() == index;
}

const char* C_PlayerResource::PlayerNameOf(int32_t index) {
    if (!IsSlot(index)) return "ERRORNAME";
    if (!m_bConnected[index]) return "unconnected";
    PlayerInfo info;
    if (!EnginePlayerInfo(index, info)) return "unconnected";
    // The engine's buffer need not be terminated: copy at most its size and
    // always end the cache entry.
    V_CopyN(m_szNames[index], info.name, kNameBytes);
    return m_szNames[index];
}

int32_t C_PlayerResource::PlayerScoreOf(int32_t index) {
    return IsConnectedSlot(index) ? m_iScore[index] : 0;
}

int32_t C_PlayerResource::PlayerPingOf(int32_t index) { return IsConnectedSlot(index) ? m_iPing[index] : 0; }

int32_t C_PlayerResource::PlayerDeathsOf(int32_t index) {
    return IsConnectedSlot(index) ? m_iDeaths[index] : 0;
}

int32_t C_PlayerResource::PlayerFragsOf(int32_t) { return 666; }

int32_t C_PlayerResource::PlayerTeamOf(int32_t index) { return IsSlot(index) ? m_iTeam[index] : 0; }

int32_t C_PlayerResource::PlayerHealthOf(int32_t index) {
    return IsConnectedSlot(index) ? m_iPlayerHealth[index] : 0;
}
