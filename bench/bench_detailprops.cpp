// Detail props: the per-frame fade pass over 10,000 objects in 500 leaves,
// all inside the visible sphere (target: under 1 ms, no allocation once the
// first frame has run), and the back-to-front sort of one 4096-sprite leaf
// against std::sort on the same entries in the same run (target: within 1.5
// times). The level is loaded from lumps the host's lump writer makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "frame/engineinterfaces.h"
#include "host/detaillumps.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/clientleafsystem.h"
#include "render/detailobjectsystem.h"
#include "render/viewvectors.h"

namespace {

// 25 x 20 leaves of 40 units: the whole grid lies within 700 units of the
// view at its centre, inside the 1200-unit visible distance.
constexpr int32_t kLeavesX = 25;
constexpr int32_t kLeavesY = 20;
constexpr float kLeaf = 40.0f;
constexpr int32_t kObjectsPerLeaf = 20;
constexpr int32_t kSortSprites = 4096;
constexpr int32_t kWarmupFrames = 4;

uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
float Unit(uint32_t& state) { return static_cast<float>(NextRandom(state) & 0xFFFF) / 65536.0f; }

struct DetailLevel {
    DetailLevel() {
        g_pEngineClient = &engine.engineClient;
        g_pModelInfo = &engine.modelInfo;
        g_pModelRender = &engine.modelRender;
        host::RegisterEngineCvars(engine.console);
        g_pCVar = &engine.console;
        materials = &engine.materialSystem;
        g_pMaterialSystem = &engine.materialSystem;
        engine.materialSystem.AddMaterial("detail/detailsprites");
        engine.materialSystem.AddMaterial("debug/debugspritewireframe");
        const Vector origin(-kLeavesX * kLeaf / 2.0f, -kLeavesY * kLeaf / 2.0f, -64.0f);
        engine.leafWorld.BuildGrid(origin, Vector(kLeaf, kLeaf, 128.0f), kLeavesX, kLeavesY, 1);
        ClientLeafSystem()->LevelInitBeforeEntities();
        View_SetupCurrentView(Vector(0.0f, 0.0f, 0.0f), QAngle(), 0);
        cl_detaildist.SetFloatValue(1200.0f);
        cl_detailfade.SetFloatValue(400.0f);

        // Every leaf's objects in a row, leaves in order; a third face the
        // viewer, a third turn upright, the rest stay fixed.
        host::DetailLumpWriter writer;
        writer.sprites.resize(1);
        uint32_t seed = 12345;
        for (int32_t leaf = 0; leaf < kLeavesX * kLeavesY; ++leaf) {
            Vector mins, maxs;
            engine.leafWorld.GetLeafBounds(leaf, mins, maxs);
            for (int32_t k = 0; k < kObjectsPerLeaf; ++k) {
                host::DetailObjectRecord o;
                o.origin = Vector(mins.x + kLeaf * Unit(seed), mins.y + kLeaf * Unit(seed), 0.0f);
                o.leaf = static_cast<uint16_t>(leaf);
                o.orientation = static_cast<uint8_t>(k % 3);
                writer.objects.push_back(o);
            }
        }
        engine.engineClient.SetGameLump(GAMELUMP_DETAIL_PROPS, 4, writer.PropsLump());
        DetailObjectSystem()->LevelInitBeforeEntities();

        // One crowded leaf for the sort: its own level would need its own
        // leaf table, so the entries are made from its objects' distances.
        sortInput.resize(kSortSprites);
        for (int32_t i = 0; i < kSortSprites; ++i) {
            const float x = 600.0f * Unit(seed), y = 600.0f * Unit(seed);
            sortInput[static_cast<size_t>(i)] = DetailSortEntry{i, x * x + y * y};
        }
        scratch = sortInput;
    }

    host::FakeEngine engine;
    std::vector<DetailSortEntry> sortInput;
    std::vector<DetailSortEntry> scratch;
};

DetailLevel& Level() {
    static DetailLevel level;
    return level;
}

void BM_DetailFadePass(benchmark::State& state) {
    DetailLevel& level = Level();
    CDetailObjectSystem* system = DetailObjectSystem();
    for (int32_t i = 0; i < kWarmupFrames; ++i) system->BuildDetailObjectRenderLists();
    for (auto _ : state) system->BuildDetailObjectRenderLists();
    // Counted over frames of its own: the benchmark loop allocates for itself.
    constexpr int32_t kCountedFrames = 200;
    const int64_t before = BenchAllocations();
    const double ns = NanosPerCall([&] { system->BuildDetailObjectRenderLists(); }, kCountedFrames);
    const int64_t allocs = BenchAllocations() - before;
    state.counters["objects"] = static_cast<double>(system->ObjectCount());
    state.counters["leaves"] = static_cast<double>(level.engine.leafWorld.LeafCount());
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / kCountedFrames;
    state.counters["ns_per_frame"] = ns;
}
BENCHMARK(BM_DetailFadePass)->Unit(benchmark::kMicrosecond);

// The sprite sort and std::sort on copies of the same unsorted entries,
// measured back to back; both results must be in the same order of
// distances, or the ratio compares different work.
void BM_DetailSortRatio(benchmark::State& state) {
    DetailLevel& level = Level();
    std::vector<DetailSortEntry>& work = level.scratch;
    auto sortOwn = [&] {
        std::copy(level.sortInput.begin(), level.sortInput.end(), work.begin());
        DetailSprites_Sort(work.data(), kSortSprites);
    };
    auto sortStd = [&] {
        std::copy(level.sortInput.begin(), level.sortInput.end(), work.begin());
        std::sort(work.begin(), work.end(),
                  [](const DetailSortEntry& a, const DetailSortEntry& b) { return a.distanceSqr > b.distanceSqr; });
    };
    double ownNs = 0.0, stdNs = 0.0;
    int64_t allocs = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        ownNs = NanosPerCall(sortOwn, 200);
        allocs = BenchAllocations() - before;
        stdNs = NanosPerCall(sortStd, 200);
    }
    sortOwn();
    std::vector<float> own;
    for (const DetailSortEntry& e : work) own.push_back(e.distanceSqr);
    sortStd();
    bool same = true;
    for (size_t i = 0; i < own.size(); ++i) same = same && own[i] == work[i].distanceSqr;
    if (!same) state.SkipWithError("the two sorts disagree");
    state.counters["sort_ns"] = ownNs;
    state.counters["std_sort_ns"] = stdNs;
    state.counters["sort_vs_std"] = ownNs / stdNs;
    state.counters["sort_allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_DetailSortRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
