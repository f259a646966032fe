// The spectator-TV camera as a spectator-TV client, driven by the fuzzer's
// bytes: the director's events with random keys (numbers, texts, indexes in
// and out of the entity list), random real and frame times, the director
// switched on and off, demo playback on and off, random user commands, the
// spectator menu's stepping and mode switches, and a view computed after
// every step over a small room of the host's trace world. The camera must
// stay registered once, find nothing at indexes outside the list and keep
// the shown message within its buffer.
#include <sanitizer/lsan_interface.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/qxtvcamera.h"
#include "frame/sharedutil.h"
#include "frame/usercmd.h"
#include "game/ui/viewport.h"
#include "host/fakeengine.h"
#include "hud/centerprint.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

constexpr int32_t kPlayers = 4;  // slots 1-4; slot 1 is the viewer

float RandomFloat(qmtest::BufferSource& src) {
    const uint32_t bits = src.U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A small float most of the time, any bits sometimes.
float SomeFloat(qmtest::BufferSource& src) {
    if (src.Byte() & 1) return RandomFloat(src);
    return static_cast<float>(static_cast<int16_t>(src.U32() & 0xFFFF)) / 8.0f;
}

// Key values as the server's texts: mostly numbers, near or far; sometimes
// any bytes.
std::string RandomValue(qmtest::BufferSource& src) {
    const uint8_t kind = src.Byte() % 5;
    if (kind == 0) {
        std::string text(src.Byte() % 40, '\0');
        for (char& c : text) c = static_cast<char>(src.Byte() | 1);  // no terminator inside
        return text;
    }
    if (kind == 1) return std::to_string(static_cast<int32_t>(src.U32()));
    return std::to_string(static_cast<int32_t>(src.Byte() % 12) - 2);  // -2..9: around the players
}

const char* const kEvents[] = {"game_newmap", "qxtv_cameraman", "qxtv_fixed", "qxtv_chase", "qxtv_message"};
const char* const kKeys[] = {"index",  "fov",     "posx",  "posy",    "posz",    "theta",
                             "phi",    "target",  "ineye", "target1", "target2", "distance",
                             "offset", "inertia", "text",  "mapname"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::FakeEngine engine;
    static C_MultiplayRules s_Rules;
    static qm::dialog::viewport* s_Viewport = [] {
        // The panels by name are all the camera needs: no background frame.
        // The viewport lives for the whole run; what its dialogs make (menus
        // held by panel handle only) is not a leak of one input.
        __lsan::ScopedDisabler keepForTheRun;
        auto* viewport = new qm::dialog::viewport;
        viewport->CreateDefaultPanels();
        Get_CenterPrint()->Create(0);
        // A room round the players, so that the chase camera meets walls.
        engine.trace.AddWorldBox(Vector(-200, -200, -20), Vector(200, 200, 0),
                                 host::TraceWorld::kContentsSolid);
        engine.trace.AddWorldBox(Vector(100, -200, 0), Vector(120, 200, 200),
                                 host::TraceWorld::kContentsSolid);
        engine.trace.AddWorldBox(Vector(-200, 60, 0), Vector(200, 70, 200), host::TraceWorld::kContentsSolid);
        return viewport;
    }();
    (void)s_Viewport;
    g_pGlobals = &engine.globals;
    g_pEngineClient = &engine.engineClient;
    g_pEngineTrace = &engine.trace;
    g_pModelInfo = &engine.modelInfo;
    g_pGameEventManager = &engine.gameEvents;
    engine.globals.maxClients = kPlayers + 1;
    engine.engineClient.SetSpectatorTV(true);

    qmtest::BufferSource src(data, size);
    C_BaseEntity* world = new C_BaseEntity;
    if (!world->InitNetworked(0, 1)) __builtin_trap();
    for (int32_t i = 1; i <= kPlayers; ++i) {
        auto* player = new C_BasePlayer;
        if (!player->InitNetworked(i, 1)) __builtin_trap();
        player->SetDormantState(src.Byte() % 8 == 0);
        player->SetWorldPosition(Vector(SomeFloat(src), SomeFloat(src), SomeFloat(src)));
        player->pl.v_angle = QAngle(SomeFloat(src), SomeFloat(src), 0.0f);
        player->m_lifeState = src.Byte() % 4 == 0 ? 1 : 0;
        player->m_fFlags = src.Byte() & 2;
        player->m_iObserverMode = i == 1 ? 5 : src.Byte() % 7;
        player->m_hObserverTarget = ClientEntityList().GetHandleAt(static_cast<int32_t>(src.Byte() % 8));
    }
    C_BasePlayer::SetLocalPlayer(Player_FromIndex(1));

    C_QXTVCamera& camera = *Get_QXTVCamera();
    camera.Init();

    for (int step = 0; step < 24 && !src.Exhausted(); ++step) {
        engine.globals.realtime = src.Byte() & 1 ? RandomFloat(src) : engine.globals.realtime + 0.015625f;
        engine.globals.frametime = SomeFloat(src);
        engine.globals.interval_per_tick = src.Byte() & 1 ? SomeFloat(src) : 0.015625f;
        engine.engineClient.SetPlayingDemo(src.Byte() & 1);
        spec_autodirector.SetIntValue(src.Byte() & 1);

        const uint8_t op = src.Byte();
        switch (op % 6) {
            case 0:
            case 1:
            case 2: {
                std::vector<std::pair<std::string, std::string>> keys;
                const int32_t count = src.Byte() % 10;
                for (int32_t k = 0; k < count; ++k) {
                    const char* key = kKeys[src.Byte() % (sizeof kKeys / sizeof kKeys[0])];
                    if (std::strcmp(key, "text") == 0 && (src.Byte() & 1)) {
                        // Long texts, carriage returns and format marks.
                        std::string text(src.U32() % 3000, 'x');
                        for (size_t c = 0; c < text.size(); c += 1 + src.Byte() % 64)
                            text[c] = "%\r\n#sdn"[src.Byte() % 7];
                        keys.emplace_back(key, text);
                    } else {
                        keys.emplace_back(key, RandomValue(src));
                    }
                }
                const char* name = kEvents[src.Byte() % (sizeof kEvents / sizeof kEvents[0])];
                if (!engine.gameEvents.FireFromServer(name, keys)) __builtin_trap();
                break;
            }
            case 3: {
                CUserCmd command;
                command.view_angles = QAngle(SomeFloat(src), SomeFloat(src), SomeFloat(src));
                command.forward_move = SomeFloat(src);
                command.side_move = SomeFloat(src);
                command.up_move = SomeFloat(src);
                command.buttons = static_cast<int32_t>(src.U32());
                camera.OnUserCommand(&command);
                break;
            }
            case 4:
                camera.StepToNextPlayer(src.Byte() & 1);
                break;
            default:
                camera.SwitchMode(static_cast<int32_t>(src.Byte() % 8));
                if (src.Byte() & 1) camera.Init();  // a second start-up
                break;
        }

        Vector origin;
        QAngle angles;
        float fov = 90.0f;
        camera.ComputeView(origin, angles, fov);
        (void)camera.CurrentMode();
        (void)Player_FromIndex(1)->CurrentObserverMode();
        (void)Player_FromIndex(1)->CurrentObserverTarget();

        // Registered once, whatever the start-ups.
        if (engine.gameEvents.ListenerCount("qxtv_chase") != 1) __builtin_trap();
        // Nothing is found outside the entity list.
        const int32_t target = camera.PrimaryTargetIndex();
        if ((target < 0 || target >= 4096) && camera.CameraManIndex() <= 0 && camera.PrimaryTarget())
            __builtin_trap();
        const int32_t cameraMan = camera.CameraManIndex();
        if ((cameraMan < 0 || cameraMan >= 4096) && camera.CameraMan()) __builtin_trap();
        // The shown message stays within its buffer.
        // The shown message has its carriage returns turned into new lines.
        char16_t shown[1024];
        Get_CenterPrint()->GetLabel()->GetText(shown, static_cast<int32_t>(sizeof shown));
        for (int32_t c = 0; c < 1024 && shown[c] != u'\0'; ++c)
            if (shown[c] == u'\r') __builtin_trap();
    }

    camera.Shutdown();
    if (engine.gameEvents.ListenerCount("qxtv_chase") != 0) __builtin_trap();
    camera.Reset();
    Get_CenterPrint()->Clear();
    C_BasePlayer::SetLocalPlayer(nullptr);
    ClientEntityList().ReleaseAllEntities();
    fuzzworld::Forget(engine);
    return 0;
}
