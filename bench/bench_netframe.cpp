// A steady frame of a level with networked entities, as qmhost --net-entities
// N --steady runs it: the client module loaded the way the engine loads it,
// N entities of server class "CBaseEntity" moving with every network update
// (every third frame) and now and then leaving the view, no scripted scenes.
// The level's first second is run before timing, so every frame timed is a
// steady one.
//
// Each iteration is one frame; its time is the client module's, summed around
// the host's calls into it (manual time), so the host's own decoding and
// fakes stay out. Counters: the module's mean and 99th-percentile time per
// frame (ms), the host's mean (ms), the module's allocations per frame
// (expected 0) and, against the level without entities run in the same
// program as the baseline, the module's cost per entity (microseconds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "host/hostmodule.h"
#include "host/session.h"
#include "host/steadylevel.h"

namespace {

// Frames timed per level: 20 network updates' worth of each entity's view
// cycle, so that leaving and coming back are among them.
constexpr int64_t kTimedFrames = 600;
// The level's first second (at 0.015 s a frame), before any timing.
constexpr int32_t kSettleFrames = 67;

double g_BaselineMs = -1.0;

void BM_NetFrame(benchmark::State& state) {
    const int32_t entities = static_cast<int32_t>(state.range(0));
    host::HostModule client;
    if (!client.Load(host::DefaultBinDir(), "client")) {
        state.SkipWithError(client.Error().c_str());
        return;
    }
    std::vector<int64_t> module, host;
    module.reserve(kTimedFrames);
    host.reserve(kTimedFrames);
    int64_t allocs = 0;
    {
        host::SteadyLevel level(client);
        if (!level.Start(entities, nullptr)) {
            state.SkipWithError("the level did not start");
            return;
        }
        for (int32_t i = 0; i < kSettleFrames; ++i) level.RunFrame();
        const int64_t before = level.ModuleAllocations();
        for (auto _ : state) {
            level.RunFrame();
            module.push_back(level.LastModuleNanos());
            host.push_back(level.LastFrameNanos() - level.LastModuleNanos());
            state.SetIterationTime(static_cast<double>(level.LastModuleNanos()) * 1e-9);
        }
        allocs = level.ModuleAllocations() - before;
    }
    client.Unload();
    const host::FrameTimeSummary m = host::SummariseFrameTimes(module);
    const host::FrameTimeSummary h = host::SummariseFrameTimes(host);
    state.counters["module_ms_mean"] = m.meanMs;
    state.counters["module_ms_p99"] = m.p99Ms;
    state.counters["host_ms_mean"] = h.meanMs;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
    if (entities == 0) {
        g_BaselineMs = m.meanMs;
    } else if (g_BaselineMs >= 0.0) {
        state.counters["module_us_per_entity"] = (m.meanMs - g_BaselineMs) * 1000.0 / entities;
    }
}
// The level without entities first: the baseline of the others.
BENCHMARK(BM_NetFrame)
    ->Arg(0)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(kTimedFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
