/*
 * Plays a scripted chat on a fake engine, so that a picture can show received lines, one sent line
 * and one still being typed. Prepare writes the files and registers the images and the sound
 * before the client starts, Build networks the local player and a player resource for the talkers,
 * and Frame then acts by frame number. Server messages are packed by hand into byte vectors and
 * dispatched straight to the client, while typing goes through the engine's GUI event queue. The
 * network layer and the earlier local player index live in one static state, which Build fills and
 * Teardown uses to undo the setup.
 */
#include "host/chatscene.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "entities/c_playerresource.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/session.h"
#include "host/sessiontick.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"

namespace host::chatscene {

namespace {

// Matches the first talker's index, so the line typed in the scene is the Worker Ant's own.
constexpr int32_t kLocalIndex = 1;
constexpr int32_t kChatResourceIndex = 60;
// Key codes of the engine's keyboard the chat's entry knows.
constexpr int32_t kKeyEnter = 64;

// Who talks: entity index, name and team (2 ants, 3 termites, 4 wasps).
struct Talker {
    int32_t index;
    const char* name;
    int32_t team;
};
// Build reads this table twice, for the engine's player infos and for the player resource's
// arrays, so names and teams stay matched by index. A new talker needs an index below the 16
// clients Build sets.
constexpr Talker kTalkers[] = {
    {1, "Worker Ant", 2},
    {2, "Red Termite", 3},
    {3, "Yellow Wasp", 4},
    {4, "Watcher", 1},
};

// Who says what: "SayText" bodies as the server words them.
struct Line {
    int32_t index;
    const char* text;
};
// Each index is sent as a single byte, so it must stay within 0 to 255. Index 0 belongs to none of
// the talkers and marks the console's line.
constexpr Line kLines[] = {
    {2, "Red Termite: the hill is ours"},
    {3, "Yellow Wasp: sting them from above"},
    {0, "Console: round starts in 10 seconds"},
    {2, "*d* Red Termite: avenge me"},
    {3, "(t) Yellow Wasp: guard the queen"},
    {1, "Worker Ant: on my way"},
};
constexpr const char* kTyped = "hold the tunnel";
constexpr const char* kLeftOpen = "gg wp";

constexpr const char* kChatScheme = R"("Scheme"
{
    "Colors"
    {
        "FgColor"        "255 255 255 255"
    }
    "Fonts"
    {
        "ChatFont"     { "1" { "name" "Default" "tall" "16" } }
        "Trebuchet18"  { "1" { "name" "Default" "tall" "18" } }
        "Trebuchet24"  { "1" { "name" "Default" "tall" "24" } }
    }
}
)";

// The chat along the lower left, as a game's layout places it (in the
// layout's 640 x 480 units).
constexpr const char* kChatHudLayout = R"("scripts/HudLayout.res"
{
	"HudChat"
	{
		"fieldName" "HudChat"
		"xpos" "10"
		"ypos" "250"
		"wide" "400"
		"tall" "200"
	}
}
)";

// A square icon: a ring in the colour on a dark disc.
std::vector<uint8_t> Icon(int32_t side, uint8_t r, uint8_t g, uint8_t b) {
    // The pixels start as zeros, so those skipped outside the circle stay fully transparent. For
    // side 32 the centre is 15.5, outer is 240.25 and inner 132.25: pixel (0, 0) has d = 480.5 and
    // is skipped, (1, 16) has 210.5 and lies on the ring, and (16, 16) has 0.5 and gets a third of
    // the colour.
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4), 0);
    const float centre = (side - 1) / 2.0f;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const float dx = x - centre, dy = y - centre;
            const float d = dx * dx + dy * dy;
            // Distances are compared squared, which spares a square root. The ring is four pixels
            // wide, and a side under 9 would make centre - 4 negative, its square growing again as
            // the side shrinks.
            const float outer = centre * centre, inner = (centre - 4) * (centre - 4);
            uint8_t* p = &rgba[static_cast<size_t>((y * side + x) * 4)];
            if (d > outer) continue;
            const bool ring = d >= inner;
            p[0] = ring ? r : static_cast<uint8_t>(r / 3);
            p[1] = ring ? g : static_cast<uint8_t>(g / 3);
            p[2] = ring ? b : static_cast<uint8_t>(b / 3);
            p[3] = 255;
        }
    return rgba;
}

// The strip behind a line: dark on the left, fading out to the right.
std::vector<uint8_t> Gradient(int32_t wide, int32_t tall) {
    std::vector<uint8_t> rgba(static_cast<size_t>(wide * tall * 4), 0);
    for (int32_t y = 0; y < tall; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * wide + x) * 4)];
            p[0] = 40;
            p[1] = 40;
            p[2] = 60;
            // The product comes before the integer division; dividing first would give 0 for every
            // x below wide. At a width of 256 the alpha is 200 at x = 0, 100 at x = 128 and 1 at x
            // = 255.
            p[3] = static_cast<uint8_t>(200 - 200 * x / wide);
        }
    return rgba;
}

void AddImages(GuiSurface& surface) {
    struct Image {
        const char* name;
        uint8_t r, g, b;
    };
    const Image icons[] = {
        {"icons/chat_unassigned", 160, 160, 160}, {"icons/chat_spectator", 120, 160, 255},
        {"icons/chat_ant", 0, 255, 0},            {"icons/chat_termite", 255, 0, 0},
        {"icons/chat_wasp", 255, 255, 0},         {"icons/chat_message", 255, 255, 255},
        {"icons/chat_admin", 255, 128, 0},        {"icons/chat_dead", 200, 200, 200},
        {"icons/chat_team", 0, 200, 255},         {"icons/chat_input", 255, 255, 255},
    };
    // The side is given both to the texture and to Icon and must agree, since the pixel buffer
    // holds exactly side * side * 4 bytes. The gradient below has the same tie between its two
    // pairs of sizes.
    for (const Image& icon : icons) surface.AddGeneratedTexture(icon.name, 32, 32, Icon(32, icon.r, icon.g, icon.b));
    surface.AddGeneratedTexture("hud/gradiant_line_bt", 256, 16, Gradient(256, 16));
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kChatScheme);
    WriteSceneFile(engine, "scripts/HudLayout.res", kChatHudLayout);
    WriteSceneFile(engine, kHudAnimationScriptFile, HudAnimationScriptText());
    AddImages(engine.surface);
    // Registers the script under the name "HudChat.Message" with one wave, so that the emitter
    // knows that name before the client starts.
    SoundScriptEntry chatSound;
    chatSound.name = "HudChat.Message";
    chatSound.waves.push_back("common/talk.wav");
    engine.soundEmitter.AddScript(chatSound);
}

// Wraps the body in a reader without copying it, so the vector must stay alive and unchanged
// during the call. The line "Worker Ant: on my way" makes 1 + 22 + 1 = 24 bytes, hence 192 bits.
// The result is the client's answer, which Frame does not look at.
bool Dispatch(ClientSceneContext& context, const char* message, std::vector<uint8_t>& body) {
    // The engine fills the reader's record itself, as for every user message.
    CBitStreamReader reader;
    reader.data = body.data();
    reader.dataBytes = static_cast<int32_t>(body.size());
    reader.dataBits = reader.dataBytes * 8;
    return context.client.DispatchUserMessage(ServerUserMessageType(message), reader);
}

void AppendString(std::vector<uint8_t>& body, const char* text) {
    // The + 1 takes in the terminating zero that ends the string for the reader; an empty text
    // therefore still adds one byte and keeps its place in the message.
    body.insert(body.end(), text, text + std::strlen(text) + 1);
}

struct ChatSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    int32_t previousLocal = 0;
};

// The scene's callbacks share nothing but the context, so what Teardown needs from Build is kept
// here, made on first use.
ChatSceneState& ChatState() {
    static ChatSceneState state;
    return state;
}

// The module's panel of that name in the tree under `panel`; 0 when none.
tessel::PanelHandle FindPanel(FakeEngine& engine, tessel::PanelHandle panel, const char* name) {
    // The panel itself is tested before its children, depth first, so the outermost match on a
    // branch wins. A panel without a client or a name is passed over, but its children are still
    // searched.
    if (tessel::IClientPanel* client = engine.panels.Client(panel))
        if (client->GetName() && std::strcmp(client->GetName(), name) == 0) return panel;
    for (int32_t i = 0, n = engine.panels.GetChildCount(panel); i < n; ++i)
        if (const tessel::PanelHandle found = FindPanel(engine, engine.panels.GetChild(panel, i), name)) return found;
    return 0;
}

// The chat is a popup window of its own: the engine gives the key focus
// to the entry its open input line asks for.
void FocusChatEntry(FakeEngine& engine) {
    // Takes the first popup that holds the entry and stops. With no such panel the key focus stays
    // as it was.
    for (int32_t i = 0; i < engine.surface.GetPopupCount(); ++i)
        if (const tessel::PanelHandle entry = FindPanel(engine, engine.surface.GetPopup(i), "ChatInput")) {
            engine.input.SetKeyFocus(entry);
            return;
        }
}

void TypeText(FakeEngine& engine, const char* text) {
    // Queues one event per character and returns; nothing is typed until the pump delivers them,
    // so the focus has to be set by then.
    for (const char* p = text; *p; ++p) engine.guiPump.Queue({GuiEvent::Kind::Char, *p, 0});
}

bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    // Checked before any engine state is touched, since the scene cannot network its players
    // without the entity list.
    if (!context.entities) return false;
    ChatSceneState& state = ChatState();
    engine.globals.maxClients = 16;
    for (const Talker& talker : kTalkers) {
        PlayerInfo info;
        std::strncpy(info.name, talker.name, sizeof info.name - 1);
        engine.engineClient.SetPlayerInfo(talker.index, info);
    }
    if (!EnterGameAsLocalPlayer(context, state.net, kLocalIndex, state.previousLocal)) return false;
    // The centred notice still shows when the picture is taken.
    if (ConVar* centreTime = engine.console.FindVar("scr_centertime")) centreTime->SetFloatValue(30.0f);
    // The resource comes after the local player because EnterGameAsLocalPlayer sets up the network
    // layer that makes it. All talkers have a nonzero team, so each is sent as connected.
    if (!state.net->CreateEntity("player_resource", kChatResourceIndex, 1,
                                 {PerPlayer("m_bConnected", kTalkers, [](const Talker& t) { return t.team ? 1 : 0; }),
                                  PerPlayer("m_iTeam", kTalkers, [](const Talker& t) { return t.team; })})) {
        std::fprintf(context.out, "chat: no player resource\n");
        return false;
    }
    // Runs stages 2 to 5 in rising order once both entities exist, ahead of the scene's first
    // frame.
    for (int32_t stage = 2; stage <= 5; ++stage) context.client.OnFrameStage(stage);
    return true;
}

void Frame(ClientSceneContext& context, int frame) {
    FakeEngine& engine = context.engine;
    // The engine's frame runs first and the step's actions follow, so what they queue or open is
    // met by the GUI frame after this call. The script needs at least six frames to finish; frame
    // 4 adds nothing of its own.
    RunSceneFrame(context);
    // A frame apart, so that each step's panels are laid out and focused
    // before the next.
    if (frame == 1) {
        for (const Line& line : kLines) {
            std::vector<uint8_t> body = {static_cast<uint8_t>(line.index)};
            AppendString(body, line.text);
            body.push_back(1);
            Dispatch(context, "SayText", body);
        }
        std::vector<uint8_t> notice = {3};
        AppendString(notice, "%s captured the %s");
        AppendString(notice, "Worker Ant");
        AppendString(notice, "north spot");
        for (int i = 0; i < 3; ++i) AppendString(notice, "");
        Dispatch(context, "TextMsg", notice);
        std::vector<uint8_t> centre = {4};
        AppendString(centre, "The queen is under attack!");
        for (int i = 0; i < 4; ++i) AppendString(centre, "");
        Dispatch(context, "TextMsg", centre);
    } else if (frame == 2) {
        context.client.HandleKeyEvent(1, 0, "messagemode");
    } else if (frame == 3) {
        FocusChatEntry(engine);
        TypeText(engine, kTyped);
        // Enter is queued behind the text, so the line is complete before the key that sends it.
        engine.guiPump.Queue({GuiEvent::Kind::KeyPress, kKeyEnter, 0});
        engine.guiPump.Queue({GuiEvent::Kind::KeyRelease, kKeyEnter, 0});
    } else if (frame == 5) {
        // Read two frames after Enter was queued, which leaves time for the line to be sent. Every
        // logged command is printed, not just the chat's.
        for (const std::string& command : engine.engineClient.Commands())
            std::fprintf(context.out, "chat: the engine client ran %s\n", command.c_str());
        context.client.HandleKeyEvent(1, 0, "messagemode2");
    } else if (frame == 6) {
        FocusChatEntry(engine);
        // No Enter follows this text, so the second input line stays open for the picture.
        TypeText(engine, kLeftOpen);
    }
}

void Teardown(ClientSceneContext& context) {
    ChatSceneState& state = ChatState();
    // A Build that stopped before making the network layer leaves nothing to undo. Otherwise the
    // resource is released first, while the layer that owns it still exists.
    if (!state.net) return;
    state.net->ReleaseEntity(kChatResourceIndex);
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalIndex, state.previousLocal);
}

}  // namespace

// The members are given in ClientScene's order, so Prepare stands last although it runs first.
ClientScene Scene() { return {"chat", &Build, &Frame, &Teardown, &Prepare}; }

}  // namespace host::chatscene
