// The HUD's per-frame pass over its nineteen elements in a game, with a
// local player that hides nothing: every element is tested, shown and fed
// each frame. Target: median under 10 microseconds in release, and no
// allocation per frame.
#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/hudplayer.h"
#include "hud/clientgui.h"
#include "hud/hudelement.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace {

// The driver's side: held buttons and a full-screen viewport panel.
class BenchFrameLink final : public IHudFrameLink {
public:
    int32_t CurrentButtonBits() override { return 0x41; }
    tessel::Panel* ViewportPanel() override { return viewport; }
    tessel::AnimationController* ViewportAnimator() override { return nullptr; }
    void ApplyHudVisibility() override {}

    tessel::Panel* viewport = nullptr;
};

void BM_HudUpdateFrame(benchmark::State& state) {
    host::FakeEngine engine;
    engine.MakeCurrent();
    if (!ClientGui_Startup(host::FakeEngine::AppSystemFactory())) {
        state.SkipWithError("the GUI did not start");
        return;
    }
    g_pEngineClient = &engine.engineClient;
    g_pGameEventManager = &engine.gameEvents;
    engine.engineClient.SetInGame(true);
    BenchFrameLink link;
    IHudFrameLink* previous = Hud_SetFrameLink(&link);
    {
        tessel::Panel viewport(nullptr, "viewport");
        link.viewport = &viewport;
        host::HudPlayer player;
        CHudElementFactory::CreateAll();
        if (g_HudManager.ElementCount() != 19) state.SkipWithError("the HUD did not make its nineteen elements");

        g_HudManager.UpdateFrame(true);  // the first frame shows the panels
        const int64_t before = BenchAllocations();
        for (auto _ : state) {
            g_HudManager.UpdateFrame(true);
            benchmark::DoNotOptimize(g_HudManager.m_iKeyBits);
        }
        state.counters["allocs_per_frame"] =
            static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
        int32_t active = 0;
        for (int32_t i = 0; i < g_HudManager.ElementCount(); ++i) active += g_HudManager.ElementAt(i)->IsActive();
        state.counters["active_elements"] = active;
        g_HudManager.Shutdown();
    }
    Hud_SetFrameLink(previous);
    engine.toolkit.RunDeferredDeletes();
    ClientGui_Shutdown();
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
    g_pEngineClient = nullptr;
    g_pGameEventManager = nullptr;
}
BENCHMARK(BM_HudUpdateFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
