// C_BaseFlex::ComputeFlexWeights for a 64-controller face whose 64 rules mix
// neighbouring controllers, with a running blink, smoothing on, the eye
// target through the "eyes" attachment and the hand-off to the host's model
// renderer (which only counts here). BM_FlexWeightsPerCall reports
// microseconds per call and the allocations of all measured calls.
#include <benchmark/benchmark.h>

#include <memory>

#include "alloccount.h"
#include "animation/c_baseflex.h"
#include "benchtiming.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "tests/host/facebuilder.h"

namespace {

struct World {
    host::FakeEngine engine;
    std::unique_ptr<C_BaseFlex> face;

    World() {
        g_pModelInfo = &engine.modelInfo;
        g_pGlobals = &engine.globals;
        g_pMDLCache = &engine.modelCache;
        g_pModelRender = &engine.modelRender;
        g_pEngineClient = &engine.engineClient;
        engine.globals.curtime = 1.0f;
        engine.globals.realtime = 1.0f;
        engine.globals.frametime = 0.015f;
        studiotest::BuiltModel built = studiotest::WideFaceModel().Build();
        const int32_t index = engine.modelInfo.Studio().Register("face64.mdl", built.bytes);
        face = std::make_unique<C_BaseFlex>();
        face->SetModelObject(engine.modelInfo.GetModel(index));
        for (int32_t i = 0; i < kMaxFlexControllers; ++i)
            face->m_flexWeight[i] = static_cast<float>(i % 7) / 7.0f;
        face->m_viewtarget = Vector(100.0f, 30.0f, 50.0f);
        face->m_blinktoggle = 1;
        C_BaseAnimating::SetBoneAccess(true, false);
        engine.modelRender.SetRecordFlex(false);
        engine.modelCache.AttachLog(nullptr);
    }
};

World& GetWorld() {
    static World* world = new World();
    return *world;
}

void Compute(World& w) {
    // Time moves on, so the blink term is worked out afresh every call.
    w.engine.globals.curtime += 0.0001f;
    w.face->ComputeFlexWeights();
}

void BM_ComputeFlexWeights(benchmark::State& state) {
    World& w = GetWorld();
    for (auto _ : state) Compute(w);
}
BENCHMARK(BM_ComputeFlexWeights);

void BM_FlexWeightsPerCall(benchmark::State& state) {
    World& w = GetWorld();
    if (w.face->m_nSmoothedWeights != kMaxFlexControllers) {
        state.SkipWithError("model refused");
        return;
    }
    constexpr int32_t kCalls = 4000;
    double nanos = 0;
    int64_t allocs = 0;
    Compute(w);
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        const int32_t handOffs = w.engine.modelRender.FlexHandOffCount();
        nanos = NanosPerCall([&] { Compute(w); }, kCalls);
        allocs = BenchAllocations() - before;
        if (w.engine.modelRender.FlexHandOffCount() - handOffs != kCalls) state.SkipWithError("no hand-off");
    }
    state.counters["us_per_call"] = nanos / 1000.0;
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_FlexWeightsPerCall)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
