// Running a client effect by name: the registry walk to "ShakeRopes", which
// the lookup meets last, beside the same run's loop of plain
// case-insensitive compares over the module's 31 effect names. The walk
// should cost little more than the compares it is made of, and allocate
// nothing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloccount.h"
#include "benchtiming.h"
#include "effects/clienteffectnames.h"
#include "effects/dispatcheffect.h"
#include "lattice/strtools.h"

namespace {

constexpr int32_t kCalls = 200000;

// The registration the lookup meets last is the one the benchmark times.
bool ReachesShakeRopesLast() {
    const CClientEffectRegistration* last = nullptr;
    for (const CClientEffectRegistration* r = CClientEffectRegistration::s_pHead; r; r = r->m_pNext) last = r;
    return last && V_CompareNoCase(last->m_pEffectName, "ShakeRopes") == 0;
}

void BM_DispatchLastEffectVsPlainCompares(benchmark::State& state) {
    CEffectData data;
    const char* wanted = "ShakeRopes";
    // The names in the order the lookup meets them.
    const char* names[kClientEffectNameCount];
    for (int32_t i = 0; i < kClientEffectNameCount; ++i)
        names[i] = kClientEffectNames[kClientEffectNameCount - 1 - i];

    auto dispatch = [&] { DispatchEffect(wanted, data); };
    auto compares = [&] {
        for (int32_t i = 0; i < kClientEffectNameCount; ++i) {
            benchmark::DoNotOptimize(names[i]);
            if (V_CompareNoCase(names[i], wanted) == 0) {
                benchmark::DoNotOptimize(data);
                break;
            }
        }
    };

    double dispatchNs = 0.0, compareNs = 0.0;
    int64_t allocs = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        dispatchNs = NanosPerCall(dispatch, kCalls);
        allocs = BenchAllocations() - before;
        compareNs = NanosPerCall(compares, kCalls);
    }
    if (!ReachesShakeRopesLast()) state.SkipWithError("the walk does not meet ShakeRopes last");
    state.counters["dispatch_ns"] = dispatchNs;
    state.counters["compares_ns"] = compareNs;
    state.counters["dispatch_vs_compares"] = dispatchNs / compareNs;
    state.counters["allocs_per_call"] = static_cast<double>(allocs) / kCalls;
}

}  // namespace

BENCHMARK(BM_DispatchLastEffectVsPlainCompares)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
