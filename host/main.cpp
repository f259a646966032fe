// qmhost: runs the client module headless, the way the engine would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/classlist.h"
#include "host/clientscenes.h"
#include "host/clientscreenshot.h"
#include "host/hostmodule.h"
#include "host/screenshot.h"
#include "host/session.h"

namespace {

// The arguments after the text fill its placeholders in order: the two entity counts, the two
// screen side limits, then the scene list. A new placeholder in the middle needs its argument at
// the same place, and a literal percent sign in the text must be doubled.
void Usage() {
    std::printf(
        "usage: qmhost [--bin DIR] [--verbose] [--frames N] [--net-entities N [--steady]] [--set NAME "
        "VALUE]...\n"
        "              [-- engine command line...]\n"
        "       qmhost --screenshot FILE [--frames N] [--screen WxH] [--set NAME VALUE]... [--show NAME]\n"
        "       qmhost --classes [--bin DIR]\n"
        "Loads the modules as the engine does and runs the default session against the host's engine\n"
        "fakes; its report gives what each step saw and ends \"session finished: ok\" (exit 0) or\n"
        "\"session finished: failed\" (docs/host.md). --screenshot writes a picture instead.\n"
        "  --bin DIR          folder holding the modules (default: the build's bin folder)\n"
        "  --verbose          also list every interface name the module asks for, and report each frame\n"
        "  --frames N         frames the level runs (default 300); for --screenshot, GUI frames (default 1)\n"
        "  --net-entities N   network N \"CBaseEntity\" entities (0 to %d) that leave the view now and\n"
        "                     then, instead of %d that stay in it\n"
        "  --steady           with --net-entities: run only that level, no scripted scenes, and report\n"
        "                     the client module's and the host's time per frame and the module's\n"
        "                     allocations in the frames after the first second\n"
        "  --set NAME VALUE   set console variable NAME once the module started (for a picture, a\n"
        "                     command NAME runs with VALUE once the scene stands); repeatable\n"
        "  --screenshot FILE  run the client's GUI N frames and write the screen as a PNG file\n"
        "  --screen WxH       the screenshot's size in pixels (default 1024x768, each side %d to %d)\n"
        "  --show NAME        the screenshot's scene (default: the client's bare screen):\n"
        "%s"
        "  --classes          print the client class list with each class's receive table, and stop\n"
        "  --help             print this\n"
        "  -- ...             the rest is the engine's command line the module reads\n",
        host::kMaxSessionNetEntities, host::kSessionViewEntities, host::kMinScreenSide, host::kMaxScreenSide,
        host::ShowSceneHelp().c_str());
}

}  // namespace

// The run is chosen only after parsing, so the order of the options does not matter, except that a
// repeated single-value option keeps its last value and nothing after "--" is read as an option.
// The class list wins over a picture, and a picture over the session. Usage errors return 2;
// otherwise the chosen run's result is the exit code.
int main(int argc, char** argv) {
    host::SessionOptions options;
    options.commandLine = "qmhost";
    host::ScreenshotOptions screenshot;
    bool listClasses = false;
    for (int i = 1; i < argc; ++i) {
        // An option that takes a value matches only when the value is there. A trailing --bin with
        // nothing after it falls through the chain to the usage text and exit code 2.
        if (!std::strcmp(argv[i], "--bin") && i + 1 < argc) {
            options.binDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            // Text that is not a number reads as 0 here, which a picture later turns into one
            // frame.
            options.frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--net-entities") && i + 1 < argc) {
            options.netEntities = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--steady")) {
            options.steady = true;
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot.file = argv[++i];
        } else if (!std::strcmp(argv[i], "--set") && i + 2 < argc) {
            // A setting goes to both option sets, because whether this run is a session or a
            // picture is known only once the whole command line is read.
            options.settings.emplace_back(argv[i + 1], argv[i + 2]);
            screenshot.settings.emplace_back(argv[i + 1], argv[i + 2]);
            // Moves onto the value; the loop's own increment then passes it.
            i += 2;
        } else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc) {
            if (!host::ParseScreenSize(argv[++i], screenshot.wide, screenshot.tall)) {
                std::printf("qmhost: --screen takes WxH, each side %d to %d\n", host::kMinScreenSide,
                            host::kMaxScreenSide);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--show") && i + 1 < argc) {
            screenshot.show = argv[++i];
        } else if (!std::strcmp(argv[i], "--classes")) {
            listClasses = true;
        } else if (!std::strcmp(argv[i], "--verbose")) {
            options.verbose = true;
        } else if (!std::strcmp(argv[i], "--")) {
            // The remaining arguments are joined with single spaces, so "-- -a b" gives "qmhost -a
            // b". This uses them up, which ends the outer loop too.
            for (++i; i < argc; ++i) options.commandLine += std::string(" ") + argv[i];
        } else {
            Usage();
            // Asking for help is a success; an unknown option, or one lacking its value, is an
            // error.
            return !std::strcmp(argv[i], "--help") ? 0 : 2;
        }
    }
    if (listClasses)
        return host::ListClientClasses(options.binDir.empty() ? host::DefaultBinDir() : options.binDir,
                                       stdout);
    if (!screenshot.file.empty()) {
        screenshot.frames = options.frames > 0 ? options.frames : 1;
        // A picture without a named scene, or with one of the client's scenes, is drawn through
        // the client and gets the bin folder. Another name goes to the path that takes no folder.
        if (screenshot.show.empty() || host::FindClientScene(screenshot.show))
            return host::RunClientScreenshot(
                screenshot, options.binDir.empty() ? host::DefaultBinDir() : options.binDir, stdout);
        return host::RunScreenshot(screenshot, stdout);
    }
    return host::RunDefaultSession(options, stdout);
}
