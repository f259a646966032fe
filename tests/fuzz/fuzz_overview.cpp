// The map overview over random input: the first part is written as the
// settings file of a map and loaded (with a square and a non-square picture
// on offer), the rest is a script of overview game events with random
// indexes, user ids, names and map names (among them names that climb out
// of the folder), mode and zoom changes and paints.
// After every step: no map name with a ".." component, ':' or a leading
// separator ever holds settings, and every player record's name ends within
// its 32 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "game/ui/mapoverview.h"
#include "lattice/keyvalues.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/fuzz/toolkitfuzzworld.h"

namespace {

// Built once and shared by every input, so the overview carries its state from one run to the
// next. The interface globals point into this object's engine, which is why it has to outlive all
// runs.
struct OverviewWorld : qmfuzz::ToolkitWorld {
    std::filesystem::path root;
    CMapOverview* overview = nullptr;
    OverviewWorld() {
        root = fuzzworld::ScratchFolder("overview");
        std::filesystem::create_directories(root / "resource" / "overviews");
        // The folders must exist before this line, since an ofstream doesn't create them. The
        // temporary stream closes at the end of the statement, so the text is on disk before
        // anything reads it. Unlike hive.txt, this file isn't rewritten by each input.
        std::ofstream(root / "resource" / "overviews" / "sub_hive.txt", std::ios::binary)
            << "\"x\" { \"material\" \"overviews/wide\" }";
        engine.fileSystem.SetRoot(root.string());
        g_pFileSystem = &engine.fileSystem;
        g_pGameEventManager = &engine.gameEvents;
        g_pGlobals = &engine.globals;
        engine.globals.curtime = 10.0f;
        engine.globals.maxClients = 32;
        // Four bytes per texel: 16 * 16 * 4 = 1024 bytes for the square picture and 16 * 8 * 4 =
        // 512 for the wide one.
        std::vector<uint8_t> square(16 * 16 * 4, 90), wide(16 * 8 * 4, 90);
        engine.surface.AddGeneratedTexture("overviews/square", 16, 16, square);
        engine.surface.AddGeneratedTexture("overviews/wide", 16, 8, wide);
        overview = new CMapOverview(nullptr);  // kept for the whole run
    }
};

// Allocated on first use and never deleted, so no destructor runs at exit while the globals still
// point into it.
OverviewWorld& World() {
    static OverviewWorld* world = new OverviewWorld();
    return *world;
}

// A forward-only cursor over the input. It keeps the pointer without copying, so the data must
// outlive it.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    // Past the end this gives 0 without moving, so a step cut short by the end of input still
    // completes with zeros.
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // The first byte sets the length, from 0 to `most`: for Text(24) a byte of 30 gives 30 % 25 =
    // 5 characters. The result is shorter if the input ends first, and it may hold any byte, zero
    // included.
    std::string Text(size_t most) {
        const size_t n = Byte() % (most + 1);
        std::string out;
        for (size_t i = 0; i < n && !Empty(); ++i) out.push_back(static_cast<char>(Byte()));
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Tests the name by components, with both slashes as separators. "a/../b" is split into "a", then
// "..", which makes it true; "a..b" is a single component and passes.
bool Unsafe(const std::string& name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
    if (name.find(':') != std::string::npos) return true;
    size_t start = 0;
    // `<=` also admits the empty piece after a trailing separator. After the last component
    // `start` is size + 1, which ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// Aborts on a broken rule, so the fuzzer records the input. An empty map name passes, and every
// player slot is examined, whether or not an event filled it.
void Check(CMapOverview& overview) {
    const std::string name = overview.MapName();
    if (!name.empty() && Unsafe(name)) {
        std::fprintf(stderr, "fuzz_overview: settings loaded for \"%s\"\n", name.c_str());
        std::abort();
    }
    for (int32_t i = 0; i < CMapOverview::kMaxPlayers; ++i)
        if (std::memchr(overview.PlayerAt(i).name, 0, CMapOverview::kTextBytes) == nullptr) std::abort();
}

// Only "hive" and "sub/hive" pass Unsafe(); the other six must never be reported as the loaded
// map. The script picks with `% 8`, so a change in the number of entries has to be made there too.
const char* const kNames[] = {"hive", "../hive", "a/../b", "c:hive", "/hive", "\\hive", "sub/hive", ".."};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OverviewWorld& world = World();
    return qmfuzz::RunInput(world.engine, "fuzz_overview", [&] {
        CMapOverview& overview = *world.overview;
        host::FakeGameEventManager& events = world.engine.gameEvents;
        Reader in(data, size);

        // The settings file: up to a quarter of the input, at most 4 KiB.
        const size_t settingsBytes = std::min<size_t>(size / 4, 4096);
        std::string settings(reinterpret_cast<const char*>(data), settingsBytes);
        // Moves the reader past the settings so the script starts behind them: of 100 bytes, 25
        // are settings and 75 are script.
        for (size_t i = 0; i < settingsBytes; ++i) in.Byte();
        // The file has to be replaced before SetMap, which is given the same map name in every run
        // while the contents differ.
        fuzzworld::ReplaceFile(world.root / "resource" / "overviews" / "hive.txt", settings.data(),
                               settings.size());
        overview.SetMap("hive", true);
        Check(overview);

        for (int32_t step = 0; step < 64 && !in.Empty(); ++step) {
            // Values 0 and 1 both announce a new map, so that comes up twice as often as the other
            // steps; 11 falls to the default and paints.
            const uint8_t op = in.Byte() % 12;
            // Runs from -8 to 247, so indexes below zero and beyond the 32 clients both occur.
            // User ids stay within 0 to 7, so later events often meet a player that already
            // exists.
            const std::string index = std::to_string(static_cast<int32_t>(in.Byte()) - 8);
            const std::string userid = std::to_string(in.Byte() % 8);
            switch (op) {
                case 0:
                case 1: {
                    const std::string map = in.Byte() & 1 ? kNames[in.Byte() % 8] : in.Text(24);
                    events.FireFromServer("game_newmap", {{"mapname", map}});
                    break;
                }
                case 2:
                    events.FireFromServer("round_start", {});
                    break;
                case 3:
                    // Names of up to 80 bytes overrun the 32-byte record on purpose, to exercise
                    // the cut and its terminator.
                    events.FireFromServer("player_connect",
                                          {{"index", index}, {"userid", userid}, {"name", in.Text(80)}});
                    break;
                case 4:
                    events.FireFromServer("player_info",
                                          {{"index", index}, {"userid", userid}, {"name", in.Text(80)}});
                    break;
                case 5:
                    events.FireFromServer("player_team",
                                          {{"userid", userid}, {"team", std::to_string(in.Byte() % 6)}});
                    break;
                case 6:
                    events.FireFromServer("player_spawn", {{"userid", userid}});
                    break;
                case 7:
                    events.FireFromServer("player_death", {{"userid", userid}});
                    break;
                case 8:
                    events.FireFromServer("player_disconnect", {{"userid", userid}});
                    break;
                case 9:
                    // The remainder keeps the sign, so modes run from -3 to 3: byte 0xFF is -1 and
                    // stays -1.
                    overview.SetMode(static_cast<int8_t>(in.Byte()) % 4);
                    break;
                case 10: {
                    const int32_t id =
                        overview.AddObject(in.Byte() & 1 ? "sprites/flag" : nullptr, in.Byte() % 4,
                                           static_cast<float>(in.Byte() % 5) - 1.0f);
                    overview.SetObjectText(id, in.Text(48).c_str(), Color(255, 255, 255, 255));
                    // Spans -0.5 to about 1.49, so values below zero and above one are both tried.
                    overview.SetObjectStatus(id, static_cast<float>(in.Byte()) / 128.0f - 0.5f,
                                             Color(0, 255, 0, 255));
                    break;
                }
                default:
                    // The clock only moves forward within the script, by at most 255 / 16, just
                    // under 16 seconds.
                    world.engine.globals.curtime += static_cast<float>(in.Byte()) / 16.0f;
                    world.engine.surface.BeginFrame();
                    overview.Paint();
                    break;
            }
            Check(overview);
        }
        // The overview outlives this run, so objects left here would pile up over later inputs.
        overview.RemoveAllObjects();
        return 0;
    });
}
