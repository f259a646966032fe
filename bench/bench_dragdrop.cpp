// The per-frame drag step every panel runs: a draggable panel, a drop
// target and a text entry left alone, with nothing dragged. It runs for
// every panel every frame, so it must allocate nothing. Also a whole GUI
// frame of a drag in progress over open space.
#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "tessel/imagepanel.h"
#include "tessel/slider.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"

namespace {

// Measures what the drag code costs when idle and during a drag, in time and in allocations. Each
// benchmark builds its own Scene, which starts the GUI, lays out the panels under one root and
// runs a few frames so that start-up work stays out of the counts. The benchmark then drives the
// panels directly or through the event pump, and the destructor takes everything down in order.
struct Scene {
    Scene() {
        started = ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        engine.surface.SetRasterise(false);
        root = new tessel::Panel(nullptr, "root");
        root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        root->SetRect(0, 0, 800, 600);
        source = new tessel::ImagePanel(root, "source");
        source->SetRect(20, 20, 100, 60);
        source->EnableDragging(true);
        target = new tessel::ImagePanel(root, "target");
        target->SetRect(300, 20, 200, 150);
        target->EnableDropping(true, 0.5f);
        entry = new tessel::TextEntry(root, "entry");
        entry->SetRect(20, 200, 200, 24);
        entry->SetText("idle text");
        entry->EnableDragging(true);
        auto* slider = new tessel::Slider(root, "slider");
        slider->SetRect(20, 260, 200, 40);
        for (int32_t i = 0; i < 4; ++i) engine.guiPump.RunFrame(15);
    }
    ~Scene() {
        // The drag benchmark returns with the button still held, so the release has to be
        // processed by a frame while the panels still exist.
        engine.guiPump.Queue({host::GuiEvent::Kind::MouseRelease, tessel::MOUSE_LEFT, 0});
        engine.guiPump.RunFrame(15);
        delete root;
        engine.toolkit.RunDeferredDeletes();
        if (started) ClientGui_Shutdown();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    host::FakeEngine engine;
    bool started = false;
    tessel::Panel* root = nullptr;
    tessel::Panel* source = nullptr;
    tessel::Panel* target = nullptr;
    tessel::TextEntry* entry = nullptr;
};

void BM_DragIdleStep(benchmark::State& state) {
    Scene scene;
    // Read after the scene is built, so only the loop counts. One step covers all three panels: a
    // single allocation over 1000 iterations shows as 0.001.
    const int64_t before = BenchAllocations();
    for (auto _ : state) {
        scene.source->RunDragFrame();
        scene.target->RunDragFrame();
        scene.entry->RunDragFrame();
    }
    state.counters["allocs_per_step"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DragIdleStep);

void BM_DragInProgressGuiFrame(benchmark::State& state) {
    Scene scene;
    // The press at (50, 50) falls inside source; the move to (200, 400) ends below the target, the
    // entry and the slider, over the bare root.
    scene.engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, 50, 50});
    scene.engine.guiPump.Queue({host::GuiEvent::Kind::MousePress, tessel::MOUSE_LEFT, 0});
    scene.engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, 200, 400});
    scene.engine.guiPump.RunFrame(15);
    // Without this check a failed start would silently measure idle frames.
    if (!scene.source->DragDropRecord()->started) state.SkipWithError("the drag did not start");
    const int64_t before = BenchAllocations();
    for (auto _ : state) scene.engine.guiPump.RunFrame(15);
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DragInProgressGuiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
