// A shot against an animated model with 20 hitboxes (a chain of 20 bones,
// each turned a little against its parent, one box on each, neighbours
// overlapping): Studio_TraceHitboxes with a line against a plain loop of
// IntersectRayWithOBB over the same 20 boxes and bone matrices. The ratio
// and the allocations of the hitbox trace are reported by
// BM_HitboxTraceRatio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "alloccount.h"
#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "animation/studio_hitboxes.h"
#include "benchtiming.h"
#include "engine/enginetrace.h"
#include "entities/collisionmaths.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "math/matrix.h"
#include "tests/host/studiobuilder.h"

namespace {

// Builds one scene on first use and lets three benchmarks share it, so they all time the same ray,
// boxes and bone poses. The World constructor makes the model, spawns an entity with it, asks for
// its bone matrices and aims the ray, setting its ready flag last. Each benchmark tests that flag
// before it touches the scene. Two timing loops run the traces separately. The third first
// confirms that both traces agree, then times them in batches and derives the counters.
constexpr int32_t kHitboxes = 20;

// One per-bone record without channels per bone: every bone keeps its
// default place.
std::vector<uint8_t> StillBones(int32_t count) {
    // Each bone takes four bytes: its index, a zero, then 4 (the record's own size) or 0 in the
    // last record, and another zero. Twenty bones give 80 bytes. The index is cast to one byte, so
    // count must not exceed 256.
    std::vector<uint8_t> out;
    for (int32_t b = 0; b < count; ++b) {
        out.push_back(static_cast<uint8_t>(b));
        out.push_back(0);
        out.push_back(b + 1 < count ? 4 : 0);
        out.push_back(0);
    }
    return out;
}

struct World {
    host::FakeEngine engine;
    std::unique_ptr<C_BaseAnimating> entity;
    // HitboxTrace follows these pointers, while PlainLoop reads the copies in boneMatrices, both
    // taken from the same pose.
    const uint8_t* bones[kHitboxes] = {};
    Matrix3x4 boneMatrices[kHitboxes];
    Vector mins[kHitboxes];
    Vector maxs[kHitboxes];
    TraceRay ray;
    bool ready = false;

    World() {
        // These globals point into this object's engine and are set before the entity is made, so
        // the World has to outlive all use of them.
        g_pModelInfo = &engine.modelInfo;
        g_pGlobals = &engine.globals;
        g_pMDLCache = &engine.modelCache;
        engine.globals.curtime = 1.0f;

        studiotest::StudioModelBuilder m("hitboxes20.mdl");
        char name[16];
        studiotest::HitboxSetDesc set;
        for (int32_t b = 0; b < kHitboxes; ++b) {
            std::snprintf(name, sizeof name, "b%d", static_cast<int>(b));
            EulerRadians turn;
            turn.z = 0.15f;
            turn.x = 0.05f;
            // Bone 0 gets parent -1 and so is the root. The others sit 3 units along their
            // parent's z, while a box spans z from -0.5 to 3.5, so before turning, neighbours
            // share 1 unit.
            m.AddBone(studiotest::MakeBone(name, b - 1, b == 0 ? Vector(0, 0, 0) : Vector(0, 0, 3), turn));
            set.hitboxes.push_back({b, b % 8, Vector(-2.0f, -1.5f, -0.5f), Vector(2.0f, 1.5f, 3.5f)});
        }
        m.AddHitboxSet(set);
        studiotest::AnimDesc anim;
        anim.name = "still";
        anim.frames = 1;
        anim.boneData = StillBones(kHitboxes);
        m.AddAnimation(anim);
        studiotest::SequenceDesc s;
        s.label = "still";
        m.AddSequence(s);
        studiotest::BuiltModel built = m.Build();
        const int32_t index = engine.modelInfo.Studio().Register("hitboxes20.mdl", built.bytes);

        entity = std::make_unique<C_BaseAnimating>();
        entity->SetModelObject(engine.modelInfo.GetModel(index));
        entity->OnNewModel();
        C_BaseAnimating::SetBoneAccess(true, false);
        engine.modelCache.AttachLog(nullptr);
        C_BaseAnimating::BumpBoneSetupCounter();
        // Returning early here or in the loop leaves ready false, which the benchmarks report as
        // an error instead of timing a half-built scene.
        if (!entity->GetHitboxBoneMatrices(bones)) return;
        for (int32_t b = 0; b < kHitboxes; ++b) {
            if (!bones[b]) return;
            CBoneCache::ReadMatrix(bones[b], boneMatrices[b]);
            mins[b] = set.hitboxes[static_cast<size_t>(b)].mins;
            maxs[b] = set.hitboxes[static_cast<size_t>(b)].maxs;
        }
        // A shot slanting through the middle box of the chain, grazing its
        // neighbours.
        Vector centre;
        // The local centre of box 10 is (0, 0, 1.5), moved by bone 10's matrix into the space the
        // ray uses.
        Matrix3x4_TransformPoint((mins[kHitboxes / 2] + maxs[kHitboxes / 2]) * 0.5f,
                                 boneMatrices[kHitboxes / 2], centre);
        // The offsets mirror each other, so the line passes through that centre at fraction 0.5
        // and is about 121 units long.
        ray.Init(centre + Vector(-60.0f, -4.0f, -6.0f), centre + Vector(60.0f, 4.0f, 6.0f));
        ready = true;
    }
};

World& GetWorld() {
    // Never deleted, so the engine globals stay valid until the process ends.
    static World* world = new World();
    return *world;
}

bool HitboxTrace(World& w, TraceResult& tr) {
    return Studio_TraceHitboxes(w.ray, w.entity->GetStudioHeader(), w.entity->HitboxSetInUse(), w.bones, -1,
                                tr);
}

// The same boxes and matrices, each tested on the whole line, the nearest
// hit kept.
bool PlainLoop(World& w, TraceResult& best) {
    best.fraction = 1.0f;
    bool hit = false;
    for (int32_t b = 0; b < kHitboxes; ++b) {
        TraceResult tr;
        // The strict comparison keeps the earlier box on a tie: fractions 0.48, 0.46, 0.46 leave
        // the second. A miss by all boxes leaves best.fraction at 1.
        if (IntersectRayWithOBB(w.ray, w.boneMatrices[b], w.mins[b], w.maxs[b], 0.0f, tr) &&
            tr.fraction < best.fraction) {
            best = tr;
            hit = true;
        }
    }
    return hit;
}

void BM_HitboxTrace(benchmark::State& state) {
    World& w = GetWorld();
    if (!w.ready) {
        state.SkipWithError("model refused");
        return;
    }
    for (auto _ : state) {
        TraceResult tr;
        benchmark::DoNotOptimize(HitboxTrace(w, tr));
        benchmark::DoNotOptimize(tr.fraction);
    }
}
BENCHMARK(BM_HitboxTrace);

void BM_PlainOBBLoop(benchmark::State& state) {
    World& w = GetWorld();
    if (!w.ready) {
        state.SkipWithError("model refused");
        return;
    }
    for (auto _ : state) {
        TraceResult tr;
        benchmark::DoNotOptimize(PlainLoop(w, tr));
        benchmark::DoNotOptimize(tr.fraction);
    }
}
BENCHMARK(BM_PlainOBBLoop);

// Both in one run, interleaved, so the ratio shares the machine's state.
void BM_HitboxTraceRatio(benchmark::State& state) {
    World& w = GetWorld();
    if (!w.ready) {
        state.SkipWithError("model refused");
        return;
    }
    // Both must find the same box, or the ratio compares different work.
    TraceResult traced, plain;
    const bool tracedHit = HitboxTrace(w, traced);
    const bool plainHit = PlainLoop(w, plain);
    // On a line of about 121 units, 1e-4 allows a gap of roughly 0.012 units between the two hit
    // points.
    if (!tracedHit || !plainHit || std::fabs(traced.fraction - plain.fraction) > 1e-4f) {
        char why[128];
        std::snprintf(why, sizeof why, "the two loops disagree: hit %d at %f, plain hit %d at %f",
                      tracedHit ? 1 : 0, static_cast<double>(traced.fraction), plainHit ? 1 : 0,
                      static_cast<double>(plain.fraction));
        state.SkipWithError(why);
        return;
    }
    constexpr int32_t kCalls = 20000;
    double trace = 0.0, loop = 0.0;
    int64_t traceAllocs = 0;
    // Summing the fractions gives both lambdas a result that is used, so the compiler can't drop
    // the calls.
    float sink = 0.0f;
    for (auto _ : state) {
        loop = NanosPerCall(
            [&] {
                TraceResult tr;
                PlainLoop(w, tr);
                sink += tr.fraction;
            },
            kCalls);
        // Read after the plain loop's batch, so the difference covers only the hitbox trace's
        // batch.
        const int64_t before = BenchAllocations();
        trace = NanosPerCall(
            [&] {
                TraceResult tr;
                HitboxTrace(w, tr);
                sink += tr.fraction;
            },
            kCalls);
        traceAllocs = BenchAllocations() - before;
        benchmark::DoNotOptimize(sink);
    }
    // Each iteration overwrites these values, so the counters show the last one. The allocation
    // count is for the whole batch, not per call. A ratio above 1 means the hitbox trace is
    // slower: 300 ns against 200 ns gives 1.5.
    state.counters["trace_ns"] = trace;
    state.counters["plain_ns"] = loop;
    state.counters["trace_vs_plain"] = trace / loop;
    state.counters["trace_allocs"] = static_cast<double>(traceAllocs);
    state.counters["hit_fraction"] = traced.fraction;
}
BENCHMARK(BM_HitboxTraceRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
