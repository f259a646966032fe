// qmhost: runs the client module headless, the way the engine would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/classlist.h"
#include "host/hostmodule.h"
#include "host/screenshot.h"
#include "host/session.h"

namespace {

void Usage() {
    std::printf(
        "usage: qmhost [--bin DIR] [--verbose] [--frames N] [--net-entities N] [-- engine command line...]\n"
        "       qmhost --screenshot FILE [--frames N] [--show NAME]\n"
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
        "  --screenshot FILE  write the screen as a PNG file after N frames (default 1) instead of the "
        "session\n"
        "  --show NAME        put a host scene on the screen first: host-panels\n"
        "  --classes          list the client class list with each class's receive table after loading\n"
        "                     the module, and do nothing else\n");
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
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot.file = argv[++i];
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
        return host::RunScreenshot(screenshot, stdout);
    }
    return host::RunDefaultSession(options, stdout);
}
