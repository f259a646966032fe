// C_BaseAnimating::SetupBones of a 64-bone chain playing one sequence whose
// animation stores every bone's rotation and position packed (raw). Two
// requests are measured against the plain work they stand on:
// - a full build (a new counter period each call) against a loop that turns
//   64 position + quaternion pairs into matrices and concatenates each with
//   its parent's;
// - a request whose bones are already readable against a plain copy of the
//   64 matrices.
// The ratios and the allocations of both loops are reported by
// BM_SetupBonesRatios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "alloccount.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "benchtiming.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "tests/host/studiobuilder.h"

namespace {

constexpr int32_t kBones = 64;

struct World {
    host::FakeEngine engine;
    std::unique_ptr<C_BaseAnimating> entity;
    Vector pos[kBones];
    Quaternion q[kBones];
    int32_t parent[kBones];
    Matrix3x4 plainOut[kBones];
    Matrix3x4 out[kBones];

    World() {
        g_pModelInfo = &engine.modelInfo;
        g_pGlobals = &engine.globals;
        g_pMDLCache = &engine.modelCache;
        engine.globals.curtime = 1.0f;
        engine.globals.realtime = 1.0f;
        engine.globals.frametime = 0.015f;

        studiotest::StudioModelBuilder m("bones64.mdl");
        char name[16];
        for (int32_t b = 0; b < kBones; ++b) {
            std::snprintf(name, sizeof name, "b%d", static_cast<int>(b));
            m.AddBone(studiotest::MakeBone(name, b - 1, Vector(0, 0, 2)));
        }
        std::vector<studiotest::BoneTrack> tracks;
        for (int32_t b = 0; b < kBones; ++b) {
            studiotest::BoneTrack t;
            t.bone = b;
            t.rawRotation = true;
            Quaternion_FromAxisAngle(Vector(0, 0, 1), 3.0f + static_cast<float>(b), t.rotation);
            t.rawPosition = true;
            t.position = Vector(1.0f, 0.5f, 2.0f);
            tracks.push_back(t);
            pos[b] = t.position;
            q[b] = t.rotation;
            parent[b] = b - 1;
        }
        studiotest::AnimDesc anim;
        anim.name = "raw";
        anim.frames = 1;
        anim.boneData = studiotest::EncodeBoneAnims(m, tracks);
        m.AddAnimation(anim);
        studiotest::SequenceDesc s;
        s.label = "raw";
        s.flags = studio::seq::kLooping;
        m.AddSequence(s);
        studiotest::BuiltModel built = m.Build();
        const int32_t index = engine.modelInfo.Studio().Register("bones64.mdl", built.bytes);

        entity = std::make_unique<C_BaseAnimating>();
        entity->SetModelObject(engine.modelInfo.GetModel(index));
        entity->OnNewModel();
        C_BaseAnimating::SetBoneAccess(true, false);
        // The host's model cache would log every lock of every build into a
        // growing list; that is the fake's storage, not bone setup's.
        engine.modelCache.AttachLog(nullptr);
    }
};

World& GetWorld() {
    static World* world = new World();
    return *world;
}

void FullBuild(World& w) {
    C_BaseAnimating::BumpBoneSetupCounter();
    w.entity->SetupBones(w.out, kBones, BONE_USED_BY_ANYTHING, w.engine.globals.curtime);
}

void ReadableRequest(World& w) {
    w.entity->SetupBones(w.out, kBones, BONE_USED_BY_ANYTHING, w.engine.globals.curtime);
}

void PlainBuild(World& w) {
    Matrix3x4 root;
    QAngle_ToMatrix3x4WithOrigin(QAngle(), Vector(), root);
    for (int32_t b = 0; b < kBones; ++b) {
        Matrix3x4 local;
        Quaternion_ToMatrix3x4WithOrigin(w.q[b], w.pos[b], local);
        Matrix3x4_Concat(w.parent[b] < 0 ? root : w.plainOut[w.parent[b]], local, w.plainOut[b]);
    }
}

void PlainCopy(World& w) { std::memcpy(w.plainOut, w.entity->m_CachedBoneData.Base(), sizeof w.plainOut); }

void BM_SetupBonesFull(benchmark::State& state) {
    World& w = GetWorld();
    for (auto _ : state) {
        FullBuild(w);
        benchmark::DoNotOptimize(w.out[kBones - 1]);
    }
}
BENCHMARK(BM_SetupBonesFull);

void BM_SetupBonesReadable(benchmark::State& state) {
    World& w = GetWorld();
    FullBuild(w);
    for (auto _ : state) {
        ReadableRequest(w);
        benchmark::DoNotOptimize(w.out[kBones - 1]);
    }
}
BENCHMARK(BM_SetupBonesReadable);

// All four in one run, interleaved, so the ratios share the machine's state.
void BM_SetupBonesRatios(benchmark::State& state) {
    World& w = GetWorld();
    if (w.entity->m_CachedBoneData.Count() != kBones) {
        state.SkipWithError("model refused");
        return;
    }
    constexpr int32_t kCalls = 4000;
    double full = 0, plainBuild = 0, readable = 0, plainCopy = 0;
    int64_t fullAllocs = 0, readableAllocs = 0;
    FullBuild(w);
    for (auto _ : state) {
        plainBuild = NanosPerCall([&] { PlainBuild(w); }, kCalls);
        int64_t before = BenchAllocations();
        full = NanosPerCall([&] { FullBuild(w); }, kCalls);
        fullAllocs = BenchAllocations() - before;
        plainCopy = NanosPerCall([&] { PlainCopy(w); }, kCalls);
        before = BenchAllocations();
        readable = NanosPerCall([&] { ReadableRequest(w); }, kCalls);
        readableAllocs = BenchAllocations() - before;
        benchmark::DoNotOptimize(w.plainOut[kBones - 1]);
    }
    state.counters["full_vs_plain"] = full / plainBuild;
    state.counters["readable_vs_copy"] = readable / plainCopy;
    state.counters["full_allocs"] = static_cast<double>(fullAllocs);
    state.counters["readable_allocs"] = static_cast<double>(readableAllocs);
}
BENCHMARK(BM_SetupBonesRatios)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
