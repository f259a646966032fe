// Ropes: 128 ten-node ropes hanging between posts over a world of 50 boxes
// they keep colliding with, each stepped for one 1/60 s frame (five
// integrator steps every six frames) and its 82-segment strip built, as the
// rope manager builds it before drawing. Target: under 2 ms a frame; the simulation
// allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "effects/c_ropekeyframe.h"
#include "effects/ropes.h"
#include "engine/globals.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakematerialsystem.h"
#include "host/traceworld.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"

namespace {

constexpr int32_t kRopes = 128;
constexpr int32_t kBoxes = 50;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int32_t kFrames = 60;

// The constructor points the global engine pointers at this object's own members, so two of these
// must not be alive at once, and the pointers are set before any entity is created.
struct RopeWorld {
    RopeWorld() {
        materials = &materialSystem;
        materialSystem.AddMaterial("cable/rope");
        g_pGlobals = &globals;
        g_pEngineTrace = &trace;
        globals.curtime = 10.0f;
        globals.frametime = kFrameTime;
        View_SetupCurrentView(Vector(0, 0, 200), QAngle(0, 0, 0), 0);
        // Fifty low blocks on a grid the ropes sag onto.
        for (int32_t k = 0; k < kBoxes; ++k) {
            // Ten columns by five rows, 200 apart. Block 23 sits at x 600, y 400 and spans 510 to
            // 690 by 310 to 490, which leaves 20-unit gaps between neighbours. The tops are at
            // height 40.
            const float x = static_cast<float>(k % 10) * 200.0f, y = static_cast<float>(k / 10) * 200.0f;
            trace.AddWorldBox(Vector(x - 90, y - 90, -50), Vector(x + 90, y + 90, 40), 1);
        }
        for (int32_t r = 0; r < kRopes; ++r) {
            // Sixteen columns by eight rows, 120 apart, so the ropes cover nearly the same ground
            // as the blocks. The posts stand at 70, 30 above the block tops, and a 250-unit rope
            // across a 100-unit span has ample slack to reach them.
            const float x = static_cast<float>(r % 16) * 120.0f, y = static_cast<float>(r / 16) * 120.0f;
            C_BaseEntity* a = Post(Vector(x, y, 70));
            C_BaseEntity* b = Post(Vector(x + 100, y, 70));
            auto* rope = new C_RopeKeyframe;
            ClientEntityList().AddNonNetworkableEntity(rope);
            rope->m_hStartPoint = a->GetOwnHandle();
            rope->m_hEndPoint = b->GetOwnHandle();
            rope->m_fLockedPoints = ROPE_LOCK_START_POINT | ROPE_LOCK_END_POINT;
            // Ten nodes leave nine gaps, and eight subdivisions in each make 10 + 9 * 8 = 82 strip
            // segments. Changing either number changes the build cost being measured.
            rope->m_nSegments = 10;
            rope->m_RopeLength = 250;
            rope->m_Subdiv = 8;
            rope->m_Width = 2.0f;
            rope->m_RopeFlags = ROPE_SIMULATE | ROPE_COLLIDE;
            rope->InitMaterialsAndNodes("cable/rope");
            rope->StartRopePhysics();
            ropes.push_back(rope);
        }
    }
    // Ropes go before the posts whose handles they hold. The globals are cleared last, so they
    // stay set while entities are released and do not outlive the members they point to.
    ~RopeWorld() {
        for (C_RopeKeyframe* rope : ropes) rope->ReleaseRope();
        for (C_BaseEntity* post : posts) post->NetworkRelease();
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
        materials = nullptr;
    }
    C_BaseEntity* Post(const Vector& at) {
        auto* post = new C_BaseEntity;
        ClientEntityList().AddNonNetworkableEntity(post);
        post->SetWorldPosition(at);
        posts.push_back(post);
        return post;
    }
    void Simulate() {
        // The trace fake keeps every ray for tests; a frame's worth is plenty.
        trace.Forget();
        for (C_RopeKeyframe* rope : ropes) rope->RunRopeSimulation(kFrameTime);
        // Time moves on after the loop, so all ropes of a frame see the same clock.
        globals.curtime += kFrameTime;
    }
    void Build() {
        // Strip r belongs to rope r. The strips are sized once to kRopes and overwritten on each
        // call, so the vector itself never grows here.
        for (int32_t r = 0; r < kRopes; ++r) CRopeManager::BuildRope(ropes[static_cast<size_t>(r)], &strips[r]);
    }

    EngineGlobals globals{};
    host::FakeMaterialSystem materialSystem;
    host::TraceWorld trace;
    std::vector<C_BaseEntity*> posts;
    std::vector<C_RopeKeyframe*> ropes;
    std::vector<RopeSegData> strips = std::vector<RopeSegData>(kRopes);
};

// One untimed frame runs first, so first-use work stays out of the readings. Each iteration
// overwrites the previous figures, so the counters report the last one.
void BM_RopesSimulateAndBuild(benchmark::State& state) {
    RopeWorld world;
    world.Simulate();
    world.Build();
    double frameNs = 0.0, simulateNs = 0.0, buildNs = 0.0;
    int64_t simulateAllocs = 0;
    for (auto _ : state) {
        int64_t before = BenchAllocations();
        simulateNs = NanosPerCall([&] { world.Simulate(); }, kFrames);
        // This is the total over the whole simulation batch, not per frame, and it is taken before
        // the build so that strip building is not counted.
        simulateAllocs = BenchAllocations() - before;
        buildNs = NanosPerCall([&] { world.Build(); }, kFrames);
        frameNs = NanosPerCall(
            [&] {
                world.Simulate();
                world.Build();
            },
            kFrames);
    }
    world.trace.Forget();
    // Simulate drops the old rays before tracing, so the count that follows covers exactly one
    // frame.
    world.Simulate();
    const double tracesPerFrame = static_cast<double>(world.trace.TracedRays().size());
    int32_t touching = 0;
    // Counts ropes with at least one touching node, not nodes. A result of 0 would mean the
    // collision load is missing from the timings.
    for (C_RopeKeyframe* rope : world.ropes) touching += rope->NodesTouchingWorld() > 0 ? 1 : 0;
    state.counters["frame_ms"] = frameNs / 1.0e6;
    state.counters["simulate_ms"] = simulateNs / 1.0e6;
    state.counters["build_ms"] = buildNs / 1.0e6;
    state.counters["simulate_allocs"] = static_cast<double>(simulateAllocs);
    // The first strip can speak for the rest because all ropes share the same node count and
    // subdivision.
    state.counters["segments"] = world.strips[0].m_nSegmentCount;
    state.counters["ropes_touching"] = touching;
    state.counters["traces_last_frame"] = tracesPerFrame;
}
// An iteration holds three timed batches, so the library's own time per iteration is not a frame
// time; frame_ms is the figure to hold against the target.
BENCHMARK(BM_RopesSimulateAndBuild)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
