// The client-side effect list's frame: 256 long-lived effects, a quarter
// of each kind (quads, static strips, travelling streaks with "tracer_extra"
// on, moving lines), drawn through the list into a mesh that only counts,
// against a plain loop that works out the same vertices with the same
// arithmetic and writes them into an array, measured back to back in one
// run (target: within 3 times the plain loop, and no allocation per frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "../tests/entities/enginebinding.h"
#include "alloccount.h"
#include "benchtiming.h"
#include "countingmesh.h"
#include "effects/clientsideeffects.h"
#include "effects/effectslist.h"
#include "engine/tessel.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"
#include "render/viewvectors.h"
#include "tessel/toolkit.h"
#include "trellis/trellis.h"

namespace {

// Each pass of the constructor's loop adds one effect of each kind, so kEach passes fill the list
// exactly when kMaxEffects divides by four: 256 / 4 = 64. The count check at the start of the
// benchmark depends on this.
constexpr int32_t kEach = CEffectsList::kMaxEffects / 4;
constexpr double kFrameTime = 1.0 / 60.0;
constexpr float kLife = 4000.0f;  // seconds: nothing expires while measured
constexpr int32_t kScreenWide = 1024;


// ---- The plain loop: the same vertices into an array -----------------------

struct PlainVertex {
    // One output vertex of the plain loop. Positions, side vector, packed colour and texture
    // coordinates are all stored, so the baseline pays for each value it works out.
    Vector position;
    Vector normal;
    uint32_t color;
    float s, t;
};

// The plain loop's own copy of each effect's state. Plain() ages these structs itself and never
// reads the list, so the starting values here must match those given to the effects.
struct QuadParams {
    Vector origin, normal, color;
    float startScale, endScale, startAlpha, endAlpha, yaw, yawSpeed, elapsed, life;
};
struct StripParams {
    Vector start, end;
    float halfWidth;
};
struct StreakParams {
    Vector start, direction;
    float speed, length, clip, width, elapsed;
};
struct LineParams {
    Vector start, end, startVelocity, endVelocity;
    float startWidth, endWidth, startAlpha, endAlpha, elapsed, life;
};

// Unit vector across a strip that faces the viewer: perpendicular both to the strip and to the
// line of sight to b. With the view at the origin, along (0,1,0) and b (1000,0,0) give
// (0,0,-1000), which normalizes to (0,0,-1).
Vector Side(const Vector& along, const Vector& b) {
    Vector side = CrossProduct(along, b - View_CurrentOrigin());
    Vector_NormalizeReturnLength(side);
    return side;
}

// Writes one vertex and returns the next free slot. There is no bounds check, so the array must
// already hold every vertex Plain() writes.
PlainVertex* Put(PlainVertex* out, const Vector& p, const Vector& n, uint32_t color, float s, float t) {
    out->position = p;
    out->normal = n;
    out->color = color;
    out->s = s;
    out->t = t;
    return out + 1;
}

struct World {
    World() {
        engine = std::make_unique<host::FakeEngine>();
        qmtest::BindEngineInterfaces(*engine);
        materials = &engine->materialSystem;
        engine->materialSystem.AddMaterial("effects/spark");
        engine->materialSystem.AddMaterial("effects/bluespark");
        // From here dynamic mesh drawing goes to the counting member mesh. That mesh is destroyed
        // before the engine, so the destructor has to take the override back.
        engine->materialSystem.OverrideDynamicMesh(&mesh);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        engine->engineTessel.SetAbsent(ENGINE_PANEL_CLIENT_MODULE, true);
        engine->surface.SetScreenSize(kScreenWide, 768);
        View_ResetRecords();
        View_SetupCurrentView(Vector(), QAngle(), 0);
        tracer_extra.SetString("1");

        CUniformRandomStream placement;
        // The fixed seed keeps the scene the same from run to run, so timings can be compared.
        placement.SetSeed(5);
        // Points in front of the viewer, who sits at the origin looking along +x. The x range
        // starts at 200, which keeps the depth the streaks divide by well above zero.
        const auto ahead = [&] {
            return Vector(placement.RandomFloat(200.0f, 3000.0f), placement.RandomFloat(-400.0f, 400.0f),
                          placement.RandomFloat(-300.0f, 300.0f));
        };
        for (int32_t i = 0; i < kEach; ++i) {
            QuadParams q{ahead(), Vector(-1, 0, 0), Vector(1, 0.8f, 0.5f), 4.0f, 16.0f, 1.0f, 0.0f,
                         placement.RandomFloat(0.0f, 360.0f), 90.0f, 0.0f, kLife};
            FX_QueueQuad(q.origin, q.normal, q.startScale, q.endScale, 0.0f, q.startAlpha, q.endAlpha, 0.0f, q.yaw,
                         q.yawSpeed, q.color, q.life, "effects/spark", 0);
            quads.push_back(q);

            // The end is filled in on the next line because it is measured from the random start.
            // The effect takes the full width, 1.5, while the plain loop offsets by the half
            // width, 0.75, to each side.
            StripParams s{ahead(), Vector(), 0.75f};
            s.end = s.start + Vector(0, placement.RandomFloat(20.0f, 200.0f), 0);
            g_pEffectsList->AddEffect(
                new CFXStaticLine("Line", s.start, s.end, 2.0f * s.halfWidth, kLife, "effects/spark", 0));
            strips.push_back(s);

            // Far and thin, so that "tracer_extra" widens about half of them.
            StreakParams t{ahead(), Vector(0, 1, 0), 5000.0f, placement.RandomFloat(64.0f, 128.0f), 0.0f,
                           placement.RandomFloat(0.75f, 0.9f), 0.0f};
            // Far beyond any distance a streak can reach: 5000 units a second for the whole 4000
            // second life is 2e7. The clip tests are therefore evaluated but never shorten a
            // streak.
            t.clip = 1.0e9f;
            FX_QueueDiscreetLine(t.start, t.direction, t.speed, t.length, t.clip, t.width, kLife, "effects/spark");
            streaks.push_back(t);

            FXLineData l;
            l.m_vecStart = ahead();
            l.m_vecEnd = l.m_vecStart + Vector(0, 0, 40);
            l.m_vecStartVelocity = Vector(0, 0, 1);
            l.m_vecEndVelocity = Vector(0, 1, 0);
            l.m_flStartAlpha = 1.0f;
            l.m_flStartWidth = 1.0f;
            l.m_flEndWidth = 3.0f;
            l.m_flLifeTime = kLife;
            l.m_pMaterial = engine->materialSystem.Material("effects/bluespark");
            // A line is handed a material pointer, where the other three kinds get a name, so a
            // reference is taken here before it is queued.
            l.m_pMaterial->IncrementReferenceCount();
            FX_QueueLine(l);
            // The end alpha was not set above, so it is copied from the line data; the plain loop
            // then fades towards the same default as the effect.
            lines.push_back(LineParams{l.m_vecStart, l.m_vecEnd, l.m_vecStartVelocity, l.m_vecEndVelocity,
                                       l.m_flStartWidth, l.m_flEndWidth, l.m_flStartAlpha, l.m_flEndAlpha, 0.0f,
                                       kLife});
        }
        // Vertices per quad, strip, streak and line. A streak needs 8 because it is drawn as two
        // layers; with 64 of each kind the total is 64 * 20 = 1280. A change to what Plain()
        // writes must change this sum too.
        plain.resize(static_cast<size_t>(kEach) * (4 + 4 + 8 + 4));
    }
    // The list and the convar are globals that outlive this object, so both are put back. The
    // effects go first, while the engine and its materials are still bound, and the interfaces are
    // unbound last.
    ~World() {
        g_pEffectsList->RemoveAllEffects();
        tracer_extra.SetString(tracer_extra.GetDefault());
        tessel::DisconnectInterfaces();
        engine->materialSystem.OverrideDynamicMesh(nullptr);
        View_ResetRecords();
        materials = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    void Frame() { g_pEffectsList->DrawEffects(kFrameTime); }

    // The same geometry the four kinds draw, written plainly.
    void Plain() {
        const float dt = static_cast<float>(kFrameTime);
        PlainVertex* out = plain.data();
        for (QuadParams& q : quads) {
            q.elapsed += dt;
            const float t = q.elapsed / q.life;
            const float scale = q.startScale + t * (q.endScale - q.startScale);
            float alpha = q.startAlpha + t * (q.endAlpha - q.startAlpha);
            alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
            // Wraps the yaw into 0 to 360 by way of 65536 steps per turn, dropping the fraction of
            // a step. From 359.5 at 90 degrees a second, one frame gives 361, which is 65718
            // steps, wraps to 182 and comes back as about 0.9998 degrees. The mask also brings
            // negative angles into range.
            q.yaw = static_cast<float>(static_cast<uint32_t>(static_cast<int32_t>(
                                           std::fmod((q.yaw + q.yawSpeed * dt) * 182.04445f, 65536.0f))) &
                                       0xFFFFu) *
                    0.0054931640625f;
            Vector right, up;
            Vector_BasisFromForward(q.normal, right, up);
            const float theta = q.yaw * (3.14159265358979f / 180.0f);
            const float quarter = 3.14159265358979f * 0.5f;
            // a and b are half-length edge vectors a quarter turn apart, so the corners at origin
            // ± a ± b form a square whose side is scale.
            const Vector a = (right * std::cos(theta) - up * std::sin(theta)) * (scale * 0.5f);
            const Vector b = (right * std::cos(theta + quarter) - up * std::sin(theta + quarter)) * (scale * 0.5f);
            const uint32_t color = MeshPackColor(MeshColorByte(q.color.x), MeshColorByte(q.color.y),
                                                 MeshColorByte(q.color.z), MeshColorByte(alpha));
            out = Put(out, q.origin + a - b, q.normal, color, 1, 1);
            out = Put(out, q.origin - a - b, q.normal, color, 0, 1);
            out = Put(out, q.origin - a + b, q.normal, color, 0, 0);
            out = Put(out, q.origin + a + b, q.normal, color, 1, 0);
        }
        // Strips neither move nor age, yet the side vector is worked out again on each call so
        // that its cost counts in the baseline.
        for (const StripParams& s : strips) {
            const Vector n = Side(s.end - s.start, s.end);
            const Vector side = n * s.halfWidth;
            out = Put(out, s.start - side, n, 0xFFFFFFFFu, 1, 1);
            out = Put(out, s.start + side, n, 0xFFFFFFFFu, 0, 1);
            out = Put(out, s.end + side, n, 0xFFFFFFFFu, 0, 0);
            out = Put(out, s.end - side, n, 0xFFFFFFFFu, 1, 0);
        }
        const float halfScreen = static_cast<float>(kScreenWide) * 0.5f;
        for (StreakParams& t : streaks) {
            t.elapsed += dt;
            float head = t.elapsed * t.speed;
            float tail = head - t.length;
            // Until the head has travelled a full length, the tail waits at the start point. With
            // length 100 the first call puts the head at 83.3 and the tail at 0, so f is 0.833 and
            // only that share of the texture is used; from the second call on f is 1.
            if (tail < 0.0f) tail = 0.0f;
            if (head > t.clip) head = t.clip;
            if (tail > t.clip) tail = t.clip;
            const float f = std::fabs(head - tail) / t.length;
            const Vector h = t.start + t.direction * head;
            const Vector tp = t.start + t.direction * tail;
            const Vector side = Side(h - tp, h);
            const float depth = DotProduct(tp - View_CurrentOrigin(), View_CurrentForward());
            const float pixels = t.width / depth * halfScreen;
            float w = t.width, alpha = 1.0f;
            // A streak thinner than half a pixel is widened to half a pixel and dimmed instead.
            // Width 0.8 at depth 2000 covers 0.8 / 2000 * 512 = 0.205 pixels, so alpha becomes
            // 0.282 and w 1.95. At that width the switch comes at a depth of about 819.
            if (pixels < 0.5f) {
                alpha = (pixels - 0.25f) * 0.4f + 0.3f;
                alpha = alpha < 0.25f ? 0.25f : (alpha > 1.0f ? 1.0f : alpha);
                w = depth / halfScreen * 0.5f;
            }
            const uint8_t core = static_cast<uint8_t>(std::nearbyint(alpha * 255.0f));
            const uint8_t glow = static_cast<uint8_t>(std::nearbyint(alpha * 64.0f));
            // The first pass is the core at width w, the second a glow twice as wide at about a
            // quarter of the brightness. Brightness goes into the colour channels while the alpha
            // byte stays 255.
            for (int32_t pass = 0; pass < 2; ++pass) {
                const Vector o = side * (pass == 0 ? w : 2.0f * w);
                const uint8_t g = pass == 0 ? core : glow;
                const uint32_t color = MeshPackColor(g, g, g, 255);
                out = Put(out, tp - o, side, color, 1, 0);
                out = Put(out, tp + o, side, color, 0, 0);
                out = Put(out, h + o, side, color, 0, f);
                out = Put(out, h - o, side, color, 1, f);
            }
        }
        for (LineParams& l : lines) {
            l.elapsed += dt;
            // The end points drift apart in direction, so the stored positions are advanced on
            // each call and the side vector changes with them.
            l.start = l.start + l.startVelocity * dt;
            l.end = l.end + l.endVelocity * dt;
            const float t = l.elapsed / l.life;
            const float width = l.startWidth + t * (l.endWidth - l.startWidth);
            float alpha = l.startAlpha + t * (l.endAlpha - l.startAlpha);
            alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
            const Vector side = Side(l.start - l.end, l.end);
            // The whole width is laid off to each side, so a line is 2 * width across, unlike the
            // strips above, which use a half width.
            const Vector o = side * width;
            const uint32_t color = MeshPackColor(255, 255, 255, static_cast<uint8_t>(alpha * 255.0f));
            out = Put(out, l.start - o, side, color, 1, 1);
            out = Put(out, l.start + o, side, color, 0, 1);
            out = Put(out, l.end + o, side, color, 0, 0);
            out = Put(out, l.end - o, side, color, 1, 0);
        }
        // Makes the array count as used, so the compiler cannot drop the vertex writes that are
        // being timed.
        benchmark::DoNotOptimize(plain.data());
    }

    std::unique_ptr<host::FakeEngine> engine;
    qmbench::CountingMesh mesh{64, 128, false};
    std::vector<QuadParams> quads;
    std::vector<StripParams> strips;
    std::vector<StreakParams> streaks;
    std::vector<LineParams> lines;
    std::vector<PlainVertex> plain;
};

void BM_EffectsListFrameRatio(benchmark::State& state) {
    auto w = std::make_unique<World>();
    // A list holding fewer effects would do less work than the plain loop and make the ratio look
    // better than it is.
    if (ClientSideEffects().Count() != CEffectsList::kMaxEffects) {
        state.SkipWithError("not every effect was listed");
        return;
    }
    // Run before the counted frame, so that one-time work of a first draw falls outside both the
    // check and the measurement.
    w->Frame();
    const int64_t drawsBefore = w->mesh.draws;
    const int64_t verticesBefore = w->mesh.vertices;
    w->Frame();
    // Expects one draw call per effect and 1280 vertices in all. Only the counts are compared, not
    // positions or colours, so a change to an effect's arithmetic has to be carried into Plain()
    // by hand.
    if (w->mesh.draws - drawsBefore != CEffectsList::kMaxEffects ||
        w->mesh.vertices - verticesBefore != static_cast<int64_t>(w->plain.size())) {
        state.SkipWithError("a frame did not draw every effect once with the plain loop's vertices");
        return;
    }
    constexpr int32_t kFrames = 200;
    // The machine is shared: each loop's best of a few alternating rounds
    // keeps another program's burst from landing on one side only.
    constexpr int32_t kRounds = 5;
    double frameNs = 0.0, plainNs = 0.0;
    int64_t frameAllocs = 0, plainAllocs = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the counters report the last iteration alone. The huge start
        // value lets the first round's time replace it.
        frameNs = plainNs = 1.0e300;
        frameAllocs = plainAllocs = 0;
        for (int32_t round = 0; round < kRounds; ++round) {
            int64_t before = BenchAllocations();
            plainNs = std::min(plainNs, NanosPerCall([&] { w->Plain(); }, kFrames));
            plainAllocs += BenchAllocations() - before;
            before = BenchAllocations();
            frameNs = std::min(frameNs, NanosPerCall([&] { w->Frame(); }, kFrames));
            // Allocations are summed over all rounds, not averaged: the counter covers 5 * 200 =
            // 1000 frames, and even a single allocation shows up.
            frameAllocs += BenchAllocations() - before;
        }
    }
    state.counters["frame_us"] = frameNs / 1000.0;
    state.counters["plain_us"] = plainNs / 1000.0;
    state.counters["frame_vs_plain"] = frameNs / plainNs;
    state.counters["frame_allocs"] = static_cast<double>(frameAllocs);
    state.counters["plain_allocs"] = static_cast<double>(plainAllocs);
}
// The fixed count bounds how far the effects age: 5 iterations of 5 rounds of 200 frames are 5000
// frames, about 83 seconds, or 2 percent of their life.
BENCHMARK(BM_EffectsListFrameRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
