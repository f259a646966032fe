/*
 * Checks the renderer's overlay passes by the traces they leave in the engine's frame log.
 * Material writes are sent into the same log as the copies and quads, so each pass is judged by
 * the lines added while it ran. The materials must be registered and the write log connected
 * before the first pass. A simulated clock moves on between frames, and it is put back, with the
 * write log disconnected, at the end.
 */
#include "host/overlaysession.h"

#include <functional>
#include <string>
#include <vector>

#include "game/world/viewrender.h"
#include "host/fakeengine.h"
#include "host/materialwritelog.h"

namespace host {

namespace {

// The flag is a variable like the others: a material without the screen shader lacks it altogether
// instead of holding it at zero.
void AddOverlay(FakeEngine& engine, const char* name, std::initializer_list<const char*> params, bool shader) {
    FakeMaterial* material = engine.materialSystem.AddMaterial(name);
    for (const char* param : params) material->AddVar(param);
    if (shader) material->AddVar("$USINGPIXELSHADER");
}

// The overlay family as a card with the screen shaders would have it, but
// "overlay/qm_sepia" falls back to a shader without the flag and
// "overlay/qm_sobel" is not there at all.
void AddOverlayMaterials(FakeEngine& engine) {
    AddOverlay(engine, "overlay/qm_gaussian_blur", {"$refractamount", "$filtersize", "$sharpenfactor"}, true);
    AddOverlay(engine, "overlay/qm_lens", {"$positionx", "$positiony", "$diameter", "$curve"}, true);
    AddOverlay(engine, "overlay/qm_color", {"$additivecolor", "$multiplycolor"}, true);
    AddOverlay(engine, "overlay/qm_circle", {"$alpha", "$blurtexture"}, true);
    AddOverlay(engine, "overlay/qm_sepia", {"$refractamount", "$filtersize", "$sharpenfactor"}, false);
    AddOverlay(engine, "effect/frontbuffer", {"$alpha", "$basetexture"}, false);
}

struct PassSummary {
    int copies = 0;
    int quads = 0;
    std::string writes;
};

// Counts only the lines from index `from` on, so the lines of earlier passes can stay in the log.
// Lines of other kinds are skipped, and an empty range gives zero counts and no writes.
PassSummary Summarise(const std::vector<std::string>& log, size_t from) {
    PassSummary s;
    for (size_t i = from; i < log.size(); ++i) {
        const std::string& line = log[i];
        if (line.rfind("CopyRenderTargetToTexture", 0) == 0) {
            ++s.copies;
        } else if (line.rfind("ScreenSpaceRectangle ", 0) == 0) {
            ++s.quads;
        } else if (line.rfind("SetFloat ", 0) == 0 || line.rfind("SetVector ", 0) == 0 ||
                   line.rfind("SetTexture ", 0) == 0) {
            // "<kind> <material> <variable> <value>": the material is named by
            // the pass already.
            const size_t material = line.find(' ');
            // In "SetFloat overlay/qm_lens $curve 0.5" the two spaces found are at 8 and 24, and
            // "$curve 0.5" is kept.
            const size_t variable = line.find(' ', material + 1);
            if (!s.writes.empty()) s.writes += ", ";
            s.writes += line.substr(variable + 1);
        }
    }
    return s;
}

// A negative `quads` means the count is not fixed and is worked out just before the pass runs.
struct Pass {
    const char* label;
    std::function<void(qm::view::render&)> run;
    int copies;
    int quads;
};

}  // namespace

bool RunOverlayPasses(FakeEngine& engine, std::FILE* out) {
    // The cast also gives null when `view` itself is null, so both cases leave here before
    // anything has been changed.
    auto* renderer = dynamic_cast<qm::view::render*>(view);
    if (!renderer) {
        std::fprintf(out, "client: the view renderer is NOT the game's\n");
        return false;
    }
    AddOverlayMaterials(engine);
    LogMaterialParameterWrites(&engine.frameLog);

    const float savedTime = engine.globals.curtime;
    const float savedFrameTime = engine.globals.frametime;
    constexpr float kFrameTime = 0.1f;
    const float multiply[3] = {1.0f, 0.5f, 0.5f};
    const float additive[3] = {0.0f, 0.0f, 0.0f};
    // Each frame's passes; speed blur refreshes its trail only when its
    // countdown runs out, so its quads are counted when it runs.
    const std::vector<std::vector<Pass>> frames = {
        {{"gaussian_blur 3", [](qm::view::render& r) { r.gaussian_blur(3.0f); }, 2, 2},
         {"larva_tint team 2 at 0.5", [](qm::view::render& r) { r.larva_tint(2, 0.5f); }, 2, 2},
         {"sepia (no screen shader)", [](qm::view::render& r) { r.sepia(); }, 0, 0},
         {"sobel 2 (no material)", [](qm::view::render& r) { r.sobel(2.0f); }, 0, 0}},
        {{"color", [&](qm::view::render& r) { r.color(additive, multiply); }, 1, 1},
         {"snapshot", [](qm::view::render& r) { r.snapshot(); }, 1, 1},
         {"flash 0.5 with capture", [](qm::view::render& r) { r.flash(0.5f, true); }, 1, 2}},
        {{"speed_blur 0.25", [](qm::view::render& r) { r.speed_blur(0.25f, 0.5f, 0.3f); }, 1, -1}},
        {{"speed_blur 0.25", [](qm::view::render& r) { r.speed_blur(0.25f, 0.5f, 0.3f); }, 1, -1}},
    };
    bool ok = true;
    int frameNumber = 0;
    for (const std::vector<Pass>& passes : frames) {
        ++frameNumber;
        // Passes of one frame share one time: frame 1 runs at the saved time plus 0.1, frame 4 at
        // plus 0.4.
        engine.globals.curtime = savedTime + kFrameTime * static_cast<float>(frameNumber);
        engine.globals.frametime = kFrameTime;
        for (const Pass& pass : passes) {
            int wantQuads = pass.quads;
            // The countdown is read ahead of the run, less one frame time: 0.25 leaves 0.15, so
            // one quad is expected; 0.05 falls below zero, so two are.
            if (wantQuads < 0) wantQuads = qm::view::speed_blur_countdown() - kFrameTime <= 0.0f ? 2 : 1;
            const size_t from = engine.frameLog.size();
            pass.run(*renderer);
            const PassSummary s = Summarise(engine.frameLog, from);
            // Only the two counts decide; the writes are just printed.
            const bool asExpected = s.copies == pass.copies && s.quads == wantQuads;
            std::fprintf(out, "client: overlay frame %d: %s: %d cop%s, %d quad%s%s%s%s\n", frameNumber, pass.label,
                         s.copies, s.copies == 1 ? "y" : "ies", s.quads, s.quads == 1 ? "" : "s",
                         s.writes.empty() ? "" : "; ", s.writes.c_str(), asExpected ? "" : " NOT AS EXPECTED");
            // A failed pass does not end the run, so the later passes are still printed.
            ok = ok && asExpected;
        }
    }
    LogMaterialParameterWrites(nullptr);
    engine.globals.curtime = savedTime;
    engine.globals.frametime = savedFrameTime;
    return ok;
}

}  // namespace host
