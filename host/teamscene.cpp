#include "host/teamscene.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

constexpr int32_t kPlayerIndex = 1;

// The menus' fonts as a game's client scheme gives them.
constexpr const char* kMenuScheme = R"("Scheme"
{
    "Colors"
    {
        "Label.TextColor"   "255 220 0 255"
        "Label.BgColor"     "0 0 0 0"
    }
    "Fonts"
    {
        "DialogTitle"   { "1" { "name" "Default" "tall" "24" } }
        "Pheromone"     { "1" { "name" "Default" "tall" "20" } }
    }
}
)";

// The titles the team menu's own screen will set; the scene writes them
// into the labels the menu base laid out.
constexpr const char* kTitleLeft = "Choose your colony";
constexpr const char* kTitleRight = "Map: qm_anthill";

struct SceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    // Sky and ground behind the client's panels, standing in for the world
    // view the menu darkens.
    std::unique_ptr<GuiScene> backdrop;
    int32_t previousLocal = 0;
};

SceneState& State() {
    static SceneState state;
    return state;
}

// The blue team's pheromone: a soft disc, opaque in the middle and fading out
// to its rim, so the darkened backdrop shows round it.
std::vector<uint8_t> PheromoneBlob(int32_t side) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4), 0);
    const float centre = (side - 1) / 2.0f;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const float dx = (x - centre) / centre, dy = (y - centre) / centre;
            const float d = dx * dx + dy * dy;
            if (d >= 1.0f) continue;
            uint8_t* p = &rgba[static_cast<size_t>((y * side + x) * 4)];
            p[0] = static_cast<uint8_t>(60 + 80 * (1.0f - d));
            p[1] = static_cast<uint8_t>(120 + 100 * (1.0f - d));
            p[2] = 255;
            p[3] = static_cast<uint8_t>(255.0f * (1.0f - d * d));
        }
    return rgba;
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kMenuScheme);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    engine.materialSystem.AddMaterial("sprites/pheromone-blue");
    engine.surface.AddGeneratedTexture("materials/sprites/pheromone-blue", 64, 64, PheromoneBlob(64));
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

// A direct child of `parent` by name; 0 when there is none.
tessel::PanelHandle Child(FakeEngine& engine, tessel::PanelHandle parent, const char* name) {
    for (int32_t i = 0; i < engine.panels.GetChildCount(parent); ++i) {
        const tessel::PanelHandle child = engine.panels.GetChild(parent, i);
        tessel::IClientPanel* client = engine.panels.Client(child);
        if (client && client->GetName() && std::strcmp(client->GetName(), name) == 0) return child;
    }
    return 0;
}

// Gives a label its text through the toolkit's "SetText" message and shows it.
bool ShowLabel(FakeEngine& engine, tessel::PanelHandle dialog, const char* name, const char* text) {
    const tessel::PanelHandle label = Child(engine, dialog, name);
    if (!label) return false;
    KeyValues* message = new KeyValues("SetText");
    message->SetString("text", text);
    engine.panels.SendMessage(label, message, 0);
    message->Destroy();
    engine.panels.SetVisible(label, true);
    return true;
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    if (!context.entities) return false;
    SceneState& state = State();
    state.net = std::make_unique<ClientNetworkLayer>(context.client.GetClientClassList(), context.entities,
                                                     &engine.globals);
    if (!NetworkLocalPlayer(*state.net, engine, kPlayerIndex, state.previousLocal)) {
        state.net.reset();
        return false;
    }
    engine.engineClient.SetInGame(true);

    state.backdrop = std::make_unique<GuiScene>(engine);
    const tessel::PanelHandle root = engine.surface.GetEmbeddedPanel();
    int32_t wide = 0, tall = 0;
    engine.surface.GetScreenSize(wide, tall);
    const Color none(0, 0, 0, 0);
    for (const tessel::PanelHandle box :
         {state.backdrop->AddBox("sky", root, 0, 0, wide, tall / 2, Color(96, 150, 210, 255), none, u"", 0),
          state.backdrop->AddBox("ground", root, 0, tall / 2, wide, tall - tall / 2, Color(120, 96, 56, 255), none,
                                 u"", 0)})
        if (box) engine.panels.MoveToBack(box);

    if (!engine.console.Execute("+show_team")) return false;
    const tessel::PanelHandle dialog = ShownDialog(engine);
    if (!dialog) {
        std::fprintf(context.out, "team scene: the team menu did not open\n");
        return false;
    }
    return ShowLabel(engine, dialog, "title_left", kTitleLeft) && ShowLabel(engine, dialog, "title_right", kTitleRight);
}

void Frame(ClientSceneContext& context, int) {
    StepOneTick(context.engine);
    context.client.ProcessHudInput(true);
    context.client.UpdateHud(true);
}

void Teardown(ClientSceneContext& context) {
    SceneState& state = State();
    state.backdrop.reset();
    if (!state.net) return;
    ReleaseLocalPlayer(*state.net, context.engine, kPlayerIndex, state.previousLocal);
    context.engine.engineClient.SetInGame(false);
    state.net.reset();
}

}  // namespace

ClientScene TeamScene() { return {"team", &Build, &Frame, &Teardown, &Prepare}; }

}  // namespace host
