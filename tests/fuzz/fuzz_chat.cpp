// The game chat fed the server's messages and random texts: "SayText" and
// "TextMsg" bodies of any length (player indexes inside and outside the
// slots, texts with new lines, long words, control bytes and bytes above
// 127, cut strings), texts printed directly and for players, typed input
// sent, narrow and wide panels, and ticks on a moving clock. Lines stay
// within the chat's eight, the centre print's text stays terminated, and
// every command sent stays one quoted command within its bound.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "entities/c_playerresource.h"
#include "entities/sonnet.h"
#include "frame/engineinterfaces.h"
#include "game/ui/hudchat.h"
#include "host/fakeengine.h"
#include "hud/centerprint.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/host/randomprops.h"
#include "tests/support/centreprint.h"

namespace {

// Drops console output, which would otherwise flood the fuzzer's log.
void Quiet(SpewType, int, const char*) {}

// Entity index of the local player, which is also one of the six slots given a name below.
constexpr int32_t kPlayer = 1;

// World writes this text out as the client scheme file, so the chat finds its font without any
// game content.
constexpr const char* kScheme = R"("Scheme"
{
    "Fonts"
    {
        "ChatFont"     { "1" { "name" "Default" "tall" "16" } }
    }
}
)";

// One world serves all inputs, so whatever a step changes stays changed until something sets it
// back. The engine and the global pointers are set up before the player and the chat are made.
struct World {
    host::FakeEngine engine;
    CHudChat* chat = nullptr;
    C_PlayerResource* resource = nullptr;

    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pEngineSound = &engine.engineSound;
        g_pSoundEmitter = &engine.soundEmitter;
        engine.engineClient.SetInGame(true);
        engine.globals.maxClients = 16;
        const std::filesystem::path root = fuzzworld::ScratchFolder("chat");
        std::filesystem::create_directories(root / "resource");
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before any scheme is asked for.
        std::ofstream(root / "resource/ClientScheme.res") << kScheme;
        engine.fileSystem.SetRoot(root.string());
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        tessel::SetInputInternal(&engine.input);

        auto* player = new C_BasePlayer;
        player->InitNetworked(kPlayer, 1);
        C_BasePlayer::SetLocalPlayer(player);
        resource = new C_PlayerResource;
        // Only slots 1 to 6 of the 16 get a name and a connection, so messages can also point at
        // slots with neither. The teams run 1 to 5, and slot 6 gets team 0.
        for (int32_t i = 1; i <= 6; ++i) {
            PlayerInfo info;
            std::snprintf(info.name, sizeof info.name, "Player %d", static_cast<int>(i));
            engine.engineClient.SetPlayerInfo(i, info);
            resource->m_bConnected[i] = true;
            resource->m_iTeam[i] = i % 6;
        }

        chat = new CHudChat;
        g_HudManager.AddElement(chat);
        chat->Init();
        chat->SetDimensions(300, 200);
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        chat->ApplyScheme(schemes->GetIScheme(chat->GetScheme()));
        chat->Tick();
        // "TextMsg" to the centre prints into a live label.
        Get_CenterPrint()->Create(0);
    }
};

// The length is drawn first and may be anything from 0 to most inclusive. Unlike RandomText, the
// result can hold zero bytes.
std::vector<uint8_t> RandomBytes(qmtest::BufferSource& src, uint32_t most) {
    std::vector<uint8_t> bytes(src.U32() % (most + 1));
    for (uint8_t& b : bytes) b = src.Byte();
    return bytes;
}

// A text biased towards what breaks printing: new lines, blanks, control
// bytes, "%", "#" and bytes above 127.
std::string RandomText(qmtest::BufferSource& src, uint32_t most) {
    // The list has 12 entries and no terminator, since it is built from single characters. A byte
    // of 100 picks entry 100 % 12 = 4, the percent sign. No entry is zero and bytes from 128 up
    // are kept as they are, so the text never holds a zero; callers add the terminators
    // themselves.
    static const char kPieces[] = {'\n', ' ', '\x01', '\x02', '%', 's', '#', '\r', '\xE9', '\x80', 'W', '"'};
    std::string text(src.U32() % (most + 1), 'x');
    for (char& c : text) {
        const uint8_t b = src.Byte();
        c = b < 128 ? kPieces[b % sizeof kPieces] : static_cast<char>(b);
    }
    return text;
}

// The trap ends the process at once, so the fuzzer keeps the input that broke the rule.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Runs after each step, so a failure points at the step just taken.
void CheckInvariants(const World& world) {
    int32_t shown = 0;
    for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) {
        CHudChat::CHudChatLine* line = world.chat->GetChatLine(i);
        Check(line != nullptr);
        shown += line->IsShown() ? 1 : 0;
        Check(line->GetKind() >= 0 && line->GetKind() < CHudChat::kKindCount);
        Check(line->GetAlpha() >= 0 && line->GetAlpha() <= CHudChat::kFullAlpha);
        // Strictly less, because the terminator needs one byte of the buffer as well.
        Check(line->GetTextLength() < CBaseHudChat::kFormatBytes);
    }
    Check(shown <= CBaseHudChat::kLineCount);
    // The centre print's text came through the 128-byte composed message.
    Check(qmtest::CentrePrintShown(world.engine.globals.curtime).size() < 128);
    // The list is emptied only when an input starts, so each step checks all commands sent so far.
    for (const std::string& command : world.engine.engineClient.Commands()) {
        Check(command.size() < static_cast<size_t>(CBaseHudChat::kCommandBytes));
        Check(command.back() == '"');
        const size_t open = command.find('"');
        // The first quote must be followed by exactly one more, the last character. With x "a"b"
        // the search after the opening quote stops at the one behind a, which is not the end, so a
        // typed quote that got through is caught.
        Check(open != std::string::npos && command.find('"', open + 1) == command.size() - 1);
        // The cast matters where char is signed: a byte such as 0xE9 would be negative and fail,
        // though only control bytes like a new line are barred.
        for (char c : command) Check(static_cast<uint8_t>(c) >= 32);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the module's lists still reach the element at exit.
    static World& world = *new World;
    return qmfuzz::RunInput(world.engine, "fuzz_chat", [&] {
        qmtest::BufferSource src(data, size);
        // The clock, the chat and the recorded commands go back to a known start, so that lines
        // and commands from an earlier input are not checked against this one.
        world.engine.globals.curtime = 0.0f;
        world.chat->Reset();
        world.engine.engineClient.ClearCommands();

        // The limit of 48 steps bounds the time spent on long inputs; short ones end when their
        // bytes run out.
        for (int32_t step = 0; step < 48 && !src.Exhausted(); ++step) {
            switch (src.Byte() % 8) {
                case 0: {  // "SayText": index, text (terminated or cut), flag
                    std::vector<uint8_t> body = {src.Byte()};
                    const std::string text = RandomText(src, 400);
                    body.insert(body.end(), text.begin(), text.end());
                    // Terminator and flag are chosen separately. With a flag but no terminator,
                    // the flag byte directly follows the text and a string read runs on into it.
                    if (src.Byte() & 1) body.push_back(0);
                    if (src.Byte() & 1) body.push_back(src.Byte());
                    CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                    world.chat->MsgFunc_SayText(reader);
                    break;
                }
                case 1: {  // "TextMsg": destination and up to five strings
                    std::vector<uint8_t> body = {static_cast<uint8_t>(src.Byte() % 6)};
                    // Zero to five strings, so the handler also meets bodies that end right after
                    // the destination byte.
                    const int32_t strings = src.Byte() % 6;
                    for (int32_t i = 0; i < strings; ++i) {
                        const std::string text = RandomText(src, 200);
                        body.insert(body.end(), text.begin(), text.end());
                        body.push_back(0);
                    }
                    CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                    world.chat->MsgFunc_TextMsg(reader);
                    break;
                }
                case 2: {
                    const std::vector<uint8_t> raw = RandomBytes(src, 300);
                    const std::string text(raw.begin(), raw.end());
                    // The text is an argument and not the format, so its percent signs are plain
                    // data here. The %s stops at the first zero byte, which may leave an empty
                    // line.
                    world.chat->Printf("%s", text.c_str());
                    break;
                }
                case 3: {
                    const std::string text = RandomText(src, 5000);
                    // Indexes run from -8 to 247: a byte of 8 gives 0, and 9 gives the local
                    // player, 1.
                    world.chat->PrintFromPlayer(static_cast<int32_t>(src.Byte()) - 8, "%s", text.c_str());
                    break;
                }
                case 4: {
                    // Steps run from 0 to 12.75 seconds; a zero step ticks and paints with no time
                    // passed.
                    const float dt = static_cast<float>(src.Byte()) * 0.05f;
                    world.engine.globals.curtime += dt;
                    world.engine.globals.frametime = dt;
                    world.chat->Tick();
                    world.chat->Paint();
                    break;
                }
                case 5: {  // typed input, sent
                    world.chat->OpenInput(src.Byte() & 1 ? 1 : 2);
                    const std::vector<uint8_t> raw = RandomBytes(src, 160);
                    // Bytes under 16 stay control characters. Each other byte uses up one more,
                    // whose low bit may add 0x100, turning 0x41 into 0x141, a character that does
                    // not fit in one byte.
                    std::u16string typed;
                    for (uint8_t b : raw)
                        typed += static_cast<char16_t>(b < 16 ? b : b | (src.Byte() & 1 ? 0x100 : 0));
                    world.chat->GetInputEntry()->SetText(typed.c_str());
                    world.chat->SendInput();
                    world.chat->CloseInput();
                    break;
                }
                case 6:  // narrow panels make every word wrap
                    // Widths are 0 to 255, all below the 300 that World starts with.
                    world.chat->SetDimensions(static_cast<int32_t>(src.Byte()), 200);
                    world.chat->Tick();
                    break;
                default:
                    // One byte value in four switches to a single client slot; the rest put the 16
                    // back.
                    world.engine.globals.maxClients = src.Byte() % 4 == 0 ? 1 : 16;
                    break;
            }
            CheckInvariants(world);
        }
        // The world outlives this input, so a last step that left one client must not carry over
        // to the next.
        world.engine.globals.maxClients = 16;
        return 0;
    });
}
