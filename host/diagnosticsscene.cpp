#include "host/diagnosticsscene.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/clientinterfaces.h"
#include "engine/enginetessel.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scriptednetchannel.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"

namespace host::diagnosticsscene {

namespace {

// One frame of the scene's clock: 62.5 frames a second.
constexpr float kDiagnosticsFrameSeconds = 0.016f;

std::unique_ptr<ScriptedNetChannel> g_channel;
// Frames the scene has stepped, its own and the picture's.
int g_frames = 0;
// The read-outs show themselves on their tick signals (every 250 and 500 ms
// of the GUI clock), so the scene runs this many frames before the picture.
constexpr int kWarmUpFrames = 40;
constexpr uint32_t kDiagnosticsFrameMilliseconds = 16;
// The local player the HUD shows itself to.
std::unique_ptr<ClientNetworkLayer> g_net;
int32_t g_localBefore = 0;

// A burst pattern so the graph shows stacked groups, a few tall frames
// that earn labels, and quiet stretches.
ScriptedNetChannel::Frame SceneFrame(int32_t n) {
    const int32_t wave = (n * 37) % 90;
    if (n % 53 == 0) return ScriptedNetChannel::FrameOf({{1, 180}, {2, 120}, {3, 90}, {5, 60}, {8, 40}});
    return ScriptedNetChannel::FrameOf({{1, 20 + wave / 3}, {2, wave / 2}, {3, n % 7 == 0 ? 40 : 6}, {4, 12},
                                        {6, n % 11 == 0 ? 30 : 0}});
}

// The inspector's colours over the stock scheme; the read-outs take its
// fixed-pitch debug fonts.
constexpr const char* kDiagnosticsScheme = R"("Scheme"
{
    "Colors"
    {
        "DebugLabel"    "255 220 0 255"
        "DebugText"     "220 220 220 255"
    }
}
)";

tessel::PanelHandle FindNamed(FakeEngine& engine, tessel::PanelHandle panel, const char* name, int depth) {
    if (!panel || depth > 32) return 0;
    if (tessel::IClientPanel* client = engine.panels.Client(panel)) {
        const char* own = client->GetName();
        if (own && std::strcmp(own, name) == 0) return panel;
    }
    const int32_t count = engine.panels.GetChildCount(panel);
    for (int32_t i = 0; i < count; ++i)
        if (tessel::PanelHandle found = FindNamed(engine, engine.panels.GetChild(panel, i), name, depth + 1))
            return found;
    return 0;
}

}  // namespace

// Puts the scene's client scheme (the inspector's colours) in place before
// the module starts.
void Prepare(FakeEngine& engine) { WriteSceneFile(engine, "resource/ClientScheme.res", kDiagnosticsScheme); }

void Frame(ClientSceneContext& context, int frame);

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    // The read-outs' fixed-width fonts, which the host's schemes lack; the
    // panels take their fonts at the first frame's scheme pass.
    engine.surface.Fonts().Add("DefaultFixedOutline", "Default", 14);
    engine.surface.Fonts().Add("DebugFixed", "Default", 14);
    engine.surface.Fonts().Add("DebugFixedSmall", "DefaultSmall", 12);
    engine.engineClient.SetInGame(true);
    if (!context.entities) {
        std::fprintf(context.out, "diagnostics: the client has no entity list\n");
        return false;
    }
    g_net = std::make_unique<ClientNetworkLayer>(context.client.GetClientClassList(), context.entities,
                                                 &engine.globals);
    if (!NetworkLocalPlayer(*g_net, engine, kLocalPlayerIndex, g_localBefore)) {
        std::fprintf(context.out, "diagnostics: no local player for the HUD\n");
        g_net.reset();
        return false;
    }
    engine.engineClient.levelName = "maps/nest";
    engine.engineClient.dxLevel = 85;
    g_channel = std::make_unique<ScriptedNetChannel>(256);
    for (int32_t n = 1; n <= 400; ++n) {
        g_channel->PushFrame(FLOW_INCOMING, SceneFrame(n));
        g_channel->PushFrame(FLOW_OUTGOING, ScriptedNetChannel::FrameOf({{0, 40 + n % 9}}));
    }
    ScriptedNetChannel::Flow& in = g_channel->FlowOf(FLOW_INCOMING);
    in.dataRate = 7800.0f;
    in.packetRate = 33.0f;
    in.loss = 0.02f;
    in.choke = 0.01f;
    in.streamReceived = 3;
    in.streamTotal = 5;
    ScriptedNetChannel::Flow& out = g_channel->FlowOf(FLOW_OUTGOING);
    out.dataRate = 2300.0f;
    out.packetRate = 30.0f;
    out.latency = 0.048f;
    engine.engineClient.netChannel = g_channel.get();

    // The inspector lists its own variables: a panel everyone has.
    if (!engine.console.Execute("cl_animationinfo CHudAnimationInfo")) {
        std::fprintf(context.out, "diagnostics: no \"cl_animationinfo\" command\n");
        return false;
    }
    // Without the game's client scheme the viewport paints itself white over
    // the whole screen; the scene hides it ("cl_drawhud" 0) and hangs the inspector under
    // the client's root instead, covering the screen so its listing is not
    // cut.
    const tessel::PanelHandle root = engine.guiRoots.Get(ENGINE_PANEL_ROOT);
    if (ConVar* drawHud = engine.console.FindVar("cl_drawhud")) drawHud->SetString("0");
    if (tessel::PanelHandle panel = FindNamed(engine, root, "HudAnimationInfo", 0)) {
        engine.panels.SetParent(panel, engine.guiRoots.Get(ENGINE_PANEL_CLIENT_MODULE));
        engine.panels.SetPos(panel, 0, 0);
        engine.panels.SetSize(panel, engine.surface.Image().Wide(), engine.surface.Image().Tall());
    }
    // Two texts of the debug overlay, placed by screen fractions, that stay
    // up for the picture.
    const int32_t wide = engine.surface.Image().Wide(), tall = engine.surface.Image().Tall();
    engine.debugOverlay.AttachScreen([wide, tall](Matrix4x4&, int32_t& w, int32_t& t) {
        w = wide;
        t = tall;
    });
    engine.debugOverlay.AddScreenText(0.35f, 0.45f, 0, 60.0f, 255, 128, 0, 255, "overlay: queen chamber below");
    engine.debugOverlay.AddScreenText(0.35f, 0.45f, 1, 60.0f, 120, 220, 255, 255, "overlay: 3 workers in range");
    g_frames = 0;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        Frame(context, i);
        engine.guiPump.RunFrame(kDiagnosticsFrameMilliseconds);
    }
    return true;
}

void Frame(ClientSceneContext& context, int) {
    FakeEngine& engine = context.engine;
    const int frame = g_frames++;
    engine.globals.framecount = frame + 1;
    engine.globals.absoluteframetime = kDiagnosticsFrameSeconds;
    engine.globals.realtime = 10.0f + static_cast<float>(frame) * kDiagnosticsFrameSeconds;
    g_channel->PushFrame(FLOW_INCOMING, SceneFrame(401 + frame));
    g_channel->PushFrame(FLOW_OUTGOING, ScriptedNetChannel::FrameOf({{0, 44}}));
    RunSceneFrame(context, FrameClock::kAsSet);
}

void Teardown(ClientSceneContext& context) {
    context.engine.engineClient.netChannel = nullptr;
    context.engine.debugOverlay.AttachScreen(nullptr);
    context.engine.debugOverlay.ClearTextItems();
    g_channel.reset();
    if (g_net) {
        ReleaseLocalPlayer(*g_net, context.engine, kLocalPlayerIndex, g_localBefore);
        g_net.reset();
    }
}

ClientScene Scene() { return {"diagnostics", &Build, &Frame, &Teardown, &Prepare}; }

}  // namespace host::diagnosticsscene
