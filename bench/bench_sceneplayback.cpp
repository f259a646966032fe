// AdvanceTime over a scene of 500 events (four actors, three channels each,
// overlapping spans and point events), stepped at 30 steps a second through
// the scene and back to the start. Beside it, the work no playback avoids:
// deciding each event and sorting the acting ones with std::sort. Reports
// the ratio of the two and the allocations per step once warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "alloccount.h"
#include "animation/choreoscene.h"
#include "animation/scenetokens.h"
#include "benchtiming.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "math/crtrand.h"

namespace {

constexpr int32_t kEvents = 500;
constexpr int32_t kActors = 4;
constexpr int32_t kChannels = 3;
constexpr float kStep = 1.0f / 30.0f;

// Counts the calls so the dispatch cannot be optimised away.
class CountingCallback final : public IChoreoEventCallback {
public:
    void StartEvent(float, CChoreoScene*, CChoreoEvent*) override { ++calls; }
    void EndEvent(float, CChoreoScene*, CChoreoEvent*) override { ++calls; }
    void ProcessEvent(float, CChoreoScene*, CChoreoEvent*) override { ++calls; }
    bool CheckEvent(float, CChoreoScene*, CChoreoEvent*) override { return true; }
    int64_t calls = 0;
};

std::string SceneText() {
    // The fixed seed makes the text the same on each run, so timings compare like with like.
    CRT_SRand(7);
    std::string text;
    char line[160];
    // 500 / 12 + 1 gives 42 events a channel. Twelve full channels would hold 504, so the made <
    // kEvents test below stops the last one at 38.
    const int32_t perChannel = kEvents / (kActors * kChannels) + 1;
    int32_t made = 0;
    for (int32_t a = 0; a < kActors; ++a) {
        std::snprintf(line, sizeof line, "actor \"ant%d\"\n{\n", static_cast<int>(a));
        text += line;
        for (int32_t c = 0; c < kChannels; ++c) {
            std::snprintf(line, sizeof line, "  channel \"ch%d\"\n  {\n", static_cast<int>(c));
            text += line;
            for (int32_t e = 0; e < perChannel && made < kEvents; ++e, ++made) {
                // Starts fall in 0 to 19.99 s and lengths in 0 to 2.99 s. Each draw has its own
                // statement, which fixes their order; moved into the snprintf arguments they would
                // be evaluated in an unspecified order and the scene could change between
                // compilers.
                const float start = static_cast<float>(CRT_Rand() % 2000) / 100.0f;
                const float length = static_cast<float>(CRT_Rand() % 300) / 100.0f;
                const bool point = CRT_Rand() % 5 == 0;
                // A point event is written with an end time of -1 in place of start + length.
                std::snprintf(line, sizeof line, "    event expression \"e%d\" { time %.2f %.2f }\n",
                              static_cast<int>(made), static_cast<double>(start),
                              point ? -1.0 : static_cast<double>(start + length));
                text += line;
            }
            text += "  }\n";
        }
        text += "}\n";
    }
    return text;
}

struct World {
    host::FakeEngineClient engine;
    CountingCallback callback;
    CChoreoScene* scene = nullptr;
    float time = 0.0f;
    float duration = 0.0f;

    World() {
        g_pEngineClient = &engine;
        // The tokenizer is handed a bare pointer into this string, so the string has to stay alive
        // until the load below has returned.
        const std::string text = SceneText();
        CSceneTokenProcessor& tokens = SceneTokenizer();
        tokens.SetBuffer(text.c_str());
        scene = LoadSceneFromBuffer("bench.kcd", &callback, &tokens, nullptr);
        duration = scene->SceneDuration();
        scene->ResetPlayback(true);
    }

    // Time runs one second past the scene's duration before it wraps, so the last events have
    // steps in which to finish. With a duration of 20 s the wrap comes after about 630 steps.
    // Playback is reset before AdvanceTime sees 0, so the scene is not asked to run backwards.
    void Step() {
        time += kStep;
        if (time > duration + 1.0f) {
            time = 0.0f;
            scene->ResetPlayback(true);
        }
        scene->AdvanceTime(time);
    }
};

// One world serves the three benchmarks, so its clock carries on from one to the next. It is not
// deleted, which keeps g_pEngineClient pointing at a live engine.
World& GetWorld() {
    static World* world = new World();
    return *world;
}

// The floor: decide every event and sort the acting ones.
struct Baseline {
    std::vector<CChoreoEvent*> acting;
    float time = 0.0f;
    float previous = 0.0f;

    void Step(World& w) {
        previous = time;
        time += kStep;
        // At the wrap both ends of the interval go to 0; resetting time alone would leave an
        // interval that runs backwards.
        if (time > w.duration + 1.0f) time = previous = 0.0f;
        // clear() keeps the capacity the benchmarks reserve, so the push_back calls below need no
        // allocation: the list can't exceed the scene's 500 events.
        acting.clear();
        for (int32_t i = 0; i < w.scene->GetNumEvents(); ++i) {
            CChoreoEvent* e = w.scene->GetEvent(i);
            if (w.scene->DecideEventAction(e, previous, time, true) != 0) acting.push_back(e);
        }
        std::sort(acting.begin(), acting.end(), [](const CChoreoEvent* a, const CChoreoEvent* b) {
            return a->GetStartTime() < b->GetStartTime();
        });
        benchmark::DoNotOptimize(acting.data());
    }
};

void BM_AdvanceTime(benchmark::State& state) {
    World& w = GetWorld();
    // 1000 steps cover about 33 s, more than the latest end the text can hold (19.99 + 2.99 =
    // 22.98 s), so buffers meet the busiest moments before counting starts.
    for (int32_t i = 0; i < 1000; ++i) w.Step();
    const int64_t before = BenchAllocations();
    int64_t steps = 0;
    for (auto _ : state) {
        w.Step();
        ++steps;
    }
    state.counters["allocs_per_step"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(steps ? steps : 1);
}
BENCHMARK(BM_AdvanceTime);

void BM_DecideAndSort(benchmark::State& state) {
    World& w = GetWorld();
    Baseline b;
    b.acting.reserve(kEvents);
    for (auto _ : state) b.Step(w);
}
BENCHMARK(BM_DecideAndSort);

// Both in one run, interleaved, so the ratio shares the machine's state.
void BM_PlaybackRatio(benchmark::State& state) {
    World& w = GetWorld();
    Baseline b;
    b.acting.reserve(kEvents);
    // 3000 steps are 100 s of scene time, several passes, so crowded and empty stretches both
    // weigh in the average.
    constexpr int32_t kCalls = 3000;
    double playback = 0, baseline = 0;
    int64_t allocs = 0;
    for (int32_t i = 0; i < 1000; ++i) w.Step();
    for (auto _ : state) {
        baseline = NanosPerCall([&] { b.Step(w); }, kCalls);
        // The count is taken after the baseline has run, so it covers playback alone. It is the
        // sum for one batch of calls, not a figure per step, and each iteration overwrites the
        // last.
        const int64_t before = BenchAllocations();
        playback = NanosPerCall([&] { w.Step(); }, kCalls);
        allocs = BenchAllocations() - before;
    }
    state.counters["advance_vs_baseline"] = playback / baseline;
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_PlaybackRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
