// A list of 10,000 items in 6 columns (600 x 400, two text columns, two
// integer columns, one image column, one column of repeated words).
// Counters:
// - "add_10k_ms": adding the 10,000 items, each indexed in every column;
// - "click_vs_pair_sort": one header click (the rank walks and the row sort)
//   over one std::sort of 10,000 shuffled integer pairs, the quickest of 20
//   each in the same run, processor time (target at most 6);
// - "allocs_per_paint": allocations of one paint of a page, rasteriser off,
//   once warm (target 0);
// - "shift_10k_vs_5k": a shift-click from the first to the last row,
//   selecting every row, at 10,000 rows over 5,000 (target at most 2.5:
//   linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "lattice/keyvalues.h"
#include "tessel/keycode.h"
#include "tessel/listpanel.h"
#include "tessel/panel.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kItems = 10000;
constexpr int32_t kRuns = 20;

double CpuNs(std::clock_t start, std::clock_t end) {
    return static_cast<double>(end - start) * 1e9 / static_cast<double>(CLOCKS_PER_SEC);
}

// A small deterministic generator: the same lists on every run.
uint32_t Mix(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7feb352dU;
    n ^= n >> 15;
    n *= 0x846ca68bU;
    n ^= n >> 16;
    return n;
}

struct World {
    World() {
        engine.surface.SetScreenSize(1024, 768);
        engine.surface.SetRasterise(false);
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        root = new tessel::Panel(nullptr, "root");
        root->SetRect(0, 0, 1024, 768);
        root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        list = new tessel::ListPanel(root, "list");
        list->SetRect(10, 10, 600, 400);
        list->AddColumn(0, "name", "Name", 120, 0);
        list->AddColumn(1, "size", "Size", 80, 0);
        list->AddColumn(2, "kind", "Kind", 80, 0);
        list->AddColumn(3, "when", "When", 100, 0);
        list->AddColumn(4, "icon", "", 24, tessel::ListPanel::COLUMN_IMAGE);
        list->AddColumn(5, "note", "Note", 160, tessel::ListPanel::COLUMN_RESIZEWITHWINDOW);
        static const char* const kKinds[] = {"folder", "text", "image", "sound", "model"};
        for (int32_t i = 0; i < kItems; ++i) {
            KeyValues* data = new KeyValues("item");
            char name[32];
            std::snprintf(name, sizeof(name), "file_%08x", Mix(static_cast<uint32_t>(i)));
            data->SetString("name", name);
            data->SetInt("size", static_cast<int32_t>(Mix(static_cast<uint32_t>(i) + 77u) % 100000));
            data->SetString("kind", kKinds[Mix(static_cast<uint32_t>(i) + 5u) % 5]);
            data->SetInt("when", static_cast<int32_t>(Mix(static_cast<uint32_t>(i) + 911u) & 0x7fffffff));
            data->SetInt("icon", 0);
            data->SetString("note", i % 3 ? "kept" : "changed");
            records.push_back(data);
        }
        engine.guiPump.RunFrame(15);
    }
    ~World() {
        for (KeyValues* data : records) data->Destroy();
        delete root;
        ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // Empties the list and adds the first `count` records; processor ns.
    double Fill(int32_t count) {
        list->ClearItems();
        const std::clock_t start = std::clock();
        for (int32_t i = 0; i < count; ++i) list->AddItem(records[static_cast<size_t>(i)], 0, false, false);
        const double ns = CpuNs(start, std::clock());
        engine.guiPump.RunFrame(15);
        return ns;
    }

    void Paint() {
        engine.surface.BeginFrame();
        engine.surface.PushMakeCurrent(list->GetHandle(), false);
        list->Paint();
        engine.surface.PopMakeCurrent(list->GetHandle());
    }

    // Selects the first row, shows the last page and shift-clicks the last
    // row; processor ns of the press alone. False when the press did not
    // select every row.
    bool ShiftClickAll(double& ns) {
        const int32_t count = list->GetItemCount();
        list->SelectOnly(list->GetItemIDAtRow(0));
        list->GetVerticalScrollBar()->SetValue(count);
        engine.guiPump.RunFrame(15);
        int32_t x = 0, y = 0, wide = 0, tall = 0;
        if (!list->CellBounds(count - 1, 0, x, y, wide, tall)) return false;
        x += wide / 2;
        y += tall / 2;
        list->LocalToScreen(x, y);
        engine.input.SetCursorPos(x, y);
        engine.input.KeyPressed(tessel::KEY_LSHIFT);
        const std::clock_t start = std::clock();
        list->HandleMousePressed(tessel::MOUSE_LEFT);
        ns = CpuNs(start, std::clock());
        engine.input.KeyReleased(tessel::KEY_LSHIFT);
        engine.toolkit.DeliverDuePosts();
        return list->GetSelectedCount() == count;
    }

    host::FakeEngine engine;
    tessel::Panel* root = nullptr;
    tessel::ListPanel* list = nullptr;
    std::vector<KeyValues*> records;
};

void BM_AddItems(benchmark::State& state) {
    World world;
    double best = 1e300;
    for (auto _ : state) best = std::min(best, world.Fill(kItems));
    state.counters["add_10k_ms"] = best / 1e6;
}
BENCHMARK(BM_AddItems)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HeaderClick(benchmark::State& state) {
    World world;
    world.Fill(kItems);
    std::vector<std::pair<int32_t, int32_t>> shuffled(kItems), pairs(kItems);
    for (int32_t i = 0; i < kItems; ++i)
        shuffled[static_cast<size_t>(i)] = {static_cast<int32_t>(Mix(static_cast<uint32_t>(i) * 3u) % 5000),
                                            static_cast<int32_t>(Mix(static_cast<uint32_t>(i) * 3u + 1u))};
    // Clicks move between columns, so every sort has a new order to make.
    static const int32_t kColumns[] = {0, 1, 3, 2, 0, 3, 1};
    double bestClick = 1e300, bestPairs = 1e300;
    int32_t n = 0;
    for (auto _ : state) {
        const int32_t column = kColumns[n++ % 7];
        std::clock_t start = std::clock();
        world.list->OnSetSortColumn(column);
        bestClick = std::min(bestClick, CpuNs(start, std::clock()));

        pairs = shuffled;
        start = std::clock();
        std::sort(pairs.begin(), pairs.end());
        bestPairs = std::min(bestPairs, CpuNs(start, std::clock()));
        benchmark::DoNotOptimize(pairs.data());
    }
    state.counters["click_us"] = bestClick / 1e3;
    state.counters["pair_sort_us"] = bestPairs / 1e3;
    state.counters["click_vs_pair_sort"] = bestClick / bestPairs;
}
BENCHMARK(BM_HeaderClick)->Unit(benchmark::kMicrosecond)->Iterations(kRuns);

void BM_PaintPage(benchmark::State& state) {
    World world;
    world.Fill(kItems);
    world.list->OnSetSortColumn(0);
    world.engine.guiPump.RunFrame(15);
    world.Paint();
    int64_t allocations = 0;
    int64_t paints = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        world.Paint();
        allocations += BenchAllocations() - before;
        ++paints;
    }
    state.counters["allocs_per_paint"] = static_cast<double>(allocations) / static_cast<double>(paints);
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMicrosecond);

void BM_ShiftClickAll(benchmark::State& state) {
    World world;
    double best5k = 1e300, best10k = 1e300;
    for (auto _ : state) {
        double ns = 0.0;
        world.Fill(kItems / 2);
        if (!world.ShiftClickAll(ns)) {
            state.SkipWithError("the shift-click did not select every row");
            return;
        }
        best5k = std::min(best5k, ns);
        world.Fill(kItems);
        if (!world.ShiftClickAll(ns)) {
            state.SkipWithError("the shift-click did not select every row");
            return;
        }
        best10k = std::min(best10k, ns);
    }
    state.counters["shift_10k_us"] = best10k / 1e3;
    state.counters["shift_10k_vs_5k"] = best10k / best5k;
}
BENCHMARK(BM_ShiftClickAll)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
