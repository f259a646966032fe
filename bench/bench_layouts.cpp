// A resource layout of 64 sections (position, size, pins, visibility and a
// label text each) applied to an editable panel that already has those 64
// children, as a dialog does every time it is opened: the build group finds
// each section's control by name and the control reads its keys. Target:
// under 1 ms per application. Also reported: allocations per application
// once the layout has been applied once (expected 0: the walk allocates
// nothing, and the controls already hold the texts the file gives).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "alloccount.h"
#include "host/fakeengine.h"
#include "hud/clientgui.h"
#include "lattice/keyvalues.h"
#include "tessel/editablepanel.h"
#include "tessel/label.h"

namespace {

constexpr int32_t kSections = 64;

std::string LayoutText() {
    std::string text = "\"layout\"\n{\n";
    for (int32_t i = 0; i < kSections; ++i) {
        const std::string name = "control" + std::to_string(i);
        text += "\t\"" + name + "\" { \"xpos\" \"" + std::to_string(8 + (i % 8) * 96) + "\" \"ypos\" \"" +
                std::to_string(8 + (i / 8) * 40) + "\" \"wide\" \"90\" \"tall\" \"32\" \"PinCorner\" \"" +
                std::to_string(i % 4) + "\" \"AutoResize\" \"" + std::to_string((i / 4) % 4) +
                "\" \"visible\" \"1\" \"enabled\" \"1\" \"tabPosition\" \"" + std::to_string(i + 1) +
                "\" \"labelText\" \"Control " + std::to_string(i) + "\" }\n";
    }
    return text + "}\n";
}

struct World {
    World() {
        engine.surface.SetScreenSize(1024, 768);
        ClientGui_Startup(host::FakeEngine::AppSystemFactory());
        panel = new tessel::EditablePanel(nullptr, "dialog");
        panel->SetRect(0, 0, 800, 400);
        for (int32_t i = 0; i < kSections; ++i)
            new tessel::Label(panel, ("control" + std::to_string(i)).c_str(), "");
        layout = new KeyValues("layout");
        layout->LoadFromText("layout", LayoutText().c_str());
    }
    ~World() {
        layout->Destroy();
        delete panel;
        ClientGui_Shutdown();
    }
    host::FakeEngine engine;
    tessel::EditablePanel* panel = nullptr;
    KeyValues* layout = nullptr;
};

void BM_ApplyLayout64Sections(benchmark::State& state) {
    World world;
    world.panel->LoadSettingsFile("bench.res", nullptr, world.layout);
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        world.panel->LoadSettingsFile("bench.res", nullptr, world.layout);
        allocations += BenchAllocations() - before;
    }
    if (world.panel->GetChildCount() != kSections) state.SkipWithError("the layout made or lost controls");
    state.counters["allocs_per_apply"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ApplyLayout64Sections)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
