// One in-game frame of the game's HUD elements, painted straight into the
// host's recording surface (log kept, image not drawn) with the pheromone
// sprites drawn into a mesh that only counts. The status HUD shows a worker
// with every bank item, five queens with their bars and the team's level,
// a weapon with its list and an identified creature. Other game elements
// join by adding themselves to GameHudWorld::elements with what they need
// set up in the world. Target: under 200 µs a frame in release; no
// allocation once the first frame has run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "engine/tessel.h"
#include "entities/c_basecombatweapon.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "game/player/c_qm_team.h"
#include "game/player/qm_player.h"
#include "game/world/queen.h"
#include "host/fakeengine.h"
#include "hud/hudhealth.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "tessel/toolkit.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kFrames = 200;
constexpr int32_t kQueens = 5;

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
        engine.globals.maxClients = 8;
        engine.materialSystem.OverrideDynamicMesh(&mesh);
        engine.materialSystem.AttachLog(nullptr);
        engine.materialSystem.AttachScreenLog(nullptr);
        for (const char* name :
             {"sprites/pheromone-ant", "sprites/pheromone-blue", "sprites/queen_ant", "sprites/plant_icon1",
              "tessel/hud/gradiant_line_v_bt", "sprites/cp_empty", "sprites/cp_ant", "sprites/cp_termite"})
            engine.materialSystem.AddMaterial(name);
        engine.surface.SetRasterise(false);
        engine.surface.SetScreenSize(1024, 768);
        engine.schemes.AddIdentityScheme("ClientScheme", R"("Scheme"
{
    "Fonts" { "Default" { "1" { "name" "Default" "tall" "12" } } }
}
)");
        engine.localize.AddString("Playerid_diffteam", u"%s1 %s2", "");
        engine.localize.AddString("HUD_NPC", u"Beast", "");
        engine.localize.AddString("HUD_Location", u"Location", "");

        team.m_iTeamNum = 2;
        dev_upgrade_count.SetIntValue(2);
        team.RunClientThink();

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

        auto* status = new qm::hud::health;
        g_HudManager.AddElement(status);
        elements.push_back(status);
        tessel::IScheme* scheme = engine.schemes.GetIScheme(engine.schemes.GetScheme("ClientScheme"));
        for (CHudElement* element : elements)
            if (auto* panel = dynamic_cast<tessel::Panel*>(element)) panel->ApplyScheme(scheme);
    }
    ~GameHudWorld() {
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        g_team_queens[2].RemoveAll();
        C_BasePlayer::SetLocalPlayer(nullptr);
        dev_upgrade_count.SetIntValue(0);
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        materials = nullptr;
        g_pMaterialSystem = nullptr;
        g_pGlobals = nullptr;
        g_pEngineRandom = nullptr;
    }
    void Frame() {
        engine.globals.curtime += kFrameTime;
        engine.surface.BeginFrame();
        // The weapon list would run out after 2 s; keep it up by switching.
        if (++frame % 60 == 0)
            player.m_hActiveWeapon = (frame / 60) % 2 ? acid.GetOwnHandle() : jaws.GetOwnHandle();
        for (CHudElement* element : elements)
            if (auto* panel = dynamic_cast<tessel::Panel*>(element)) panel->Paint();
    }

    host::FakeEngine engine;
    qmbench::CountingMesh mesh;
    c_qm_team team;
    c_qm_player player;
    c_queen queens[kQueens];
    BenchWeapon jaws{30, "weapon_jaw", 0};
    BenchWeapon acid{31, "weapon_acid", 1};
    BenchCreature beast{20};
    std::vector<CHudElement*> elements;  // owned by the HUD manager
    int32_t frame = 0;
};

// Argument 1: a creature under the crosshair, so the identification line
// is built and drawn; 0: nothing there.
void BM_GameHudFrame(benchmark::State& state) {
    GameHudWorld world;
    if (state.range(0) == 0) world.player.set_look_target(0);
    for (int32_t i = 0; i < 120; ++i) world.Frame();  // items settle, the log reaches its size
    double frameNs = 0.0;
    int64_t allocs = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        frameNs = NanosPerCall([&] { world.Frame(); }, kFrames);
        allocs = BenchAllocations() - before;
    }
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
