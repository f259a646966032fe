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
#include "effects/fxcallrecord.h"
#include "lattice/strtools.h"

namespace {

constexpr int32_t kCalls = 200000;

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
        NamedEffectCalls_Clear();
        const int64_t before = BenchAllocations();
        dispatchNs = NanosPerCall(dispatch, kCalls);
        allocs = BenchAllocations() - before;
        compareNs = NanosPerCall(compares, kCalls);
    }
    if (NamedEffectCalls_CountOf("ShakeRopes") == 0) state.SkipWithError("the walk never reached ShakeRopes");
    state.counters["dispatch_ns"] = dispatchNs;
    state.counters["compares_ns"] = compareNs;
    state.counters["dispatch_vs_compares"] = dispatchNs / compareNs;
    state.counters["allocs_per_call"] = static_cast<double>(allocs) / kCalls;
}

}  // namespace

BENCHMARK(BM_DispatchLastEffectVsPlainCompares)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
