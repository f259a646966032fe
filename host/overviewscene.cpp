/*
 * Puts a small fixed world of players, spots and capture points into the client through its
 * network layer and opens the map overview on it by console command. Prepare makes the map's
 * overview files; Build sends the entities as one snapshot, runs the frame stages around them and
 * then fires the map and player events. The network layer and the previous local player stay in
 * one static state from Build to Teardown, which uses them to release the entities and put the
 * engine back. Scene hands these functions to the host, with the frame step taken from the shared
 * HUD scene helper.
 */
#include "host/overviewscene.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "entities/c_playerresource.h"
#include "game/weapons/weapon_queen_spawn.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/overviewfiles.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"

namespace host::overviewscene {

namespace {

constexpr const char* kMapName = "qm_anthill";
constexpr int32_t kLocalIndex = 1;
// The slots are fixed and must not overlap: players take 1 to 4, the spots 42 to 45 and the
// capture points 46 and 47. A fifth spot would land on the first capture point.
constexpr int32_t kOverviewResourceIndex = 40;
constexpr int32_t kRulesProxyIndex = 41;
constexpr int32_t kFirstSpotIndex = 42;
constexpr int32_t kFirstPointIndex = 46;

// One row feeds both the player's own entity and that player's entries in the player resource, so
// the two agree on team and health.
struct ScenePlayer {
    int32_t index;
    int32_t team;
    // The caste counts from 0: team 3 with caste 1 gives 7 x 1 + 1 + 1 = 9, as in the termite
    // soldier's row.
    int32_t classId;  // 7 x (team - 2) + caste + 1
    float x, y;       // world units
    float yaw;
    int32_t health;
    // A bit mask; 0x1 in the third row is the ants' bit, and 0 means no team has spotted the
    // player.
    int32_t busted;  // teams that have spotted the player
    const char* name;
};

// The local ant, a wounded team mate, a termite the ants have spotted and
// one they have not (which the ants' map must leave out).
const ScenePlayer kPlayers[] = {
    {1, 2, 1, -1200.0f, -600.0f, 45.0f, 100, 0, "Worker Ant"},
    {2, 2, 2, 400.0f, 1000.0f, 180.0f, 50, 0, "Soldier Ant"},
    {3, 3, 9, 1800.0f, -1800.0f, 270.0f, 80, 0x1, "Termite Soldier"},
    {4, 3, 8, 2400.0f, 2400.0f, 0.0f, 100, 0, "Hidden Termite"},
};

// What has to outlive Build, because Teardown needs it.
struct OverviewSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    int32_t previousLocal = 0;
};

OverviewSceneState& OverviewState() {
    static OverviewSceneState state;
    return state;
}

// The spots carry their origin one table down, in the base class's table, while their team states
// sit at the top level.
ServerProp Entity(ServerPropList props) { return ServerProp::Table("baseclass", std::move(props)); }

// The picture spans 8192 world units, centred on the world's origin.
void Prepare(FakeEngine& engine) {
    // At 8 world units per picture unit the 1024 units across cover 8192. Half of that is 4096, so
    // the upper-left corner is at (-4096, 4096) and the origin falls in the middle.
    OverviewPlacement placement;
    placement.posX = -4096;
    placement.posY = 4096;
    placement.scale = 8.0f;
    WriteOverviewFiles(engine, kMapName, placement);
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    // Leaves before anything is changed in the engine, so there is nothing to undo on this path.
    if (!context.entities) return false;
    OverviewSceneState& state = OverviewState();
    engine.globals.maxClients = 16;
    state.net = std::make_unique<ClientNetworkLayer>(context.client.GetClientClassList(), context.entities,
                                                     &engine.globals);
    // Must be read before the next line overwrites it; Teardown restores this value.
    state.previousLocal = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLocalIndex);
    engine.engineClient.SetInGame(true);
    // A failed hook is only reported and does not make Build fail.
    if (!NameRules(engine, context.client))
        std::fprintf(context.out, "overview: the rules table was not hooked\n");

    ClientNetworkLayer& net = *state.net;
    // The entities below belong to this snapshot and arrive between frame stage 1 here and stages
    // 2 to 6 further down, so both calls must come before the first send.
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    context.client.OnFrameStage(1);
    bool sent = true;
    // Sends one entity with serial 1 and keeps the overall result. A failure is printed and
    // remembered but does not stop the rest, so one run names each entity that was not received.
    auto send = [&](const char* kind, int32_t index, const ServerPropList& props) {
        const bool made = net.CreateEntity(kind, index, 1, props) != nullptr;
        if (!made) std::fprintf(context.out, "overview: %s %d not received\n", kind, static_cast<int>(index));
        sent = made && sent;
    };
    send("game_rules_proxy", kRulesProxyIndex,
         {ServerProp::Table("qm_game_rules_proxy_data",
                            {ServerProp::Float("m_round_start", 0.0f), ServerProp::Float("m_pre_round_start", -1.0f),
                             ServerProp::Int("m_game_over", 0), ServerProp::Int("m_game_mode", 0)})});
    // Team, origin and angles go inside the player's nested base tables, the other fields at the
    // top level. Yaw is the second angle, and the maximum health of 100 makes the team mate's 50
    // show as half.
    for (const ScenePlayer& p : kPlayers)
        send("qm_player", p.index,
             {UnderBases(kPlayerBaseTables, {ServerProp::Int("m_iTeamNum", p.team),
                                             ServerProp::Vec("m_vecOrigin", p.x, p.y, 0.0f),
                                             ServerProp::Vec("m_angRotation", 0.0f, p.yaw, 0.0f)}),
              ServerProp::Int("m_iHealth", p.health), ServerProp::Int("m_iMaxHealth", 100),
              ServerProp::Int("m_status", 5), ServerProp::Int("m_current_class", p.classId)});
    // The resource repeats team and health by player and adds the spotted mask, which the player
    // entities above do not carry.
    send("player_resource", kOverviewResourceIndex,
         {PerPlayer("m_bConnected", kPlayers, [](const ScenePlayer&) { return 1; }),
          PerPlayer("m_bAlive", kPlayers, [](const ScenePlayer&) { return 1; }),
          PerPlayer("m_iTeam", kPlayers, [](const ScenePlayer& p) { return p.team; }),
          PerPlayer("m_iHealth", kPlayers, [](const ScenePlayer& p) { return p.health; }),
          PerPlayer("m_busted", kPlayers, [](const ScenePlayer& p) { return p.busted; })});
    // Spots: one unlocked and one locked for the ants of each kind.
    send("resource_spot", kFirstSpotIndex,
         {Entity({ServerProp::Vec("m_vecOrigin", -2400.0f, 1800.0f, 0.0f)}), ServerProp::Int("m_ant_state", 1),
          ServerProp::Int("m_termite_state", 0), ServerProp::Int("m_wasp_state", 2)});
    // On each of the four spots the ant and termite states differ, so reading the wrong team's
    // field would change what is drawn.
    send("resource_spot", kFirstSpotIndex + 1,
         {Entity({ServerProp::Vec("m_vecOrigin", 1200.0f, -2800.0f, 0.0f)}), ServerProp::Int("m_ant_state", 0),
          ServerProp::Int("m_termite_state", 1), ServerProp::Int("m_wasp_state", 0)});
    send("upgrade_spot", kFirstSpotIndex + 2,
         {Entity({ServerProp::Vec("m_vecOrigin", 2800.0f, 400.0f, 0.0f)}), ServerProp::Int("m_ant_state", 1),
          ServerProp::Int("m_termite_state", 2), ServerProp::Int("m_wasp_state", 0)});
    send("upgrade_spot", kFirstSpotIndex + 3,
         {Entity({ServerProp::Vec("m_vecOrigin", -600.0f, 3000.0f, 0.0f)}), ServerProp::Int("m_ant_state", 0),
          ServerProp::Int("m_termite_state", 1), ServerProp::Int("m_wasp_state", 0)});
    // Capture points: drawn only in the capture-point game.
    for (int32_t i = 0; i < 2; ++i)
        send("capture_point_queen", kFirstPointIndex + i,
             {ServerProp::Int("m_iTeamNum", 2 + i), ServerProp::Int("m_order_index", i),
              ServerProp::Float("m_radius", 256.0f), ServerProp::Float("m_percentage", 0.5f * static_cast<float>(i)),
              ServerProp::Int("m_capture_team", 2)});
    // As the server keeps the laying queen's compass hidden from an ant
    // with no queen spawn out.
    if (auto* local = static_cast<C_BasePlayer*>(EntityAt(context.entities, kLocalIndex)))
        local->m_Local.m_iHideHUD = C_WeaponAntQueenSpawn::kHideLayingHud;
    // Completes the frame begun with stage 1, in rising order, now that the entities are in place.
    for (int32_t stage = 2; stage <= 6; ++stage) context.client.OnFrameStage(stage);

    // The level's map, as the server announces it; then the large map.
    engine.gameEvents.FireFromServer("game_newmap", {{"mapname", kMapName}});
    // The event's index is one below the entity index, while the user id is 100 above it: entity 3
    // goes out as index 2 and user id 103. The team event names the player by user id alone, so it
    // follows the connect event that introduces that id.
    for (const ScenePlayer& p : kPlayers) {
        engine.gameEvents.FireFromServer("player_connect", {{"index", std::to_string(p.index - 1)},
                                                            {"userid", std::to_string(100 + p.index)},
                                                            {"name", p.name}});
        engine.gameEvents.FireFromServer("player_team",
                                         {{"userid", std::to_string(100 + p.index)}, {"team", std::to_string(p.team)}});
    }
    // Comes last, when the map's name and the players have already been announced.
    if (!engine.console.Execute("overview_mode 2")) {
        std::fprintf(context.out, "overview: \"overview_mode\" is not a command\n");
        return false;
    }
    // False if one of the sends failed, even though the rest of the scene is set up.
    return sent;
}

// Does nothing when no network layer is held, so it can follow a Build that stopped early or be
// called twice.
void Teardown(ClientSceneContext& context) {
    OverviewSceneState& state = OverviewState();
    if (!state.net) return;
    // Lists the slots Build filled apart from the players; an entity added there needs its slot
    // added here.
    for (int32_t index : {kFirstPointIndex + 1, kFirstPointIndex, kFirstSpotIndex + 3, kFirstSpotIndex + 2,
                          kFirstSpotIndex + 1, kFirstSpotIndex, kOverviewResourceIndex, kRulesProxyIndex})
        state.net->ReleaseEntity(index);
    for (const ScenePlayer& p : kPlayers) state.net->ReleaseEntity(p.index);
    context.engine.engineClient.SetLocalPlayerIndex(state.previousLocal);
    context.engine.engineClient.SetInGame(false);
    // Goes last because the releases above work through it.
    state.net.reset();
}

}  // namespace

ClientScene Scene() { return {"overview", &Build, &HudSceneFrame, &Teardown, &Prepare}; }

}  // namespace host::overviewscene
