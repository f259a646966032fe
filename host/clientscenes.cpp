/*
 * Keeps the table of client scenes and answers from it: lookup by name, the list of names and the
 * help text. Each scene's own namespace supplies its callbacks through Scene(), and the table adds
 * the help summary. The frame and file helpers here are shared by the scenes, which call them from
 * their prepare and frame steps.
 */
#include "host/clientscenes.h"

#include <filesystem>
#include <fstream>

#include "engine/clientinterfaces.h"
#include "host/chatscene.h"
#include "host/classscene.h"
#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/sessiontick.h"
#include "host/captionsscene.h"
#include "host/showmenuscene.h"
#include "host/teamscene.h"
#include "host/weaponsscene.h"
#include "host/diagnosticsscene.h"
#include "host/overviewscene.h"
#include "host/zentrascenes.h"
#include "host/scoresscene.h"
#include "host/infoscene.h"
#include "host/smallhudscene.h"
#include "host/hudscene.h"

namespace host {

void RunSceneFrame(ClientSceneContext& context, FrameClock clock) {
    // The context's entity list is not passed on; the frame gets just the client and the engine.
    RunEngineFrame({&context.client, context.engine}, {.clock = clock});
}

// The frame number is ignored; the parameter is there so that the function fits ClientScene's
// frame callback and a scene can name it directly.
void HudSceneFrame(ClientSceneContext& context, int) { RunSceneFrame(context); }

namespace {

// One line per scene: the scene (its code lives in its own file) and the
// line `qmhost --help` prints for it.
struct SceneEntry {
    ClientScene scene;
    const char* summary;
};

// Table order is the order of names and help lines. A scene missing here cannot be found by name,
// even if its code is built in.
const SceneEntry kScenes[] = {
    {weaponsscene::Scene(), "the weapon menu open on a bucket of three weapons, two pickups listed"},
    {showmenuscene::Scene(), "a server's numbered menu (\"ShowMenu\"): a heading and three items"},
    {diagnosticsscene::Scene(),
     "the net graph, frame rate and position read-outs, overlay texts, animation inspector"},
    {chatscene::Scene(), "chat lines of three teams and the console, the team input open (--frames 60)"},
    {teamscene::Scene(),
     "the team menu over a backdrop: six choices, title, map name and description (--frames 60)"},
    {captionsscene::Scene(), "closed captions from a caption file in their box, and a \"HudMsg\" text"},
    {overviewscene::Scene(),
     "the large map overview: spots, a wounded mate, a spotted termite, the local ant"},
    {classscene::Scene(),
     "the caste menu the server opened for an ant: the castes it may take lit (--frames 90)"},
    {musicplayerscene::Scene(),
     "the main menu's music remote playing a song, its play list beside it (--frames 30)"},
    {creditsscene::Scene(), "the credits window with a page rising through it (--frames 60)"},
    {scoresscene::Scene(),
     "the score board of seven players over the large overview (--set overview_mode 2)"},
    {infoscene::Scene(), "the text window on a message of the day (--frames 60)"},
    {smallhudscene::Scene(),
     "talking players, the voice icon, a game message, the crosshair, a commentary node"},
    {hudscene::Scene(),
     "the status HUD of an ant worker: bars, bank, queen, weapons, kill feed (--frames 120)"},
};

}  // namespace

const ClientScene* FindClientScene(const std::string& name) {
    // The match is exact, case included, and the first entry wins. The pointer leads into the
    // static table, so callers must not free it.
    for (const SceneEntry& entry : kScenes)
        if (name == entry.scene.name) return &entry.scene;
    return nullptr;
}

void WriteSceneFile(FakeEngine& engine, const char* name, const std::string& bytes) {
    // The name must be relative: joining an absolute path would drop the engine's root.
    const std::filesystem::path path = std::filesystem::path(engine.fileSystem.Root()) / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the function returns. An existing file is replaced. A failure to make the folder or
    // open the file is not reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ClientSceneNames() {
    std::string names;
    for (const SceneEntry& entry : kScenes) {
        if (!names.empty()) names += ", ";
        names += entry.scene.name;
    }
    return names;
}

std::string ShowSceneHelp() {
    std::string help;
    char line[256];
    // The host's own scene has no table entry, so its line is added by hand, ahead of the others.
    std::snprintf(line, sizeof line, "      %-16s%s\n", kHostPanelsScene,
                  "the host's own panels: nested, clipped, hidden and popup; fonts; textures");
    help += line;
    for (const SceneEntry& entry : kScenes) {
        // Names are padded to 16 columns, so "chat" gets 12 spaces and its summary starts after 22
        // characters. A line over 255 characters would be cut and lose its newline.
        std::snprintf(line, sizeof line, "      %-16s%s\n", entry.scene.name, entry.summary);
        help += line;
    }
    return help;
}

}  // namespace host
