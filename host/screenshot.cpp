#include "host/screenshot.h"

#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/pngwriter.h"

namespace host {

namespace {

// Frames a picture may wait for.
constexpr int kMaxFrames = 100000;

}  // namespace

int RunScreenshot(const ScreenshotOptions& options, std::FILE* out) {
    if (!PngBuilt()) {
        std::fprintf(out, "screenshot: this host writes no PNG files\n");
        return 1;
    }
    if (options.frames < 1 || options.frames > kMaxFrames) {
        std::fprintf(out, "screenshot: frames must be 1 to %d\n", kMaxFrames);
        return 2;
    }
    FakeEngine engine;
    engine.surface.SetScreenSize(1024, 768);
    if (!engine.surface.Fonts().SetMetricsMode(false))
        std::fprintf(out, "screenshot: no FreeType fonts; text drawn as blocks\n");
    GuiScene scene(engine);
    if (!options.show.empty() && !scene.Build(options.show)) {
        std::fprintf(out, "screenshot: no scene \"%s\" (known: host-panels)\n", options.show.c_str());
        return 2;
    }
    for (int frame = 0; frame < options.frames; ++frame) scene.RunFrame();
    std::string error;
    if (!WritePng(options.file.c_str(), engine.surface.Image(), error)) {
        std::fprintf(out, "screenshot: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(out, "screenshot: %s, %d x %d after %d frame(s)%s%s\n", options.file.c_str(),
                 engine.surface.Image().Wide(), engine.surface.Image().Tall(), options.frames,
                 options.show.empty() ? "" : ", scene ", options.show.c_str());
    return 0;
}

}  // namespace host
