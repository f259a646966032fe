// qmgallery: puts scenes of the module's toolkit code on the host's screen
// and writes them as pictures, with qmhost's screenshot options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/gallery/galleryscenes.h"
#include "host/screenshot.h"

namespace {

void Usage() {
    std::printf(
        "usage: qmgallery --show NAME --screenshot FILE [--frames N]\n"
        "  --show NAME        the scene: %s\n"
        "  --screenshot FILE  write the screen as a PNG file after N frames (default 1)\n",
        host::kGalleryScenes);
}

}  // namespace

int main(int argc, char** argv) {
    host::ScreenshotOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            options.frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            options.file = argv[++i];
        } else if (!std::strcmp(argv[i], "--show") && i + 1 < argc) {
            options.show = argv[++i];
        } else {
            Usage();
            return !std::strcmp(argv[i], "--help") ? 0 : 2;
        }
    }
    if (options.file.empty() || options.show.empty()) {
        Usage();
        return 2;
    }
    host::SceneSource source;
    source.build = &host::BuildGalleryScene;
    source.teardown = &host::TearDownGalleryScene;
    source.known = host::kGalleryScenes;
    return host::RunScreenshot(options, stdout, source);
}
