// Streaks: 2048 trail particles (velocity damping and collision, one cached
// plane) stepped by the manager and drawn into the host's mesh, against a
// plain loop over arrays doing the same gravity step, one plane test and four
// vertices per particle, measured back to back in one run. Target: the
// emitter within 2x of the plain loop; no allocation in either.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "effects/trailparticles.h"
#include "frame/engineinterfaces.h"
#include "host/fakematerialsystem.h"
#include "math/mathlib.h"
#include "trellis/trellis.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kGravity = 800.0f;
constexpr float kDamping = 0.5f;
// Frames per measurement: the streaks fall about 4000 units in that time,
// staying in front of the camera and above the plane.
constexpr int32_t kFrames = 200;

// The floor far below: every step tests it, none crosses it, so no world
// trace is ever made.
const Vector kPlaneNormal(0.0f, 0.0f, 1.0f);
constexpr float kPlaneDist = -100000.0f;

Vector StartPosition(int32_t i) {
    const float t = static_cast<float>(i) / kMaxTotalParticles;
    return Vector(200.0f * std::sin(t * 40.0f), 200.0f * std::cos(t * 31.0f), -100.0f - 900.0f * t);
}

Vector StartVelocity(int32_t i) {
    const float t = static_cast<float>(i) / kMaxTotalParticles;
    return Vector(300.0f * std::cos(t * 7.0f), 300.0f * std::sin(t * 5.0f), 100.0f);
}

using qmbench::CountingMesh;


struct TrailWorld {
    TrailWorld() {
        materials.OverrideDynamicMesh(&mesh);
        g_pGlobals = &globals;
        g_pEngineRandom = &random;
        globals.frametime = kFrameTime;
        ParticleMgr()->Init(kMaxTotalParticles, &materials);
        emitter = CTrailParticles::Create("bench");
        emitter->m_fFlags = TRAIL_FLAG_VELOCITY_DAMPEN | TRAIL_FLAG_COLLIDE;
        emitter->m_flVelocityDampen = kDamping;
        emitter->m_ParticleCollision.SetGravity(kGravity);
        CBaseSimpleCollision::CachedPlane floor;
        floor.m_vecNormal = kPlaneNormal;
        floor.m_flDist = kPlaneDist;
        emitter->m_ParticleCollision.CacheHitPlane(floor);
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
            TrailParticle* p = emitter->AddTrailParticle(nullptr, StartPosition(i));
            p->m_flDieTime = 1e9f;
            p->m_flLength = 0.05f;
            p->m_flWidth = 4.0f;
            for (uint8_t& c : p->m_color) c = 255;
        }
        Reset();
        ParticleMgr()->Simulate(0.0f);  // the first-frame skip
    }
    ~TrailWorld() {
        emitter = nullptr;
        ParticleMgr()->Term();
        g_pEngineRandom = nullptr;
        g_pGlobals = nullptr;
    }
    // Every streak back at its start, so each measurement draws the same.
    void Reset() {
        Particle* list[kMaxTotalParticles];
        const int32_t n = emitter->GetBinding().GetParticles(kMaxTotalParticles, list);
        for (int32_t i = 0; i < n; ++i) {
            TrailParticle* p = static_cast<TrailParticle*>(list[i]);
            p->m_Pos = StartPosition(i);
            p->m_vecVelocity = StartVelocity(i);
            p->m_flLifetime = 0.0f;
        }
    }
    void Frame() {
        Step();
        Draw();
    }
    void Step() { ParticleMgr()->Simulate(kFrameTime); }
    void Draw() {
        ParticleMgr()->AdvanceFrameCode();
        emitter->GetBinding().DrawModel(1);
    }

    EngineGlobals globals{};
    CUniformRandomStream random;
    CountingMesh mesh;
    host::FakeMaterialSystem materials;
    CSmartPtr<CTrailParticles> emitter;
};

// The plain loop's particle and vertex.
struct PlainParticle {
    Vector position;
    Vector velocity;
};
struct PlainVertex {
    float position[3];
    uint32_t color;
    float uv[2];
};

struct PlainWorld {
    PlainWorld() { Reset(); }
    void Reset() {
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) particles[i] = {StartPosition(i), StartVelocity(i)};
    }
    void Frame() {
        const float keep = 1.0f - kFrameTime * kDamping;
        PlainVertex* v = vertices;
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
            PlainParticle& p = particles[i];
            p.velocity.z -= kGravity * kFrameTime;
            const Vector end = p.position + p.velocity * kFrameTime;
            if (DotProduct(end, kPlaneNormal) < kPlaneDist) ++crossings;
            p.position = end;
            p.velocity = p.velocity * keep;
            const Vector tip = end + p.velocity * 0.05f;
            const float corners[4][3] = {{end.x - 2.0f, end.y, end.z},
                                         {end.x + 2.0f, end.y, end.z},
                                         {tip.x + 2.0f, tip.y, tip.z},
                                         {tip.x - 2.0f, tip.y, tip.z}};
            for (int32_t k = 0; k < 4; ++k, ++v) {
                v->position[0] = corners[k][0];
                v->position[1] = corners[k][1];
                v->position[2] = corners[k][2];
                v->color = 0xFFFFFFFFu;
                v->uv[0] = (k == 1 || k == 2) ? 1.0f : 0.0f;
                v->uv[1] = k < 2 ? 0.0f : 1.0f;
            }
        }
        benchmark::DoNotOptimize(vertices);
    }

    PlainParticle particles[kMaxTotalParticles];
    PlainVertex vertices[4 * kMaxTotalParticles];
    int32_t crossings = 0;
};

void BM_TrailStepDrawVsPlainLoop(benchmark::State& state) {
    TrailWorld trail;
    static PlainWorld plain;
    plain.Reset();
    trail.Frame();  // the mesh's records reach their size
    double trailNs = 0.0;
    double plainNs = 0.0;
    int64_t trailAllocs = 0;
    int64_t plainAllocs = 0;
    double stepNs = 0.0;
    double drawNs = 0.0;
    for (auto _ : state) {
        plain.Reset();
        int64_t before = BenchAllocations();
        plainNs = NanosPerCall([&] { plain.Frame(); }, kFrames);
        plainAllocs = BenchAllocations() - before;
        trail.Reset();
        before = BenchAllocations();
        trailNs = NanosPerCall([&] { trail.Frame(); }, kFrames);
        trailAllocs = BenchAllocations() - before;
        // The two halves apart, for where the time goes.
        trail.Reset();
        stepNs = NanosPerCall([&] { trail.Step(); }, kFrames);
        trail.Reset();
        drawNs = NanosPerCall([&] { trail.Draw(); }, kFrames);
    }
    state.counters["step_us"] = stepNs / 1000.0;
    state.counters["draw_us"] = drawNs / 1000.0;
    state.counters["trail_us"] = trailNs / 1000.0;
    state.counters["plain_us"] = plainNs / 1000.0;
    state.counters["trail_vs_plain"] = trailNs / plainNs;
    state.counters["trail_allocs"] = static_cast<double>(trailAllocs);
    state.counters["plain_allocs"] = static_cast<double>(plainAllocs);
    state.counters["particles"] = trail.emitter->GetBinding().GetLiveParticleCount();
    const int64_t vertices = trail.mesh.vertices;
    trail.Frame();
    state.counters["quads_per_frame"] = static_cast<double>(trail.mesh.vertices - vertices) / 4.0;
    state.counters["plane_crossings"] = plain.crossings;
}
BENCHMARK(BM_TrailStepDrawVsPlainLoop)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
