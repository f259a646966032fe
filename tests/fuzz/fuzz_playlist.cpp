// Random text as "playlist.txt", read by the play list's load over the
// host's file system, with three songs in the game's folder.
// After every load: each row names a song that exists, rows and paths agree
// and are numbered 0, 1, 2, ... in order; saving writes one line per row,
// none longer than the line buffer; and loading what was saved gives the
// same rows again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "game/ui/music.h"
#include "game/ui/music_play_list.h"
#include "host/enginecvars.h"
#include "host/hostmedia.h"
#include "lattice/keyvalues.h"
#include "plinth/osstandins.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/scratchfolder.h"
#include "tests/fuzz/toolkitfuzzworld.h"

namespace {

using qm::dialog::music_play_list;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_playlist: %s: \"%s\"\n", what, detail.c_str());
    std::abort();
}

struct PlayListWorld {
    qmfuzz::ToolkitWorld gui;
    std::filesystem::path root;
    std::unique_ptr<host::HostMediaFiles> media;
    music_play_list* list = nullptr;

    PlayListWorld() {
        root = fuzzworld::ScratchFolder("playlist");
        std::filesystem::create_directories(root / "sound" / "music");
        for (const char* name : {"a.mp3", "b.mp3", "c d.mp3"})
            std::ofstream(root / "sound" / "music" / name) << "song";
        host::FakeEngine& engine = gui.engine;
        engine.fileSystem.SetRoot(root.string());
        g_pFileSystem = &engine.fileSystem;
        engine.engineClient.SetGameDirectory("qmgame");
        g_pEngineClient = &engine.engineClient;
        g_pGlobals = &engine.globals;
        host::RegisterEngineCvars(engine.console);
        g_pCVar = &engine.console;
        media = std::make_unique<host::HostMediaFiles>(engine.fileSystem);
        list = new music_play_list;
    }
    ~PlayListWorld() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void Write(const uint8_t* data, size_t size) { fuzzworld::ReplaceFile(root / "playlist.txt", data, size); }
    std::string Read() const {
        std::ifstream in(root / "playlist.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

PlayListWorld& World() {
    static PlayListWorld* world = new PlayListWorld;
    return *world;
}

struct RowText {
    std::string file, duration;
    bool operator==(const RowText& o) const { return file == o.file && duration == o.duration; }
};

std::vector<RowText> CheckedRows(music_play_list& list) {
    music_play_list::songs_list* songs = list.songs();
    const int32_t count = songs->GetItemCount();
    if (count != list.path_count()) Fail("rows and paths differ in number", std::to_string(count));
    std::vector<RowText> rows;
    for (int32_t r = 0; r < count; ++r) {
        const int32_t id = songs->GetItemIDAtRow(r);
        KeyValues* data = songs->ItemData(id);
        if (!data) Fail("a row without data", std::to_string(r));
        const std::string file = data->GetString("file", "");
        if (data->GetInt("order", -1) != r || static_cast<int32_t>(songs->ItemUserData(id)) != r)
            Fail("a row out of order", file);
        if (file != list.path_at(r)) Fail("a row's path differs from the list's", file);
        if (!g_pFileSystem->FileExists(file.c_str(), "GAME")) Fail("a row names no song", file);
        if (file.find('\\') != std::string::npos) Fail("a backslash in a row", file);
        const std::string duration = data->GetString("duration", "");
        if (!music_play_list::is_valid_length(duration.c_str())) Fail("an invalid length", duration);
        rows.push_back({file, duration});
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlayListWorld& world = World();
    return qmfuzz::RunInput(world.gui.engine, "fuzz_playlist", [&] {
        if (size > 64 * 1024) return 0;
        const int32_t madeBefore = os::standin::GraphsMade();
        const int32_t misusesBefore = os::standin::Misuses();
        world.Write(data, size);
        world.list->load(-1);
        const std::vector<RowText> rows = CheckedRows(*world.list);

        world.list->save();
        const std::string saved = world.Read();
        size_t lines = 0, start = 0;
        while (start < saved.size()) {
            const size_t end = saved.find('\n', start);
            if (end == std::string::npos) Fail("a saved line without its end", saved.substr(start));
            if (end + 1 - start > static_cast<size_t>(music_play_list::kLineBytes - 1))
                Fail("a saved line longer than the line buffer", saved.substr(start, end - start));
            ++lines;
            start = end + 1;
        }
        if (lines != rows.size()) Fail("saved lines and rows differ in number", std::to_string(lines));

        world.list->load(-1);
        if (CheckedRows(*world.list) != rows) Fail("the saved list reads back differently", saved);

        // The next input starts from an empty list, and what this one
        // allocated goes within it.
        world.Write(nullptr, 0);
        world.list->load(-1);
        if (!CheckedRows(*world.list).empty()) Fail("an empty file left rows", "");
        // Every graph a length was measured on was let go, once. The player
        // keeps at most the graph of the song it opened, the newest one; a
        // song the game's files hold but the player cannot render closes
        // even that one, so fewer graphs than before may be open.
        if (os::standin::Misuses() != misusesBefore) Fail("a graph handle used after its release", "");
        if (os::standin::LiveGraphs() > 1)
            Fail("graphs left open", std::to_string(os::standin::LiveGraphs()));
        for (int32_t graph = madeBefore + 1; graph <= os::standin::GraphsMade(); ++graph) {
            os::standin::GraphInfo info;
            if (os::standin::DescribeGraph(graph, &info) && info.live && graph != os::standin::NewestGraph())
                Fail("a measured graph left open", std::to_string(graph));
        }
        // The media stand-ins log and keep every graph the lengths are
        // measured on: kept, each input would end with more memory than it
        // found, and the fuzzer would scan the heap for leaks after every one.
        os::standin::ClearLog();
        os::standin::ForgetReleasedGraphs();
        return 0;
    });
}
