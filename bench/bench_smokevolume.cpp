// A smoke volume of 12 x 12 x 12 cells: one frame is its update (density
// ramp, partner search and eased swaps), the particles' turn and the draw
// of every particle into a mesh that only counts. Target: under 0.5 ms a
// frame in release; no allocation once the volume is filled.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "effects/c_funcsmokevolume.h"
#include "effects/particlemgr.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/matrix4x4.h"

namespace {

constexpr int32_t kCellsPerSide = 12;
constexpr float kSpacing = 32.0f;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kFrames = 200;

struct SmokeWorld {
    SmokeWorld() {
        Math_InitTables();
        Gamma_BuildTables(2.2f, 2.2f, 0.0f, 2);
        g_pGlobals = &engine.globals;
        g_pEngineClient = &engine.engineClient;
        g_pEngineTrace = &engine.trace;
        materials = &engine.materialSystem;
        engine.materialSystem.OverrideDynamicMesh(&mesh);
        engine.materialSystem.AddMaterial("particle/smokevolume");
        engine.globals.frametime = kFrameTime;
        ParticleMgr()->Init(kMaxTotalParticles, &engine.materialSystem);
        // The volume 200 units in front of an identity view, with a floor
        // under it that thins its bottom layer.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        engine.materialSystem.LoadMatrix(identity);
        const float side = kCellsPerSide * kSpacing;
        engine.trace.AddWorldBox(Vector(-1000, -1000, -2000), Vector(1000, 1000, -200 - side - 10.0f), 1);
        volume = new C_FuncSmokeVolume;
        volume->CollisionProp()->SetSolidKind(1);
        volume->CollisionProp()->SetCollisionBox(Vector(-side / 2, -side / 2, -200 - side),
                                                 Vector(side / 2, side / 2, -200));
        volume->m_ParticleSpacingDistance = kSpacing;
        volume->m_ParticleDrawWidth = 48.0f;
        volume->m_Density = 1.0f;
        volume->m_DensityRampSpeed = 1.0f;
        volume->m_MovementSpeed = 20.0f;
        volume->m_RotationSpeed = 10.0f;
        std::snprintf(volume->m_MaterialName, sizeof volume->m_MaterialName, "particle/smokevolume");
        volume->OnDataChanged(DATA_UPDATE_CREATED);
    }
    ~SmokeWorld() {
        delete volume;
        ParticleMgr()->Term();
        materials = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }
    void Update() { volume->Update(kFrameTime); }
    void Step() { volume->GetBinding().SimulateParticles(kFrameTime); }
    void Draw() { volume->GetBinding().DrawModel(1); }
    void Frame() {
        Update();
        Step();
        Draw();
    }

    host::FakeEngine engine;
    qmbench::CountingMesh mesh;
    C_FuncSmokeVolume* volume = nullptr;
};

void BM_SmokeVolumeFrame(benchmark::State& state) {
    SmokeWorld world;
    world.Frame();  // the manager's and the mesh's buffers reach their size
    double frameNs = 0.0, updateNs = 0.0, stepNs = 0.0, drawNs = 0.0;
    int64_t allocs = 0;
    for (auto _ : state) {
        const int64_t before = BenchAllocations();
        frameNs = NanosPerCall([&] { world.Frame(); }, kFrames);
        allocs = BenchAllocations() - before;
        updateNs = NanosPerCall([&] { world.Update(); }, kFrames);
        stepNs = NanosPerCall([&] { world.Step(); }, kFrames);
        drawNs = NanosPerCall([&] { world.Draw(); }, kFrames);
    }
    const int64_t vertices = world.mesh.vertices;
    world.Draw();
    state.counters["frame_us"] = frameNs / 1000.0;
    state.counters["update_us"] = updateNs / 1000.0;
    state.counters["step_us"] = stepNs / 1000.0;
    state.counters["draw_us"] = drawNs / 1000.0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / kFrames;
    state.counters["particles"] = world.volume->GetBinding().GetLiveParticleCount();
    state.counters["quads_per_frame"] = static_cast<double>(world.mesh.vertices - vertices) / 4.0;
}
BENCHMARK(BM_SmokeVolumeFrame)->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
