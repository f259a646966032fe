#include "host/hudscene.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_playerresource.h"
#include "entities/icliententity.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"

namespace host::hudscene {

namespace {

constexpr int32_t kVictimIndex = 2;
constexpr int32_t kWeaponIndex = 20;
constexpr int32_t kTeamIndex = 70;
constexpr int32_t kQueenIndex = 80;
constexpr int32_t kStatusHudResourceIndex = 60;
constexpr const char* kWeaponClass = "weapon_ant_worker_sensor";
constexpr const char* kBankStrip = "tessel/hud/gradiant_line_v_bt";
// The kill comes 0.45 s in (a tick a frame). The weapon list is up for 2 s
// from the first frame and fades through its last second, so the docs'
// picture, after 60 frames, shows the feed's row and the list fully shown.
constexpr int kDeathFrame = 30;

constexpr const char* kStatusHudScheme = R"("Scheme"
{
    "Colors"
    {
        // A game's HUD panels are clear unless their layout says otherwise.
        "Panel.BgColor"     "0 0 0 0"
    }
    "Fonts"
    {
        "Default"   { "1" { "name" "Default" "tall" "14" } }
        "DeathNotice" { "1" { "name" "Default" "tall" "14" } }
    }
}
)";

// The kill feed at the right, as a game's layout places it (in the
// layout's 640 x 480 units).
constexpr const char* kStatusHudLayout = R"("scripts/HudLayout.res"
{
	"HudDeathNotice"
	{
		"fieldName" "HudDeathNotice"
		"xpos" "380"
		"ypos" "150"
		"wide" "250"
		"tall" "120"
	}
}
)";

// The weapon list lays its boxes out for a square icon, one box 72 units
// from the right edge, and sizes every box from the active weapon's icon: the
// weapon's own icon is square. The kill feed's is twice as wide as high, as
// that feed draws its weapons; its skull is square.
constexpr const char* kHudTextures = R"("sprites/hud_textures"
{
    "TextureData"
    {
        "weapon_ant_worker_sensor" { "file" "hud/scene_weapons" "x" "64" "y" "0" "width" "64" "height" "64" }
        "d_skull"                  { "file" "hud/scene_weapons" "x" "0" "y" "32" "width" "32" "height" "32" }
        "d_ant_worker_sensor"      { "file" "hud/scene_weapons" "x" "0" "y" "0" "width" "64" "height" "32" }
    }
}
)";

constexpr const char* kWeaponScript = R"(WeaponData
{
    "printname" "Sensor"
    "bucket" "1"
    "bucket_position" "0"
}
)";

struct HudSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    // A dusky world behind the HUD, standing in for the 3-D view.
    std::unique_ptr<GuiScene> backdrop;
    int32_t previousLocal = 0;
};

HudSceneState& HudState() {
    static HudSceneState state;
    return state;
}

constexpr int32_t kWeaponSheetWide = 128;
constexpr int32_t kWeaponSheetTall = 64;

// The weapon sheet: the kill feed's 64 x 32 sensor (a bar with a dot) over a
// 32 x 32 skull, and beside them the HUD's 64 x 64 sensor (a stalk with its
// bulb sending two arcs).
std::vector<uint8_t> WeaponSheet() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWeaponSheetWide * kWeaponSheetTall * 4), 0);
    auto put = [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgba[static_cast<size_t>((y * kWeaponSheetWide + x) * 4)];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    };
    auto squared = [](int32_t dx, int32_t dy) { return dx * dx + dy * dy; };
    for (int32_t y = 12; y < 20; ++y)
        for (int32_t x = 6; x < 58; ++x) put(x, y, 220, 200, 120);
    for (int32_t y = 6; y < 26; ++y)
        for (int32_t x = 44; x < 58; ++x)
            if (squared(x - 51, y - 16) < 49) put(x, y, 240, 80, 60);
    for (int32_t y = 36; y < 60; ++y)
        for (int32_t x = 6; x < 26; ++x)
            if (squared(x - 16, y - 46) < 90) put(x, y, 235, 235, 225);
    constexpr int32_t kLeft = 64, kBulbX = kLeft + 32, kBulbY = 24;
    for (int32_t y = 30; y < 58; ++y)
        for (int32_t x = kBulbX - 4; x < kBulbX + 4; ++x) put(x, y, 220, 200, 120);
    for (int32_t y = 50; y < 58; ++y)
        for (int32_t x = kBulbX - 14; x < kBulbX + 14; ++x) put(x, y, 220, 200, 120);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = kLeft; x < kLeft + 64; ++x) {
            const int32_t d = squared(x - kBulbX, y - kBulbY);
            if (d < 64)
                put(x, y, 240, 80, 60);
            else if (y < kBulbY - 2 && ((d >= 144 && d < 196) || (d >= 324 && d < 400)))
                put(x, y, 240, 200, 180);
        }
    return rgba;
}

// The strip behind the pheromone bank: clear at its bottom, darkening up to
// the screen's top edge, so the bank reads against any sky.
std::vector<uint8_t> BankStrip(int32_t wide, int32_t tall) {
    std::vector<uint8_t> rgba(static_cast<size_t>(wide * tall * 4), 0);
    for (int32_t y = 0; y < tall; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * wide + x) * 4)];
            p[0] = 20;
            p[1] = 32;
            p[2] = 20;
            p[3] = static_cast<uint8_t>(200 - 200 * y / (tall - 1));
        }
    return rgba;
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kStatusHudScheme);
    WriteSceneFile(engine, "scripts/HudLayout.res", kStatusHudLayout);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    WriteSceneFile(engine, "scripts/hud_textures.txt", kHudTextures);
    WriteSceneFile(engine, (std::string("scripts/") + kWeaponClass + ".txt").c_str(), kWeaponScript);
    engine.surface.AddGeneratedTexture("hud/scene_weapons", kWeaponSheetWide, kWeaponSheetTall, WeaponSheet());
    struct Sprite {
        const char* name;
        uint8_t r, g, b;
    };
    // The game ships every texture its HUD asks for. The bank's 25 items
    // start in the neutral blue and take the team's colour only as they are
    // placed; the ones not yet placed still paint, above the screen's top.
    const Sprite sprites[] = {
        {"sprites/pheromone-blue", 80, 120, 230},
        {"sprites/pheromone-ant", 90, 200, 90},
        {"sprites/queen_ant", 250, 210, 80},
        {"sprites/plant_icon1", 120, 220, 120},
    };
    for (const Sprite& s : sprites) {
        engine.materialSystem.AddMaterial(s.name);
        engine.surface.AddGeneratedTexture((std::string("materials/") + s.name).c_str(), 64, 64,
                                           // A soft disc in the colour, opaque in the middle.
                                           SoftDisc(64, [&s](float d, uint8_t* p) {
                                               p[0] = s.r;
                                               p[1] = s.g;
                                               p[2] = s.b;
                                               p[3] = static_cast<uint8_t>(255.0f * (1.0f - d * d));
                                           }));
    }
    engine.materialSystem.AddMaterial(kBankStrip);
    engine.surface.AddGeneratedTexture((std::string("materials/") + kBankStrip).c_str(), 64, 16, BankStrip(64, 16));
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    IClientEntityList* entities = context.entities;
    if (!entities) return false;
    HudSceneState& state = HudState();
    engine.globals.maxClients = 16;
    PlayerInfo killer, victim;
    std::strncpy(killer.name, "Worker Ant", sizeof killer.name - 1);
    std::strncpy(victim.name, "Termite Scout", sizeof victim.name - 1);
    engine.engineClient.SetPlayerInfo(kLocalPlayerIndex, killer);
    engine.engineClient.SetPlayerInfo(kVictimIndex, victim);
    engine.engineClient.SetUserIdPlayer(kLocalPlayerIndex, kLocalPlayerIndex);
    engine.engineClient.SetUserIdPlayer(kVictimIndex, kVictimIndex);

    state.net =
        std::make_unique<ClientNetworkLayer>(context.client.GetClientClassList(), entities, &engine.globals);
    ClientNetworkLayer& net = *state.net;
    state.previousLocal = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);
    const bool made =
        net.CreateEntity("qm_player", kLocalPlayerIndex, 1, {}) &&
        // The kill feed names the two players from the player resource: an
        // ant and a termite, both connected.
        net.CreateEntity(
            "player_resource", kStatusHudResourceIndex, 1,
            {PerPlayer("m_bConnected",
                       [](int32_t i) { return i == kLocalPlayerIndex || i == kVictimIndex ? 1 : 0; }),
             PerPlayer("m_iTeam",
                       [](int32_t i) { return i == kLocalPlayerIndex ? 2
                                              : i == kVictimIndex    ? 3
                                                                     : 0; })}) &&
        net.CreateEntity("qm_team", kTeamIndex, 1,
                         {ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", 2),
                                                          ServerProp::String("m_szTeamname", "Ants")}),
                          ServerProp::Int("m_in_use", 1)}) &&
        net.CreateEntity(
            "queen", kQueenIndex, 1,
            WrappedInBases(
                6, {ServerProp::Int("m_iTeamNum", 2)},
                {ServerProp::Int("m_iHealth", 2200), ServerProp::Int("m_iMaxHealth", 3000),
                 ServerProp::String("m_location_name2", "Ant Hill")})) &&
        net.CreateEntity("CWeaponAntWorkerSensor", kWeaponIndex, 1, {});
    auto* player = static_cast<c_qm_player*>(EntityAt(entities, kLocalPlayerIndex));
    C_BaseEntity* weapon = EntityAt(entities, kWeaponIndex);
    if (!made || !player || !weapon) {
        std::fprintf(context.out, "hud: the scene's entities could not be made\n");
        return false;
    }
    // Spawning reads the weapon's script.
    weapon->SpawnLocal();
    auto* carried = static_cast<C_BaseCombatWeapon*>(weapon);
    carried->m_hOwner = player->GetOwnHandle();
    carried->m_iState = WEAPON_IS_ACTIVE;
    player->m_hMyWeapons[0] = weapon->GetOwnHandle();
    player->m_hActiveWeapon = weapon->GetOwnHandle();

    player->m_iTeamNum = 2;
    player->m_current_class = 1;  // the ants' worker
    player->m_status = 5;
    player->m_iHealth = 85;
    player->m_iMaxHealth = 100;
    player->m_armor = 30;
    player->m_max_armor = 50;
    player->m_stamina = 70.0f;
    player->m_resources = 90;
    player->m_manures = 8;
    player->m_pheromones_bank = 4;
    player->m_pheromones_in_use = 3;
    player->m_Local.m_bWearingSuit = true;
    // As the server hides the queen's compass from every other caste.
    player->m_Local.m_iHideHUD = 0x800;
    std::strncpy(player->m_szLastPlaceName, "Ant Hill", sizeof player->m_szLastPlaceName - 1);
    engine.localize.AddString("HUD_Location", u"Location", "");
    engine.engineClient.SetInGame(true);

    state.backdrop = MakeSkyAndGround(engine, Color(52, 70, 96, 255), Color(70, 56, 36, 255));
    for (int32_t stage = 2; stage <= 5; ++stage) context.client.OnFrameStage(stage);
    return true;
}

void Frame(ClientSceneContext& context, int frame) {
    FakeEngine& engine = context.engine;
    RunSceneFrame(context);
    if (frame == kDeathFrame) {
        engine.gameEvents.FireFromServer("player_death", {{"userid", std::to_string(kVictimIndex)},
                                                          {"attacker", std::to_string(kLocalPlayerIndex)},
                                                          {"weapon", "ant_worker_sensor"}});
    }
}

void Teardown(ClientSceneContext& context) {
    HudSceneState& state = HudState();
    state.backdrop.reset();
    if (!state.net) return;
    for (int32_t index : {kWeaponIndex, kQueenIndex, kTeamIndex, kStatusHudResourceIndex, kLocalPlayerIndex})
        state.net->ReleaseEntity(index);
    context.engine.engineClient.SetLocalPlayerIndex(state.previousLocal);
    context.engine.engineClient.SetInGame(false);
    state.net.reset();
}

}  // namespace

ClientScene Scene() { return {"hud", &Build, &Frame, &Teardown, &Prepare}; }

}  // namespace host::hudscene
