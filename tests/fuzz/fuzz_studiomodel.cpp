// Reads arbitrary bytes as a studio model served by the host's model store,
// beside a sound include ("pair_anims.mdl") so that include lists in the
// bytes can resolve. The bytes sit in an exactly-sized buffer; a model the
// checks accept is then read through every lookup of the wrapper and has
// each sequence sampled at a few cycles and poses.
//
// Seeds: the builder's models are written into the run's corpus folder at
// start-up, so they follow the builder as it changes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/studio.h"
#include "animation/studio_pose.h"
#include "engine/datacache.h"
#include "frame/engineinterfaces.h"
#include "host/modeltable.h"
#include "plinth/dbg.h"
#include "tests/host/studiobuilder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// The model cache as far as the wrapper asks it: the store's serial.
class StoreCache final : public IMDLCache {
public:
    explicit StoreCache(host::ModelStore& store) : m_store(store) {}
    void BeginLock() override {}
    void EndLock() override {}
    const uint32_t* GetSerialAddress() override { return m_store.SerialAddress(); }

private:
    host::ModelStore& m_store;
};

void WriteSeed(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Every lookup the animation code makes of an accepted model.
void ReadEverything(CStudioHeader& hdr) {
    // Unsigned, so summing whatever the model holds wraps instead of overflowing.
    volatile uint32_t sink = 0;
    hdr.IsVirtualModelReady();
    const StudioModelHeader& h = hdr.Header();
    for (int32_t b = 0; b < hdr.BoneCount(); ++b) {
        const StudioBone bone = hdr.Bone(b);
        sink = sink + static_cast<uint32_t>(Studio_FindBoneByName(&hdr, bone.Name())) +
               static_cast<uint32_t>(bone.Parent()) + static_cast<uint32_t>(bone.Flags());
    }
    for (int32_t i = 0; i < hdr.AttachmentCount(); ++i) {
        const StudioAttachment a = hdr.Attachment(i);
        if (a.IsValid()) sink = sink + static_cast<uint32_t>(Studio_FindAttachmentByName(&hdr, a.Name()));
        sink = sink + static_cast<uint32_t>(hdr.AttachmentBone(i));
    }
    for (int32_t i = 0; i < hdr.PoseParameterCount(); ++i) {
        const StudioPoseParamDesc p = hdr.PoseParameter(i);
        if (p.IsValid()) sink = sink + (p.Start() > 0.0f ? 1u : 0u);
    }
    for (int32_t i = 0; i < hdr.IKLockCount(); ++i) sink = sink + (hdr.IKLock(i).IsValid() ? 1u : 0u);
    for (int32_t n = 0; n <= h.NumLocalNodes() + 1; ++n)
        sink = sink + static_cast<uint32_t>(std::strlen(hdr.NodeName(n)));
    sink = sink + static_cast<uint32_t>(hdr.NodeTransition(1, 1)) +
           static_cast<uint32_t>(hdr.OldestActivityListVersion());
    sink = sink + static_cast<uint32_t>(std::strlen(Studio_SurfacePropName(&hdr)));
    const uint16_t* autoplay = nullptr;
    sink = sink + static_cast<uint32_t>(hdr.AutoplaySequences(&autoplay));

    for (int32_t s = 0; s < hdr.SequenceCount(); ++s) {
        const StudioSequenceDesc seq = hdr.Sequence(s);
        sink = sink + static_cast<uint32_t>(hdr.SequenceEntryNode(s)) +
               static_cast<uint32_t>(hdr.SequenceExitNode(s));
        sink = sink + static_cast<uint32_t>(std::strlen(seq.Label()));
        for (int32_t e = 0; e < seq.NumEvents(); ++e)
            sink = sink + static_cast<uint32_t>(std::strlen(seq.Event(e).Options()));
        for (int32_t y = 0; y < seq.GroupSize(1); ++y)
            for (int32_t x = 0; x < seq.GroupSize(0); ++x) {
                const int32_t master = hdr.MasterAnimationOfSequence(s, seq.Anim(x, y));
                const StudioAnimDesc anim = hdr.Animation(master);
                int32_t bytes = 0;
                if (hdr.AnimData(anim, &bytes)) sink = sink + static_cast<uint32_t>(bytes);
                for (int32_t r = 0; r < 2; ++r) sink = sink + (hdr.AnimIKRule(anim, r).IsValid() ? 1u : 0u);
            }
        for (int32_t l = 0; l < seq.NumAutoLayers(); ++l)
            sink = sink + static_cast<uint32_t>(hdr.MasterSequenceOfSequence(s, seq.AutoLayer(l).Sequence()));
        for (int32_t b = 0; b < hdr.BoneCount(); ++b)
            sink = sink + static_cast<uint32_t>(hdr.GroupBoneOfSequence(s, b));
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The first folder named on the command line is the run's corpus.
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        WriteSeed(arg, "seed_chain", studiotest::ChainModel().Build().bytes);
        WriteSeed(arg, "seed_pair_main", studiotest::IncludePairMain().Build().bytes);
        WriteSeed(arg, "seed_pair_anims", studiotest::IncludePairAnims().Build().bytes);
        WriteSeed(arg, "seed_bones_128", studiotest::ManyBoneModel(128).Build().bytes);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::ModelTable models;
    static StoreCache cache(models.Studio());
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
    }
    g_pModelInfo = nullptr;
    return 0;
}
