#include "host/classscene.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/clientinterfaces.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientthinkable.h"
#include "entities/iclientunknown.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"
#include "host/tesselmenu.h"
#include "lattice/convar.h"

namespace host::classscene {

namespace {

constexpr int32_t kTeamIndex = 40;
constexpr int32_t kAnts = 2;
// The life stage at which the caste menu may open.
constexpr int32_t kChoosingStatus = 2;
constexpr int32_t kResources = 90;

constexpr const char* kMenuScheme = R"("Scheme"
{
    "Colors"
    {
        "Label.TextColor"   "255 220 0 255"
        "Label.BgColor"     "0 0 0 0"
        "Panel.BgColor"     "0 0 0 0"
        "Button.BgColor"            "0 0 0 0"
        "Button.ArmedBgColor"       "0 0 0 0"
        "Button.DepressedBgColor"   "0 0 0 0"
    }
    "Fonts"
    {
        "DialogTitle"   { "1" { "name" "Default" "tall" "24" } }
        "Pheromone"     { "1" { "name" "Default" "tall" "16" } }
    }
}
)";

// The menu's layout: the two labels it fills every frame with the player's
// resources and the seconds left before the soldier is chosen for them.
constexpr const char* kClassLayout = R"("resource/dialog/class_selection.res"
{
    "res_label"     { "ControlName" "Label" "xpos" "15" "ypos" "36" "wide" "140" "tall" "14" "labelText" "" }
    "timer_label"   { "ControlName" "Label" "xpos" "15" "ypos" "52" "wide" "140" "tall" "14" "labelText" "" }
}
)";

// The texts of the menu's tokens, as the game's localisation file gives them.
const struct {
    const char* token;
    const char16_t* text;
} kTexts[] = {
    {"Class_Title", u"Choose your caste"},
    {"Class_Ant_0", u"1 Worker"},
    {"Class_Ant_1", u"2 Soldier"},
    {"Class_Ant_2", u"3 Medic"},
    {"Class_Ant_3", u"4 Flying soldier"},
    {"Class_Ant_4", u"5 Telepath"},
    {"Class_Ant_5", u"6 Heavy soldier"},
    {"Class_Ant_6", u"7 Queen"},
    {"Worker_Description_0", u"Gathers resources"},
    {"Worker_Description_1", u"and builds the nest"},
    {"Soldier_Description_0", u"Fights with jaws"},
    {"Soldier_Description_1", u"and acid"},
    {"Class_Resource", u"Resources"},
    {"Class_Timeout", u"Time left"},
};

struct ClassSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    std::unique_ptr<GuiScene> backdrop;
    int32_t previousLocal = 0;
    bool teamMade = false;
};

ClassSceneState& ClassState() {
    static ClassSceneState state;
    return state;
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kMenuScheme);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    WriteSceneFile(engine, "resource/dialog/class_selection.res", kClassLayout);
    engine.materialSystem.AddMaterial("sprites/pheromone-ant");
    // The ants' pheromone: a soft amber disc, opaque in the middle and fading
    // to its rim.
    engine.surface.AddGeneratedTexture("materials/sprites/pheromone-ant", 64, 64,
                                       SoftDisc(64, [](float d, uint8_t* p) {
                                           p[0] = 255;
                                           p[1] = static_cast<uint8_t>(120 + 90 * (1.0f - d));
                                           p[2] = static_cast<uint8_t>(40 * (1.0f - d));
                                           p[3] = static_cast<uint8_t>(200.0f * (1.0f - d) * (1.0f - d));
                                       }));
    for (const auto& t : kTexts) engine.localize.AddString(t.token, t.text, "");
}

ServerPropList PlayerProps() {
    return {
        ServerProp::Table("baseclass", {UnderBases(kPlayerBaseTables - 1, {ServerProp::Int("m_iTeamNum", kAnts)}),
                                        ServerProp::Int("m_iHealth", 100)}),
        ServerProp::Int("m_status", kChoosingStatus),
        ServerProp::Int("m_current_class", 0),
        ServerProp::Int("m_resources", kResources),
    };
}

// Whether a game dialog is shown: every one is a popup named "info".
bool MenuShown(FakeEngine& engine) {
    for (int32_t i = 0; i < engine.surface.GetPopupCount(); ++i) {
        const tessel::PanelHandle popup = engine.surface.GetPopup(i);
        tessel::IClientPanel* client = engine.panels.Client(popup);
        if (client && engine.panels.IsVisible(popup) && std::strcmp(client->GetName(), "info") == 0)
            return true;
    }
    return false;
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    if (!context.entities) return false;
    ClassSceneState& state = ClassState();
    state.net = std::make_unique<ClientNetworkLayer>(context.client.GetClientClassList(), context.entities,
                                                     &engine.globals);
    state.previousLocal = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);
    if (!state.net->CreateEntity("qm_player", kLocalPlayerIndex, 1, PlayerProps())) {
        std::fprintf(context.out, "class scene: the game's player was not made\n");
        engine.engineClient.SetLocalPlayerIndex(state.previousLocal);
        state.net.reset();
        return false;
    }
    // The team has three upgrades: with its resources the player may take
    // the heavy soldier too.
    if (ConVar* level = engine.console.FindVar("dev_upgrade_count")) level->SetString("3");
    IClientNetworkable* team = state.net->CreateEntity(
        "qm_team", kTeamIndex, 1,
        {ServerProp::Table(
             "baseclass", {ServerProp::Int("m_iTeamNum", kAnts), ServerProp::String("m_szTeamname", "Ants")}),
         ServerProp::Int("m_in_use", 1)});
    state.teamMade = team != nullptr;
    // The team counts its level in its think, which the frame's stages run;
    // the scene's frames run only the HUD, so it counts once here.
    if (team)
        if (IClientThinkable* think = team->GetOwnerUnknown()->GetThinkPart()) think->RunClientThink();
    engine.engineClient.SetInGame(true);

    state.backdrop = MakeSkyAndGround(engine, Color(96, 150, 210, 255), Color(120, 96, 56, 255));

    // As the server opens it once the player has joined a team.
    if (!SendTesselMenu(context.client, "class", true)) {
        std::fprintf(context.out, "class scene: \"TESSELMenu\" was refused\n");
        return false;
    }
    if (!MenuShown(engine)) {
        std::fprintf(context.out, "class scene: the caste menu did not open\n");
        return false;
    }
    std::fprintf(context.out, "class scene: the server opened the caste menu\n");
    return true;
}

void Teardown(ClientSceneContext& context) {
    ClassSceneState& state = ClassState();
    state.backdrop.reset();
    if (ConVar* level = context.engine.console.FindVar("dev_upgrade_count")) level->SetString("0");
    if (!state.net) return;
    if (state.teamMade) state.net->ReleaseEntity(kTeamIndex);
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalPlayerIndex, state.previousLocal);
}

}  // namespace

ClientScene Scene() { return {"class", &Build, &HudSceneFrame, &Teardown, &Prepare}; }

}  // namespace host::classscene
