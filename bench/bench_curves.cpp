// One interface frame's worth of animated numbers: 1,000 tweens of mixed
// easing kinds (some looping) and 1,000 oscillators of every waveform, each
// updated once per iteration as the interface does once per frame.
// Reported: time per frame (target under 200 µs in release) and
// allocations per frame (expected 0: the records are plain values).
#include <benchmark/benchmark.h>

#include <vector>

#include "alloccount.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "game/oscillator.h"
#include "game/tween.h"

namespace {

constexpr int32_t kTweens = 1000;
constexpr int32_t kOscillators = 1000;

void BM_CurvesFrame(benchmark::State& state) {
    EngineGlobals globals{};
    globals.frametime = 1.0f / 60.0f;
    globals.curtime = 100.0f;
    g_pGlobals = &globals;

    std::vector<tween> tweens(kTweens);
    std::vector<oscillator> oscillators(kOscillators);
    for (int32_t i = 0; i < kTweens; ++i) {
        tween& t = tweens[static_cast<size_t>(i)];
        // Every kind, half of them looping so the set never runs down.
        t.loop = (i & 1) != 0;
        t.start(1 + i % (kEaseKindCount - 1), 0.0f, 100.0f + static_cast<float>(i), 0.5f + 0.01f * (i % 50));
    }
    for (int32_t i = 0; i < kOscillators; ++i) {
        oscillator& o = oscillators[static_cast<size_t>(i)];
        o.set_own_clock((i & 1) != 0);
        o.start(1 + i % 6, 1.0f, 0.5f, 0.25f + 0.01f * (i % 20), 0.1f * (i % 10), -1.0f);
    }

    float sink = 0.0f;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        globals.curtime += globals.frametime;
        for (tween& t : tweens) {
            // An ended run starts again, as an owner's next animation would.
            if (t.kind == kEaseNone) t.start(kEaseBounceOut, t.end_value, t.start_value, 0.75f);
            sink += t.update();
        }
        for (int32_t i = 0; i < kOscillators; ++i) {
            oscillator& o = oscillators[static_cast<size_t>(i)];
            sink += o.value((i & 1) ? globals.frametime : globals.curtime);
        }
        allocations += BenchAllocations() - before;
        benchmark::DoNotOptimize(sink);
    }
    state.counters["allocations/frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    g_pGlobals = nullptr;
}
BENCHMARK(BM_CurvesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
