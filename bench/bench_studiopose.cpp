// Studio_CalcSequencePose on a 64-bone model whose 2×2 grid of 300-frame
// animations animates every channel through run-length streams (units up to
// 255 frames), with the pose between all four grid corners. Beside it, a
// plain loop doing the work no decoder can avoid: the same Euler-to-quaternion
// conversions, quaternion blends and position lerps on values already
// decoded into arrays. Reports the ratio of the two, frame 290 against
// frame 0 (a stream walk past its first unit), and allocations per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "alloccount.h"
#include "animation/studio_pose.h"
#include "benchtiming.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "tests/host/studiobuilder.h"

namespace {

constexpr int32_t kBones = 64;
constexpr int32_t kFrames = 300;
constexpr int32_t kAnims = 4;
// Weights of the second column and second row of the grid. CalcPose passes them as pose parameters
// and PlainPose uses them directly, so both blend the same corners by the same amounts.
const float kPose[2] = {0.3f, 0.6f};

// Deterministic per-frame values that change every frame, so every unit
// stores its values instead of a run.
float Channel(int32_t anim, int32_t bone, int32_t channel, int32_t frame) {
    const float phase = 0.37f * static_cast<float>(anim) + 0.11f * static_cast<float>(bone) +
                        0.05f * static_cast<float>(channel);
    // The sine moves on 0.021 radians a frame, so 299 steps cover about 6.28, close to one full
    // turn. Values stay within -1 to 1.
    return std::sin(phase + 0.021f * static_cast<float>(frame));
}

struct World {
    host::FakeEngine engine;
    std::unique_ptr<CStudioHeader> owner;
    // Null when the header did not accept the model; benchmarks that call CalcPose have to test it
    // first, because CalcPose dereferences it.
    CStudioHeader* hdr = nullptr;
    // Decoded values for the plain loop: [anim][frame][bone][channel].
    std::vector<float> plain;

    World() {
        g_pModelInfo = &engine.modelInfo;
        studiotest::StudioModelBuilder m("bench.mdl");
        char name[16];
        for (int32_t b = 0; b < kBones; ++b) {
            std::snprintf(name, sizeof name, "b%d", static_cast<int>(b));
            // The parent is b - 1, so bone 0 gets -1 and the rest form a single chain.
            m.AddBone(studiotest::MakeBone(name, b - 1, Vector(0, 0, 2)));
        }
        plain.resize(static_cast<size_t>(kAnims) * kFrames * kBones * 6);
        for (int32_t a = 0; a < kAnims; ++a) {
            std::vector<studiotest::BoneTrack> tracks;
            for (int32_t b = 0; b < kBones; ++b) {
                studiotest::BoneTrack t;
                t.bone = b;
                for (int32_t c = 0; c < 6; ++c) {
                    // Channels 0 to 2 are the rotation angles and 3 to 5 the position, the order
                    // in which PlainSample reads them back.
                    std::vector<float>& frames = c < 3 ? t.rotationFrames[c] : t.positionFrames[c - 3];
                    for (int32_t f = 0; f < kFrames; ++f) {
                        // Rotation in radians, position in units: both fit the
                        // default scales.
                        const float v = c < 3 ? Channel(a, b, c, f) : 4.0f * Channel(a, b, c, f);
                        frames.push_back(v);
                        // The same value goes to the encoder and to the plain array, so both sides
                        // work on one motion. Animation 1, frame 2, bone 3, channel 4 lands at ((1
                        // * 300 + 2) * 64 + 3) * 6 + 4 = 115990. PlainSample repeats this formula,
                        // so the two must change together.
                        plain[((static_cast<size_t>(a) * kFrames + f) * kBones + b) * 6 + c] = v;
                    }
                }
                tracks.push_back(t);
            }
            studiotest::AnimDesc anim;
            std::snprintf(name, sizeof name, "grid%d", static_cast<int>(a));
            anim.name = name;
            anim.frames = kFrames;
            anim.boneData = studiotest::EncodeBoneAnims(m, tracks);
            m.AddAnimation(anim);
        }
        m.AddPoseParameter({"move_x", 0.0f, 1.0f, 0.0f});
        m.AddPoseParameter({"move_y", 0.0f, 1.0f, 0.0f});
        studiotest::SequenceDesc s;
        s.label = "grid";
        s.flags = studio::seq::kLooping;
        // Four animations in two groups of two; the first axis follows move_x and the second
        // move_y. PlainPose blends 0 with 1 and 2 with 3 along the first, then the two results
        // along the second.
        s.grid = {0, 1, 2, 3};
        s.groupSize[0] = s.groupSize[1] = 2;
        s.paramIndex[0] = 0;
        s.paramIndex[1] = 1;
        m.AddSequence(s);
        studiotest::BuiltModel built = m.Build();
        // The rate is written into the finished bytes, so this has to come after Build and before
        // Register takes them.
        for (int32_t a = 0; a < kAnims; ++a) studiotest::PatchAnimFps(built.bytes, a, 30.0f);
        const int32_t index = engine.modelInfo.Studio().Register("bench.mdl", built.bytes);
        owner = std::make_unique<CStudioHeader>(&engine.modelCache);
        owner->Bind(engine.modelInfo.GetStudioModel(engine.modelInfo.GetModel(index)));
        hdr = owner->IsValid() ? owner.get() : nullptr;
    }
};

World& GetWorld() {
    static World* world = new World();
    return *world;
}

// Sized for the studio limit rather than kBones, and global so that no pose call needs to
// allocate. CalcPose and PlainPose share g_pos and g_q, so each call overwrites the other's
// result.
Vector g_pos[studio::kMaxBones], g_pos2[studio::kMaxBones], g_pos3[studio::kMaxBones];
Quaternion g_q[studio::kMaxBones], g_q2[studio::kMaxBones], g_q3[studio::kMaxBones];

void CalcPose(World& w, int32_t frame) {
    // Cycle 1 is the last frame, hence the division by 299: frame 290 becomes about 0.97.
    const float cycle = static_cast<float>(frame) / static_cast<float>(kFrames - 1);
    Studio_CalcSequencePose(w.hdr, g_pos, g_q, w.hdr->Sequence(0), 0, cycle, kPose,
                            studio::bone::kUsedByAnything, 0.0f);
}

// One animation's bones at a frame and fraction from decoded arrays.
void PlainSample(const World& w, int32_t anim, int32_t frame, float s, Vector* pos, Quaternion* q) {
    // The last frame has no successor, so it is paired with itself instead of reading past the
    // animation's data.
    const int32_t next = frame + 1 < kFrames ? frame + 1 : frame;
    for (int32_t b = 0; b < kBones; ++b) {
        const float* a = &w.plain[((static_cast<size_t>(anim) * kFrames + frame) * kBones + b) * 6];
        const float* n = &w.plain[((static_cast<size_t>(anim) * kFrames + next) * kBones + b) * 6];
        Quaternion qa, qb;
        // Both frames are converted and blended even when s is 0, so the cost does not depend on
        // the fraction.
        Quaternion_FromEulerRadians(EulerRadians(a[0], a[1], a[2]), qa);
        Quaternion_FromEulerRadians(EulerRadians(n[0], n[1], n[2]), qb);
        Quaternion_Blend(qa, qb, s, q[b]);
        pos[b] = Vector(a[3] * (1 - s) + n[3] * s, a[4] * (1 - s) + n[4] * s, a[5] * (1 - s) + n[5] * s);
    }
}

void PlainBlend(Vector* pos1, Quaternion* q1, const Vector* pos2, const Quaternion* q2, float s) {
    for (int32_t b = 0; b < kBones; ++b) {
        // The arguments are swapped and the weight is 1 - s, which still gives q2 the share s, in
        // step with the positions below. The result goes back into q1, so the first pose is
        // consumed by the blend.
        Quaternion_Blend(q2[b], q1[b], 1.0f - s, q1[b]);
        pos1[b] = pos1[b] * (1.0f - s) + pos2[b] * s;
    }
}

void PlainPose(const World& w, int32_t frame) {
    // Goes through the cycle and back as a decoder would. For whole frames from 0 to 299 the
    // product is exact in a float, so 299 * 290 / 299 gives 290 again, with k = 290 and s = 0.
    const float f =
        static_cast<float>(kFrames - 1) * static_cast<float>(frame) / static_cast<float>(kFrames - 1);
    const int32_t k = static_cast<int32_t>(f);
    const float s = f - static_cast<float>(k);
    PlainSample(w, 0, k, s, g_pos, g_q);
    PlainSample(w, 1, k, s, g_pos2, g_q2);
    // Has to run before animation 3 is sampled, because that reuses g_pos2 and g_q2. For positions
    // the final weights are 0.7 * 0.4 = 0.28, 0.3 * 0.4 = 0.12, 0.7 * 0.6 = 0.42 and 0.3 * 0.6 =
    // 0.18 for animations 0 to 3, which add up to 1.
    PlainBlend(g_pos, g_q, g_pos2, g_q2, kPose[0]);
    PlainSample(w, 2, k, s, g_pos3, g_q3);
    PlainSample(w, 3, k, s, g_pos2, g_q2);
    PlainBlend(g_pos3, g_q3, g_pos2, g_q2, kPose[0]);
    PlainBlend(g_pos, g_q, g_pos3, g_q3, kPose[1]);
}

void BM_CalcSequencePose(benchmark::State& state) {
    World& w = GetWorld();
    if (!w.hdr) {
        state.SkipWithError("model refused");
        return;
    }
    const int32_t frame = static_cast<int32_t>(state.range(0));
    // One call outside the count, so that anything set up on first use is not charged to the
    // measured calls.
    CalcPose(w, frame);
    const int64_t before = BenchAllocations();
    int64_t calls = 0;
    for (auto _ : state) {
        CalcPose(w, frame);
        benchmark::DoNotOptimize(g_q[kBones - 1]);
        ++calls;
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(calls ? calls : 1);
}
BENCHMARK(BM_CalcSequencePose)->Arg(0)->Arg(290);

// Needs no check of hdr: it reads only the decoded arrays, which are filled whether or not the
// model was accepted.
void BM_PlainPose(benchmark::State& state) {
    World& w = GetWorld();
    const int32_t frame = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        PlainPose(w, frame);
        benchmark::DoNotOptimize(g_q[kBones - 1]);
    }
}
BENCHMARK(BM_PlainPose)->Arg(0)->Arg(290);

// Both in one run, interleaved, so the ratios share the machine's state.
void BM_PoseRatios(benchmark::State& state) {
    World& w = GetWorld();
    if (!w.hdr) {
        state.SkipWithError("model refused");
        return;
    }
    constexpr int32_t kCalls = 2000;
    double pose0 = 0, pose290 = 0, plain0 = 0;
    int64_t allocs = 0;
    for (auto _ : state) {
        plain0 = NanosPerCall([&] { PlainPose(w, 0); }, kCalls);
        // The count spans both pose batches, frame 0 and frame 290, so it is the total of 4000
        // calls in the last iteration.
        const int64_t before = BenchAllocations();
        pose0 = NanosPerCall([&] { CalcPose(w, 0); }, kCalls);
        pose290 = NanosPerCall([&] { CalcPose(w, 290); }, kCalls);
        allocs = BenchAllocations() - before;
    }
    state.counters["pose_vs_plain"] = pose0 / plain0;
    state.counters["frame290_vs_0"] = pose290 / pose0;
    state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_PoseRatios)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
