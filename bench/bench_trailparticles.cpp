// Streaks: 2048 trail particles (velocity damping and collision, one cached
// plane) stepped by the manager and drawn into the host's mesh, against two
// plain loops over arrays, measured back to back in one run:
// - "trail_vs_plain": the gravity step, one plane test and four vertices per
//   particle, nothing else;
// - "trail_vs_same_work" (target at most 2): the same step, then what every
//   streak's draw must do before its vertices: its position and velocity
//   taken into view space, the segment clipped against the view plane and
//   widened along the cross product with the line of sight (a square root
//   and a divide), the colour turned into bytes and the depth kept as the
//   particle's sort key. The first loop leaves all that out, and the
//   compiler turns it into vector code, so no emitter can come within 2x of
//   it; the second is the least a streak can cost.
// No allocation in any of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "effects/linequad.h"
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
    qmbench::CountingMesh mesh;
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
    // The same step, then each streak drawn as the emitter must draw it.
    // Out of line, so that a profile or an instruction count shows it apart.
    [[gnu::noinline]] void FrameSameWork(const Matrix4x4& m) {
        const float keep = 1.0f - kFrameTime * kDamping;
        PlainVertex* v = vertices;
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
            PlainParticle& p = particles[i];
            p.velocity.z -= kGravity * kFrameTime;
            const Vector end = p.position + p.velocity * kFrameTime;
            if (DotProduct(end, kPlaneNormal) < kPlaneDist) ++crossings;
            p.position = end;
            p.velocity = p.velocity * keep;
            const Vector view(m.m[0][0] * end.x + m.m[0][1] * end.y + m.m[0][2] * end.z + m.m[0][3],
                              m.m[1][0] * end.x + m.m[1][1] * end.y + m.m[1][2] * end.z + m.m[1][3],
                              m.m[2][0] * end.x + m.m[2][1] * end.y + m.m[2][2] * end.z + m.m[2][3]);
            const Vector& u = p.velocity;
            const Vector viewVelocity(m.m[0][0] * u.x + m.m[0][1] * u.y + m.m[0][2] * u.z,
                                      m.m[1][0] * u.x + m.m[1][1] * u.y + m.m[1][2] * u.z,
                                      m.m[2][0] * u.x + m.m[2][1] * u.y + m.m[2][2] * u.z);
            const Vector travelled = p.velocity * 0.05f;
            float width = std::sqrt(DotProduct(travelled, travelled));
            if (width >= 4.0f) width = 4.0f;
            keys[i] = view.z;
            Vector corners[4];
            if (!ComputeLineQuad(view, viewVelocity * 0.05f, width, corners)) continue;
            const uint32_t colour = MeshPackColor(LineQuadColorByte(1.0f), LineQuadColorByte(1.0f),
                                                  LineQuadColorByte(1.0f), LineQuadColorByte(1.0f));
            const int32_t order[4] = {0, 1, 3, 2};
            for (int32_t k = 0; k < 4; ++k, ++v) {
                const Vector& c = corners[order[k]];
                v->position[0] = c.x;
                v->position[1] = c.y;
                v->position[2] = c.z;
                v->color = colour;
                v->uv[0] = (k == 1 || k == 2) ? 1.0f : 0.0f;
                v->uv[1] = k < 2 ? 0.0f : 1.0f;
            }
        }
        benchmark::DoNotOptimize(vertices);
        benchmark::DoNotOptimize(keys);
    }

    PlainParticle particles[kMaxTotalParticles];
    float keys[kMaxTotalParticles];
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
    double sameWorkNs = 0.0;
    int64_t trailAllocs = 0;
    int64_t plainAllocs = 0;
    double stepNs = 0.0;
    double drawNs = 0.0;
    for (auto _ : state) {
        plain.Reset();
        int64_t before = BenchAllocations();
        plainNs = NanosPerCall([&] { plain.Frame(); }, kFrames);
        plainAllocs = BenchAllocations() - before;
        plain.Reset();
        before = BenchAllocations();
        sameWorkNs = NanosPerCall([&] { plain.FrameSameWork(ParticleMgr()->ModelView()); }, kFrames);
        plainAllocs += BenchAllocations() - before;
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
    state.counters["same_work_us"] = sameWorkNs / 1000.0;
    state.counters["trail_vs_same_work"] = trailNs / sameWorkNs;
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
