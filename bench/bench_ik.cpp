// Bone setup of "twoleg" (two IK chains, a ground rule planting each foot)
// with its IK context, against the same model and sequence on an entity
// whose client flag turns IK off, measured back to back in one run. Each
// call is a new frame: the counter period, the engine's frame count and the
// clock move on, the cycle advances, so targets are refreshed, kept latched
// and solved every call. BM_IKRatios reports the ratio and the allocations
// of the IK frames once the targets exist.
#include <benchmark/benchmark.h>

#include <memory>

#include "alloccount.h"
#include "animation/c_baseanimating.h"
#include "animation/ikposesolver.h"
#include "animation/studio.h"
#include "benchtiming.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "tests/host/studiobuilder.h"

namespace {

constexpr int32_t kBones = 8;

struct World {
    host::FakeEngine engine;
    std::unique_ptr<C_BaseAnimating> withIK;
    std::unique_ptr<C_BaseAnimating> withoutIK;
    Matrix3x4 out[kBones];

    std::unique_ptr<C_BaseAnimating> Spawn(int32_t index, int32_t clientFlags) {
        auto e = std::make_unique<C_BaseAnimating>();
        e->m_ClientFlags = clientFlags;
        e->SetModelObject(engine.modelInfo.GetModel(index));
        e->OnNewModel();
        e->m_nSequence = studiotest::kTwoLegWalk;
        return e;
    }

    World() {
        g_pModelInfo = &engine.modelInfo;
        g_pGlobals = &engine.globals;
        g_pMDLCache = &engine.modelCache;
        engine.globals.curtime = 1.0f;
        engine.globals.realtime = 1.0f;
        engine.globals.frametime = 0.015f;
        engine.globals.framecount = 1;

        studiotest::BuiltModel built = studiotest::TwoLegModel().Build();
        studiotest::WriteTwoLegGroundRules(built, studiotest::kTwoLegWalkAnim);
        const int32_t index = engine.modelInfo.Studio().Register("twoleg.mdl", built.bytes);
        withIK = Spawn(index, 0);
        withoutIK = Spawn(index, kClientFlagNoIK);
        C_BaseAnimating::SetBoneAccess(true, false);
        // The host's model cache would log every lock of every build into a
        // growing list; that is the fake's storage, not bone setup's.
        engine.modelCache.AttachLog(nullptr);
    }

    void Frame(C_BaseAnimating& e) {
        C_BaseAnimating::BumpBoneSetupCounter();
        engine.globals.framecount += 1;
        engine.globals.curtime += 0.015f;
        e.m_flCycle += 0.01f;
        if (e.m_flCycle >= 1.0f) e.m_flCycle -= 1.0f;
        e.SetupBones(out, kBones, BONE_USED_BY_ANYTHING, engine.globals.curtime);
    }
};

World& GetWorld() {
    static World* world = new World();
    return *world;
}

void BM_IKBoneSetup(benchmark::State& state) {
    World& w = GetWorld();
    for (auto _ : state) {
        w.Frame(*w.withIK);
        benchmark::DoNotOptimize(w.out[kBones - 1]);
    }
}
BENCHMARK(BM_IKBoneSetup);

void BM_NoIKBoneSetup(benchmark::State& state) {
    World& w = GetWorld();
    for (auto _ : state) {
        w.Frame(*w.withoutIK);
        benchmark::DoNotOptimize(w.out[kBones - 1]);
    }
}
BENCHMARK(BM_NoIKBoneSetup);

// Both interleaved in one run, so the ratio shares the machine's state.
void BM_IKRatios(benchmark::State& state) {
    World& w = GetWorld();
    // First frames: the context and its targets are made.
    w.Frame(*w.withIK);
    w.Frame(*w.withoutIK);
    if (!w.withIK->m_pIk || w.withIK->m_pIk->TargetCount() == 0 || w.withoutIK->m_pIk) {
        state.SkipWithError("IK context not as expected");
        return;
    }
    constexpr int32_t kCalls = 4000;
    double on = 0, off = 0;
    int64_t onAllocs = 0, offAllocs = 0;
    for (auto _ : state) {
        int64_t before = BenchAllocations();
        off = NanosPerCall([&] { w.Frame(*w.withoutIK); }, kCalls);
        offAllocs = BenchAllocations() - before;
        before = BenchAllocations();
        on = NanosPerCall([&] { w.Frame(*w.withIK); }, kCalls);
        onAllocs = BenchAllocations() - before;
        benchmark::DoNotOptimize(w.out[kBones - 1]);
    }
    state.counters["ik_vs_off"] = on / off;
    state.counters["ik_allocs"] = static_cast<double>(onAllocs);
    state.counters["off_allocs"] = static_cast<double>(offAllocs);
    state.counters["ik_weight"] = w.withIK->m_pIk->Target(0).weight;
}
BENCHMARK(BM_IKRatios)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
