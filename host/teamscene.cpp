#include "host/teamscene.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"
#include "lattice/keyvalues.h"

namespace host::teamscene {

namespace {

// The menus' fonts as a game's client scheme gives them.
constexpr const char* kMenuScheme = R"("Scheme"
{
    "Colors"
    {
        "Label.TextColor"   "255 220 0 255"
        "RichText.TextColor"    "255 255 255 255"
        "RichText.BgColor"      "0 0 0 96"
    }
    "Fonts"
    {
        "Default"       { "1" { "name" "Default" "tall" "12" } }
        "DialogTitle"   { "1" { "name" "Default" "tall" "24" } }
        "Pheromone"     { "1" { "name" "Default" "tall" "20" } }
    }
}
)";

struct TeamSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    // Sky and ground behind the client's panels, standing in for the world
    // view the menu darkens.
    std::unique_ptr<GuiScene> backdrop;
    int32_t previousLocal = 0;
};

TeamSceneState& TeamState() {
    static TeamSceneState state;
    return state;
}

// The teams' pheromones and the blue one of the other choices.
const struct {
    const char* material;
    uint8_t red, green, blue;
} kPheromones[] = {
    {"sprites/pheromone-blue", 140, 220, 255},
    {"sprites/pheromone-ant", 255, 200, 40},
    {"sprites/pheromone-termite", 230, 90, 60},
    {"sprites/pheromone-wasp", 150, 230, 80},
};

// The menu's tokens as the game's localisation file gives them.
const struct {
    const char* token;
    const char16_t* text;
} kTexts[] = {
    {"TeamSelection_Title", u"Choose your colony"},
    {"TeamSelection_Map", u"Map"},
    {"TeamSelection_Ant", u"1 Ants"},
    {"TeamSelection_Termite", u"2 Termites"},
    {"TeamSelection_Wasp", u"3 Wasps"},
    {"TeamSelection_AutoAssign", u"4 Automatic"},
    {"TeamSelection_Spectator", u"5 Spectate"},
    {"TeamSelection_Cancel", u"0 Cancel"},
};

// Where the map's description stands, and the description itself.
constexpr const char* kTeamLayout = R"("resource/dialog/team_selection.res"
{
    "map_info" { "xpos" "220" "ypos" "150" "wide" "200" "tall" "60" }
}
)";
constexpr const char* kLevel = "maps/qm_anthill.bsp";
constexpr const char* kMapText = "Three colonies share one hill.\nHold the spots, feed your queen.";

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kMenuScheme);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    WriteSceneFile(engine, "resource/dialog/team_selection.res", kTeamLayout);
    WriteSceneFile(engine, "maps/qm_anthill.txt", kMapText);
    for (const auto& p : kPheromones) {
        engine.materialSystem.AddMaterial(p.material);
        // A soft disc of the team's colour, opaque in the middle and fading
        // out to its rim, so the darkened backdrop shows round it.
        engine.surface.AddGeneratedTexture(
            std::string("materials/") + p.material, 64, 64, SoftDisc(64, [&p](float d, uint8_t* texel) {
                texel[0] = static_cast<uint8_t>(p.red * (0.6f + 0.4f * (1.0f - d)));
                texel[1] = static_cast<uint8_t>(p.green * (0.6f + 0.4f * (1.0f - d)));
                texel[2] = static_cast<uint8_t>(p.blue * (0.6f + 0.4f * (1.0f - d)));
                texel[3] = static_cast<uint8_t>(255.0f * (1.0f - d * d));
            }));
    }
    for (const auto& t : kTexts) engine.localize.AddString(t.token, t.text, "");
}

// The shown game dialog: every game dialog is a popup named "info".
tessel::PanelHandle ShownDialog(FakeEngine& engine) {
    for (int32_t i = 0; i < engine.surface.GetPopupCount(); ++i) {
        const tessel::PanelHandle popup = engine.surface.GetPopup(i);
        tessel::IClientPanel* client = engine.panels.Client(popup);
        if (client && engine.panels.IsVisible(popup) && std::strcmp(client->GetName(), "info") == 0)
            return popup;
    }
    return 0;
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    if (!context.entities) return false;
    TeamSceneState& state = TeamState();
    if (!EnterGameAsLocalPlayer(context, state.net, kLocalPlayerIndex, state.previousLocal)) return false;
    engine.engineClient.levelName = kLevel;

    state.backdrop = MakeSkyAndGround(engine, Color(96, 150, 210, 255), Color(120, 96, 56, 255));

    if (!engine.console.Execute("+show_team")) return false;
    const tessel::PanelHandle dialog = ShownDialog(engine);
    if (!dialog) {
        std::fprintf(context.out, "team scene: the team menu did not open\n");
        return false;
    }
    return true;
}

void Teardown(ClientSceneContext& context) {
    TeamSceneState& state = TeamState();
    state.backdrop.reset();
    if (!state.net) return;
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalPlayerIndex, state.previousLocal);
}

}  // namespace

ClientScene Scene() { return {"team", &Build, &HudSceneFrame, &Teardown, &Prepare}; }

}  // namespace host::teamscene
