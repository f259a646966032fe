#include "host/captionsscene.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/captionfilewriter.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/session.h"
#include "host/sessiontick.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"

namespace host::captionsscene {

namespace {

// Clear panels, and the caption fonts; the host has no bold face, so the bold one is drawn a
// size larger to tell it apart. The caption box takes the panels' colour with an alpha of
// its own ("BgAlpha"), so it is dark blue where every other panel is clear.
constexpr const char* kCaptionScheme = R"("Scheme"
{
    "Fonts"
    {
        "CloseCaption_Normal"     { "1" { "name" "Default" "tall" "20" } }
        "CloseCaption_Italic"     { "1" { "name" "Default" "tall" "20" } }
        "CloseCaption_Bold"       { "1" { "name" "Default" "tall" "24" } }
        "CloseCaption_BoldItalic" { "1" { "name" "Default" "tall" "24" } }
        "CenterPrintText"         { "1" { "name" "Default" "tall" "24" } }
    }
}
)";

// The caption box across the lower middle of the screen.
constexpr const char* kCaptionsHudLayout = R"("scripts/HudLayout.res"
{
	"HudCloseCaption"
	{
		"fieldName" "HudCloseCaption"
		"xpos" "100"
		"ypos" "230"
		"wide" "440"
		"tall" "240"
	}
	"HudMessage"
	{
		"fieldName" "HudMessage"
		"xpos" "0"
		"ypos" "0"
		"wide" "640"
		"tall" "480"
	}
}
)";

// The scene's caption file: two tokens and their texts, one with a coloured
// word and one with a bold word.
struct SceneCaption {
    const char* token;
    const char16_t* text;
};
constexpr SceneCaption kCaptions[] = {
    {"scene.scout", u"[Scout] The <clr:255,170,0>termites<clr:255,255,255> are at the east tunnel!"},
    {"scene.queen", u"[Queen] Hold the nest. <B>Nobody<B> leaves the chamber."},
};

// A "HudMsg" on channel 0: centred near the top, faded in and held.
std::vector<uint8_t> HudMsgBody(const char* text) {
    std::vector<uint8_t> body;
    const auto byte = [&](uint32_t v) { body.push_back(static_cast<uint8_t>(v)); };
    const auto real = [&](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int32_t i = 0; i < 4; ++i) byte(bits >> (8 * i));
    };
    byte(0);
    real(-1.0f);
    real(0.2f);
    for (uint32_t c : {255u, 220u, 120u, 255u, 255u, 255u, 255u, 255u}) byte(c);
    byte(0);       // fade in and out
    real(0.1f);    // fade-in
    real(1.0f);    // fade-out
    real(10.0f);   // hold
    real(0.0f);
    body.insert(body.end(), text, text + std::strlen(text) + 1);
    return body;
}

struct CaptionsSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    int32_t previousLocal = 0;
};

CaptionsSceneState& CaptionsState() {
    static CaptionsSceneState state;
    return state;
}

void Prepare(FakeEngine& engine) {
    // The panels' corner pieces: plain white, tinted by the box colour.
    const std::vector<uint8_t> white(8 * 8 * 4, 255);
    for (const char* corner : {"tessel/hud/800corner1", "tessel/hud/800corner2", "tessel/hud/800corner3",
                               "tessel/hud/800corner4"})
        engine.surface.AddGeneratedTexture(corner, 8, 8, white);
    WriteSceneFile(engine, "resource/ClientScheme.res", kCaptionScheme);
    WriteSceneFile(engine, "scripts/HudLayout.res", kCaptionsHudLayout);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    CaptionFileWriter captions;
    for (const SceneCaption& caption : kCaptions) captions.Add(caption.token, caption.text);
    WriteSceneFile(engine, "resource/closecaption_english.dat", captions.Bytes());
}

// Time passes in steps of 50 ms, each an engine frame: the HUD's update
// first, which hides the elements that have nothing to show, then the GUI
// frame. (A GUI frame alone would paint every element as it was made: the
// commentary display among them, which clears the captions the first time
// it paints without a commentary.)
void RunFrames(ClientSceneContext& context, int32_t frames) {
    FakeEngine& engine = context.engine;
    for (int32_t i = 0; i < frames; ++i) {
        StepOneTick(engine);
        engine.globals.curtime += 0.05f - engine.globals.interval_per_tick;
        engine.globals.frametime = 0.05f;
        RunSceneFrame(context, FrameClock::kAsSet);
        engine.guiPump.RunFrame(50);
    }
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    if (!context.entities) return false;
    CaptionsSceneState& state = CaptionsState();
    if (!EnterGameAsLocalPlayer(context, state.net, kLocalPlayerIndex, state.previousLocal)) return false;
    // The caption switch, on.
    if (ConVar* captions = engine.console.FindVar("closecaption")) captions->SetIntValue(1);
    // A level start gives the caption display its fonts.
    context.client.LevelInitBeforeEntities("captions");
    context.client.LevelInitAfterEntities();

    // Each caption's block is read from the file on the frame pump first.
    for (const SceneCaption& caption : kCaptions) {
        context.client.EmitCaption(caption.token, 6.0f);
        RunFrames(context, 2);
    }
    std::vector<uint8_t> body = HudMsgBody("The swarm gathers");
    CBitStreamReader reader;
    reader.data = body.data();
    reader.dataBytes = static_cast<int32_t>(body.size());
    reader.dataBits = reader.dataBytes * 8;
    if (!context.client.DispatchUserMessage(ServerUserMessageType("HudMsg"), reader)) return false;
    // The items pass their pre-display time and the box grows to them.
    RunFrames(context, 20);
    return true;
}

void Teardown(ClientSceneContext& context) {
    CaptionsSceneState& state = CaptionsState();
    if (!state.net) return;
    context.client.ShutdownLevel();
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalPlayerIndex, state.previousLocal);
}

}  // namespace

ClientScene Scene() { return {"captions", &Build, &HudSceneFrame, &Teardown, &Prepare}; }

}  // namespace host::captionsscene
