#include "host/showmenuscene.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/session.h"
#include "host/sessiontick.h"
#include "lattice/bitstream.h"

namespace host::showmenuscene {

namespace {

// The menu's fonts and colours, as a game's client scheme gives them; its
// panels clear.
constexpr const char* kMenuScheme = R"("Scheme"
{
    "Colors"
    {
        "MenuColor"     "255 220 0 160"
        "ItemColor"     "255 220 0 255"
        "MenuBoxBg"     "0 0 0 100"
    }
    "Fonts"
    {
        "MenuTextFont"        { "1" { "name" "Default" "tall" "18" } }
        "MenuItemFont"        { "1" { "name" "Default" "tall" "18" } }
        "MenuItemFontPulsing" { "1" { "name" "Default" "tall" "18" } }
    }
}
)";

// Four lines, three of them items; keys 1 and 3 choose.
constexpr const char* kMenuText = "Choose your caste\n->1 Worker\n->2 Soldier (locked)\n->3 Scout";

struct ShowMenuSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    int32_t previousLocal = 0;
};

ShowMenuSceneState& ShowMenuState() {
    static ShowMenuSceneState state;
    return state;
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kMenuScheme);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
}

bool Build(ClientSceneContext& context) {
    if (!context.entities) return false;
    ShowMenuSceneState& state = ShowMenuState();
    if (!EnterGameAsLocalPlayer(context, state.net, kLocalPlayerIndex, state.previousLocal)) return false;

    // slots 1 and 3, no time limit, nothing more to come, then the text.
    std::vector<uint8_t> body = {0x05, 0x00, 0x00, 0x00};
    body.insert(body.end(), kMenuText, kMenuText + std::strlen(kMenuText) + 1);
    // The engine fills the reader's record itself, as for every user message.
    CBitStreamReader reader;
    reader.data = body.data();
    reader.dataBytes = static_cast<int32_t>(body.size());
    reader.dataBits = reader.dataBytes * 8;
    return context.client.DispatchUserMessage(ServerUserMessageType("ShowMenu"), reader);
}

void Teardown(ClientSceneContext& context) {
    ShowMenuSceneState& state = ShowMenuState();
    if (!state.net) return;
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalPlayerIndex, state.previousLocal);
}

}  // namespace

ClientScene Scene() { return {"showmenu", &Build, &HudSceneFrame, &Teardown, &Prepare}; }

}  // namespace host::showmenuscene
