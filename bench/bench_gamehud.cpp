// One in-game frame of the game's HUD elements, painted straight into the
// host's recording surface (log kept, image not drawn) with the sprites
// drawn into a mesh that only counts. The status HUD shows a worker with
// every bank item, five queens with their bars and the team's level, a
// weapon with its list and an identified creature; the kill feed holds six
// rows (five deaths and a capture) fired as server events; the queen's
// compass runs its traces against a wall of the host's trace world; the
// team win panel shows ten lines. Each element that wants to draw paints
// its panel tree (background, content, then its children). Target: under
// 200 µs a frame in release; no allocation once the first frame has run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "engine/engineclient.h"
#include "engine/tessel.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_playerresource.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/world/queen.h"
#include "host/fakeengine.h"
#include "host/hudiconfixtures.h"
#include "hud/huddeath.h"
#include "hud/hudhealth.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/queencompass.h"
#include "hud/teamwin.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "tessel/toolkit.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kFrames = 200;
constexpr int32_t kQueens = 5;

// The players the kill feed and the team win name: index, user id, name,
// team. The local worker is index 1.
struct BenchPlayer {
    int32_t index;
    int32_t userId;
    const char* name;
    int32_t team;
};
constexpr BenchPlayer kPlayers[] = {
    {1, 11, "Local worker", 2}, {2, 12, "Alice", 2}, {3, 13, "Bob the termite", 3}, {4, 14, "Carl", 3},
    {5, 15, "Dora", 4},         {6, 16, "Eve", 2},   {7, 17, "Frank", 4},           {8, 18, "Gus", 3},
};

// Kill feed icons: name, width, height, all cut from the host's icon sheet.
struct BenchIcon {
    const char* name;
    int32_t wide, tall;
};
constexpr BenchIcon kFeedIcons[] = {
    {"d_skull", 32, 32}, {"d_world", 32, 32}, {"d_teammate", 32, 32},
    {"d_jaws", 64, 32},  {"d_acid", 48, 32},  {"d_cp_ant", 32, 32},
};

using EventValues = std::vector<std::pair<std::string, std::string>>;

class BenchWeapon : public C_BaseCombatWeapon {
public:
    BenchWeapon(int32_t entity_index, const char* name, int32_t bucket) : m_name(name), m_bucket(bucket) {
        index = entity_index;
        ClientEntityList().AddNetworkableEntity(this, entity_index);
    }
    const char* GetScriptClassName() const override { return m_name; }
    int32_t GetBucket() const override { return m_bucket; }
    const char* m_name;
    int32_t m_bucket;
};

class BenchCreature : public C_BaseEntity {
public:
    explicit BenchCreature(int32_t entity_index) {
        index = entity_index;
        m_iTeamNum = 3;
        m_iHealth = 120;
        ClientEntityList().AddNetworkableEntity(this, entity_index);
    }
    int32_t GetHealthAmount() const override { return m_iHealth; }
    int32_t GetMaxHealthAmount() const override { return 300; }
    bool IsAiCharacter() const override { return true; }
};

struct GameHudWorld {
    GameHudWorld() {
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        materials = &engine.materialSystem;
        g_pMaterialSystem = &engine.materialSystem;
        g_pGlobals = &engine.globals;
        g_pEngineRandom = &engine.random;
        engine.globals.frametime = kFrameTime;
        engine.globals.curtime = 50.0f;
        engine.globals.maxClients = 16;
        engine.engineClient.SetInGame(true);
        g_pEngineClient = &engine.engineClient;
        g_pGameEventManager = &engine.gameEvents;
        g_pEngineTrace = &engine.trace;
        engine.trace.AttachEntityList(&ClientEntityList());
        engine.materialSystem.OverrideDynamicMesh(&mesh);
        engine.materialSystem.AttachLog(nullptr);
        engine.materialSystem.AttachScreenLog(nullptr);
        for (const char* name :
             {"sprites/pheromone-ant", "sprites/pheromone-blue", "sprites/queen_ant", "sprites/plant_icon1",
              "tessel/hud/gradiant_line_v_bt", "sprites/cp_empty", "sprites/cp_ant", "sprites/cp_termite",
              "sprites/queen_termite", "sprites/queen_side"})
            engine.materialSystem.AddMaterial(name);
        engine.surface.SetRasterise(false);
        engine.surface.SetScreenSize(1024, 768);
        engine.schemes.AddIdentityScheme("ClientScheme", R"("Scheme"
{
    "Fonts"
    {
        "Default"       { "1" { "name" "Default" "tall" "12" } }
        "DeathNotice"   { "1" { "name" "Default" "tall" "16" } }
        "CPNotice"      { "1" { "name" "Default" "tall" "12" } }
        "HudNumbersBig" { "1" { "name" "Default" "tall" "20" } }
    }
}
)");
        engine.localize.AddString("Playerid_diffteam", u"%s1 %s2", "");
        engine.localize.AddString("HUD_NPC", u"Beast", "");
        engine.localize.AddString("HUD_Location", u"Location", "");

        team.m_iTeamNum = 2;
        dev_upgrade_count.SetIntValue(2);
        team.RunClientThink();

        for (const BenchPlayer& p : kPlayers) {
            PlayerInfo info;
            std::strncpy(info.name, p.name, sizeof info.name - 1);
            engine.engineClient.SetPlayerInfo(p.index, info);
            engine.engineClient.SetUserIdPlayer(p.userId, p.index);
            resource.m_bConnected[p.index] = true;
            resource.m_iTeam[p.index] = p.team;
        }
        resource.m_TeamColors[2] = Color(0, 200, 0, 255);
        resource.m_TeamColors[3] = Color(200, 0, 0, 255);
        resource.m_TeamColors[4] = Color(200, 200, 0, 255);

        // The worker stands on the ground in open space but for one wall
        // 200 units ahead, so both the site check and the eight direction
        // traces of the compass run through the trace world.
        world.index = 0;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&world), 0);
        player.index = 1;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&player), 1);
        engine.trace.AddWorldBox(Vector(200, -1000, -100), Vector(260, 1000, 500), 1);

        player.m_iTeamNum = 2;
        player.m_current_class = 1;
        player.m_status = 5;
        player.m_iHealth = 80;
        player.m_iMaxHealth = 100;
        player.m_armor = 20;
        player.m_max_armor = 50;
        player.m_stamina = 60.0f;
        player.m_resources = 90;
        player.m_manures = 12;
        player.m_pheromones_bank = 3;
        player.m_pheromones_in_use = 24;  // every bank item but the last open
        std::strcpy(player.m_szLastPlaceName, "Anthill");
        C_BasePlayer::SetLocalPlayer(&player);
        player.update_caste_hull();
        player.SetWorldPosition(Vector(0, 0, 0));
        player.SetGroundEntity(&world);

        for (int32_t i = 0; i < kQueens; ++i) {
            queens[i].m_iHealth = 1000 + 400 * i;
            g_team_queens[2].Append(&queens[i]);
        }

        for (const char* name : {"weapon_jaw", "weapon_acid"}) {
            CHudIconTexture icon;
            icon.SetName(name);
            icon.renderWithFont = false;
            icon.SetTextureFile("hud/weapons");
            icon.right = 128;
            icon.bottom = 64;
            g_HudManager.AddSearchableIcon(&icon);
        }
        player.m_hMyWeapons[0] = jaws.GetOwnHandle();
        player.m_hMyWeapons[1] = acid.GetOwnHandle();
        player.m_hActiveWeapon = jaws.GetOwnHandle();
        player.set_look_target(beast.GetEntityIndex());

        host::AddHudIconSheets(engine.surface);
        for (const BenchIcon& feed : kFeedIcons) {
            CHudIconTexture icon;
            icon.SetName(feed.name);
            icon.renderWithFont = false;
            icon.SetTextureFile(host::kHudIconSheet);
            icon.right = feed.wide;
            icon.bottom = feed.tall;
            g_HudManager.AddSearchableIcon(&icon);
        }

        status = new qm::hud::health;
        feed = new qm::hud::death;
        compass = new qm::hud::queen;
        win = new qm::hud::team_win;
        const tessel::SchemeHandle schemeHandle = engine.schemes.GetScheme("ClientScheme");
        tessel::IScheme* scheme = engine.schemes.GetIScheme(schemeHandle);
        for (CHudElement* element : {static_cast<CHudElement*>(status), static_cast<CHudElement*>(feed),
                                     static_cast<CHudElement*>(compass), static_cast<CHudElement*>(win)}) {
            g_HudManager.AddElement(element);
            element->Init();
            elements.push_back(element);
            if (auto* panel = dynamic_cast<tessel::Panel*>(element)) {
                panel->SetSchemeHandle(schemeHandle);
                panel->ApplyScheme(scheme);
            }
        }
        // The kill feed is as wide as the right half of the screen.
        feed->SetPosition(512, 16);
        feed->SetDimensions(512, qm::hud::death::kRowTall * qm::hud::death::kRows);
    }
    ~GameHudWorld() {
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        g_team_queens[2].RemoveAll();
        engine.trace.AttachEntityList(nullptr);
        ClientEntityList().RemoveEntityByHandle(player.GetOwnHandle());
        ClientEntityList().RemoveEntityByHandle(world.GetOwnHandle());
        C_BasePlayer::SetLocalPlayer(nullptr);
        dev_upgrade_count.SetIntValue(0);
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        materials = nullptr;
        g_pMaterialSystem = nullptr;
        g_pGlobals = nullptr;
        g_pEngineRandom = nullptr;
        g_pEngineClient = nullptr;
        g_pGameEventManager = nullptr;
        g_pEngineTrace = nullptr;
    }

    // Six kill-feed rows and the team win, fired as the server would. Rows
    // hold 6 s and the win shows 10 s: firing before each measured run
    // keeps everything on screen through it, and the event objects are
    // made and freed outside the measured frames.
    void FireEvents() {
        auto death = [&](int32_t attacker, int32_t victim, const char* weapon) {
            engine.gameEvents.FireFromServer("player_death", {{"attacker", std::to_string(attacker)},
                                                              {"userid", std::to_string(victim)},
                                                              {"weapon", weapon}});
        };
        death(13, 12, "jaws");
        death(11, 14, "acid");
        death(0, 15, "world");
        death(16, 12, "teammate");
        death(18, 17, "claw");  // no icon: the skull
        engine.gameEvents.FireFromServer(
            "player_capture_point_succeed",
            {{"team", "2"}, {"users", "Local worker, Alice"}, {"location_name", "Mound"}});
        EventValues win{{"team", "2"}, {"users", "Local worker, Alice, Eve"}};
        for (int32_t i = 0; i < qm::hud::team_win::kLines; ++i) {
            win.emplace_back("user_id" + std::to_string(i + 1), std::to_string(11 + i % 8));
            win.emplace_back("score" + std::to_string(i + 1), std::to_string(40 - 3 * i));
        }
        engine.gameEvents.FireFromServer("team_win", win);
    }
    void Frame() {
        engine.globals.curtime += kFrameTime;
        engine.surface.BeginFrame();
        // The weapon list would run out after 2 s; keep it up by switching.
        if (++frame % 60 == 0)
            player.m_hActiveWeapon = (frame / 60) % 2 ? acid.GetOwnHandle() : jaws.GetOwnHandle();
        drawn = 0;
        for (CHudElement* element : elements) {
            if (!element->WantsToDraw()) continue;
            if (auto* panel = dynamic_cast<tessel::Panel*>(element)) {
                panel->PaintTree(true, true);
                ++drawn;
            }
        }
    }

    host::FakeEngine engine;
    qmbench::CountingMesh mesh;
    C_PlayerResource resource;
    C_BaseEntity world;
    c_qm_team team;
    c_qm_player player;
    c_queen queens[kQueens];
    BenchWeapon jaws{30, "weapon_jaw", 0};
    BenchWeapon acid{31, "weapon_acid", 1};
    BenchCreature beast{20};
    // Owned by the HUD manager.
    qm::hud::health* status = nullptr;
    qm::hud::death* feed = nullptr;
    qm::hud::queen* compass = nullptr;
    qm::hud::team_win* win = nullptr;
    std::vector<CHudElement*> elements;
    int32_t frame = 0;
    int32_t drawn = 0;  // elements painted by the last frame
};

// Argument 1: a creature under the crosshair, so the identification line
// is built and drawn; 0: nothing there.
void BM_GameHudFrame(benchmark::State& state) {
    GameHudWorld world;
    if (state.range(0) == 0) world.player.set_look_target(0);
    world.FireEvents();
    for (int32_t i = 0; i < 120; ++i) world.Frame();  // items settle, the log reaches its size
    double frameNs = 0.0;
    int64_t allocs = 0;
    for (auto _ : state) {
        world.FireEvents();
        world.Frame();  // the new texts are laid out before the measured frames
        const int64_t before = BenchAllocations();
        frameNs = NanosPerCall([&] { world.Frame(); }, kFrames);
        allocs = BenchAllocations() - before;
        // Everything stayed on screen through the measured frames.
        if (world.drawn != static_cast<int32_t>(world.elements.size()))
            state.SkipWithError("an element stopped drawing during the measured frames");
    }
    int32_t rows = 0;
    for (int32_t i = 0; i < qm::hud::death::kRows; ++i) rows += world.feed->row_at(i).icon != nullptr;
    state.counters["feed_rows"] = rows;
    const int64_t draws = world.mesh.draws;
    world.Frame();
    state.counters["frame_us"] = frameNs / 1000.0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / kFrames;
    state.counters["quads_per_frame"] = static_cast<double>(world.mesh.draws - draws);
    state.counters["surface_ops"] = static_cast<double>(world.engine.surface.Log().size());
}
BENCHMARK(BM_GameHudFrame)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
