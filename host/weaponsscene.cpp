#include "host/weaponsscene.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/clientinterfaces.h"
#include "engine/cliententitylist.h"
#include "entities/icliententity.h"
#include "entities/c_baseplayer.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/hudiconfixtures.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "game/weapons/weapon_queen_spawn.h"
#include "hud/hudweaponselection.h"

namespace host::weaponsscene {

namespace {

constexpr int32_t kFirstWeaponIndex = 20;
// The weapon in hand: the Heavy Rush. A queen spawn in hand would bring up
// the laying queen's compass, which has no place in this picture.
constexpr int32_t kHeldSlot = 1;

// Three weapons in the third bucket, one in the first: the menu opens on
// the third with its second weapon highlighted.
struct SceneWeapon {
    const char* serverClass;
    const char* mapClass;  // names the weapon's script
    const char* printName;
    int32_t bucket, position;
    int32_t iconX, iconY;  // the 32 x 32 picture of the icon sheet
};
constexpr SceneWeapon kWeapons[] = {
    {"CWeaponAntQueenSpawn", "weapon_ant_queen_spawn", "Brood Sac", 2, 0, 0, 0},
    {"CWeaponAntHeavyRush", "weapon_ant_heavy_rush", "Heavy Rush", 2, 1, 32, 0},
    {"CWeaponAntWorkerSensor", "weapon_ant_worker_sensor", "Sensor", 2, 2, 0, 32},
    {"CWeaponTermiteQueenSpawn", "weapon_termite_queen_spawn", "Termite Sac", 0, 0, 32, 32},
};

std::string WeaponScript(const SceneWeapon& weapon) {
    const std::string rect = std::string("\"file\" \"") + kHudIconSheet + "\" \"x\" \"" +
                             std::to_string(weapon.iconX) + "\" \"y\" \"" + std::to_string(weapon.iconY) +
                             "\" \"width\" \"32\" \"height\" \"32\"";
    return std::string("WeaponData\n{\n") + "\t\"printname\" \"" + weapon.printName + "\"\n" +
           "\t\"bucket\" \"" + std::to_string(weapon.bucket) + "\"\n" + "\t\"bucket_position\" \"" +
           std::to_string(weapon.position) + "\"\n" + "\t\"TextureData\"\n\t{\n" + "\t\t\"weapon\" { " + rect +
           " }\n" + "\t\t\"weapon_s\" { " + rect + " }\n" + "\t\t\"crosshair\" { " + rect + " }\n\t}\n}\n";
}

bool WriteGameFile(const std::string& root, const std::string& name, const std::string& text) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path = fs::path(root) / name;
    fs::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary);
    file << text;
    return !error && file.good();
}

// The module's panel of that name under the engine's roots; null when none.
tessel::Panel* FindClientPanel(FakeEngine& engine, tessel::PanelHandle panel, const char* name) {
    if (tessel::IClientPanel* client = engine.panels.Client(panel))
        if (client->GetName() && std::strcmp(client->GetName(), name) == 0) return client->GetPanel();
    for (int32_t i = 0, n = engine.panels.GetChildCount(panel); i < n; ++i)
        if (tessel::Panel* found = FindClientPanel(engine, engine.panels.GetChild(panel, i), name)) return found;
    return nullptr;
}

// The menu across the top; the pickup history down the right edge.
constexpr const char* kWeaponsHudLayout = R"("scripts/HudLayout.res"
{
	"HudWeaponSelection"
	{
		"fieldName" "HudWeaponSelection"
		"xpos" "0"
		"ypos" "16"
		"wide" "640"
		"tall" "400"
	}
	"HudHistoryResource"
	{
		"fieldName" "HudHistoryResource"
		"xpos" "r252"
		"ypos" "40"
		"wide" "248"
		"tall" "320"
	}
}
)";

void Prepare(FakeEngine& engine) {
    WriteGameFile(engine.fileSystem.Root(), "scripts/HudLayout.res", kWeaponsHudLayout);
    WriteGameFile(engine.fileSystem.Root(), kHudAnimationScriptFile, HudAnimationScriptText());
}

struct WeaponsSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    int32_t previousLocal = 0;
};
WeaponsSceneState g_State;

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    IClientEntityList* entities = context.entities;
    if (!entities) {
        std::fprintf(context.out, "weapons: no client entity list\n");
        return false;
    }
    if (!AddHudIconSheets(engine.surface)) {
        std::fprintf(context.out, "weapons: no icon sheets\n");
        return false;
    }
    for (const SceneWeapon& weapon : kWeapons)
        if (!WriteGameFile(engine.fileSystem.Root(), std::string("scripts/") + weapon.mapClass + ".txt",
                           WeaponScript(weapon)))
            return false;

    g_State.net = std::make_unique<ClientNetworkLayer>(context.client.GetClientClassList(), entities,
                                                       &engine.globals);
    ClientNetworkLayer& net = *g_State.net;
    auto* player = NetworkLocalPlayer(net, engine, kLocalPlayerIndex, g_State.previousLocal)
                       ? static_cast<C_BasePlayer*>(EntityAt(entities, kLocalPlayerIndex))
                       : nullptr;
    if (!player) {
        std::fprintf(context.out, "weapons: no local player\n");
        return false;
    }
    player->m_iHealth = 100;
    player->m_Local.m_bWearingSuit = true;
    // As the server keeps the laying queen's compass hidden while no queen
    // spawn is out.
    player->m_Local.m_iHideHUD = C_WeaponAntQueenSpawn::kHideLayingHud;

    int32_t slot = 0;
    for (const SceneWeapon& weapon : kWeapons) {
        const int32_t index = kFirstWeaponIndex + slot;
        if (!net.CreateEntity(weapon.serverClass, index, 1, {})) {
            std::fprintf(context.out, "weapons: no networked class \"%s\"\n", weapon.serverClass);
            return false;
        }
        C_BaseEntity* entity = EntityAt(entities, index);
        if (!entity) return false;
        // Spawning reads the weapon's script and its HUD sprites.
        entity->SpawnLocal();
        auto* carried = static_cast<C_BaseCombatWeapon*>(entity);
        carried->m_hOwner = player->GetOwnHandle();
        carried->m_iState = slot == kHeldSlot ? WEAPON_IS_ACTIVE : WEAPON_IS_CARRIED_BY_PLAYER;
        player->m_hMyWeapons[slot] = entity->GetOwnHandle();
        ++slot;
    }
    player->m_hActiveWeapon = player->m_hMyWeapons[kHeldSlot];

    tessel::Panel* panel = nullptr;
    for (int32_t root = 0; root < EngineRootPanels::kRootCount && !panel; ++root)
        panel = FindClientPanel(engine, engine.guiRoots.Get(root), "HudWeaponSelection");
    if (!panel) {
        std::fprintf(context.out, "weapons: no weapon menu in the HUD\n");
        return false;
    }
    // The scheme names none of the menu's colours and fonts.
    auto* menu = static_cast<CHudWeaponSelection*>(panel);
    menu->m_BoxColor = Color(40, 40, 40, 170);
    menu->m_SelectedBoxColor = Color(30, 30, 30, 220);
    menu->m_EmptyBoxColor = Color(40, 40, 40, 70);
    menu->m_NumberColor = Color(255, 210, 0, 255);
    menu->m_TextColor = Color(255, 210, 0, 255);
    menu->m_hNumberFont = engine.surface.Fonts().Add("HudSelectionNumbers", "Default", 14);
    menu->m_hTextFont = engine.surface.Fonts().Add("HudSelectionText", "Default", 16);
    menu->SetForegroundColor(Color(255, 235, 180, 255));

    // The last two arrive as pickups, as the weapons report them, and the
    // pickup history lists them.
    for (int32_t i = 2; i < slot; ++i)
        menu->OnWeaponPickup(static_cast<C_BaseCombatWeapon*>(EntityAt(entities, kFirstWeaponIndex + i)));
    // The third bucket's key twice: its first weapon, then the next.
    engine.console.Execute("slot3");
    engine.console.Execute("slot3");
    // The history sits out its first paint after the HUD's reset; that
    // frame passes here, so the picture shows the entries.
    context.client.ProcessHudInput(true);
    engine.guiPump.RunFrame(16);
    return true;
}

void Frame(ClientSceneContext& context, int) {
    // A fifth of a second per frame: the menu's opening animation (0.1 s)
    // has run by the first picture, its fade (after 5 s) is far off.
    context.engine.globals.curtime += 0.2f;
    context.engine.globals.realtime += 0.2f;
    // The HUD decides what shows once per frame, as the engine asks it to.
    RunSceneFrame(context, FrameClock::kAsSet);
}

void Teardown(ClientSceneContext& context) {
    if (!g_State.net) return;
    // The entities go while the module is up: their clean-up reaches its
    // systems.
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kWeapons / sizeof kWeapons[0]); ++i)
        g_State.net->ReleaseEntity(kFirstWeaponIndex + i);
    ReleaseLocalPlayer(*g_State.net, context.engine, kLocalPlayerIndex, g_State.previousLocal);
    g_State.net.reset();
}

}  // namespace

ClientScene Scene() { return {"weapons", &Build, &Frame, &Teardown, &Prepare}; }

}  // namespace host::weaponsscene
