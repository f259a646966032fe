// The map vote fed random "Votemap" bodies: counts far past ten, durations
// of any byte, titles and names of any length with format codes, control
// bytes and bytes above 127, bodies cut anywhere; between them resets,
// frames on a moving clock and digit keys. The vote never holds more than
// ten maps, its title and names stay terminated within their bounds, its
// list never shows more lines than maps, and every command it sends is
// "votemap N" with N one of the maps it holds.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entities/c_playerresource.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/ui/choice.h"
#include "game/ui/viewport.h"
#include "host/fakeengine.h"
#include "lattice/bitstream.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct World {
    host::FakeEngine engine;
    std::unique_ptr<qm::dialog::viewport> viewport;
    c_qm_player player;
    C_PlayerResource* resource = nullptr;

    World() {
        SpewOutput_Set(Quiet);
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pGameUIFuncs = &engine.gameUIFuncs;
        engine.engineClient.SetInGame(true);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        engine.surface.SetRasterise(false);
        engine.globals.curtime = 10.0f;
        resource = new C_PlayerResource;
        player.m_iTeamNum = 2;
        C_BasePlayer::SetLocalPlayer(&player);
        viewport = std::make_unique<qm::dialog::viewport>();
        viewport->Start(nullptr, &engine.gameEvents);
        vote()->ApplyScheme(nullptr);
    }
    qm::dialog::votemap* vote() { return qm::common::singleton<qm::dialog::votemap>::get(); }
};

World& TheWorld() {
    static auto* world = new World;
    return *world;
}

// Text biased towards what breaks printing and bounds.
std::string RandomText(qmtest::BufferSource& src) {
    static const char kPieces[] = {'%', 's', 'n', '#', '\n', '\x01', '\xE9', '\x80', 'm', ' '};
    const uint8_t kind = src.Byte();
    size_t length = kind % 40;
    if (kind >= 240) length = 250 + src.Byte() % 30;  // around the 256-byte read
    std::string text(length, 'x');
    for (char& c : text) {
        const uint8_t b = src.Byte();
        c = b < 128 ? kPieces[b % sizeof kPieces] : static_cast<char>(b);
        if (c == '\0') c = 'z';
    }
    return text;
}

std::vector<uint8_t> RandomBody(qmtest::BufferSource& src) {
    std::vector<uint8_t> body;
    if (src.Byte() % 4 == 0) {  // raw bytes
        const size_t length = src.Byte();
        for (size_t i = 0; i < length; ++i) body.push_back(src.Byte());
        return body;
    }
    const uint8_t count = src.Byte();
    body.push_back(count);
    body.push_back(src.Byte() % 8);  // duration: short, so votes come and go
    auto text = [&](const std::string& s) {
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
    };
    text(RandomText(src));
    const int32_t entries = src.Byte() % 14;
    for (int32_t i = 0; i < entries; ++i) {
        body.push_back(src.Byte());
        text(RandomText(src));
    }
    if (src.Byte() % 5 == 0 && !body.empty()) body.resize(src.Byte() % body.size());  // cut short
    return body;
}

void CheckVote(World& world) {
    qm::dialog::votemap* vote = world.vote();
    Check(vote != nullptr);
    Check(vote->map_count() >= 0 && vote->map_count() <= qm::dialog::votemap::kMaxMaps);
    Check(::strnlen(vote->title(), qm::dialog::votemap::kTitleBytes) < qm::dialog::votemap::kTitleBytes);
    for (int32_t i = 0; i < vote->map_count(); ++i) {
        Check(::strnlen(vote->map_name(i), qm::dialog::votemap::kNameBytes) <
              qm::dialog::votemap::kNameBytes);
        Check(vote->map_number(i) >= 0 && vote->map_number(i) <= 255);
    }
    Check(vote->line_count() <= vote->map_count());
}

void CheckCommands(World& world) {
    qm::dialog::votemap* vote = world.vote();
    for (const std::string& command : world.engine.engineClient.Commands()) {
        int number = -1;
        char tail = 0;
        Check(std::sscanf(command.c_str(), "votemap %d%c", &number, &tail) == 1);
        bool held = false;
        for (int32_t i = 0; i < vote->map_count(); ++i) held = held || vote->map_number(i) == number;
        Check(held);
    }
    world.engine.engineClient.ClearCommands();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    qmtest::BufferSource src(data, size);
    for (int32_t step = 0; step < 64 && !src.Exhausted(); ++step) {
        switch (src.Byte() % 5) {
            case 0:
            case 1: {
                std::vector<uint8_t> body = RandomBody(src);
                CBitStreamReader reader(body.data(), static_cast<int32_t>(body.size()));
                world.vote()->message(reader);
                break;
            }
            case 2:
                world.vote()->Reset();
                break;
            case 3:
                world.engine.globals.curtime += static_cast<float>(src.Byte()) * 0.05f;
                world.vote()->RunFrame();
                break;
            default:
                world.vote()->HandleKeyCodePressed(tessel::KEY_0 + src.Byte() % 11);
                break;
        }
        CheckVote(world);
        CheckCommands(world);
    }
    // The next input starts with the vote closed and the dialog listening.
    world.vote()->ShowPanel(false);
    world.engine.globals.curtime += 100.0f;
    // The dialog's paints and the client's questions went to the engine's
    // records; the commands were read and checked step by step.
    fuzzworld::Forget(world.engine);
    return 0;
}
