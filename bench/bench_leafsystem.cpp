// The leaf system's two per-frame jobs in a 32 x 32-leaf world: refiling
// 2,000 renderables that all moved (pre-render), and building a render list
// over 500 visible leaves. Beside each, its baseline: the same leaves
// enumerated into a preallocated array (the engine's box queries for the
// refile; every visible leaf's renderables copied out for the list), and for
// the list two more: each visible renderable asked once for what the build
// asks it, and the build's own work done from flat tables. Reports the
// allocations made per iteration once the pools have grown (expected 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "alloccount.h"
#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostrenderable.h"
#include "plinth/memalloc.h"
#include "render/clientleafsystem.h"
#include "render/renderlist.h"

namespace {

int64_t Allocations() { return BenchAllocations(); }

constexpr int32_t kGrid = 32;
constexpr float kLeafSize = 64.0f;
constexpr int32_t kRenderables = 2000;
constexpr int32_t kVisibleLeaves = 500;
constexpr int32_t kWarmupFrames = 8;

// Small and deterministic: positions must be the same in every run.
uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Collects leaf numbers into a caller-owned array.
class ArrayLeafEnumerator final : public ISpatialLeafEnumerator {
public:
    ArrayLeafEnumerator(int32_t* leaves, int32_t capacity) : m_leaves(leaves), m_capacity(capacity) {}
    bool VisitLeaf(int32_t leaf, int32_t) override {
        if (m_count < m_capacity) m_leaves[m_count++] = leaf;
        return true;
    }
    void Reset() { m_count = 0; }
    int32_t Count() const { return m_count; }

private:
    int32_t* m_leaves;
    int32_t m_capacity;
    int32_t m_count = 0;
};

// The engine's world, 2,000 studio models strewn over it, and the client's
// leaf system with all of them registered and filed.
struct Scene {
    Scene() {
        world.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(kLeafSize, kLeafSize, 256.0f), kGrid, kGrid, 1);
        std::vector<int32_t> visible;
        for (int32_t i = 0; i < kVisibleLeaves; ++i) visible.push_back(i);
        world.SetVisibleLeaves(visible);
        engineClient.AttachLeafWorld(&world);
        renderView.AttachLeafWorld(&world);
        g_pEngineClient = &engineClient;
        g_pRenderView = &renderView;
        g_pModelInfo = &models;
        const model_t* model = models.GetModel(
            models.AddStudio("models/ants/worker.mdl", Vector(-20, -20, 0), Vector(20, 20, 60)));

        system.LevelInitBeforeEntities();
        uint32_t seed = 12345;
        const float span = kGrid * kLeafSize;
        for (int32_t i = 0; i < kRenderables; ++i) {
            const float x = static_cast<float>(NextRandom(seed) % 100000) / 100000.0f * span;
            const float y = static_cast<float>(NextRandom(seed) % 100000) / 100000.0f * span;
            renderables.push_back(std::make_unique<host::HostRenderable>(
                Vector(x, y, 10.0f), Vector(-20, -20, 0), Vector(20, 20, 60), model));
            host::HostRenderable& r = *renderables.back();
            r.LeafHandleRef() = system.RegisterEngineRenderable(&r, false);
        }
        // Every few renderables is translucent, as particles and glass are.
        for (int32_t i = 0; i < kRenderables; i += 7) {
            renderables[static_cast<size_t>(i)]->SetTransparent(true);
            system.ChangeGroup(renderables[static_cast<size_t>(i)]->Handle(),
                               RENDER_GROUP_TRANSLUCENT_ENTITY);
        }
        MoveAll(0);
        system.PreRender();
    }
    ~Scene() {
        system.LevelShutdownAfterEntities();
        g_pEngineClient = nullptr;
        g_pRenderView = nullptr;
        g_pModelInfo = nullptr;
    }

    // Every renderable steps back and forth by a quarter leaf.
    void MoveAll(int32_t frame) {
        const float step = (frame & 1) ? kLeafSize * 0.25f : -kLeafSize * 0.25f;
        for (auto& r : renderables) {
            r->SetOrigin(r->Origin() + Vector(step, 0.0f, 0.0f));
            system.MarkRenderableMoved(r->Handle());
        }
    }

    host::LeafWorld world;
    host::FakeEngineClient engineClient;
    host::FakeRenderView renderView;
    host::ModelTable models;
    CClientLeafSystem system;
    std::vector<std::unique_ptr<host::HostRenderable>> renderables;
};

void SetAllocationCounter(benchmark::State& state, int64_t before) {
    state.counters["allocs_per_iter"] = benchmark::Counter(static_cast<double>(Allocations() - before) /
                                                           static_cast<double>(state.iterations()));
}

void BM_PreRenderRefile2000(benchmark::State& state) {
    Scene scene;
    int32_t frame = 1;
    for (; frame <= kWarmupFrames; ++frame) {
        scene.MoveAll(frame);
        scene.system.PreRender();
    }
    const int64_t before = Allocations();
    for (auto _ : state) {
        state.PauseTiming();
        scene.MoveAll(frame++);
        state.ResumeTiming();
        scene.system.PreRender();
    }
    SetAllocationCounter(state, before);
    state.counters["links"] = static_cast<double>(scene.system.RenderableLeafLinks());
}
BENCHMARK(BM_PreRenderRefile2000);

// The engine's part of the same refile: each box's leaves into an array.
void BM_BaselineEnumerateBoxLeaves2000(benchmark::State& state) {
    Scene scene;
    static int32_t s_leaves[kRenderables * 16];
    ArrayLeafEnumerator collect(s_leaves, kRenderables * 16);
    const int64_t before = Allocations();
    for (auto _ : state) {
        collect.Reset();
        for (auto& r : scene.renderables) {
            Vector mins, maxs;
            r->GetDrawBoundsInWorld(mins, maxs);
            scene.world.EnumerateLeavesInBox(mins, maxs, &collect, 0);
        }
        benchmark::DoNotOptimize(collect.Count());
    }
    SetAllocationCounter(state, before);
    state.counters["links"] = static_cast<double>(collect.Count());
}
BENCHMARK(BM_BaselineEnumerateBoxLeaves2000);

void BM_RenderListBuild500Leaves(benchmark::State& state) {
    Scene scene;
    auto list = std::make_unique<CRenderList>();
    const std::vector<uint16_t>& leaves = scene.world.VisibleLeaves();
    const int32_t count = static_cast<int32_t>(leaves.size());
    int32_t stamp = 1;
    auto build = [&] {
        list->ClearCounts();
        scene.system.AssignTranslucentLeaves(count, leaves.data(), 0, stamp);
        const LeafCollectInfo info{list.get(), stamp, 0, 0};
        for (int32_t i = 0; i < count; ++i)
            scene.system.CollectLeafRenderables(leaves[static_cast<size_t>(i)], i, info);
        ++stamp;
    };
    for (int32_t i = 0; i < kWarmupFrames; ++i) build();
    const int64_t before = Allocations();
    for (auto _ : state) {
        build();
        benchmark::DoNotOptimize(list->counts[0]);
    }
    SetAllocationCounter(state, before);
    int32_t entries = 0;
    for (int32_t n : list->counts) entries += n;
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_RenderListBuild500Leaves);

// The same leaves' renderables copied into a preallocated array, from a
// flat per-leaf table built beforehand.
void BM_BaselineCopyLeafRenderables500(benchmark::State& state) {
    Scene scene;
    std::vector<int32_t> firstOfLeaf;
    std::vector<IClientRenderable*> byLeaf;
    for (uint16_t leaf : scene.world.VisibleLeaves()) {
        firstOfLeaf.push_back(static_cast<int32_t>(byLeaf.size()));
        for (auto& r : scene.renderables) {
            Vector mins, maxs;
            r->GetDrawBoundsInWorld(mins, maxs);
            for (int32_t touched : scene.world.LeavesInBox(mins, maxs))
                if (touched == leaf) byLeaf.push_back(r.get());
        }
    }
    firstOfLeaf.push_back(static_cast<int32_t>(byLeaf.size()));
    std::vector<RenderListEntry> out(byLeaf.size() + 1);
    const int64_t before = Allocations();
    for (auto _ : state) {
        int32_t n = 0;
        for (size_t leaf = 0; leaf + 1 < firstOfLeaf.size(); ++leaf)
            for (int32_t i = firstOfLeaf[leaf]; i < firstOfLeaf[leaf + 1]; ++i)
                out[static_cast<size_t>(n++)] =
                    RenderListEntry{byLeaf[static_cast<size_t>(i)], static_cast<uint16_t>(leaf), 0, 0};
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(n);
    }
    SetAllocationCounter(state, before);
    state.counters["entries"] = static_cast<double>(byLeaf.size());
}
BENCHMARK(BM_BaselineCopyLeafRenderables500);

// The least any render-list build over these leaves must do, from a flat
// table of the visible leaves' renderables, each listed once: refresh and
// read each one's blend, take its world bounds, and ask the engine to cull
// and occlusion-test the box, all through the same interfaces the build
// uses. The copy above touches no renderable at all, so each renderable the
// build must ask is a cache miss the copy never pays; the build's own
// bookkeeping (leaf links, records, stamps) is what it costs over this.
void BM_BaselineAskEachRenderable500(benchmark::State& state) {
    Scene scene;
    std::vector<IClientRenderable*> once;
    for (uint16_t leaf : scene.world.VisibleLeaves()) {
        for (auto& r : scene.renderables) {
            Vector mins, maxs;
            r->GetDrawBoundsInWorld(mins, maxs);
            for (int32_t touched : scene.world.LeavesInBox(mins, maxs))
                if (touched == leaf && std::find(once.begin(), once.end(), r.get()) == once.end())
                    once.push_back(r.get());
        }
    }
    std::vector<RenderListEntry> out(once.size() + 1);
    IVEngineClient* engine = g_pEngineClient;
    const int64_t before = Allocations();
    for (auto _ : state) {
        int32_t n = 0;
        for (IClientRenderable* r : once) {
            r->UpdateFxBlend();
            if (r->ReadFxBlend() == 0) continue;
            Vector mins, maxs;
            r->GetDrawBoundsInWorld(mins, maxs);
            if (engine->CullBox(mins, maxs) || engine->IsOccluded(mins, maxs)) continue;
            out[static_cast<size_t>(n++)] = RenderListEntry{r, 0, 0, 0};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(n);
    }
    SetAllocationCounter(state, before);
    state.counters["renderables"] = static_cast<double>(once.size());
}
BENCHMARK(BM_BaselineAskEachRenderable500);

// The build's own work over the same leaves with no leaf system at all, from
// flat tables built beforehand: every (leaf, renderable) link in leaf order
// and a stamp array indexed by renderable. The list's result needs two passes
// over the links: which leaf a translucent renderable is drawn in is known
// only once every visible leaf was seen, and every blend is refreshed before
// any is read, because one renderable's blend may follow another's (a view
// model reads its owner's). So each renderable is reached twice, in leaf
// order, behind a first-visit test, which is what the ask-each baseline never
// pays; what the build costs over this is its records and its index of leaves.
void BM_BaselineSameWorkFromFlatLinks500(benchmark::State& state) {
    Scene scene;
    struct Link {
        host::HostRenderable* renderable;
        int32_t index;
        uint16_t leaf;
        bool translucent;
    };
    std::vector<Link> links;
    for (uint16_t leaf : scene.world.VisibleLeaves()) {
        for (size_t i = 0; i < scene.renderables.size(); ++i) {
            host::HostRenderable* r = scene.renderables[i].get();
            Vector mins, maxs;
            r->GetDrawBoundsInWorld(mins, maxs);
            for (int32_t touched : scene.world.LeavesInBox(mins, maxs))
                if (touched == leaf)
                    links.push_back(Link{r, static_cast<int32_t>(i), leaf, i % 7 == 0});
        }
    }
    std::vector<int32_t> refreshStamp(scene.renderables.size(), 0);
    std::vector<int32_t> listStamp(scene.renderables.size(), 0);
    std::vector<uint16_t> renderLeaf(scene.renderables.size(), 0);
    std::vector<RenderListEntry> out(links.size() + 1);
    IVEngineClient* engine = g_pEngineClient;
    int32_t key = 1;
    const int64_t before = Allocations();
    for (auto _ : state) {
        for (const Link& link : links) {
            if (refreshStamp[static_cast<size_t>(link.index)] != key) {
                link.renderable->UpdateFxBlend();
                if (link.translucent) renderLeaf[static_cast<size_t>(link.index)] = link.leaf;
                refreshStamp[static_cast<size_t>(link.index)] = key;
            }
        }
        int32_t n = 0;
        for (const Link& link : links) {
            if (link.translucent) {
                if (renderLeaf[static_cast<size_t>(link.index)] != link.leaf) continue;
            } else {
                if (listStamp[static_cast<size_t>(link.index)] == key) continue;
                listStamp[static_cast<size_t>(link.index)] = key;
            }
            IClientRenderable* r = link.renderable;
            if (r->ReadFxBlend() == 0) continue;
            Vector mins, maxs;
            r->GetDrawBoundsInWorld(mins, maxs);
            if (engine->CullBox(mins, maxs) || engine->IsOccluded(mins, maxs)) continue;
            out[static_cast<size_t>(n++)] = RenderListEntry{r, link.leaf, 0, 0};
        }
        ++key;
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(n);
    }
    SetAllocationCounter(state, before);
    state.counters["links"] = static_cast<double>(links.size());
}
BENCHMARK(BM_BaselineSameWorkFromFlatLinks500);

}  // namespace

BENCHMARK_MAIN();
