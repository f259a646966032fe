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

void Usage() {
    std::printf(
        "usage: qmhost [--bin DIR] [--verbose] [--frames N] [--net-entities N [--steady]] [--set NAME "
        "VALUE]...\n"
        "              [-- engine command line...]\n"
        "       qmhost --screenshot FILE [--frames N] [--screen WxH] [--set NAME VALUE]... [--show NAME]\n"
        "       qmhost --classes [--bin DIR]\n"
        "  --bin DIR          folder holding the client module (default: the build's bin folder)\n"
        "  --verbose          list every interface name the module is asked for, and report each frame\n"
        "  --frames N         frames the session's level runs (default 300)\n"
        "  --net-entities N   network N entities of server class \"CBaseEntity\" (0 to %d) that move\n"
        "                     every network update and now and then leave the view; without it, %d\n"
        "                     that stay in view, the first one's origin followed frame by frame; the\n"
        "                     report counts the module's allocations after the level's first second\n",
        host::kMaxSessionNetEntities, host::kSessionViewEntities);
    std::printf(
        "  --set NAME VALUE   set a console variable of the module once it started (repeatable;\n"
        "                     for a picture, a command of that name runs with VALUE once the scene stands)\n"
        "  --screenshot FILE  write the screen as a PNG file after N frames (default 1) of the client's\n"
        "                     GUI instead of the session\n"
        "  --screen WxH       the screen's size in pixels for the screenshot (default 1024x768)\n"
        "  --show NAME        show a host scene (host-panels) or a scene of the client (%s)\n"
        "  --classes          list the client class list with each class's receive table after loading\n"
        "                     the module, and do nothing else\n",
        host::ClientSceneNames().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    host::SessionOptions options;
    options.commandLine = "qmhost";
    host::ScreenshotOptions screenshot;
    bool listClasses = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--bin") && i + 1 < argc) {
            options.binDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            options.frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--net-entities") && i + 1 < argc) {
            options.netEntities = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--steady")) {
            options.steady = true;
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot.file = argv[++i];
        } else if (!std::strcmp(argv[i], "--set") && i + 2 < argc) {
            options.settings.emplace_back(argv[i + 1], argv[i + 2]);
            screenshot.settings.emplace_back(argv[i + 1], argv[i + 2]);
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
            for (++i; i < argc; ++i) options.commandLine += std::string(" ") + argv[i];
        } else {
            Usage();
            return !std::strcmp(argv[i], "--help") ? 0 : 2;
        }
    }
    if (listClasses)
        return host::ListClientClasses(options.binDir.empty() ? host::DefaultBinDir() : options.binDir,
                                       stdout);
    if (!screenshot.file.empty()) {
        screenshot.frames = options.frames > 0 ? options.frames : 1;
        if (screenshot.show.empty() || host::FindClientScene(screenshot.show))
            return host::RunClientScreenshot(
                screenshot, options.binDir.empty() ? host::DefaultBinDir() : options.binDir, stdout);
        return host::RunScreenshot(screenshot, stdout);
    }
    return host::RunDefaultSession(options, stdout);
}
