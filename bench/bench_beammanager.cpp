// The beam manager's frame: 500 noisy beams between points updated (new
// fractal noise for each, from the beams' random stream) and drawn through
// the beam shapes into a mesh that only counts what it is given, against
// filling 500 tables of 128 floats from the same random stream, measured
// back to back in one run (target: within 3 times the fill, and no
// allocation per frame once the 500 beams exist).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../tests/entities/enginebinding.h"
#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/commandline.h"
#include "render/beams.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"
#include "trellis/trellis.h"

namespace {

constexpr int32_t kBeams = 500;
constexpr int32_t kNoiseFloats = 128;
constexpr float kFrameTime = 1.0f / 60.0f;



struct BeamWorld {
    BeamWorld() {
        engine = std::make_unique<host::FakeEngine>();
        qmtest::BindEngineInterfaces(*engine);
        host::RegisterEngineCvars(engine->console);
        g_pCVar = &engine->console;
        materials = &engine->materialSystem;
        engine->materialSystem.OverrideDynamicMesh(&mesh);
        View_ResetRecords();
        View_SetupCurrentView(Vector(0.0f, 0.0f, 0.0f), QAngle(), 0);

        host::FakeMaterial* material = engine->materialSystem.AddMaterial("sprites/laserbeam");
        // The fake's own log of variable lookups would grow every frame.
        material->RecordLookups(false);
        material->AddVar("$frame");
        material->AddVar("$spriteRenderMode");
        material->AddVar("$hdrcolorscale");
        sprite.m_material = material;
        sprite.m_frameCount = 4;
        spriteIndex = engine->modelInfo.AddSprite("sprites/laserbeam.spr", Vector(-1, -1, -1), Vector(1, 1, 1));
        engine->modelInfo.Edit(spriteIndex)->spriteData = &sprite;

        CommandLine_Plinth()->SetCommandLine("qmhost");
        beams().InitBeamPool();
        engine->globals.curtime = 10.0f;
        engine->globals.frametime = 0.0f;
        // Beams 40 to 120 units long in front of the view, spread across it,
        // each with fractal noise renewed every frame.
        CUniformRandomStream placement;
        placement.SetSeed(7);
        for (int32_t i = 0; i < kBeams; ++i) {
            BeamDesc desc;
            desc.m_nModelIndex = spriteIndex;
            desc.m_vecStart = Vector(300.0f, placement.RandomFloat(-200.0f, 200.0f),
                                     placement.RandomFloat(-150.0f, 150.0f));
            desc.m_vecEnd = desc.m_vecStart + Vector(placement.RandomFloat(-20.0f, 20.0f),
                                                     placement.RandomFloat(40.0f, 110.0f),
                                                     placement.RandomFloat(-20.0f, 20.0f));
            desc.m_flWidth = 2.0f;
            desc.m_flEndWidth = 2.0f;
            desc.m_flAmplitude = 1.0f;
            desc.m_flBrightness = 255.0f;
            desc.m_flSpeed = 1.0f;
            desc.m_flRed = desc.m_flGreen = desc.m_flBlue = 255.0f;
            desc.m_bRenderable = false;
            if (beams().CreateBeamBetweenPoints(desc)) ++made;
        }
    }
    ~BeamWorld() {
        beams().ClearAllBeams();
        beams().ShutdownBeamPool();
        engine->materialSystem.OverrideDynamicMesh(nullptr);
        View_ResetRecords();
        materials = nullptr;
        g_pCVar = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    static CViewRenderBeams& beams() { return *static_cast<CViewRenderBeams*>(g_pViewRenderBeams); }

    // One frame of the manager: update, then draw every beam.
    void Frame() {
        engine->globals.curtime += kFrameTime;
        engine->globals.frametime = kFrameTime;
        beams().UpdateBeams();
        for (Beam_t* beam = beams().FirstActiveBeam(); beam; beam = beam->next) beams().DrawBeam(beam);
    }

    // The plain work: the same number of noise tables filled from the same
    // stream, one random float per entry.
    void Fill() {
        IUniformRandomStream& random = CViewRenderBeams::RandomStream();
        for (int32_t b = 0; b < kBeams; ++b)
            for (int32_t i = 0; i < kNoiseFloats; ++i) tables[b][i] = random.RandomFloat(-1.0f, 1.0f);
    }

    std::unique_ptr<host::FakeEngine> engine;
    qmbench::CountingMesh mesh;
    CSpriteMaterialBinding sprite;
    int32_t spriteIndex = -1;
    int32_t made = 0;
    float tables[kBeams][kNoiseFloats] = {};
};

void BM_BeamManagerFrameRatio(benchmark::State& state) {
    auto w = std::make_unique<BeamWorld>();
    if (w->made != kBeams) {
        state.SkipWithError("not every beam was made");
        return;
    }
    // The first frame may grow what later frames reuse.
    w->Frame();
    const int64_t drawsBefore = w->mesh.draws;
    w->Frame();
    if (w->mesh.draws - drawsBefore != kBeams) {
        state.SkipWithError("a frame did not draw every beam once");
        return;
    }
    constexpr int32_t kFrames = 40;
    double frameNs = 0.0, fillNs = 0.0;
    int64_t frameAllocs = 0, fillAllocs = 0;
    for (auto _ : state) {
        int64_t before = BenchAllocations();
        fillNs = NanosPerCall([&] { w->Fill(); }, kFrames);
        fillAllocs = BenchAllocations() - before;
        before = BenchAllocations();
        const int64_t vertices = w->mesh.vertices;
        frameNs = NanosPerCall([&] { w->Frame(); }, kFrames);
        frameAllocs = BenchAllocations() - before;
        state.counters["vertices_per_frame"] = static_cast<double>(w->mesh.vertices - vertices) / kFrames;
        benchmark::DoNotOptimize(w->tables);
    }
    state.counters["frame_us"] = frameNs / 1000.0;
    state.counters["fill_us"] = fillNs / 1000.0;
    state.counters["frame_vs_fill"] = frameNs / fillNs;
    state.counters["frame_allocs"] = static_cast<double>(frameAllocs);
    state.counters["fill_allocs"] = static_cast<double>(fillAllocs);
}
BENCHMARK(BM_BeamManagerFrameRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
