// Tossed entities landing on a floor entity in the host's trace world, once
// per tick: every landing makes touch links both ways and a ground link, and
// every tick the contacts are ended and the movers lifted again, so the
// pools and link lists are taken and given back each step. Reports the time
// per entity step and the allocations per tick, which must be none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "alloccount.h"
#include "entities/c_baseentity.h"
#include "entities/dataobjects.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"

namespace {

constexpr int32_t kMovers = 32;
constexpr float kTick = 0.015f;

class BenchBox : public C_BaseEntity {
public:
    BenchBox(int32_t entityIndex, const Vector& origin, const Vector& mins, const Vector& maxs) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
        SetWorldPosition(origin);
        m_Collision.SetSolidKind(SOLID_KIND_AXIS_BOX);
        SetBoxSize(mins, maxs);
    }
};

void BM_TossLandAndRelease(benchmark::State& state) {
    host::FakeEngine engine;
    g_pGlobals = &engine.globals;
    g_pEngineClient = &engine.engineClient;
    g_pEngineTrace = &engine.trace;
    engine.trace.AttachEntityList(&ClientEntityList());
    engine.globals.interval_per_tick = kTick;
    engine.globals.frametime = kTick;
    engine.globals.tickcount = 1;
    DataObjectAccessSystem().Init();

    BenchBox floor(1, Vector(0, 0, -10), Vector(-1000, -1000, -10), Vector(1000, 1000, 10));
    std::vector<std::unique_ptr<BenchBox>> movers;
    for (int32_t i = 0; i < kMovers; ++i) {
        movers.push_back(std::make_unique<BenchBox>(10 + i, Vector(), Vector(-2, -2, -2), Vector(2, 2, 2)));
        movers.back()->SetMovementKind(5, 1);  // falls and bounces
        movers.back()->m_flElasticity = 0.5f;
    }

    int32_t landed = 0;
    auto step = [&] {
        ++engine.globals.tickcount;
        landed = 0;
        for (int32_t i = 0; i < kMovers; ++i) {
            BenchBox& m = *movers[i];
            m.SetStandingOn(nullptr);
            m.SetWorldPosition(Vector(static_cast<float>(i) * 10.0f, 0.0f, 2.5f));
            m.SetWorldVelocity(Vector(0, 0, -40));
            m.PhysicsSimulate();
            if (m.GetStandingOn() == &floor) ++landed;
            m.SetUntouchPending(true);
            m.CheckUntouch();
        }
        engine.trace.Forget();
    };
    // Warm up: the pools' first blobs and the tables' buckets fill once.
    for (int32_t i = 0; i < 8; ++i) step();
    if (landed != kMovers) state.SkipWithError("not every mover came to rest on the floor");

    const int64_t allocsBefore = BenchAllocations();
    int64_t ticks = 0;
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(landed);
        ++ticks;
    }
    state.counters["allocs_per_tick"] =
        static_cast<double>(BenchAllocations() - allocsBefore) / static_cast<double>(ticks);
    state.counters["links_live"] = static_cast<double>(C_BaseEntity::TouchLinkCount());
    state.SetItemsProcessed(ticks * kMovers);
    movers.clear();
    DataObjectAccessSystem().Shutdown();
    engine.trace.AttachEntityList(nullptr);
    g_pEngineTrace = nullptr;
    g_pEngineClient = nullptr;
    g_pGlobals = nullptr;
}
BENCHMARK(BM_TossLandAndRelease);

}  // namespace

BENCHMARK_MAIN();
