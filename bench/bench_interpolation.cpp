// One client frame of interpolation for 500 entities, each with an origin
// and an angles variable: snapshots arrive every tick (15 ms) and are
// recorded, frames come every 10 ms and interpolate all 1,000 variables
// 0.12 s in the past (the default lag at this tick), so every history holds
// its full working length. The baseline does the least any interpolation
// can: per entity it keeps the two newest samples and blends them linearly.
// Reports the allocations made per frame once the histories have filled
// (expected 0: pruned entries are reused).
#include <benchmark/benchmark.h>

#include <vector>

#include "alloccount.h"
#include "benchmotion.h"
#include "engine/globals.h"
#include "entities/interpolatedvar.h"
#include "frame/engineinterfaces.h"

namespace {

constexpr int32_t kEntities = 500;
constexpr float kTick = 0.015f;         // seconds between snapshots
constexpr float kFrame = 0.01f;         // seconds between frames
constexpr float kLag = 0.12f;           // tick * (1 + whole ticks of the default cl_interp)
constexpr int32_t kWarmupFrames = 400;  // long enough for every history to reach its length

using Motion = BenchMotion;
Motion MakeMotion(int32_t i) { return MakeBenchMotion(i); }
void Step(Motion& m) { StepBenchMotion(m); }

// The engine's clock: frames advance it, and whenever a tick has passed a
// snapshot arrives first.
struct Clock {
    Clock() {
        saved = g_pGlobals;
        g_pGlobals = &globals;
        globals.interval_per_tick = kTick;
        globals.curtime = 1.0f;
    }
    ~Clock() { g_pGlobals = saved; }

    // Advances one frame; calls onTick(tickTime) for each snapshot due.
    template <class F>
    void Frame(F&& onTick) {
        globals.curtime += kFrame;
        while (nextTick <= globals.curtime) {
            onTick(nextTick);
            lastTick = nextTick;
            nextTick += kTick;
        }
    }

    EngineGlobals globals{};
    EngineGlobals* saved = nullptr;
    float nextTick = 1.0f;
    float lastTick = 1.0f;
};

struct InterpolatedEntity {
    Vector origin;
    QAngle angles;
    CInterpolatedVar<Vector> ivOrigin{"origin"};
    CInterpolatedVar<QAngle> ivAngles{"angles"};
    Motion motion;
};

struct InterpolatedScene {
    InterpolatedScene() : entities(kEntities) {
        for (int32_t i = 0; i < kEntities; ++i) {
            InterpolatedEntity& e = entities[static_cast<size_t>(i)];
            e.motion = MakeMotion(i);
            e.origin = e.motion.origin;
            e.angles = e.motion.angles;
            e.ivOrigin.BindValue(&e.origin, LATCH_SIMULATION_VAR);
            e.ivAngles.BindValue(&e.angles, LATCH_SIMULATION_VAR);
            e.ivOrigin.SetInterpAmount(kLag);
            e.ivAngles.SetInterpAmount(kLag);
            e.ivOrigin.ResetHistory();
            e.ivAngles.ResetHistory();
        }
    }

    void Frame() {
        clock.Frame([this](float tickTime) {
            SetNetworkUpdateTime(tickTime);
            for (InterpolatedEntity& e : entities) {
                Step(e.motion);
                e.origin = e.motion.origin;
                e.angles = e.motion.angles;
                e.ivOrigin.RecordChange(tickTime);
                e.ivAngles.RecordChange(tickTime);
            }
        });
        CInterpolationContextScope context;
        context.SetAllowExtrapolation(true);
        context.SetLastSnapshotTime(clock.lastTick);
        const float now = clock.globals.curtime;
        for (InterpolatedEntity& e : entities) {
            e.ivOrigin.InterpolateAt(now);
            e.ivAngles.InterpolateAt(now);
        }
    }

    Clock clock;
    std::vector<InterpolatedEntity> entities;
};

using BlendedEntity = BlendedBenchEntity;

struct BlendedScene {
    BlendedScene() : entities(kEntities) {
        for (int32_t i = 0; i < kEntities; ++i) {
            entities[static_cast<size_t>(i)].Start(MakeMotion(i), clock.globals.curtime);
        }
    }

    void Frame() {
        clock.Frame([this](float tickTime) {
            for (BlendedEntity& e : entities) e.Sample(tickTime);
        });
        const float target = clock.globals.curtime - kLag;
        for (BlendedEntity& e : entities) e.Blend(target);
    }

    Clock clock;
    std::vector<BlendedEntity> entities;
};

void SetAllocationCounter(benchmark::State& state, int64_t before) {
    state.counters["allocs_per_iter"] = benchmark::Counter(static_cast<double>(BenchAllocations() - before) /
                                                           static_cast<double>(state.iterations()));
}

void BM_InterpolateFrame500Entities(benchmark::State& state) {
    InterpolatedScene scene;
    for (int32_t i = 0; i < kWarmupFrames; ++i) scene.Frame();
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.entities[0].origin);
    }
    SetAllocationCounter(state, before);
    state.counters["history"] = static_cast<double>(scene.entities[0].ivOrigin.HistoryCount());
}
BENCHMARK(BM_InterpolateFrame500Entities);

void BM_BaselineBlendTwoSamples500Entities(benchmark::State& state) {
    BlendedScene scene;
    for (int32_t i = 0; i < kWarmupFrames; ++i) scene.Frame();
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.entities[0].origin);
    }
    SetAllocationCounter(state, before);
}
BENCHMARK(BM_BaselineBlendTwoSamples500Entities);

}  // namespace

BENCHMARK_MAIN();
