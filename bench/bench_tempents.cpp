// 500 local temp entities bouncing for ever inside a closed room of the
// host's trace world: every entity collides with the world, so every step
// traces a line. The manager's frame is measured against the same 500 line
// traces made directly, back to back in one run, with the allocations of
// the managed frames counted (there must be none).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "effects/c_localtempentity.h"
#include "effects/tempents.h"
#include "engine/enginetrace.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"

namespace {

constexpr int32_t kEntities = kMaxLocalTempEnts;
constexpr float kFrame = 0.015f;
constexpr float kRoom = 512.0f;  // half the room's width, units

class WorldOnlyFilter final : public ITraceFilter {
public:
    bool ShouldHitEntity(IHandleEntity*, int32_t) override { return false; }
    TraceType_t GetTraceType() const override { return TRACE_WORLD_ONLY; }
};

// A closed box: floor, ceiling and four walls, each 64 units thick.
void BuildRoom(host::TraceWorld& world) {
    const float r = kRoom, t = 64.0f;
    world.AddWorldBox(Vector(-r - t, -r - t, -t), Vector(r + t, r + t, 0.0f), 1);
    world.AddWorldBox(Vector(-r - t, -r - t, 2 * r), Vector(r + t, r + t, 2 * r + t), 1);
    world.AddWorldBox(Vector(-r - t, -r - t, 0.0f), Vector(-r, r + t, 2 * r), 1);
    world.AddWorldBox(Vector(r, -r - t, 0.0f), Vector(r + t, r + t, 2 * r), 1);
    world.AddWorldBox(Vector(-r, -r - t, 0.0f), Vector(r, -r, 2 * r), 1);
    world.AddWorldBox(Vector(-r, r, 0.0f), Vector(r, r + t, 2 * r), 1);
}

void BM_TempEntStepVsLineTraces(benchmark::State& state) {
    host::FakeEngine engine;
    g_pGlobals = &engine.globals;
    g_pEngineClient = &engine.engineClient;
    g_pModelInfo = &engine.modelInfo;
    g_pEngineTrace = &engine.trace;
    g_pEngineRandom = &engine.random;
    engine.globals.curtime = 1.0f;
    engine.globals.frametime = kFrame;
    BuildRoom(engine.trace);
    const int32_t gib =
        engine.modelInfo.AddStudio("models/gibs/bench.mdl", Vector(-2, -2, -2), Vector(2, 2, 2));

    CTempEnts tents;
    for (int32_t i = 0; i < kEntities; ++i) {
        const float f = static_cast<float>(i);
        C_LocalTempEntity* e = tents.AllocLowPriority(
            Vector(-400.0f + static_cast<float>(i % 25) * 32.0f, -400.0f + static_cast<float>(i / 25) * 40.0f,
                   100.0f + static_cast<float>(i % 7) * 100.0f),
            engine.modelInfo.GetModel(gib));
        if (!e) {
            state.SkipWithError("the pool refused an entity");
            return;
        }
        // No gravity and no damping: the entity bounces around the room for ever.
        e->m_flags = kTentCollideWorld | kTentNeverDie;
        e->m_dieTime = 1.0f;
        e->m_velocity = Vector(300.0f + f, -250.0f + f * 0.5f, 900.0f - f);
    }

    std::vector<Vector> starts(kEntities), ends(kEntities);
    WorldOnlyFilter filter;
    auto managedFrame = [&] {
        engine.globals.curtime += kFrame;
        tents.Update();
        engine.trace.Forget();
    };
    auto directTraces = [&] {
        TraceResult trace;
        for (int32_t i = 0; i < kEntities; ++i) {
            RaySweep ray;
            ray.Init(starts[i], ends[i]);
            g_pEngineTrace->TraceRay(ray, 0x0200400Bu, &filter, &trace);
            benchmark::DoNotOptimize(trace.fraction);
        }
        engine.trace.Forget();
    };

    // Warm up: the leaf system and the recorders reach their working sizes.
    for (int32_t i = 0; i < 50; ++i) managedFrame();

    constexpr int32_t kFrames = 100;
    double stepNs = 0.0, traceNs = 0.0;
    int64_t allocs = 0;
    int32_t tracesPerFrame = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        const int32_t tracesBefore = engine.trace.Traces();
        stepNs = NanosPerCall(managedFrame, kFrames);
        allocs = BenchAllocations() - before;
        tracesPerFrame = (engine.trace.Traces() - tracesBefore) / kFrames;
        // The same rays the entities trace: from where each stands along its
        // step.
        for (int32_t i = 0; i < kEntities; ++i) {
            C_LocalTempEntity* e = tents.ActiveAt(i);
            starts[i] = e->GetParentRelativePosition();
            ends[i] = starts[i] + e->m_velocity * kFrame;
        }
        traceNs = NanosPerCall(directTraces, kFrames);
    }

    if (tents.ActiveCount() != kEntities) state.SkipWithError("an entity died");
    if (tracesPerFrame != kEntities) state.SkipWithError("not every entity traced its step");

    state.counters["step_ns_per_frame"] = stepNs;
    state.counters["trace_ns_per_frame"] = traceNs;
    state.counters["step_vs_traces"] = stepNs / traceNs;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / kFrames;
    tents.Clear();
    g_pEngineRandom = nullptr;
    g_pEngineTrace = nullptr;
    g_pModelInfo = nullptr;
    g_pEngineClient = nullptr;
    g_pGlobals = nullptr;
}
BENCHMARK(BM_TempEntStepVsLineTraces)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
