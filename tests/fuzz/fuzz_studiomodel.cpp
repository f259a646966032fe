// Reads arbitrary bytes as a studio model served by the host's model store,
// beside a sound include ("pair_anims.mdl") so that include lists in the
// bytes can resolve. The bytes sit in an exactly-sized buffer; a model the
// checks accept is then read through every lookup of the wrapper and has
// each sequence sampled at a few cycles and poses.
//
// Seeds: the builder's models are written into the run's corpus folder at
// start-up, so they follow the builder as it changes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/activitylist.h"
#include "animation/eventlist.h"
#include "animation/ikposesolver.h"
#include "animation/studio.h"
#include "animation/studio_controllers.h"
#include "animation/studio_motion.h"
#include "animation/studio_pose.h"
#include "animation/studio_procbones.h"
#include "animation/studio_sequence.h"
#include "engine/datacache.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/modeltable.h"
#include "plinth/dbg.h"
#include "tests/host/sharedtables.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/studiobuilder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void WriteSeed(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Every lookup the animation code makes of an accepted model.
void ReadEverything(CStudioHeader& hdr) {
    volatile uint32_t sink = 0;  // wraps: the values come from the input
    hdr.IsVirtualModelReady();
    const StudioModelHeader& h = hdr.Header();
    for (int32_t b = 0; b < hdr.BoneCount(); ++b) {
        const StudioBone bone = hdr.Bone(b);
        sink = sink + Studio_FindBoneByName(&hdr, bone.Name()) + bone.Parent() + bone.Flags();
    }
    for (int32_t i = 0; i < hdr.AttachmentCount(); ++i) {
        const StudioAttachment a = hdr.Attachment(i);
        if (a.IsValid()) sink = sink + Studio_FindAttachmentByName(&hdr, a.Name());
        sink = sink + hdr.AttachmentBone(i);
    }
    for (int32_t i = 0; i < hdr.PoseParameterCount(); ++i) {
        const StudioPoseParamDesc p = hdr.PoseParameter(i);
        if (p.IsValid()) sink = sink + (p.Start() > 0.0f ? 1u : 0u);
    }
    for (int32_t i = 0; i < hdr.IKLockCount(); ++i) sink = sink + (hdr.IKLock(i).IsValid() ? 1 : 0);
    for (int32_t n = 0; n <= h.NumLocalNodes() + 1; ++n)
        sink = sink + static_cast<int32_t>(std::strlen(hdr.NodeName(n)));
    sink = sink + hdr.NodeTransition(1, 1) + hdr.OldestActivityListVersion();
    sink = sink + static_cast<int32_t>(std::strlen(Studio_SurfacePropName(&hdr)));
    const uint16_t* autoplay = nullptr;
    sink = sink + hdr.AutoplaySequences(&autoplay);

    for (int32_t s = 0; s < hdr.SequenceCount(); ++s) {
        const StudioSequenceDesc seq = hdr.Sequence(s);
        sink = sink + hdr.SequenceEntryNode(s) + hdr.SequenceExitNode(s);
        sink = sink + static_cast<int32_t>(std::strlen(seq.Label()));
        for (int32_t e = 0; e < seq.NumEvents(); ++e)
            sink = sink + static_cast<int32_t>(std::strlen(seq.Event(e).Options()));
        for (int32_t y = 0; y < seq.GroupSize(1); ++y)
            for (int32_t x = 0; x < seq.GroupSize(0); ++x) {
                const int32_t master = hdr.MasterAnimationOfSequence(s, seq.Anim(x, y));
                const StudioAnimDesc anim = hdr.Animation(master);
                int32_t bytes = 0;
                if (hdr.AnimData(anim, &bytes)) sink = sink + bytes;
                for (int32_t r = 0; r < 2; ++r) sink = sink + (hdr.AnimIKRule(anim, r).IsValid() ? 1 : 0);
            }
        for (int32_t l = 0; l < seq.NumAutoLayers(); ++l)
            sink = sink + hdr.MasterSequenceOfSequence(s, seq.AutoLayer(l).Sequence());
        for (int32_t b = 0; b < hdr.BoneCount(); ++b) sink = sink + hdr.GroupBoneOfSequence(s, b);
    }
    hdr.StampActivityListVersion(static_cast<int32_t>(sink & 0xff));
}

// Each sequence at a few cycles and poses, alone and mixed with its layers,
// then the autoplay sequences.
void SampleEverything(CStudioHeader& hdr) {
    static Vector pos[studio::kMaxBones];
    static Quaternion q[studio::kMaxBones];
    float poses[32] = {};
    const float cycles[] = {0.0f, 0.37f, 0.9999f, 1.25f, -0.25f};
    const float poseValues[] = {0.0f, 0.5f, 1.0f};
    for (int32_t s = 0; s < hdr.SequenceCount(); ++s) {
        const StudioSequenceDesc seq = hdr.Sequence(s);
        for (float poseValue : poseValues) {
            for (float& p : poses) p = poseValue;
            for (float cycle : cycles) {
                Studio_DefaultPose(&hdr, pos, q);
                Studio_CalcSequencePose(&hdr, pos, q, seq, s, cycle, poses, studio::bone::kUsedByAnything,
                                        0.5f);
                Studio_MixSequenceIntoPose(&hdr, nullptr, pos, q, s, cycle, poses,
                                           studio::bone::kUsedByAnything, 0.75f, 1.5f);
            }
        }
    }
    Studio_MixAutoplaySequences(&hdr, nullptr, pos, q, poses, studio::bone::kUsedByAnything, 2.0f);
}

// ---- Sequence queries, controllers and motion ------------------------------
// Resolves every sequence's activity and events against the module tables,
// asks a weighted choice for every activity found, walks every pair of
// sequences through the transition graph and computes motion, encodings and
// controllers.
void QueryEverything(CStudioHeader& hdr) {
    volatile uint32_t sink = 0;  // wraps: the values come from the input
    const float poses[32] = {};
    Studio_ResolveAllSequences(&hdr);
    // Each choice and transition scans every sequence: a bounded share of
    // sequences asks them, so long inputs still run fast.
    const int32_t count = hdr.SequenceCount() < 48 ? hdr.SequenceCount() : 48;
    for (int32_t s = 0; s < count; ++s) {
        int32_t weight = 0;
        const int32_t activity = Sequence_GetActivity(&hdr, s, &weight);
        sink = sink + Studio_SelectWeightedSequence(&hdr, activity, s) + weight;
        sink = sink + Sequence_GetEvents(hdr.Sequence(s)) + Sequence_GetFlags(&hdr, s);
        sink = sink + Studio_LookupSequence(&hdr, GetSequenceName(&hdr, s));
        Vector motion;
        GetSequenceLinearMotion(&hdr, s, poses, &motion);
        sink = sink + (Studio_SequenceDuration(&hdr, s, poses) > 0.0f ? 1u : 0u);
        for (int32_t g = 0; g < count; ++g) {
            int32_t direction = (s + g) & 1 ? 1 : -1;
            sink = sink + Sequence_FindTransition(&hdr, s, g, direction);
        }
    }
    for (int32_t i = -1; i <= kMaxBoneControllerInputs; ++i) {
        float encoded = 0.0f;
        sink = sink + (Studio_EncodeController(&hdr, i, 725.0f, encoded) > encoded ? 1u : 0u);
    }
    for (int32_t i = -1; i <= hdr.PoseParameterCount(); ++i) {
        float encoded = 0.0f;
        sink = sink + (Studio_EncodePoseParameter(&hdr, i, 190.0f, encoded) > encoded ? 1u : 0u);
    }
    static Vector pos[studio::kMaxBones];
    static Quaternion q[studio::kMaxBones];
    const float controllers[kMaxBoneControllerInputs] = {0.0f, 0.5f, 1.0f, 2.0f};
    Studio_DefaultPose(&hdr, pos, q);
    Studio_ApplyBoneControllers(&hdr, pos, q, controllers, studio::bone::kUsedByAnything);
    for (int32_t i = 0; i < hdr.AttachmentCount(); ++i) {
        Matrix3x4 local;
        Studio_AttachmentLocalMatrix(&hdr, i, local);
    }
}

// ---- IK ------------------------------------------------------------------------
// Every sequence's rules collected into a context over a few frames, the
// targets refreshed and the chains solved, the model's and sequences' locks
// recorded and applied, then the procedural bones: no pose may hold NaN.
bool PoseIsFinite(const Vector* pos, const Quaternion* q, int32_t bones) {
    for (int32_t b = 0; b < bones; ++b)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(pos[b][k]) || !std::isfinite(q[b][k])) return false;
    for (int32_t b = 0; b < bones; ++b)
        if (!std::isfinite(q[b].w)) return false;
    return true;
}

bool MatrixIsFinite(const Matrix3x4& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

// A procedural record's poses, vectors and tolerances are the file's own
// floats: huge but finite ones overflow once squared into a matrix, as a
// bone's own offsets do. Only records within this bound are judged.
bool ProceduralRecordIsModest(CStudioHeader& hdr, int32_t bone) {
    constexpr float kBound = 1e6f;
    const StudioBone b = hdr.Bone(bone);
    const uint8_t* data = b.ProcData();
    auto modest = [](const uint8_t* p, int32_t bytes) {
        for (int32_t i = 0; i < bytes; i += 4)
            if (!(std::fabs(studio::ReadF32(p + i)) <= kBound)) return false;
        return true;
    };
    namespace proc = studio::proc;
    switch (b.ProcType()) {
        case proc::kAxisInterp:
            return modest(data + proc::axis::kPos, proc::axis::kBytes - proc::axis::kPos);
        case proc::kAimAtBone:
        case proc::kAimAtAttachment:
            return modest(data + proc::aim::kAimVector, proc::aim::kBytes - proc::aim::kAimVector);
        case proc::kQuatInterp: {
            const int32_t triggers = studio::ReadI32(data + proc::quat::kNumTriggers);
            const uint8_t* first = data + studio::ReadI32(data + proc::quat::kTriggerIndex);
            return triggers <= 0 || modest(first, triggers * proc::quat::kTriggerBytes);
        }
        default:
            return true;
    }
}

void SolveEverything(CStudioHeader& hdr) {
    static Vector pos[studio::kMaxBones];
    static Quaternion q[studio::kMaxBones];
    static Matrix3x4 world[studio::kMaxBones];
    static CIKPoseSolver* ik = nullptr;
    // One context across inputs, as an entity keeps its own across models.
    if (!ik) ik = new CIKPoseSolver();
    const float poses[32] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float cycles[] = {0.1f, 0.6f, 0.95f};
    const int32_t bones = hdr.BoneCount();
    for (int32_t frame = 0; frame < 3; ++frame) {
        const float time = 1.0f + 0.1f * static_cast<float>(frame);
        ik->BeginFrame(&hdr, QAngle(0.0f, 30.0f, 0.0f), Vector(10.0f, 0.0f, 0.0f), time, frame,
                       studio::bone::kUsedByAnything);
        Studio_DefaultPose(&hdr, pos, q);
        const int32_t count = hdr.SequenceCount() < 48 ? hdr.SequenceCount() : 48;
        for (int32_t s = 0; s < count; ++s)
            Studio_MixSequenceIntoPose(&hdr, ik, pos, q, s, cycles[frame], poses,
                                       studio::bone::kUsedByAnything, 0.5f, time);
        Studio_MixAutoplaySequences(&hdr, ik, pos, q, poses, studio::bone::kUsedByAnything, time);
        // The file's own values can be out of range already (the model check
        // reads layout, not magnitudes): IK is judged on what it makes of a
        // finite pose.
        if (!PoseIsFinite(pos, q, bones)) return;
        StudioBoneBits computed;
        ik->RefreshTargets(pos, q, world, computed);
        // Stand-ins for the entity's placement: a lifted target, a tilted
        // ground, a dropped latch.
        for (int32_t t = 0; t < ik->TargetCount(); ++t) {
            IKTargetState& target = ik->Target(t);
            if (!target.HasWeight()) continue;
            if (t % 3 == 0)
                target.PlaceOnGround(target.pos + Vector(0.0f, 0.0f, 2.0f), Vector(0.6f, 0.0f, 0.8f));
            if (t % 3 == 0) target.OrientToNormal(Vector(0.6f, 0.0f, 0.8f));
            if (t % 3 == 2) target.DropLatch();
        }
        ik->SolveChains(pos, q, world, computed);
        if (!PoseIsFinite(pos, q, bones)) std::abort();
        // A file's own rotations and offsets can be finite yet overflow once
        // squared into a matrix; from the first such bone on, the procedural
        // step is only run, not judged, and a record holding such values is
        // not judged either.
        bool inputsFinite = true;
        for (int32_t b = 0; b < bones; ++b) {
            if (!computed.Test(b)) {
                Matrix3x4 local;
                Quaternion_ToMatrix3x4WithOrigin(q[b], pos[b], local);
                const int32_t parent = hdr.Bone(b).Parent();
                if (parent < 0)
                    world[b] = local;
                else
                    Matrix3x4_Concat(world[parent], local, world[b]);
                if (!MatrixIsFinite(world[b])) inputsFinite = false;
            }
            if (Studio_ProceduralBone(&hdr, b, world) && inputsFinite && ProceduralRecordIsModest(hdr, b) &&
                !MatrixIsFinite(world[b]))
                std::abort();
        }
    }
}

// ---- Procedural bones ----------------------------------------------------------
// The default pose laid out in world space, then every bone offered to the
// procedural step in order, as bone setup does.
void ProceduralEverything(CStudioHeader& hdr) {
    static Vector pos[studio::kMaxBones];
    static Quaternion q[studio::kMaxBones];
    static Matrix3x4 world[studio::kMaxBones];
    Studio_DefaultPose(&hdr, pos, q);
    volatile uint32_t sink = 0;
    for (int32_t b = 0; b < hdr.BoneCount(); ++b) {
        if (Studio_ProceduralBone(&hdr, b, world)) {
            sink = sink + 1;
            continue;
        }
        Matrix3x4 local;
        Quaternion_ToMatrix3x4WithOrigin(q[b], pos[b], local);
        const int32_t parent = hdr.Bone(b).Parent();
        if (parent < 0)
            world[b] = local;
        else
            Matrix3x4_Concat(world[parent], local, world[b]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    studiotest::RebuildSharedTables();
    // The first folder named on the command line is the run's corpus.
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        WriteSeed(arg, "seed_chain", studiotest::ChainModel().Build().bytes);
        WriteSeed(arg, "seed_pair_main", studiotest::IncludePairMain().Build().bytes);
        WriteSeed(arg, "seed_pair_anims", studiotest::IncludePairAnims().Build().bytes);
        WriteSeed(arg, "seed_bones_128", studiotest::ManyBoneModel(128).Build().bytes);
        WriteSeed(arg, "seed_procedural", studiotest::ProceduralBonesModel().Build().bytes);
        studiotest::BuiltModel twoLeg = studiotest::TwoLegModel().Build();
        studiotest::WriteTwoLegGroundRules(twoLeg, studiotest::kTwoLegWalkAnim);
        WriteSeed(arg, "seed_twoleg", twoLeg.bytes);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::ModelTable models;
    static host::FakeMDLCache cache;
    cache.AttachSerial(models.Studio().SerialAddress());
    static const std::vector<uint8_t> include = studiotest::IncludePairAnims().Build().bytes;
    SpewOutput_Set(&Quiet);
    g_pModelInfo = &models;

    models.Clear();
    host::ModelStore& store = models.Studio();
    store.Register("pair_anims.mdl", include);
    const int32_t index = store.Register("fuzz.mdl", std::vector<uint8_t>(data, data + size));
    uint8_t* bytes = models.GetStudioModel(models.GetModel(index));
    CStudioHeader hdr(&cache);
    hdr.Bind(bytes);
    if (hdr.IsValid() && hdr.PoseParameterCount() <= 32) {
        ReadEverything(hdr);
        SampleEverything(hdr);
        // Private events the input named would pile up across runs.
        EventList_Free();
        EventList_RegisterShared();
        QueryEverything(hdr);
        ProceduralEverything(hdr);
        SolveEverything(hdr);
    }
    g_pModelInfo = nullptr;
    fuzzworld::Forget(models);
    return 0;
}
