// Temp-entity particles: 2048 particles of the renderer's ten types (still,
// falling, rising, three ramps, flickering sparks, two heavier falls) stepped
// by the manager and drawn into the host's mesh, against a plain loop over an
// array doing the same per-type arithmetic and writing the same four
// vertices, measured back to back in one run. Target: the renderer within 2x
// of the plain loop; no allocation in either.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "effects/c_te_particlerenderer.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamemovement.h"
#include "host/fakematerialsystem.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "math/matrix4x4.h"
#include "trellis/trellis.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
// Frames per measurement: half a second, short enough that no ramp of types
// 3 to 5 runs out, so every frame steps and draws all 2048.
constexpr int32_t kFrames = 30;
constexpr int32_t kTypes = 10;

// Positions come from the index alone, so the renderer and the plain loop start from identical
// particles. t stays below 1, which puts z between -100 and just short of -1000, in front of the
// identity view.
Vector StartPosition(int32_t i) {
    const float t = static_cast<float>(i) / kMaxTotalParticles;
    return Vector(200.0f * std::sin(t * 40.0f), 200.0f * std::cos(t * 31.0f), -100.0f - 900.0f * t);
}

Vector StartVelocity(int32_t i) {
    const float t = static_cast<float>(i) / kMaxTotalParticles;
    return Vector(100.0f * std::cos(t * 7.0f), 100.0f * std::sin(t * 5.0f), 50.0f);
}


struct RendererWorld {
    // The globals, random stream and mesh override are in place before the manager starts and the
    // renderer is created. The random stream also feeds the plain loop's sparks, so a
    // RendererWorld must be alive whenever PlainWorld::Frame runs.
    RendererWorld() {
        materials.OverrideDynamicMesh(&mesh);
        g_pGlobals = &globals;
        g_pEngineRandom = &random;
        globals.frametime = kFrameTime;
        ParticleMgr()->Init(kMaxTotalParticles, &materials);
        // The renderer's material, so the batches draw as in a level.
        materials.AddMaterial("particle/particledefault");
        renderer = CTEParticleRenderer::Create("bench", Vector(0.0f, 0.0f, -500.0f));
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) renderer->AddParticle();
        Reset();
        ParticleMgr()->Simulate(0.0f);  // the first-frame skip
    }
    ~RendererWorld() {
        // The renderer is let go while its manager and the globals still exist; they are taken
        // down after it.
        renderer = nullptr;
        ParticleMgr()->Term();
        g_pEngineRandom = nullptr;
        g_pGlobals = nullptr;
    }
    // Every particle back at its start, so each measurement does the same.
    void Reset() {
        Particle* list[kMaxTotalParticles];
        const int32_t n = renderer->GetBinding().GetParticles(kMaxTotalParticles, list);
        for (int32_t i = 0; i < n; ++i) {
            StandardParticle* p = static_cast<StandardParticle*>(list[i]);
            p->m_Pos = StartPosition(i);
            p->m_Velocity = StartVelocity(i);
            p->m_Lifetime = 1e9f;
            // Neighbours differ in type, so the per-type branch changes from one particle to the
            // next, as it does in the plain loop. 2048 particles give types 0 to 7 205 each and
            // types 8 and 9 204.
            p->m_EffectType = static_cast<uint8_t>(i % kTypes);
            // Puts the colour ramps back to their start. Without it they would go on from the
            // previous measurement and run out.
            p->m_EffectData = 0;
            p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = 200;
            p->m_Alpha = 255;
        }
    }
    void Frame() {
        Step();
        Draw();
    }
    void Step() { ParticleMgr()->Simulate(kFrameTime); }
    void Draw() {
        ParticleMgr()->AdvanceFrameCode();
        renderer->GetBinding().DrawModel(1);
    }

    EngineGlobals globals{};
    CUniformRandomStream random;
    // Particles write no tangents: the lock hands out none.
    qmbench::CountingMesh mesh{32768, 65536, false};
    host::FakeMaterialSystem materials;
    CSmartPtr<CTEParticleRenderer> renderer;
};

// The plain loop's particle and vertex.
struct PlainParticle {
    Vector position;
    Vector velocity;
    float life;
    int32_t type;
    int32_t ramp;
    uint8_t color[3];
    uint8_t alpha;
};
struct PlainVertex {
    float position[3];
    uint32_t color;
    float uv[2];
};

// Steps a ramp that ends, for types 3 to 5. At rate 5 a frame adds int(85.33) = 85, so after 30
// frames ramp is 2550 and the entry is 2. N comes from the array itself, so the bound follows the
// table's length; past it the colour is left alone and the negative life makes Frame skip the
// particle's movement from the next frame on.
template <int32_t N>
void PlainRamp(PlainParticle& p, float dt, float rate, const uint8_t (&ramp)[N][3]) {
    p.ramp += static_cast<int32_t>(dt * rate * 1024.0f);
    const int32_t entry = p.ramp / 1024;
    if (entry < N) {
        p.color[0] = ramp[entry][0];
        p.color[1] = ramp[entry][1];
        p.color[2] = ramp[entry][2];
    } else {
        p.life = -1.0f;
    }
}

struct PlainWorld {
    PlainWorld() {
        // Bytes as drawn (byte / 255.9), worked out once as the renderer does.
        for (int32_t i = 0; i < 256; ++i) drawn[i] = ParticleColorByte(static_cast<float>(i) / 255.9f);
    }
    void Reset() {
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
            // Filled by position, so the values must keep the order of PlainParticle's fields.
            particles[i] = {StartPosition(i), StartVelocity(i), 1e9f, i % kTypes, 0, {200, 200, 200}, 255};
        }
    }
    void Frame(const Matrix4x4& view) {
        const float dt = kFrameTime;
        // 800 is the value the benchmark gives sv_gravity and must follow it if that changes. At
        // 1/60 s g comes to about 0.667.
        const float g = dt * 800.0f * 0.05f;
        PlainVertex* v = vertices;
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
            PlainParticle& p = particles[i];
            // At 1e9 neighbouring floats are 64 apart, so taking off 1/60 leaves the value as it
            // was: the subtraction costs its time but no particle ages out.
            p.life -= dt;
            if (p.life < 0.0f) continue;
            Vector& vel = p.velocity;
            switch (p.type) {
                case 1: vel.z -= 20.0f * g; break;
                // Assigned, not added: the starting 50 is dropped and the particle rises at a
                // steady 0.667 units a second.
                case 2: vel.z = g; break;
                case 3: PlainRamp(p, dt, 5.0f, g_TEParticleRamp1); vel.z += g; break;
                // Speed grows by 4 / 60, about 6.7 percent, each frame before gravity is taken
                // off; type 5 loses about 1.7 percent instead.
                case 4: PlainRamp(p, dt, 10.0f, g_TEParticleRamp2); vel = vel + vel * (4.0f * dt); vel.z -= g; break;
                case 5: PlainRamp(p, dt, 15.0f, g_TEParticleRamp3); vel = vel - vel * dt; vel.z -= g; break;
                case 6:
                case 7:
                    p.ramp += static_cast<int32_t>(dt * 10.0f * 1024.0f);
                    // This ramp loops where those of types 3 to 5 end. The wrap has to come before
                    // the table is read, or the index could pass its last entry.
                    if (p.ramp / 1024 >= kTEParticleRamp4Entries) p.ramp = 0;
                    p.color[0] = g_TEParticleRamp4[p.ramp / 1024][0];
                    p.color[1] = g_TEParticleRamp4[p.ramp / 1024][1];
                    p.color[2] = g_TEParticleRamp4[p.ramp / 1024][2];
                    vel.x -= vel.x * dt * 0.5f;
                    vel.y -= vel.y * dt * 0.5f;
                    vel.z -= 5.0f * g;
                    // Drawn anew each frame: a nonzero number hides the spark through alpha 0, and
                    // zero shows it at 204. Types 6 and 7 share this code, so switching between
                    // them does not change how the particle moves.
                    if (EngineRandomInt(0, 3) != 0) {
                        p.type = 6;
                        p.alpha = 0;
                    } else {
                        p.type = 7;
                        p.alpha = 204;
                    }
                    break;
                case 8: vel.z -= 4.0f * g; break;
                case 9: vel.z -= 8.0f * g; break;
                default: break;
            }
            // Uses the velocity just updated, so this frame's gravity already counts in this
            // frame's move.
            p.position = p.position + vel * dt;
        }
        for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
            const PlainParticle& p = particles[i];
            const Vector c = TransformParticlePoint(view, p.position);
            // The key is worked out before the alpha test, so hidden particles get one too.
            keys[i] = ParticleSortKey(c.z);
            // A hidden particle writes nothing and leaves v where it is, so the drawn quads stay
            // packed from the start of the array.
            if (p.alpha == 0) continue;
            // Red sits in the lowest byte and alpha in the highest. Alpha is widened first because
            // a byte promotes to int, and a value of 128 or more shifted by 24 would not fit in
            // one.
            const uint32_t color = drawn[p.color[0]] | (drawn[p.color[1]] << 8) | (drawn[p.color[2]] << 16) |
                                   (static_cast<uint32_t>(drawn[p.alpha]) << 24);
            // Half the side of a quad 3 units wide. The corners are offset after the transform, so
            // the quad faces the viewer and one depth serves its four vertices.
            const float h = 1.5f;
            const float corners[4][4] = {{c.x - h, c.y - h, 0.0f, 1.0f},
                                         {c.x - h, c.y + h, 0.0f, 0.0f},
                                         {c.x + h, c.y + h, 1.0f, 0.0f},
                                         {c.x + h, c.y - h, 1.0f, 1.0f}};
            for (int32_t k = 0; k < 4; ++k, ++v) {
                v->position[0] = corners[k][0];
                v->position[1] = corners[k][1];
                v->position[2] = c.z;
                v->color = color;
                v->uv[0] = corners[k][2];
                v->uv[1] = corners[k][3];
            }
        }
        benchmark::DoNotOptimize(vertices);
        benchmark::DoNotOptimize(keys);
    }

    PlainParticle particles[kMaxTotalParticles];
    // Room for four vertices from each particle, the most Frame can write.
    PlainVertex vertices[4 * kMaxTotalParticles];
    float keys[kMaxTotalParticles];
    uint8_t drawn[256];
};

void BM_TEParticlesStepDrawVsPlainLoop(benchmark::State& state) {
    sv_gravity.SetFloatValue(800.0f);
    RendererWorld renderer;
    // Static because of its size: 8192 vertices of 24 bytes are already 196608 bytes, a lot to put
    // on the stack.
    static PlainWorld plain;
    Matrix4x4 view;
    Matrix4x4_SetIdentity(view);
    plain.Reset();
    renderer.Frame();  // the mesh's records reach their size
    double rendererNs = 0.0;
    double plainNs = 0.0;
    int64_t rendererAllocs = 0;
    int64_t plainAllocs = 0;
    double stepNs = 0.0;
    double drawNs = 0.0;
    for (auto _ : state) {
        // Each measurement starts from a reset, made before the counter is read and outside the
        // timed calls. Otherwise later iterations would carry the ramps on to their ends and do
        // less work.
        plain.Reset();
        int64_t before = BenchAllocations();
        plainNs = NanosPerCall([&] { plain.Frame(view); }, kFrames);
        plainAllocs = BenchAllocations() - before;
        renderer.Reset();
        before = BenchAllocations();
        rendererNs = NanosPerCall([&] { renderer.Frame(); }, kFrames);
        rendererAllocs = BenchAllocations() - before;
        // The two halves apart, for where the time goes.
        renderer.Reset();
        stepNs = NanosPerCall([&] { renderer.Step(); }, kFrames);
        renderer.Reset();
        // No step runs between these draws, so the particles stay at their starting places with
        // alpha 255, sparks included. The step and draw times therefore need not add up to that of
        // the full frame.
        drawNs = NanosPerCall([&] { renderer.Draw(); }, kFrames);
    }
    state.counters["step_us"] = stepNs / 1000.0;
    state.counters["draw_us"] = drawNs / 1000.0;
    state.counters["renderer_us"] = rendererNs / 1000.0;
    state.counters["plain_us"] = plainNs / 1000.0;
    state.counters["renderer_vs_plain"] = rendererNs / plainNs;
    // Both allocation counters are totals over the 30 frames of the last iteration, not averages.
    state.counters["renderer_allocs"] = static_cast<double>(rendererAllocs);
    state.counters["plain_allocs"] = static_cast<double>(plainAllocs);
    state.counters["particles"] = renderer.renderer->GetBinding().GetLiveParticleCount();
}
BENCHMARK(BM_TEParticlesStepDrawVsPlainLoop)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
