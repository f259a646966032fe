// One radial menu's frame: 64 pheromone items, each with a title and two
// help lines, think and paint: tweens, spins and the mouse test, the depth
// clear of each item's square, the item and its ghost into a mesh that only
// counts, the icon, and the texts through the host's surface (log kept,
// image not drawn, material calls not logged, so the items' own work is
// what is timed). Target: under 100 µs a frame in release; no allocation
// once the first frame has run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "game/ui/pheromone.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "tessel/toolkit.h"

namespace {

constexpr int32_t kItems = 64;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kFrames = 200;

struct MenuWorld {
    MenuWorld() {
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        materials = &engine.materialSystem;
        g_pGlobals = &engine.globals;
        g_pEngineRandom = &engine.random;
        engine.globals.frametime = kFrameTime;
        engine.materialSystem.OverrideDynamicMesh(&mesh);
        // The host's records of material calls (a text line per depth clear)
        // are the host's cost, not the items'.
        engine.materialSystem.AttachLog(nullptr);
        engine.materialSystem.AttachScreenLog(nullptr);
        engine.materialSystem.AddMaterial("sprites/pheromone-blue");
        engine.materialSystem.AddMaterial("sprites/pheromone-ant");
        engine.materialSystem.AddMaterial("sprites/icon");
        engine.surface.SetRasterise(false);
        engine.schemes.AddIdentityScheme("ClientScheme", R"("Scheme"
{
    "Fonts" { "Pheromone" { "1" { "name" "Default" "tall" "12" } } }
}
)");
        // A ring of items round the screen's centre, opening from it; the
        // cursor rests over one of them so the mouse test runs its whole way.
        for (int32_t i = 0; i < kItems; ++i) {
            auto item = std::make_unique<qm::control::pheromone>(
                qm::control::pheromone::kFlagMouse | qm::control::pheromone::kFlagTexts, nullptr);
            item->set_team(2);
            item->set_size(24.0f, 72.0f);
            const float x = 512.0f + static_cast<float>((i % 8) * 90 - 315);
            const float y = 384.0f + static_cast<float>((i / 8) * 80 - 280);
            item->place(512.0f, 384.0f, x, y);
            item->set_icon("sprites/icon");
            item->set_title("Soldier");
            item->set_help_line(0, "Bites hard");
            item->set_help_line(1, "Costs 40");
            item->open(0.5f);
            items.push_back(std::move(item));
        }
        engine.cursor.x = 512 - 315;
        engine.cursor.y = 384 - 280;
    }
    ~MenuWorld() {
        items.clear();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        materials = nullptr;
        g_pGlobals = nullptr;
        g_pEngineRandom = nullptr;
    }
    void Frame() {
        engine.surface.BeginFrame();
        for (auto& item : items) item->think();
        for (auto& item : items) item->paint();
    }

    host::FakeEngine engine;
    qmbench::CountingMesh mesh;
    std::vector<std::unique_ptr<qm::control::pheromone>> items;
};

void BM_PheromoneMenuFrame(benchmark::State& state) {
    MenuWorld world;
    world.Frame();  // the surface's log reaches its size
    double frameNs = 0.0;
    int64_t allocs = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        frameNs = NanosPerCall([&] { world.Frame(); }, kFrames);
        allocs = BenchAllocations() - before;
    }
    const int64_t draws = world.mesh.draws;
    world.Frame();
    state.counters["frame_us"] = frameNs / 1000.0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / kFrames;
    state.counters["quads_per_frame"] = static_cast<double>(world.mesh.draws - draws);
}
BENCHMARK(BM_PheromoneMenuFrame)->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
