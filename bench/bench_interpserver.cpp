// The per-frame interpolation pass over networked entities
// (C_BaseEntity::InterpolateServerEntities) for 500 entities that move and
// turn with every snapshot: snapshots every tick (15 ms) are latched into the
// entities' origin and angles histories, frames every 10 ms run the pass,
// which interpolates each entity 0.12 s in the past (the default lag at this
// tick) and marks its transforms stale. After a warm-up every history holds
// its full working length. Only the pass is timed; the snapshots arrive
// between timed passes.
//
// The baseline, in the same run, does the least any interpolation can: per
// entity it keeps the two newest Vector and QAngle samples and blends them
// linearly. A second baseline blends the same two samples but joins the
// angles on the sphere of rotations through the math library's quaternions,
// as the default angle interpolation must (angles to quaternions, the
// spherical blend, back to angles): the least the default can cost before
// any history, list or transform bookkeeping. The program ends with the
// ratio to each and the allocations per pass (expected 0: no teleports, and
// every history keeps its ring of slots).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "alloccount.h"
#include "benchmotion.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "math/matrix.h"

namespace {

constexpr int32_t kEntities = 500;
constexpr float kTick = 0.015f;         // seconds between snapshots
constexpr float kFrame = 0.01f;         // seconds between frames
constexpr int32_t kWarmupFrames = 400;  // long enough for every history to reach its length

using Motion = BenchMotion;
Motion MakeMotion(int32_t i) { return MakeBenchMotion(i, -2500.0f); }
void Step(Motion& m) { StepBenchMotion(m); }

// Seconds the timed part of each iteration took, summed by the benchmarks
// for the closing ratio.
struct Timing {
    double seconds = 0.0;
    int64_t iterations = 0;
    double PerIteration() const { return iterations ? seconds / static_cast<double>(iterations) : 0.0; }
};
Timing g_Interpolated, g_Baseline, g_SphericalBaseline;
double g_AllocsPerPass = -1.0;

template <class F>
double TimeIt(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine's clock: each frame advances it, and every tick that has passed
// delivers a snapshot first.
struct Clock {
    template <class F>
    void Frame(EngineGlobals& globals, F&& onTick) {
        globals.curtime += kFrame;
        while (nextTick <= globals.curtime) {
            onTick(nextTick);
            nextTick += kTick;
        }
    }
    float nextTick = 1.0f;
};

// 500 networked entities with a model, in view, filed in the leaf system.
struct EntityScene {
    EntityScene() {
        engine.globals.interval_per_tick = kTick;
        engine.globals.maxClients = 8;
        engine.globals.curtime = 1.0f;
        engine.globals.tickcount = 1000;
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pRenderView = &engine.renderView;
        g_pModelInfo = &engine.modelInfo;
        g_pSpatialPartition = &engine.partition;
        engine.modelInfo.SetWorld("qm_bench", Vector(-8192, -8192, -8192), Vector(8192, 8192, 8192));
        const int32_t studio =
            engine.modelInfo.AddStudio("models/ant_worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
        DirtySpatialPartitionEntityList().Init();
        for (int32_t i = 0; i < kEntities; ++i) {
            IClientNetworkable* n = C_BaseEntity::CreateNetworked(1 + i, 1);
            if (!n) std::abort();
            C_BaseEntity* e = n->GetOwnerUnknown()->GetEntityBase();
            const Motion m = MakeMotion(i);
            e->BeforeDataUpdate(DATA_UPDATE_CREATED);
            e->m_nModelIndex = static_cast<int16_t>(studio);
            e->m_vecNetworkOrigin = m.origin;
            e->m_angNetworkAngles = m.angles;
            e->PostDataUpdate(DATA_UPDATE_CREATED);
            e->OnTransmitStateChanged(SHOULDTRANSMIT_START);
            entities.push_back(e);
            motions.push_back(m);
        }
        DataChangedQueue_Deliver();
    }
    ~EntityScene() {
        for (C_BaseEntity* e : entities) e->NetworkRelease();
        DataChangedQueue_Deliver();
        DirtySpatialPartitionEntityList().OnPreQuery();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pRenderView = nullptr;
        g_pModelInfo = nullptr;
        g_pSpatialPartition = nullptr;
    }

    // A snapshot: every entity's new pose, latched as its update would.
    void Snapshot(float tickTime) {
        engine.engineClient.SetLastTimeStamp(tickTime);
        SetNetworkUpdateTime(tickTime);
        for (size_t i = 0; i < entities.size(); ++i) {
            C_BaseEntity* e = entities[i];
            Motion& m = motions[i];
            Step(m);
            e->m_vecNetworkOrigin = m.origin;
            e->m_angNetworkAngles = m.angles;
            e->SetParentRelativePosition(m.origin);
            e->SetParentRelativeRotation(m.angles);
            e->m_flSimulationTime = tickTime;
            e->LatchInterpolation(LATCH_SIMULATION_VAR);
        }
        // What a frame does with the partition moves the entities queued.
        DirtySpatialPartitionEntityList().OnPreQuery();
    }

    // One frame: the snapshots due, then the pass, which alone is timed.
    double Frame() {
        clock.Frame(engine.globals, [this](float tickTime) { Snapshot(tickTime); });
        return TimeIt([] { C_BaseEntity::InterpolateServerEntities(); });
    }

    host::FakeEngine engine;
    Clock clock;
    std::vector<C_BaseEntity*> entities;
    std::vector<Motion> motions;
};

using BlendedEntity = BlendedBenchEntity;

// The two samples' angles joined on the sphere, at the fraction the linear
// blend used.
void BlendAnglesSpherically(BlendedEntity& e, float target) {
    const float span = e.times[1] - e.times[0];
    float u = span > 0.0f ? (target - e.times[0]) / span : 1.0f;
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    Quaternion from, to, blended;
    Quaternion_FromQAngle(e.angleSamples[0], from);
    Quaternion_FromQAngle(e.angleSamples[1], to);
    Quaternion_Slerp(from, to, u, blended);
    Quaternion_ToQAngle(blended, e.angles);
}

struct BlendedScene {
    explicit BlendedScene(bool sphericalAngles = false) : spherical(sphericalAngles), entities(kEntities) {
        globals.curtime = 1.0f;
        for (int32_t i = 0; i < kEntities; ++i) {
            entities[static_cast<size_t>(i)].Start(MakeMotion(i), globals.curtime);
        }
    }

    double Frame() {
        clock.Frame(globals, [this](float tickTime) {
            for (BlendedEntity& e : entities) e.Sample(tickTime);
        });
        const float target = globals.curtime - kTick * 8.0f;
        return TimeIt([&] {
            for (BlendedEntity& e : entities) {
                e.Blend(target);
                if (spherical) BlendAnglesSpherically(e, target);
            }
            benchmark::DoNotOptimize(entities.data());
        });
    }

    bool spherical;
    EngineGlobals globals{};
    Clock clock;
    std::vector<BlendedEntity> entities;
};

void BM_BaselineBlendTwoSamples500Entities(benchmark::State& state) {
    BlendedScene scene;
    for (int32_t i = 0; i < kWarmupFrames; ++i) scene.Frame();
    for (auto _ : state) {
        const double seconds = scene.Frame();
        state.SetIterationTime(seconds);
        g_Baseline.seconds += seconds;
        ++g_Baseline.iterations;
    }
}
BENCHMARK(BM_BaselineBlendTwoSamples500Entities)->UseManualTime();

void BM_BaselineBlendTwoSamplesSpherically500Entities(benchmark::State& state) {
    BlendedScene scene(true);
    for (int32_t i = 0; i < kWarmupFrames; ++i) scene.Frame();
    for (auto _ : state) {
        const double seconds = scene.Frame();
        state.SetIterationTime(seconds);
        g_SphericalBaseline.seconds += seconds;
        ++g_SphericalBaseline.iterations;
    }
}
BENCHMARK(BM_BaselineBlendTwoSamplesSpherically500Entities)->UseManualTime();

// Argument 1: the angles are looping (interpolated per component), which
// shows what the spherical interpolation of the default costs.
void BM_InterpolateServerEntities500(benchmark::State& state) {
    const bool loopingAngles = state.range(0) != 0;
    EntityScene scene;
    for (C_BaseEntity* e : scene.entities) e->m_iv_angRotation.SetLooping(loopingAngles);
    for (int32_t i = 0; i < kWarmupFrames; ++i) scene.Frame();
    int64_t passAllocs = 0;
    for (auto _ : state) {
        // Snapshots allocate nothing either once the histories are full, but
        // only the pass is counted here.
        scene.clock.Frame(scene.engine.globals, [&](float tickTime) { scene.Snapshot(tickTime); });
        const int64_t before = BenchAllocations();
        const double seconds = TimeIt([] { C_BaseEntity::InterpolateServerEntities(); });
        passAllocs += BenchAllocations() - before;
        state.SetIterationTime(seconds);
        if (!loopingAngles) {
            g_Interpolated.seconds += seconds;
            ++g_Interpolated.iterations;
        }
    }
    const double allocsPerPass = static_cast<double>(passAllocs) / static_cast<double>(state.iterations());
    if (!loopingAngles) g_AllocsPerPass = allocsPerPass;
    state.counters["allocs_per_pass"] = allocsPerPass;
    state.counters["history"] = static_cast<double>(scene.entities[0]->m_iv_vecOrigin.HistoryCount());
    state.counters["in_list"] = scene.entities[0]->IsInInterpolationList() ? 1.0 : 0.0;
}
BENCHMARK(BM_InterpolateServerEntities500)->Arg(0)->Arg(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_Interpolated.iterations && g_Baseline.iterations) {
        const double ratio = g_Interpolated.PerIteration() / g_Baseline.PerIteration();
        std::printf(
            "InterpolateServerEntities over %d entities: %.1f us a pass, %.2fx the two-sample blend "
            "(%.2f us; target within 15x), %.2f allocations a pass\n",
            kEntities, g_Interpolated.PerIteration() * 1e6, ratio, g_Baseline.PerIteration() * 1e6,
            g_AllocsPerPass);
    }
    if (g_Interpolated.iterations && g_SphericalBaseline.iterations) {
        std::printf("InterpolateServerEntities: %.2fx the two-sample blend with spherical angles (%.2f us)\n",
                    g_Interpolated.PerIteration() / g_SphericalBaseline.PerIteration(),
                    g_SphericalBaseline.PerIteration() * 1e6);
    }
    return 0;
}
