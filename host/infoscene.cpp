/*
 * Puts a player in a game and has the console open the text window over a plain backdrop. Prepare
 * supplies the files, material and texture the window draws on, Build enters the game and then
 * runs the command, and Teardown undoes Build. Build and Teardown share one static state, which
 * holds the network layer, the backdrop and the earlier local player value between the calls.
 */
#include "host/infoscene.h"

#include <memory>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"

namespace host::infoscene {

namespace {

constexpr const char* kInfoScheme = R"("Scheme"
{
    "Colors"
    {
        "Label.TextColor"      "255 220 0 255"
        "TextEntry.TextColor"  "255 255 255 255"
        "TextEntry.BgColor"    "0 0 0 160"
    }
    "Fonts"
    {
        "DialogTitle"   { "1" { "name" "Default" "tall" "24" } }
        "Pheromone"     { "1" { "name" "Default" "tall" "20" } }
    }
}
)";

// The console line the scene runs: type 0, a title and the text itself.
constexpr const char* kShowInfo =
    "show_info 0 \"Message of the day\" \"Welcome to the anthill. Hold the tunnels, feed the queen and keep "
    "the termites out of the nursery. Type 'help' in the console for the commands of this server.\"";

struct InfoSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    std::unique_ptr<GuiScene> backdrop;
    int32_t previousLocal = 0;
};

// The scene's callbacks are plain functions with no object of their own, so this static, made on
// first use, is how they reach the same state.
InfoSceneState& InfoState() {
    static InfoSceneState state;
    return state;
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kInfoScheme);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    // The game's tokens the window uses.
    WriteSceneFile(engine, "resource/qm_english.txt",
                   "\"lang\"\n{\n\"Language\" \"English\"\n\"Tokens\"\n{\n\"Button_Close\" \"Close\"\n}\n}\n");
    engine.materialSystem.AddMaterial("sprites/pheromone-blue");
    // The blue team's pheromone: a soft disc fading out to its rim.
    engine.surface.AddGeneratedTexture("materials/sprites/pheromone-blue", 64, 64,
                                       SoftDisc(64, [](float d, uint8_t* p) {
                                           // Colour and opacity both fall as d grows: at d = 0 the
                                           // alpha is 160, at 0.5 the texel is (100, 170, 255,
                                           // 120), and at 1 the alpha is 0.
                                           p[0] = static_cast<uint8_t>(60 + 80 * (1.0f - d));
                                           p[1] = static_cast<uint8_t>(120 + 100 * (1.0f - d));
                                           p[2] = 255;
                                           p[3] = static_cast<uint8_t>(160.0f * (1.0f - d * d));
                                       }));
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    // Checked before the state is touched, so this failure leaves nothing to undo.
    if (!context.entities) return false;
    InfoSceneState& state = InfoState();
    if (!EnterGameAsLocalPlayer(context, state.net, kLocalPlayerIndex, state.previousLocal)) return false;

    state.backdrop = MakeSkyAndGround(engine, Color(96, 150, 210, 255), Color(120, 96, 56, 255));

    // When the command is refused, the network layer and backdrop stay in the state until Teardown
    // releases them.
    if (!engine.console.Execute(kShowInfo)) {
        std::fprintf(context.out, "info scene: the console did not run show_info\n");
        return false;
    }
    return true;
}

void Teardown(ClientSceneContext& context) {
    InfoSceneState& state = InfoState();
    // Also works after a Build that stopped early: resetting an empty pointer does nothing, and
    // without a network layer there is no game to leave.
    state.backdrop.reset();
    if (!state.net) return;
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalPlayerIndex, state.previousLocal);
}

}  // namespace

ClientScene Scene() { return {"info", &Build, &HudSceneFrame, &Teardown, &Prepare}; }

}  // namespace host::infoscene
