// The team menu's map description fed random map text files: any length up
// to past the 64 KB the menu reads, with or without a UTF-16 byte-order
// mark, and random level names (separators, dots, colons, climbs and bytes
// above 127), shown and hidden with frames between. The text shown never
// exceeds what 64 KB holds, a UTF-16 text never more than the file's whole
// units, no path the menu asked for ever climbs out of the sandbox, and
// hiding the menu sends nothing when no team was chosen.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/ui/teamselection.h"
#include "host/fakeengine.h"
#include "hud/hudmanager.h"
#include "plinth/dbg.h"
#include "tessel/richtext.h"
#include "tessel/toolkit.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct World {
    host::FakeEngine engine;
    std::filesystem::path root;
    qm::dialog::team_selection* menu = nullptr;

    World() {
        SpewOutput_Set(Quiet);
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pGameUIFuncs = &engine.gameUIFuncs;
        g_pFileSystem = &engine.fileSystem;
        engine.engineClient.SetInGame(true);
        root = fuzzworld::ScratchFolder("mapinfo");
        std::filesystem::create_directories(root / "maps");
        engine.fileSystem.SetRoot(root.string());
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        engine.surface.SetRasterise(false);

        auto* player = new c_qm_player;
        player->m_iTeamNum = 0;
        C_BasePlayer::SetLocalPlayer(player);
        menu = new qm::dialog::team_selection(nullptr);
    }

    void Write(const char* name, const std::vector<uint8_t>& bytes) {
        fuzzworld::ReplaceFile(root / name, bytes.data(), bytes.size());
    }
};

// A level name biased towards what a path must not take from it.
std::string RandomLevel(qmtest::BufferSource& src) {
    static const char* const kPieces[] = {"maps/",   "..",   "/",  "\\",   ".", ":",
                                          "fuzzmap", ".bsp", "C:", "\xE9", "%s"};
    std::string name;
    const uint32_t parts = src.Byte() % 8;
    for (uint32_t i = 0; i < parts; ++i) {
        const uint8_t b = src.Byte();
        if (b < 200)
            name += kPieces[b % (sizeof kPieces / sizeof kPieces[0])];
        else
            name += static_cast<char>(src.Byte() | 1);
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the toolkit still reaches the menu at exit.
    static World& world = *new World;
    return qmfuzz::RunInput(world.engine, "fuzz_mapinfo", [&] {
        qmtest::BufferSource src(data, size);

        const uint8_t mode = src.Byte();
        world.engine.engineClient.levelName = RandomLevel(src);
        // Lengths from empty to past the 64 KB read; the rest of the input, or
        // a fill, makes the bytes.
        uint32_t length = src.U32() % (mode & 1 ? 70000u : 600u);
        std::vector<uint8_t> bytes;
        if (mode & 2) {
            bytes.push_back(0xFF);
            bytes.push_back(0xFE);
        }
        const uint8_t fill = src.Byte();
        while (bytes.size() < length && !src.Exhausted()) bytes.push_back(src.Byte());
        // The fill in one go: a byte at a time, 64 KB of it would cost more
        // than the menu's whole reading.
        if (bytes.size() < length) bytes.resize(length, fill);
        world.Write("maps/fuzzmap.txt", bytes);
        if (mode & 4)
            world.Write("maps/default.txt", bytes);
        else
            std::filesystem::remove(world.root / "maps/default.txt");

        const int refusedBefore = world.engine.fileSystem.RefusedPaths();
        world.engine.engineClient.ClearCommands();
        world.menu->ShowPanel(true);
        const int32_t frames = src.Byte() % 4;
        for (int32_t i = 0; i < frames; ++i) {
            world.engine.globals.curtime += 0.0625f;
            world.menu->Update();
        }
        tessel::RichText* info = world.menu->map_info();
        Check(info->GetTextLength() <= qm::dialog::team_selection::kMaxMapTextBytes / 2);
        if (info->IsShown() && bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
            Check(info->GetTextLength() <= static_cast<int32_t>((bytes.size() - 2) / 2));
        Check(world.engine.fileSystem.RefusedPaths() == refusedBefore);
        world.menu->ShowPanel(false);
        Check(world.engine.engineClient.Commands().empty());
        return 0;
    });
}
