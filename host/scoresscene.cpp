/*
 * Stages a small running game on the fake engine so that the score board has something to show.
 * Scene hands out the four callbacks, which share the network layer and the earlier local player
 * index through ScoresState. Prepare writes the files and textures. Build enters the game, sends
 * the entities through Network, fires the events and opens the panel, in that order, because each
 * step draws on the one before. Frame then advances the picture, and Teardown releases what Build
 * made.
 */
#include "host/scoresscene.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "entities/c_playerresource.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/overviewfiles.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"

namespace host::scoresscene {

namespace {

constexpr int32_t kLocalIndex = 1;
// Slots from 60 up stay clear of the players' 1 to 7. The teams come last because they take
// consecutive slots, 62 to 65 for the four rows of kTeams, so a further entity needs a slot beyond
// those.
constexpr int32_t kScoresResourceIndex = 60;
constexpr int32_t kRulesProxyIndex = 61;
constexpr int32_t kFirstTeamIndex = 62;
// Seconds of the round already played when the picture is taken.
constexpr float kRoundPlayed = 754.0f;
// Frames run inside the first scene frame, so the lists have slid in and
// the darkening has settled even for a one-frame picture.
constexpr int32_t kSettleFrames = 90;
constexpr uint32_t kScoresFrameMilliseconds = 16;

// The five fonts share one face and differ only in height, from 12 to 24.
constexpr const char* kScoresScheme = R"("Scheme"
{
    "Colors"
    {
        "Label.TextColor"   "255 220 0 255"
        // The local player's row is the list's selected one.
        "SectionedListPanel.SelectedTextColor"      "255 220 0 255"
        "SectionedListPanel.SelectedBgColor"        "255 255 255 48"
        "SectionedListPanel.OutOfFocusSelectedBgColor" "255 255 255 48"
        "SectionedListPanel.OutOfFocusSelectedTextColor" "255 220 0 255"
    }
    "Fonts"
    {
        "Default"          { "1" { "name" "Default" "tall" "14" } }
        "DefaultVerySmall" { "1" { "name" "Default" "tall" "12" } }
        "DialogTitle"      { "1" { "name" "Default" "tall" "24" } }
        "Pheromone"        { "1" { "name" "Default" "tall" "20" } }
        "ScoreSmall"       { "1" { "name" "Default" "tall" "14" } }
    }
}
)";

constexpr const char* kTokens = R"("lang"
{
    "Language" "English"
    "Tokens"
    {
        "Team_Unassigned"        "Unassigned"
        "Team_Unassigneds"       "Unassigned"
        "Team_Spectator"         "Spectator"
        "Team_Spectators"        "Spectators"
        "Team_Ant"               "Ant"
        "Team_Ants"              "Ants"
        "Team_Termite"           "Termite"
        "Team_Termites"          "Termites"
        "ScoreBoard_Players"     "Players"
        "ScoreBoard_Address"     "Address"
        "ScoreBoard_MapName"     "Map"
        "ScoreBoard_AveragePing" "Average ping"
        "ScoreBoard_RoundTime"   "Round time"
        "ScoreBoard_Class"       "Class"
        "ScoreBoard_PlayerPing"  "Ping"
        "Status_Spawning"        "Spawning"
        "Status_Dead"            "Dead"
    }
}
)";

struct SceneTeam {
    int32_t number;
    const char* name;
    int32_t score;
};
// Row order decides the entity slot: team 0 lands in 62 and team 3 in 65. The number is what
// ScenePlayer::team refers to, so a player's team needs a row here to be listed by a team entity.
const SceneTeam kTeams[] = {{0, "Unassigned", 0}, {1, "Spectators", 0}, {2, "Ants", 3}, {3, "Termites", 5}};

struct ScenePlayer {
    int32_t index;
    const char* name;
    int32_t team;
    int32_t score;
    int32_t deaths;
    int32_t ping;
    bool alive;
};
// The rows cover the cases a board has to tell apart: living and dead players, both playing teams,
// a spectator and someone without a team. The index also yields the user id, 100 + index, in
// Build's events.
const ScenePlayer kPlayers[] = {
    {kLocalIndex, "Worker Ant", 2, 12, 3, 24, true},
    {2, "Soldier Sam", 2, 7, 5, 61, true},
    {3, "Medic Mo", 2, 2, 1, 38, false},
    {4, "Tunnel Tom", 3, 15, 2, 45, true},
    {5, "Mound Mia", 3, 9, 6, 80, true},
    {6, "Watcher", 1, 0, 0, 12, true},
    {7, "Newcomer", 0, 0, 0, 99, true},
};

struct ScoresSceneState {
    // Null until EnterGameAsLocalPlayer has filled it; Teardown takes null to mean that there is
    // nothing to release.
    std::unique_ptr<ClientNetworkLayer> net;
    int32_t previousLocal = 0;
};

ScoresSceneState& ScoresState() {
    static ScoresSceneState state;
    return state;
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kScoresScheme);
    WriteSceneFile(engine, "resource/qm_english.txt", kTokens);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    // The large map overview under the board: its picture spans 8192 world
    // units round the origin.
    OverviewPlacement placement;
    placement.posX = -4096;
    placement.posY = 4096;
    placement.scale = 8.0f;
    WriteOverviewFiles(engine, kScoresSceneMap, placement);
    struct Texture {
        const char* name;
        uint8_t r, g, b;
    } const textures[] = {{"sprites/pheromone-blue", 60, 120, 255},
                          {"sprites/pheromone-ant", 40, 200, 60},
                          {"sprites/pheromone-termite", 220, 50, 40},
                          {"sprites/pheromone-wasp", 230, 220, 40},
                          {"tessel/icons/qm", 255, 200, 80}};
    for (const Texture& t : textures) {
        // The material is registered under the bare name, its texture under the same name with
        // "materials/" in front, so both have to change together.
        engine.materialSystem.AddMaterial(t.name);
        // A team's pheromone: a soft disc in its colour, opaque in the
        // middle and fading out to its rim.
        engine.surface.AddGeneratedTexture(std::string("materials/") + t.name, 64, 64,
                                           SoftDisc(64, [&t](float d, uint8_t* p) {
                                               p[0] = t.r;
                                               p[1] = t.g;
                                               p[2] = t.b;
                                               // The square makes the fade steep near the middle:
                                               // alpha is 160 at d = 0, 40 at d = 0.5 and 0 at d =
                                               // 1.
                                               p[3] = static_cast<uint8_t>(160.0f * (1.0f - d) * (1.0f - d));
                                           }));
    }
}

// Stops at the first entity that is refused and undoes nothing itself. It needs state.net, so it
// can only run after EnterGameAsLocalPlayer.
bool Network(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    ScoresSceneState& state = ScoresState();
    // Each lambda picks one column of kPlayers. Connected is 1 for every row, since the table
    // holds no absent players.
    if (!state.net->CreateEntity(
            "player_resource", kScoresResourceIndex, 1,
            {PerPlayer("m_bConnected", kPlayers, [](const ScenePlayer&) { return 1; }),
             PerPlayer("m_iTeam", kPlayers, [](const ScenePlayer& p) { return p.team; }),
             PerPlayer("m_bAlive", kPlayers, [](const ScenePlayer& p) { return p.alive ? 1 : 0; }),
             PerPlayer("m_iScore", kPlayers, [](const ScenePlayer& p) { return p.score; }),
             PerPlayer("m_iDeaths", kPlayers, [](const ScenePlayer& p) { return p.deaths; }),
             PerPlayer("m_iPing", kPlayers, [](const ScenePlayer& p) { return p.ping; })}))
        return false;
    int32_t index = kFirstTeamIndex;
    for (const SceneTeam& team : kTeams) {
        std::vector<ServerProp> players;
        // Membership is derived from the player table rather than stored twice: team 2 gets the
        // elements 1, 2 and 3, team 3 gets 4 and 5.
        for (const ScenePlayer& player : kPlayers)
            if (player.team == team.number)
                players.push_back(ServerProp::Int("player_array_element", player.index));
        if (!state.net->CreateEntity(
                "qm_team", index++, 1,
                {ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", team.number),
                                                 ServerProp::Int("m_iScore", team.score),
                                                 ServerProp::String("m_szTeamname", team.name),
                                                 ServerProp::Array("player_array", std::move(players))}),
                 ServerProp::Int("m_in_use", 1)}))
            return false;
    }
    if (!NameRules(engine, context.client)) return false;
    // The start time is counted back from the present: with Build's curtime of 1000 it is 1000 -
    // 754 = 246.
    return state.net->CreateEntity(
        "game_rules_proxy", kRulesProxyIndex, 1,
        {ServerProp::Table("qm_game_rules_proxy_data",
                           {ServerProp::Float("m_round_start", engine.globals.curtime - kRoundPlayed),
                            ServerProp::Float("m_pre_round_start", -1.0f), ServerProp::Int("m_game_over", 0),
                            ServerProp::Int("m_game_mode", 0)})});
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    if (!context.entities) return false;
    ScoresSceneState& state = ScoresState();
    engine.globals.maxClients = 16;
    // Set before Network runs, which subtracts the time already played from it.
    engine.globals.curtime = 1000.0f;
    engine.engineClient.levelName = std::string("maps/") + kScoresSceneMap + ".bsp";
    for (const ScenePlayer& player : kPlayers) {
        PlayerInfo info;
        std::strncpy(info.name, player.name, sizeof info.name - 1);
        engine.engineClient.SetPlayerInfo(player.index, info);
    }
    // Has to come before Network, which uses the layer created here. It also receives
    // previousLocal, which Teardown hands back on leaving.
    if (!EnterGameAsLocalPlayer(context, state.net, kLocalIndex, state.previousLocal)) return false;
    if (!Network(context)) {
        std::fprintf(context.out, "scores scene: the game's entities were not received\n");
        return false;
    }
    // The stages run in ascending order once the entities are in, and before any event or the
    // panel refers to the players.
    for (int32_t stage = 2; stage <= 5; ++stage) context.client.OnFrameStage(stage);

    // Without an event object the server's lines are left out, but the scene still builds.
    if (IGameEvent* spawn = engine.gameEvents.CreateEvent("server_spawn")) {
        spawn->SetString("hostname", "Anthill Server #1");
        spawn->SetString("address", "192.168.0.10");
        spawn->SetInt("port", 27015);
        spawn->SetString("mapname", kScoresSceneMap);
        engine.gameEvents.FireEventClientSide(spawn);
    }
    // The level's map and its players, as the server announces them to the
    // map overview.
    engine.gameEvents.FireFromServer("game_newmap", {{"mapname", kScoresSceneMap}});
    for (const ScenePlayer& p : kPlayers) {
        // The event's index counts from zero while entity indices count from one: the local
        // player, entity 1, is sent as index 0 with user id 101. The player_team event names the
        // player by user id alone, so the connect event that introduces the id goes first.
        engine.gameEvents.FireFromServer("player_connect", {{"index", std::to_string(p.index - 1)},
                                                            {"userid", std::to_string(100 + p.index)},
                                                            {"name", p.name}});
        engine.gameEvents.FireFromServer("player_team",
                                         {{"userid", std::to_string(100 + p.index)}, {"team", std::to_string(p.team)}});
    }
    // The command's result is the result of the whole build.
    return engine.console.Execute("showpanel scores");
}

void Frame(ClientSceneContext& context, int frame) {
    const int32_t steps = frame == 0 ? kSettleFrames : 1;
    for (int32_t i = 0; i < steps; ++i) {
        RunSceneFrame(context);
        // Pumped between steps only, not after the last one. The first frame therefore adds 89 *
        // 16 = 1424 ms here, and later frames, having a single step, add none.
        if (i + 1 < steps) context.engine.guiPump.RunFrame(kScoresFrameMilliseconds);
    }
}

void Teardown(ClientSceneContext& context) {
    ScoresSceneState& state = ScoresState();
    // Build can fail before there is a network layer, and then no entity exists either.
    if (!state.net) return;
    state.net->ReleaseEntity(kRulesProxyIndex);
    // Walks the same slots that Network filled with index++, and takes the count from kTeams so
    // that an added team is released too.
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kTeams / sizeof kTeams[0]); ++i)
        state.net->ReleaseEntity(kFirstTeamIndex + i);
    state.net->ReleaseEntity(kScoresResourceIndex);
    // Comes last because the releases above still need the network layer.
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalIndex, state.previousLocal);
}

}  // namespace

// The initialisers follow the member order of ClientScene, not the order in which the callbacks
// run.
ClientScene Scene() { return {"scores", &Build, &Frame, &Teardown, &Prepare}; }

}  // namespace host::scoresscene
