// The particle manager's frame: 2048 particles of one simple emitter stepped
// by Simulate (target: at most 20 us per frame in a Release build, no
// allocation per frame), and the 32-bucket depth sort of those particles
// after a draw into the host's mesh against std::sort of the same keys,
// measured in the same run (target: the bucket sort no slower).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "frame/engineinterfaces.h"
#include "host/fakematerialsystem.h"
#include "trellis/trellis.h"

namespace {

struct ParticleWorld {
    ParticleWorld() {
        g_pGlobals = &globals;
        g_pEngineRandom = &random;
        globals.frametime = 1.0f / 60.0f;
        ParticleMgr()->Init(kMaxTotalParticles, &materials);
        emitter = CSimpleEmitter::Create("bench");
        // A cloud in front of the camera (the view matrix is the identity:
        // depth is -z), drifting, spinning and windblown.
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
            const float t = static_cast<float>(i) / kMaxTotalParticles;
            SimpleParticle* p = emitter->AddDefaultParticle(
                nullptr, Vector(200.0f * std::sin(t * 40.0f), 200.0f * std::cos(t * 31.0f), -100.0f - 900.0f * t),
                1e9f, 8);
            p->m_vecVelocity = Vector(std::cos(t * 7.0f), std::sin(t * 5.0f), 2.0f);
            p->m_flRollDelta = 0.5f;
            p->m_iFlags = (i & 1) ? SIMPLE_PARTICLE_FLAG_WINDBLOWN : 0;
            p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 200;
        }
        ParticleMgr()->Simulate(0.0f);  // the first-frame skip
    }
    ~ParticleWorld() {
        emitter = nullptr;
        ParticleMgr()->Term();
        g_pEngineRandom = nullptr;
        g_pGlobals = nullptr;
    }

    // The keys a draw hands the iterator, in list order.
    int32_t Keys(float* keys, float& minKey, float& maxKey) {
        Particle* list[kMaxTotalParticles];
        const int32_t n = emitter->GetBinding().GetParticles(kMaxTotalParticles, list);
        minKey = 1e24f;
        maxKey = -1e24f;
        for (int32_t i = 0; i < n; ++i) {
            keys[i] = ParticleSortKey(TransformParticlePoint(ParticleMgr()->ModelView(), list[i]->m_Pos).z);
            minKey = std::min(minKey, keys[i]);
            maxKey = std::max(maxKey, keys[i]);
        }
        return n;
    }

    EngineGlobals globals{};
    CUniformRandomStream random;
    host::FakeMaterialSystem materials;
    CSmartPtr<CSimpleEmitter> emitter;
};

void BM_ParticleSimulate2048(benchmark::State& state) {
    ParticleWorld w;
    ParticleMgr()->Simulate(1.0f / 60.0f);
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        ParticleMgr()->Simulate(1.0f / 60.0f);
        benchmark::DoNotOptimize(w.emitter->GetBinding().BoundsMax());
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["particles"] = w.emitter->GetBinding().GetLiveParticleCount();
}
BENCHMARK(BM_ParticleSimulate2048)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw2048(benchmark::State& state) {
    ParticleWorld w;
    w.materials.Mesh().ClearDraws();
    w.emitter->GetBinding().DrawModel(1);
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        w.materials.Mesh().ClearDraws();
        ParticleMgr()->AdvanceFrameCode();
        w.emitter->GetBinding().DrawModel(1);
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["batches"] = w.materials.Mesh().DrawCount();
}
BENCHMARK(BM_ParticleDraw2048)->Unit(benchmark::kMicrosecond);

// Both sorts over the keys of one draw, interleaved, so the ratio shares the
// machine's state. The full sort orders (key, particle) pairs and relinks
// the list by them, which is what the bucket sort replaces.
void BM_BucketSortVsStdSort(benchmark::State& state) {
    ParticleWorld w;
    w.materials.Mesh().ClearDraws();
    w.emitter->GetBinding().DrawModel(1);
    static float keys[kMaxTotalParticles];
    float minKey = 0.0f;
    float maxKey = 0.0f;
    const int32_t n = w.Keys(keys, minKey, maxKey);
    Particle* list[kMaxTotalParticles];
    w.emitter->GetBinding().GetParticles(kMaxTotalParticles, list);
    Particle* sentinel = list[0]->m_pPrev;
    std::vector<std::pair<float, Particle*>> pairs(static_cast<size_t>(n));

    auto bucket = [&] { BucketSortParticles(sentinel, keys, n, minKey, maxKey); };
    auto full = [&] {
        Particle* p = sentinel->m_pNext;
        for (int32_t i = 0; i < n; ++i, p = p->m_pNext) pairs[static_cast<size_t>(i)] = {keys[i], p};
        std::sort(pairs.begin(), pairs.end(),
                  [](const std::pair<float, Particle*>& a, const std::pair<float, Particle*>& b) {
                      return a.first < b.first;
                  });
        Particle* prev = sentinel;
        for (const auto& [key, q] : pairs) {
            prev->m_pNext = q;
            q->m_pPrev = prev;
            prev = q;
        }
        prev->m_pNext = sentinel;
        sentinel->m_pPrev = prev;
    };
    constexpr int32_t kCalls = 200;
    double bucketNs = 0.0;
    double fullNs = 0.0;
    int64_t allocs = 0;
    for (auto _ : state) {
        fullNs = NanosPerCall(full, kCalls);
        const int64_t before = BenchAllocations();
        bucketNs = NanosPerCall(bucket, kCalls);
        allocs = BenchAllocations() - before;
    }
    state.counters["bucket_ns"] = bucketNs;
    state.counters["std_sort_ns"] = fullNs;
    state.counters["bucket_vs_std"] = bucketNs / fullNs;
    state.counters["bucket_allocs"] = static_cast<double>(allocs);
    state.counters["keys"] = n;
}
BENCHMARK(BM_BucketSortVsStdSort)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
