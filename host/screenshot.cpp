/*
 * Draws a host scene in a fake engine for a set number of frames and saves the surface's image as
 * a PNG. The request is checked before the engine is made, stock images go in before the scene is
 * built, and the scene is checked and the picture written before teardown. The result is 0 for a
 * good picture, 2 for a refused request and 1 for other failures.
 */
#include "host/screenshot.h"

#include <set>
#include <string>

#include "host/fakeengine.h"
#include "host/guiscene.h"
#include "host/pngwriter.h"
#include "host/stockscheme.h"

namespace host {

// Takes digits, one x of either case and digits again, up to the end of the text: "1024x768"
// passes, while "1024x", "32x768" and "800x600 " with its trailing space do not.
bool ParseScreenSize(const char* text, int& wide, int& tall) {
    if (!text) return false;
    int w = 0, h = 0;
    const char* p = text;
    auto number = [&p](int& value) {
        if (*p < '0' || *p > '9') return false;
        for (value = 0; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            // Tested after each digit, so a long run of digits stops before the int can overflow:
            // "99999" ends at its fourth digit, as 9999 is over 4096.
            if (value > kMaxScreenSide) return false;
        }
        return true;
    };
    if (!number(w) || (*p != 'x' && *p != 'X')) return false;
    ++p;
    if (!number(h) || *p != '\0') return false;
    if (w < kMinScreenSide || h < kMinScreenSide) return false;
    wide = w;
    tall = h;
    return true;
}

void PrintLookupMisses(const FakeEngine& engine, std::FILE* out) {
    const SchemeMisses& scheme = engine.schemes.Misses();
    const std::set<std::string>& images = engine.surface.MissingTextureFiles();
    // Dropped scheme misses count here but share one line below: 3 kept, 2 dropped and 1 image
    // give "6" over five lines.
    std::fprintf(out, "lookup misses: %zu\n", scheme.Lines().size() + scheme.Dropped() + images.size());
    for (const std::string& line : scheme.Lines()) std::fprintf(out, "miss: %s\n", line.c_str());
    if (scheme.Dropped()) std::fprintf(out, "miss: %zu more in schemes\n", scheme.Dropped());
    for (const std::string& file : images) std::fprintf(out, "miss: image \"%s\"\n", file.c_str());
}

int RunScreenshot(const ScreenshotOptions& options, std::FILE* out, const SceneSource& source) {
    if (!PngBuilt()) {
        std::fprintf(out, "screenshot: this host writes no PNG files\n");
        return 1;
    }
    if (options.frames < 1 || options.frames > kMaxScreenshotFrames) {
        std::fprintf(out, "screenshot: frames must be 1 to %d\n", kMaxScreenshotFrames);
        return 2;
    }
    FakeEngine engine;
    engine.surface.SetScreenSize(options.wide, options.tall);
    if (!engine.surface.Fonts().SetMetricsMode(false))
        std::fprintf(out, "screenshot: no FreeType fonts; text drawn as blocks\n");
    if (!AddStockImages(engine.surface)) std::fprintf(out, "screenshot: the surface refused a stock image\n");
    GuiScene scene(engine);
    // An empty name skips building and leaves the bare screen; a name without a build function is
    // refused like an unknown one.
    if (!options.show.empty() && !(source.build && source.build(engine, scene, options.show))) {
        std::fprintf(out, "screenshot: no scene \"%s\" (known: %s)\n", options.show.c_str(), source.known.c_str());
        if (source.teardown) source.teardown();
        return 2;
    }
    for (int frame = 0; frame < options.frames; ++frame) scene.RunFrame();
    const bool asMeant = !source.check || source.check(engine, out);
    std::string error;
    const bool written = WritePng(options.file.c_str(), engine.surface.Image(), error);
    // Comes before the write's result is looked at, so a failed write tears the scene down too.
    if (source.teardown) source.teardown();
    if (!written) {
        std::fprintf(out, "screenshot: %s\n", error.c_str());
        return 1;
    }
    PrintLookupMisses(engine, out);
    if (!asMeant) {
        std::fprintf(out, "screenshot: %s written, but the scene \"%s\" is not as its picture is meant to be\n",
                     options.file.c_str(), options.show.c_str());
        return 1;
    }
    std::fprintf(out, "screenshot: %s, %d x %d after %d frame(s)%s%s\n", options.file.c_str(),
                 engine.surface.Image().Wide(), engine.surface.Image().Tall(), options.frames,
                 options.show.empty() ? "" : ", scene ", options.show.c_str());
    return 0;
}

}  // namespace host
