// Tree view and panel list layout.
// Counters:
// - "layout_1k_us", "layout_10k_us": one layout of a tree of 1,000 and of
//   10,000 expanded items (a root, 100 branches, leaves under them),
//   scrolled to the last page, the quickest of the runs;
// - "layout_10k_vs_1k": their ratio;
// - "walk_1k_us", "walk_10k_us", "walk_10k_vs_1k": a plain depth-first walk
//   over the same nodes reading what the layout must read of each (expanded
//   flag, children, item and parent index), twice as the layout walks. It
//   does the least any layout can, so its ratio is what linear growth costs
//   on this machine: a thousand nodes stay in a core's own cache, ten
//   thousand do not, and every node read then waits on the shared cache or
//   memory;
// - "layout_vs_walk_growth": layout_10k_vs_1k over walk_10k_vs_1k (target
//   at most 1.2: the layout grows like the walk, with the 12-for-10 margin
//   linear growth was given);
// - "find_1k_us", "find_10k_us", "find_10k_vs_1k": the same for finding
//   the item under the cursor at every row of the last page, the layout
//   current (target at most 12);
// - "find_stale_1k_us", "find_stale_10k_us", "find_stale_10k_vs_1k": the
//   same with a layout pending, which walks the rows;
// - "panel_list_1k_us": one layout of a panel list of 1,000 rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>

#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "lattice/keyvalues.h"
#include "tessel/panel.h"
#include "tessel/panellistpanel.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"
#include "tessel/treenode.h"
#include "tessel/treeview.h"

namespace {

constexpr int32_t kRuns = 15;
constexpr int32_t kBranches = 100;

double CpuNs(std::clock_t start, std::clock_t end) {
    return static_cast<double>(end - start) * 1e9 / static_cast<double>(CLOCKS_PER_SEC);
}

struct World {
    World() {
        engine.surface.SetScreenSize(1024, 768);
        engine.surface.SetRasterise(false);
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        root = new tessel::Panel(nullptr, "root");
        root->SetRect(0, 0, 1024, 768);
        root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        engine.guiPump.RunFrame(16);
    }
    ~World() {
        delete root;
        engine.toolkit.RunDeferredDeletes();
        ClientGui_Shutdown();
    }
    host::FakeEngine engine;
    tessel::Panel* root = nullptr;
};

World& TheWorld() {
    static World world;
    return world;
}

// A tree of `items` expanded items, laid out once and scrolled to its end.
tessel::TreeView* BuildTree(int32_t items) {
    World& world = TheWorld();
    auto* tree = new tessel::TreeView(world.root, "tree");
    tree->SetRect(0, 0, 400, 600);
    world.engine.guiPump.RunFrame(16);
    KeyValues* data = new KeyValues("item", "Text", "node");
    const int32_t top = tree->AddItem(data, -1);
    const int32_t leaves = items - 1 - kBranches;
    for (int32_t b = 0; b < kBranches; ++b) {
        const int32_t branch = tree->AddItem(data, top);
        const int32_t count = leaves / kBranches + (b < leaves % kBranches ? 1 : 0);
        for (int32_t l = 0; l < count; ++l) tree->AddItem(data, branch);
        tree->ExpandItem(branch, true);
    }
    data->Destroy();
    tree->ExpandItem(top, true);
    world.engine.guiPump.RunFrame(16);
    tree->ScheduleLayout(true);
    tree->GetVerticalScrollBar()->SetValue(1 << 30);
    tree->ScheduleLayout(true);
    return tree;
}

[[gnu::noinline]] double BestLayoutNs(tessel::TreeView* tree) {
    double best = 1e30;
    for (int32_t run = 0; run < kRuns; ++run) {
        const std::clock_t start = std::clock();
        tree->ScheduleLayout(true);
        const double ns = CpuNs(start, std::clock());
        if (ns < best) best = ns;
    }
    return best;
}

// The least a layout reads of each node, in the order it reads it: one walk
// counting the rows, one placing them.
int32_t CountRows(tessel::TreeNode* node) {
    int32_t rows = 1;
    if (node->IsExpanded())
        for (tessel::TreeNode* child : node->Children()) rows += CountRows(child);
    return rows;
}

void VisitRows(tessel::TreeNode* node, int64_t& sum) {
    sum += node->GetItemIndex() + node->GetParentIndex();
    if (node->IsExpanded())
        for (tessel::TreeNode* child : node->Children()) VisitRows(child, sum);
}

// The walks are timed ten at a time: a thousand nodes take a few
// microseconds, near the processor clock's step.
double BestWalkNs(tessel::TreeView* tree) {
    constexpr int32_t kWalksPerRun = 10;
    double best = 1e30;
    for (int32_t run = 0; run < kRuns; ++run) {
        const std::clock_t start = std::clock();
        for (int32_t walk = 0; walk < kWalksPerRun; ++walk) {
            int64_t sum = CountRows(tree->GetRootNode());
            VisitRows(tree->GetRootNode(), sum);
            benchmark::DoNotOptimize(sum);
        }
        const double ns = CpuNs(start, std::clock()) / kWalksPerRun;
        if (ns < best) best = ns;
    }
    return best;
}

double BestFindNs(tessel::TreeView* tree, int32_t* found) {
    // The view's size is asked once: the engine's own lookups are not what
    // is measured.
    const int32_t tall = tree->GetHeight(), step = tree->GetRowHeight();
    double best = 1e30;
    for (int32_t run = 0; run < kRuns; ++run) {
        const std::clock_t start = std::clock();
        for (int32_t y = 0; y < tall; y += step)
            if (tree->FindItemUnderMouse(100, y) >= 0) ++*found;
        const double ns = CpuNs(start, std::clock());
        if (ns < best) best = ns;
    }
    return best;
}

void BM_TreeLayout(benchmark::State& state) {
    std::unique_ptr<tessel::TreeView> small(BuildTree(1000));
    std::unique_ptr<tessel::TreeView> large(BuildTree(10000));
    if (large->GetItemCount() != 10000 || small->GetItemCount() != 1000) {
        state.SkipWithError("the trees are not the sizes asked for");
        return;
    }
    double walkSmall = 0, walkLarge = 0, layoutSmall = 0, layoutLarge = 0, findSmall = 0, findLarge = 0,
           staleSmall = 0, staleLarge = 0;
    int32_t found = 0;
    for (auto _ : state) {
        // In turns, so both see the same machine.
        walkSmall = BestWalkNs(small.get());
        layoutSmall = BestLayoutNs(small.get());
        walkLarge = BestWalkNs(large.get());
        layoutLarge = BestLayoutNs(large.get());
        findSmall = BestFindNs(small.get(), &found);
        findLarge = BestFindNs(large.get(), &found);
        small->ScheduleLayout();
        large->ScheduleLayout();
        staleSmall = BestFindNs(small.get(), &found);
        staleLarge = BestFindNs(large.get(), &found);
    }
    benchmark::DoNotOptimize(found);
    state.counters["layout_1k_us"] = layoutSmall / 1e3;
    state.counters["layout_10k_us"] = layoutLarge / 1e3;
    state.counters["layout_10k_vs_1k"] = layoutLarge / layoutSmall;
    state.counters["walk_1k_us"] = walkSmall / 1e3;
    state.counters["walk_10k_us"] = walkLarge / 1e3;
    state.counters["walk_10k_vs_1k"] = walkLarge / walkSmall;
    state.counters["layout_vs_walk_growth"] = (layoutLarge / layoutSmall) / (walkLarge / walkSmall);
    state.counters["find_1k_us"] = findSmall / 1e3;
    state.counters["find_10k_us"] = findLarge / 1e3;
    state.counters["find_10k_vs_1k"] = findLarge / findSmall;
    state.counters["find_stale_1k_us"] = staleSmall / 1e3;
    state.counters["find_stale_10k_us"] = staleLarge / 1e3;
    state.counters["find_stale_10k_vs_1k"] = staleLarge / staleSmall;
    small.reset();
    large.reset();
    TheWorld().engine.toolkit.RunDeferredDeletes();
}
BENCHMARK(BM_TreeLayout)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PanelListLayout(benchmark::State& state) {
    World& world = TheWorld();
    auto list = std::make_unique<tessel::PanelListPanel>(world.root, "list");
    list->SetRect(0, 0, 400, 600);
    for (int32_t i = 0; i < 1000; ++i) {
        auto* row = new tessel::Panel(nullptr, "row");
        row->SetDimensions(100, 20 + i % 7);
        list->AddItem(i % 3 ? new tessel::Panel(nullptr, "label") : nullptr, row);
    }
    double best = 1e30;
    for (auto _ : state) {
        for (int32_t run = 0; run < kRuns; ++run) {
            const std::clock_t start = std::clock();
            list->DoLayout();
            const double ns = CpuNs(start, std::clock());
            if (ns < best) best = ns;
        }
    }
    state.counters["panel_list_1k_us"] = best / 1e3;
}
BENCHMARK(BM_PanelListLayout)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
