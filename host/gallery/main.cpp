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
        "Puts a scene of the module's toolkit code on a 1024x768 screen and writes it as a PNG file;\n"
        "prints one line, \"screenshot: FILE, W x H after N frame(s), scene NAME\", on success.\n"
        "  --show NAME        the scene:\n"
        "%s"
        "  --screenshot FILE  the PNG file to write\n"
        "  --frames N         GUI frames to run before the picture (default 1)\n"
        "  --help             print this\n",
        host::GallerySceneHelp().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    host::ScreenshotOptions options;
    // An option that takes a value matches only when another argument follows it. A trailing
    // "--show" therefore falls through to the last branch, as an unknown word does: usage is
    // printed and the exit code is 2, while "--help" gives 0.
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
    // The picture file and the scene have no usable default, so a run lacking either ends here,
    // before any scene is started.
    if (options.file.empty() || options.show.empty()) {
        Usage();
        return 2;
    }
    // The screenshot code reaches the gallery only through these callbacks; the names go along as
    // plain text.
    host::SceneSource source;
    source.build = &host::BuildGalleryScene;
    source.teardown = &host::TearDownGalleryScene;
    source.check = &host::CheckGalleryScene;
    source.known = host::GallerySceneNames();
    return host::RunScreenshot(options, stdout, source);
}
