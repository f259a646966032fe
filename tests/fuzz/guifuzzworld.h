// What the GUI and HUD fuzz targets do around each input over their one
// host engine: the engine's records of the client's requests are dropped
// when the input ends (fuzzreset.h), and the panel tree and the toolkit's
// queues must be as the input found them.
//
// The records matter for speed as much as for memory: the fuzzer runs an
// input a second time, and then the whole leak checker, whenever the input
// ends with more allocations than frees, and a record that outlives the
// input makes that every input.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sanitizer/lsan_interface.h>

#include "fuzzreset.h"
#include "host/fakeengine.h"
#include "tessel/panel.h"

namespace qmfuzz {

// Every panel binds its four corner textures by file name when it is made;
// in memory they cost no file system search per panel.
inline void AddCornerTextures(host::FakeEngine& engine) {
    const std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    for (const char* name :
         {"tessel/hud/800corner1", "tessel/hud/800corner2", "tessel/hud/800corner3", "tessel/hud/800corner4"})
        engine.surface.AddGeneratedTexture(name, 8, 8, pixels);
}

// The pieces the toolkit makes on first use and keeps for the process (the
// tooltip popup), made before the first input so that no input's check
// counts them.
inline void MakeSharedPieces() {
    // Kept until the toolkit lets go of the engine, which a target whose
    // world is never destroyed does not do.
    __lsan::ScopedDisabler keptForTheRun;
    tessel::Panel probe(nullptr, "probe");
    probe.GetTooltip();
}

// The panels, popups and queued posts as an input found them. An input
// that leaves any behind stops the run: the next input would start from
// its leftovers, and a run would grow without bound.
class InputBaseline {
public:
    explicit InputBaseline(host::FakeEngine& engine)
        : m_engine(engine),
          m_panels(engine.panels.LiveCount()),
          m_popups(engine.surface.GetPopupCount()),
          m_posts(engine.toolkit.PendingPosts()) {}

    // Call once the input's panels are gone and their deferred deletes ran.
    void Check(const char* target) const {
        const int32_t panels = m_engine.panels.LiveCount();
        const int32_t popups = m_engine.surface.GetPopupCount();
        const int32_t posts = static_cast<int32_t>(m_engine.toolkit.PendingPosts());
        if (panels == m_panels && popups == m_popups && posts == m_posts) return;
        std::fprintf(stderr, "%s: the input left panels %d -> %d, popups %d -> %d, posts %d -> %d\n", target,
                     static_cast<int>(m_panels), static_cast<int>(panels), static_cast<int>(m_popups),
                     static_cast<int>(popups), static_cast<int>(m_posts), static_cast<int>(posts));
        std::abort();
    }

private:
    host::FakeEngine& m_engine;
    int32_t m_panels;
    int32_t m_popups;
    int32_t m_posts;
};

// Runs one input between the baseline and its check; `run` answers what
// the fuzzer is to hear.
template <class Run>
int RunInput(host::FakeEngine& engine, const char* target, Run&& run) {
    static const bool shared =
        (AddCornerTextures(engine), MakeSharedPieces(), fuzzworld::Forget(engine), true);
    (void)shared;
    const InputBaseline baseline(engine);
    const int result = run();
    // Posts the input left with a delay fall due on a clock moved on.
    for (int32_t round = 0; round < 8 && engine.toolkit.PendingPosts() > 0; ++round) {
        engine.toolkit.DeliverDuePosts();
        if (engine.toolkit.PendingPosts() > 0) engine.guiClock.Advance(1000);
    }
    engine.toolkit.RunDeferredDeletes();
    fuzzworld::Forget(engine);
    baseline.Check(target);
    return result;
}

}  // namespace qmfuzz
