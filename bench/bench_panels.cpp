// The toolkit's panels in the host's panel tree, 1,000 of them: 40 groups of
// a parent and 24 children under one full-screen panel at 1024 x 768.
// - PaintTree through the host's panel service and surface (rasteriser off:
//   the walk and the draw calls, not the pixels); allocations per frame
//   after the first (expected 0).
// - FindPanelAtPoint at random screen points (the same seeded points every
//   run).
// - A prebuilt message dispatched to a handler bound five classes above the
//   receiving class (target under 0.5 us, no allocation).
// - The animation controller's AdvanceTime with 500 running animations of
//   built-in variables (100 panels x xpos, ypos, wide, tall, bgcolor; target
//   under 50 us, no allocation), and with 500 of the published "alpha",
//   whose writes go through a key-value message each (their nodes come
//   from the key-value system's pool once it is warm).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "lattice/keyvalues.h"
#include "tessel/animationcontroller.h"
#include "tessel/messagemap.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kGroups = 40;
constexpr int32_t kChildren = 24;
constexpr int32_t kPanels = kGroups * (kChildren + 1);
static_assert(kPanels == 1000);

struct World {
    World() {
        engine.surface.SetScreenSize(1024, 768);
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        root = new tessel::Panel(nullptr, "root");
        root->SetRect(0, 0, 1024, 768);
        root->SetBackgroundPainted(false);
        for (int32_t g = 0; g < kGroups; ++g) {
            auto* group = new tessel::Panel(root, "group");
            group->SetRect((g % 8) * 128, (g / 8) * 153, 126, 151);
            group->SetBackgroundColor(Color(40 + g * 4, 60, 90, 255));
            for (int32_t c = 0; c < kChildren; ++c) {
                auto* child = new tessel::Panel(group, "child");
                child->SetRect(2 + (c % 4) * 31, 2 + (c / 4) * 24, 30, 23);
                child->SetBackgroundColor(Color(90, 40 + c * 8, 60, 200));
                if (c % 3 == 0) child->SetOpacity(160);
            }
        }
        // Settle schemes and layouts once, as the first frames would.
        engine.guiPump.RunFrame(15);
    }
    ~World() {
        delete root;
        ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // One paint of the tree; true when every panel that paints drew.
    bool Paint() {
        engine.surface.BeginFrame();
        engine.panels.PaintTraverse(root->GetHandle(), true, true);
        return engine.surface.Log().size() == static_cast<size_t>(kGroups * (kChildren + 1));
    }

    host::FakeEngine engine;
    tessel::Panel* root = nullptr;
};

void BM_PaintTree1000Panels(benchmark::State& state) {
    World world;
    world.engine.surface.SetRasterise(false);
    if (!world.Paint()) state.SkipWithError("the tree did not draw every panel");
    const int64_t before = BenchAllocations();
    for (auto _ : state) benchmark::DoNotOptimize(world.Paint());
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["ops"] = static_cast<double>(world.engine.surface.Log().size());
}
BENCHMARK(BM_PaintTree1000Panels)->Unit(benchmark::kMicrosecond);

void BM_FindPanelAtPoint1000Panels(benchmark::State& state) {
    World world;
    std::mt19937 random(67);
    std::uniform_int_distribution<int32_t> xs(0, 1023), ys(0, 767);
    std::vector<std::pair<int32_t, int32_t>> points(4096);
    for (auto& p : points) p = {xs(random), ys(random)};
    size_t i = 0;
    int64_t hits = 0;
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        const auto& p = points[i++ & (points.size() - 1)];
        const tessel::PanelHandle hit = world.root->FindPanelAtPoint(p.first, p.second, false);
        hits += hit != world.root->GetHandle();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["below_root"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindPanelAtPoint1000Panels)->Unit(benchmark::kNanosecond);

// Six classes below the panel: Level<1> binds the handler, Level<6> receives.
// Each level also binds three messages of its own that the dispatch scans
// past, as real classes do.
template <int N>
const char* LevelName() {
    static const char* const names[] = {"", "BenchLevel1", "BenchLevel2", "BenchLevel3",
                                        "BenchLevel4", "BenchLevel5", "BenchLevel6"};
    return names[N];
}

template <int N, class Base>
class Level : public Base {
public:
    Level() {
        static bool registered = false;
        if (registered) return;
        registered = true;
        tessel::MessageMap* map = GetMessageMap();
        tessel::LinkMessageMap(map, Base::GetMessageMap(), &LevelName<N>);
        tessel::AddMessageBinding<&Level::Decoy>(map, "DecoyA");
        tessel::AddMessageBinding<&Level::DecoyInt>(map, "DecoyB", tessel::MessageParamType::Int, "n");
        tessel::AddMessageBinding<&Level::Decoy>(map, "DecoyC");
    }
    tessel::MessageMap* GetMessageMap() override {
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap(LevelName<N>());
        return map;
    }
    void Decoy() {}
    void DecoyInt(int32_t) {}
};

class Bound : public tessel::Panel {
public:
    Bound() {
        static bool registered = false;
        if (registered) return;
        registered = true;
        tessel::MessageMap* map = GetMessageMap();
        tessel::LinkMessageMap(map, Panel::GetMessageMap(), &LevelName<1>);
        tessel::AddMessageBinding<&Bound::Hit>(map, "Hit", tessel::MessageParamType::Int, "n");
    }
    tessel::MessageMap* GetMessageMap() override {
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap(LevelName<1>());
        return map;
    }
    void Hit(int32_t n) { total += n; }
    int64_t total = 0;
};

using Receiver = Level<6, Level<5, Level<4, Level<3, Level<2, Bound>>>>>;

void BM_DispatchFiveClassesUp(benchmark::State& state) {
    World world;
    auto* panel = new Receiver;
    KeyValues* message = new KeyValues("Hit", "n", 1);
    panel->OnMessage(message, 0);  // resolves the chain's symbols
    const int64_t before = BenchAllocations();
    for (auto _ : state) panel->OnMessage(message, 0);
    state.counters["allocs_per_call"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    if (panel->total != static_cast<int64_t>(state.iterations()) + 1) state.SkipWithError("the handler missed");
    message->Destroy();
    delete panel;
}
BENCHMARK(BM_DispatchFiveClassesUp)->Unit(benchmark::kNanosecond);

// Durations far beyond the run keep every animation interpolating.
void AnimatePanels(benchmark::State& state, bool builtIn) {
    World world;
    tessel::AnimationController controller(world.root);
    controller.AdvanceTime(0.0f);
    const char* const variables[] = {"xpos", "ypos", "wide", "tall", "bgcolor"};
    int32_t panels = 0;
    for (int32_t g = 0; g < world.root->GetChildCount() && controller.RunningCount() < 500; ++g) {
        tessel::Panel* group = world.root->GetChild(g);
        for (int32_t c = 0; c < group->GetChildCount() && controller.RunningCount() < 500; ++c) {
            tessel::Panel* child = group->GetChild(c);
            ++panels;
            if (!builtIn) {
                controller.AnimateVariable(child, "alpha", 20.0f, 0.0f, 1.0e6f, 0);
                continue;
            }
            for (const char* variable : variables) {
                if (variable[0] == 'b')
                    controller.AnimateVariable(child, variable, Color(255, 0, 0, 255), 0.0f, 1.0e6f, 0);
                else
                    controller.AnimateVariable(child, variable, 90.0f, 0.0f, 1.0e6f, 0);
            }
        }
    }
    if (controller.RunningCount() != 500) state.SkipWithError("not 500 animations");
    float time = 0.0f;
    controller.AdvanceTime(time += 0.001f);  // start values captured
    const int64_t before = BenchAllocations();
    for (auto _ : state) controller.AdvanceTime(time += 0.001f);
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["running"] = static_cast<double>(controller.RunningCount());
    state.counters["panels"] = static_cast<double>(panels);
}

void BM_Animate500BuiltInVariables(benchmark::State& state) { AnimatePanels(state, true); }
BENCHMARK(BM_Animate500BuiltInVariables)->Unit(benchmark::kMicrosecond);

void BM_Animate500AlphaVariables(benchmark::State& state) { AnimatePanels(state, false); }
BENCHMARK(BM_Animate500AlphaVariables)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
