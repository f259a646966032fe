// The net graph painted with a full window of 1024 incoming frames on a
// 1024-pixel screen (1014 columns, the widest the screen allows), every
// frame carrying bytes in several groups so every column stacks its bars.
// Reported: time per paint (target under 2 ms), meshes per paint (expected
// exactly 1), lines per paint, and allocations per paint after the first
// (expected 0: the line list has grown by then).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "alloccount.h"
#include "engine/netchannelinfo.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/formattingtextsurface.h"
#include "host/scriptednetchannel.h"
#include "hud/clientgui.h"
#include "hud/netgraphpanel.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kWindow = 1024;


// A scheme whose every font is the host's default.
class BenchScheme final : public tessel::IScheme {
public:
    explicit BenchScheme(HFont font) : m_font(font) {}
    HFont GetFont(const char*, bool) override { return m_font; }
    const char* GetFontName(HFont) override { return "Default"; }
    Color GetColor(const char*, Color fallback) override { return fallback; }
    tessel::IBorder* GetBorder(const char*) override { return nullptr; }
    const char* GetResourceString(const char*) override { return ""; }

private:
    HFont m_font;
};

void BM_NetGraphPaint(benchmark::State& state) {
    host::FakeEngine engine;
    engine.MakeCurrent();
    engine.surface.SetScreenSize(1024, 768);
    // Pixels are logged, not drawn: the figures are the panel's.
    engine.surface.SetRasterise(false);
    // The host's frame logs keep a text per material-system call and per
    // engine question (the net channel is asked for every paint, and its
    // name is too long to be kept without an allocation); the count is the
    // panel's.
    engine.materialSystem.AttachFrameLog(nullptr);
    engine.engineClient.AttachLog(nullptr);
    if (!ClientGui_Startup(host::FakeEngine::AppSystemFactory())) {
        state.SkipWithError("the GUI did not start");
        return;
    }
    host::FormattingTextSurface text(32);
    g_pEngineClient = &engine.engineClient;
    g_pGlobals = &engine.globals;
    g_pMatSystemSurface = &text;
    g_pMaterialSystem = &engine.materialSystem;
    engine.globals.absoluteframetime = 0.016f;

    host::ScriptedNetChannel channel(kWindow);
    for (int32_t n = 0; n < kWindow; ++n) {
        channel.PushFrame(FLOW_INCOMING, host::ScriptedNetChannel::FrameOf({{1, 40 + n % 50},
                                                                            {2, 20},
                                                                            {3, 10 + n % 7},
                                                                            {4, 8},
                                                                            {5, 4},
                                                                            {6, 6},
                                                                            {7, 3},
                                                                            {8, 5},
                                                                            {9, 2},
                                                                            {11, 9}}));
        channel.PushFrame(FLOW_OUTGOING, host::ScriptedNetChannel::FrameOf({{0, 50}}));
    }
    engine.engineClient.netChannel = &channel;
    net_graph.SetIntValue(2);

    BenchScheme scheme(engine.surface.Fonts().Find("Default"));
    {
        CNetGraphPanel panel(0);
        panel.ApplyScheme(&scheme);
        host::FakeMesh& mesh = engine.materialSystem.Mesh();
        auto paint = [&] {
            engine.surface.BeginFrame();
            mesh.ClearDraws();
            panel.Paint();
        };
        paint();  // the first paint grows the line list
        const int64_t before = BenchAllocations();
        int64_t meshes = 0;
        for (auto _ : state) {
            paint();
            meshes += mesh.DrawCount();
            benchmark::DoNotOptimize(panel.GetLines().Count());
        }
        const double paints = static_cast<double>(state.iterations());
        state.counters["allocs_per_paint"] = static_cast<double>(BenchAllocations() - before) / paints;
        state.counters["meshes_per_paint"] = static_cast<double>(meshes) / paints;
        state.counters["lines_per_paint"] = panel.GetLines().Count();
        state.counters["columns"] = panel.GetGraphWidth() < 1014 ? panel.GetGraphWidth() : 1014;
    }
    net_graph.ResetToDefault();
    engine.engineClient.netChannel = nullptr;
    engine.toolkit.RunDeferredDeletes();
    ClientGui_Shutdown();
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
    g_pEngineClient = nullptr;
    g_pGlobals = nullptr;
    g_pMatSystemSurface = nullptr;
    g_pMaterialSystem = nullptr;
}

}  // namespace

BENCHMARK(BM_NetGraphPaint)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
