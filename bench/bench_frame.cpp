// A shown window frame left alone: its per-frame step (the fade check and
// the focus settling) and a whole GUI frame of the pump over it. An idle
// frame must allocate nothing.
#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "tessel/frame.h"
#include "tessel/imagepanel.h"
#include "tessel/toolkit.h"

namespace {

struct Scene {
    Scene() {
        started = ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        engine.surface.SetRasterise(false);
        frame = new tessel::Frame(nullptr, "frame");
        frame->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        frame->SetTitle("Idle frame", true);
        frame->SetRect(100, 100, 400, 300);
        auto* picture = new tessel::ImagePanel(frame, "picture");
        picture->SetFillColor(Color(10, 20, 30, 255));
        picture->SetRect(20, 40, 100, 80);
        frame->Activate();
        engine.input.SetKeyFocus(picture->GetHandle());
        // Scheme, layout and the focus look settle in the first frames.
        for (int32_t i = 0; i < 4; ++i) engine.guiPump.RunFrame(15);
    }
    ~Scene() {
        delete frame;
        engine.toolkit.RunDeferredDeletes();
        if (started) ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    host::FakeEngine engine;
    bool started = false;
    tessel::Frame* frame = nullptr;
};

void BM_FrameIdleStep(benchmark::State& state) {
    Scene scene;
    if (!scene.frame->HasSettledFocus()) state.SkipWithError("the focus did not settle");
    const int64_t before = BenchAllocations();
    for (auto _ : state) scene.frame->RunDragFrame();
    state.counters["allocs_per_step"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameIdleStep);

void BM_FrameIdleGuiFrame(benchmark::State& state) {
    Scene scene;
    const int64_t before = BenchAllocations();
    for (auto _ : state) scene.engine.guiPump.RunFrame(15);
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameIdleGuiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
