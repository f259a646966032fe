// The view renderer's entity draw lists over 500 visible leaves, each
// holding 1, 8 or 64 translucent renderables: the full build (translucent
// leaves assigned, each leaf's renderables collected, each leaf's
// translucent entries sorted by depth) against its baseline, the same
// gathering without the sort. Reports the allocations per build once the
// lists have grown (expected 0). A group holds at most 4,096 entries, so at
// 64 per leaf the later leaves' entries are dropped in both runs alike.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "alloccount.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostrenderable.h"
#include "render/clientleafsystem.h"
#include "render/renderlist.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

namespace {

constexpr int32_t kGridX = 25;
constexpr int32_t kGridY = 20;  // 500 leaves, all visible
constexpr float kLeafSize = 64.0f;
constexpr int32_t kWarmupFrames = 8;

uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// 500 leaves with `perLeaf` small translucent renderables strewn inside
// each, registered with the module's leaf system, and the eye at one corner
// looking across.
struct Scene {
    explicit Scene(int32_t perLeaf) {
        world.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(kLeafSize, kLeafSize, 256.0f), kGridX, kGridY, 1);
        world.SetAllLeavesVisible();
        engineClient.AttachLeafWorld(&world);
        renderView.AttachLeafWorld(&world);
        renderView.LogWorldCalls(false);
        g_pEngineClient = &engineClient;
        g_pRenderView = &renderView;
        g_pModelInfo = &models;
        const model_t* model =
            models.GetModel(models.AddStudio("models/ants/worker.mdl", Vector(-2, -2, 0), Vector(2, 2, 4)));

        CClientLeafSystem& system = *ClientLeafSystem();
        system.LevelInitBeforeEntities();
        uint32_t seed = 4321;
        for (int32_t y = 0; y < kGridY; ++y) {
            for (int32_t x = 0; x < kGridX; ++x) {
                for (int32_t i = 0; i < perLeaf; ++i) {
                    // Inside the cell, clear of its faces, in random depth order.
                    const float px = (static_cast<float>(x) + 0.1f + 0.8f * static_cast<float>(NextRandom(seed) % 1000) / 1000.0f) * kLeafSize;
                    const float py = (static_cast<float>(y) + 0.1f + 0.8f * static_cast<float>(NextRandom(seed) % 1000) / 1000.0f) * kLeafSize;
                    renderables.push_back(std::make_unique<host::HostRenderable>(
                        Vector(px, py, 100.0f), Vector(-2, -2, 0), Vector(2, 2, 4), model));
                    host::HostRenderable& r = *renderables.back();
                    r.SetTransparent(true);
                    r.SetBlend(128);
                    r.LeafHandleRef() = system.RegisterEngineRenderable(&r, false);
                    system.ChangeGroup(r.Handle(), RENDER_GROUP_TRANSLUCENT_ENTITY);
                    system.MarkRenderableMoved(r.Handle());
                }
            }
        }
        system.PreRender();
        View_SetupCurrentView(Vector(-10.0f, -10.0f, 100.0f), QAngle(0.0f, 40.0f, 0.0f), VIEW_MAIN);

        leaves.list = WorldListInfo{-1, 0, static_cast<int32_t>(world.VisibleLeaves().size()), nullptr};
        leafData.resize(world.VisibleLeaves().size());
        leaves.list.leafData = leafData.data();
        renderView.BuildWorldLists(leaves.list, 0, -1, nullptr);
    }
    ~Scene() {
        ClientLeafSystem()->LevelShutdownAfterEntities();
        g_pEngineClient = nullptr;
        g_pRenderView = nullptr;
        g_pModelInfo = nullptr;
    }

    host::LeafWorld world;
    host::FakeEngineClient engineClient;
    host::FakeRenderView renderView;
    host::ModelTable models;
    std::vector<std::unique_ptr<host::HostRenderable>> renderables;
    std::vector<WorldListLeafData> leafData;
    FilteredWorldList leaves;
};

void Report(benchmark::State& state, int64_t before, const CRenderList& list) {
    state.counters["allocs_per_iter"] = benchmark::Counter(static_cast<double>(BenchAllocations() - before) /
                                                           static_cast<double>(state.iterations()));
    state.counters["translucent"] = static_cast<double>(list.counts[RENDER_GROUP_TRANSLUCENT_ENTITY]);
}

void BM_BuildEntityDrawLists(benchmark::State& state) {
    Scene scene(static_cast<int32_t>(state.range(0)));
    CViewRender renderer;
    auto list = std::make_unique<CRenderList>();
    for (int32_t i = 0; i < kWarmupFrames; ++i) renderer.BuildEntityDrawLists(nullptr, scene.leaves.list, *list);
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        renderer.BuildEntityDrawLists(nullptr, scene.leaves.list, *list);
        benchmark::DoNotOptimize(list->counts[RENDER_GROUP_TRANSLUCENT_ENTITY]);
    }
    Report(state, before, *list);
}
BENCHMARK(BM_BuildEntityDrawLists)->Arg(1)->Arg(8)->Arg(64);

// The same gathering the leaf system does for the build, without sorting.
void BM_BaselineGatherUnsorted(benchmark::State& state) {
    Scene scene(static_cast<int32_t>(state.range(0)));
    CClientLeafSystem& system = *ClientLeafSystem();
    auto list = std::make_unique<CRenderList>();
    std::vector<uint16_t> numbers;
    for (int32_t i = 0; i < scene.leaves.list.leafCount; ++i) numbers.push_back(scene.leaves.list.leafData[i].leafIndex);
    const int32_t count = static_cast<int32_t>(numbers.size());
    int32_t stamp = 1;
    auto gather = [&] {
        list->ClearCounts();
        system.AssignTranslucentLeaves(count, numbers.data(), 0, stamp);
        const LeafCollectInfo info{list.get(), stamp, 0, 0};
        for (int32_t i = 0; i < count; ++i) system.CollectLeafRenderables(numbers[static_cast<size_t>(i)], i, info);
        ++stamp;
    };
    for (int32_t i = 0; i < kWarmupFrames; ++i) gather();
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        gather();
        benchmark::DoNotOptimize(list->counts[RENDER_GROUP_TRANSLUCENT_ENTITY]);
    }
    Report(state, before, *list);
}
BENCHMARK(BM_BaselineGatherUnsorted)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
