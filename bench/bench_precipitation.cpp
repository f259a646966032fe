// Rain: 20,000 live drops of one weather volume stepped (each asks the host's
// trace world for the contents at its new position) and drawn as view-space
// streaks into a mesh that only counts, against a plain loop over an array
// doing the same point queries and writing the same four vertices per
// drop (same width and alpha rule), measured back to back in one run. Target: the volume within 1.5x
// of the plain loop; no allocation per frame once the list has grown.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "effects/linequad.h"
#include "effects/precipitation.h"
#include "engine/globals.h"
#include "entities/collisionproperty.h"
#include "frame/engineinterfaces.h"
#include "host/fakematerialsystem.h"
#include "host/traceworld.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"
#include "trellis/trellis.h"

namespace {

constexpr int32_t kDrops = 20000;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kNow = 100.0f;
// Frames per measurement: a drop falls about 1000 units, staying inside
// the volume and in front of the camera.
constexpr int32_t kFrames = 100;
constexpr float kHalfScreenWidth = 512.0f;

// Spread in front of a camera at the origin looking along +x.
Vector StartPosition(int32_t i) {
    const float t = static_cast<float>(i) / kDrops;
    return Vector(100.0f + 1900.0f * t, 500.0f * std::sin(t * 97.0f), 1500.0f + 400.0f * std::cos(t * 53.0f));
}
Vector StartVelocity(int32_t i) {
    const float t = static_cast<float>(i) / kDrops;
    return Vector(60.0f * std::sin(t * 11.0f), 60.0f * std::cos(t * 7.0f), -600.0f);
}
float Mass(int32_t i) { return 0.5f + static_cast<float>(i % 101) / 100.0f; }

// A few solids for the point queries to sort through, none where the drops fall.
void BuildWorld(host::TraceWorld& trace) {
    trace.AddWorldBox(Vector(-8000, -8000, -6000), Vector(8000, 8000, -5000), 1);  // the ground
    for (int32_t k = 0; k < 8; ++k) {
        const float x = -6000.0f + 1500.0f * static_cast<float>(k);
        trace.AddWorldBox(Vector(x, 3000, -5000), Vector(x + 400, 3400, 0), 1);
    }
    trace.AddVolume(Vector(-8000, -8000, -5000), Vector(8000, 8000, -4800), 0x20);
}


struct RainWorld {
    RainWorld() {
        materials = &materialSystem;
        materialSystem.OverrideDynamicMesh(&mesh);
        materialSystem.AddMaterial("particle/rain");
        g_pGlobals = &globals;
        g_pEngineTrace = &trace;
        globals.curtime = kNow;
        globals.frametime = kFrameTime;
        BuildWorld(trace);
        View_SetupCurrentView(Vector(0, 0, 1000), QAngle(0, 0, 0), 0);
        rain = new CClient_Precipitation;
        rain->CollisionProp()->SetCollisionBox(Vector(-8000, -8000, -5000), Vector(8000, 8000, 5000));
        rain->Precache();
        rain->m_HalfScreenWidth = kHalfScreenWidth;
        for (int32_t i = 0; i < kDrops; ++i) {
            PrecipitationParticle p{};
            p.m_SpawnTime = kNow;
            p.m_Ramp = 1.0f;
            p.m_Mass = Mass(i);
            rain->m_Particles.Append(p);
        }
        Reset();
    }
    ~RainWorld() {
        delete rain;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
        materials = nullptr;
    }
    // Every drop back at its start, so each measurement steps and draws the same.
    void Reset() {
        int32_t i = 0;
        for (uint16_t k = rain->m_Particles.Head(); k != rain->m_Particles.InvalidIndex();
             k = rain->m_Particles.Next(k), ++i) {
            rain->m_Particles[k].m_Pos = StartPosition(i);
            rain->m_Particles[k].m_Velocity = StartVelocity(i);
        }
    }
    void Frame() {
        rain->Simulate(kFrameTime);
        rain->Render();
    }

    EngineGlobals globals{};
    qmbench::CountingMesh mesh;
    host::FakeMaterialSystem materialSystem;
    host::TraceWorld trace;
    CClient_Precipitation* rain = nullptr;
};

// The plain loop's drop and vertex.
struct PlainDrop {
    Vector position;
    Vector velocity;
    float mass;
};
struct PlainVertex {
    float position[3];
    uint32_t color;
    float uv[2];
};

struct PlainWorld {
    PlainWorld() {
        BuildWorld(trace);
        View_BuildWorldToView(Vector(0, 0, 1000), Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1), toView);
        Reset();
    }
    void Reset() {
        for (int32_t i = 0; i < kDrops; ++i) drops[i] = {StartPosition(i), StartVelocity(i), Mass(i)};
    }
    void Frame() {
        PlainVertex* v = vertices.data();
        const float alpha = std::pow(0.4f, 0.8f);
        for (int32_t i = 0; i < kDrops; ++i) {
            PlainDrop& d = drops[i];
            d.position = d.position + d.velocity * kFrameTime;
            const float pull = 5.0f / d.mass;
            d.velocity.x = d.velocity.x > 0.0f ? std::fmax(d.velocity.x - pull, 0.0f) : std::fmin(d.velocity.x + pull, 0.0f);
            d.velocity.y = d.velocity.y > 0.0f ? std::fmax(d.velocity.y - pull, 0.0f) : std::fmin(d.velocity.y + pull, 0.0f);
            if (trace.GetPointContents(d.position, nullptr) & 1) ++inSolid;
        }
        for (int32_t i = 0; i < kDrops; ++i) {
            const PlainDrop& d = drops[i];
            const Vector start(toView.m[0][0] * d.position.x + toView.m[0][1] * d.position.y +
                                   toView.m[0][2] * d.position.z + toView.m[0][3],
                               toView.m[1][0] * d.position.x + toView.m[1][1] * d.position.y +
                                   toView.m[1][2] * d.position.z + toView.m[1][3],
                               toView.m[2][0] * d.position.x + toView.m[2][1] * d.position.y +
                                   toView.m[2][2] * d.position.z + toView.m[2][3]);
            const Vector delta(toView.m[0][0] * d.velocity.x + toView.m[0][1] * d.velocity.y +
                                   toView.m[0][2] * d.velocity.z,
                               toView.m[1][0] * d.velocity.x + toView.m[1][1] * d.velocity.y +
                                   toView.m[1][2] * d.velocity.z,
                               toView.m[2][0] * d.velocity.x + toView.m[2][1] * d.velocity.y +
                                   toView.m[2][2] * d.velocity.z);
            if (!(start.z <= -1.0f)) continue;
            // The same width and alpha rule: a streak under a pixel wide is
            // drawn a pixel wide and fainter.
            const float pixels = -(kHalfScreenWidth / start.z * 0.5f);
            float width = 0.5f;
            float a = alpha;
            if (pixels < 1.0f) {
                width = -(start.z / kHalfScreenWidth);
                a = std::pow(0.4f * pixels, 0.8f);
            }
            Vector c[4];
            if (!ComputeLineQuad(start, delta * 0.1f, width, c)) continue;
            const uint32_t packed = MeshPackColor(255, 255, 255, LineQuadColorByte(a));
            const Vector* order[4] = {&c[0], &c[1], &c[3], &c[2]};
            for (int32_t k = 0; k < 4; ++k, ++v) {
                v->position[0] = order[k]->x;
                v->position[1] = order[k]->y;
                v->position[2] = order[k]->z;
                v->color = packed;
                v->uv[0] = (k == 1 || k == 2) ? 1.0f : 0.0f;
                v->uv[1] = 1.0f;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }

    host::TraceWorld trace;
    Matrix4x4 toView;
    std::vector<PlainDrop> drops = std::vector<PlainDrop>(kDrops);
    std::vector<PlainVertex> vertices = std::vector<PlainVertex>(4 * kDrops);
    int32_t inSolid = 0;
};

void BM_RainStepDrawVsPlainLoop(benchmark::State& state) {
    RainWorld rain;
    PlainWorld plain;
    rain.Frame();  // the splash list and the mesh reach their size
    double rainNs = 0.0, plainNs = 0.0, stepNs = 0.0, drawNs = 0.0;
    int64_t rainAllocs = 0, plainAllocs = 0, stepAllocs = 0, drawAllocs = 0;
    for (auto _ : state) {
        plain.Reset();
        int64_t before = BenchAllocations();
        plainNs = NanosPerCall([&] { plain.Frame(); }, kFrames);
        plainAllocs = BenchAllocations() - before;
        rain.Reset();
        before = BenchAllocations();
        rainNs = NanosPerCall([&] { rain.Frame(); }, kFrames);
        rainAllocs = BenchAllocations() - before;
        rain.Reset();
        before = BenchAllocations();
        stepNs = NanosPerCall([&] { rain.rain->Simulate(kFrameTime); }, kFrames);
        stepAllocs = BenchAllocations() - before;
        rain.Reset();
        before = BenchAllocations();
        drawNs = NanosPerCall([&] { rain.rain->Render(); }, kFrames);
        drawAllocs = BenchAllocations() - before;
    }
    rain.Reset();
    const int64_t vertices = rain.mesh.vertices;
    const int64_t draws = rain.mesh.draws;
    rain.Frame();
    state.counters["step_us"] = stepNs / 1000.0;
    state.counters["draw_us"] = drawNs / 1000.0;
    state.counters["rain_us"] = rainNs / 1000.0;
    state.counters["plain_us"] = plainNs / 1000.0;
    state.counters["rain_vs_plain"] = rainNs / plainNs;
    state.counters["rain_allocs"] = static_cast<double>(rainAllocs);
    state.counters["plain_allocs"] = static_cast<double>(plainAllocs);
    state.counters["step_allocs"] = static_cast<double>(stepAllocs);
    state.counters["draw_allocs"] = static_cast<double>(drawAllocs);
    state.counters["drops"] = rain.rain->LiveDrops();
    state.counters["quads_per_frame"] = static_cast<double>(rain.mesh.vertices - vertices) / 4.0;
    state.counters["draws_per_frame"] = static_cast<double>(rain.mesh.draws - draws);
    state.counters["plain_in_solid"] = plain.inSolid;
}
BENCHMARK(BM_RainStepDrawVsPlainLoop)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
