// The two-legged IK model: leg chains with knee directions, sequences whose
// animations carry ground, release, unlatch, attachment and lock rules, a
// model lock and a sequence lock.
#include <cmath>

#include "tests/host/studiobuilder.h"

namespace studiotest {
namespace ik {

namespace {

// Hip above foot, knee forward of both: the legs start slightly bent, so a
// solve knows which way each knee goes.
constexpr float kHipHeight = 20.0f;
constexpr float kHipSide = 5.0f;
constexpr float kKneeForward = 2.0f;

// An even swing of one rotation axis over the frames, `phase` in cycles.
std::vector<float> Sway(int32_t frames, float amplitude, float phase) {
    std::vector<float> v(static_cast<size_t>(frames));
    const float twoPi = 6.2831853f;
    for (int32_t f = 0; f < frames; ++f)
        v[static_cast<size_t>(f)] =
            amplitude * std::sin(twoPi * (static_cast<float>(f) / static_cast<float>(frames) + phase));
    return v;
}

// The legs swing opposite each other; the root stays.
AnimDesc LegsAnim(const StudioModelBuilder& m, const char* name, int32_t frames, float amplitude,
                  int32_t rules) {
    AnimDesc a;
    a.name = name;
    a.frames = frames;
    a.fps = 30.0f;
    a.numIKRules = rules;
    std::vector<BoneTrack> tracks;
    for (int32_t b = kHipL; b < kChainBoneCount; ++b) {
        BoneTrack t;
        t.bone = b;
        const bool left = b <= kFootL;
        const bool hip = b == kHipL || b == kHipR;
        if (b == kFootL || b == kFootR) continue;
        t.rotationFrames[1] = Sway(frames, hip ? amplitude : amplitude * 0.5f, left ? 0.0f : 0.5f);
        tracks.push_back(t);
    }
    a.boneData = EncodeBoneAnims(m, tracks);
    return a;
}

IKRuleDesc Rule(int32_t type, int32_t chain, int32_t slot, float start, float peak, float tail, float end) {
    IKRuleDesc r;
    r.type = type;
    r.chain = chain;
    r.slot = slot;
    r.height = kGroundHeight;
    r.radius = kFootRadius;
    r.start = start, r.peak = peak, r.tail = tail, r.end = end;
    return r;
}

// The foot on its reference every frame, turned a little as it rolls.
std::vector<IKErrorSample> PlantedSamples(int32_t frames) {
    std::vector<IKErrorSample> samples(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f) {
        const float half = 0.02f * static_cast<float>(f) / static_cast<float>(frames);
        samples[static_cast<size_t>(f)].q = Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half));
    }
    return samples;
}

// The same as channels: only rotation y moves.
void PlantedStreams(IKRuleDesc& r, int32_t frames) {
    r.compressed[4].resize(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f)
        r.compressed[4][static_cast<size_t>(f)] = 0.04f * static_cast<float>(f) / static_cast<float>(frames);
    for (float& scale : r.compressedScale) scale = 1.0f / 4096.0f;
}

}  // namespace

StudioModelBuilder ChainModelRecords() {
    StudioModelBuilder m("chain");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("hip_l", kRoot, Vector(0, kHipSide, kHipHeight)));
    m.AddBone(MakeBone("knee_l", kHipL, Vector(kKneeForward, 0, -kHipHeight * 0.5f)));
    m.AddBone(MakeBone("foot_l", kKneeL, Vector(-kKneeForward, 0, -kHipHeight * 0.5f)));
    m.AddBone(MakeBone("hip_r", kRoot, Vector(0, -kHipSide, kHipHeight)));
    m.AddBone(MakeBone("knee_r", kHipR, Vector(kKneeForward, 0, -kHipHeight * 0.5f)));
    m.AddBone(MakeBone("foot_r", kKneeR, Vector(-kKneeForward, 0, -kHipHeight * 0.5f)));
    m.SetHull(Vector(-8, -10, 0), Vector(8, 10, 24));
    m.SetViewBox(Vector(-10, -12, 0), Vector(10, 12, 26));

    const int32_t stand = m.AddAnimation(LegsAnim(m, "stand", kStandFrames, 0.05f, 2));
    const int32_t walk = m.AddAnimation(LegsAnim(m, "walk", kWalkFrames, 0.4f, 4));
    const int32_t reach = m.AddAnimation(LegsAnim(m, "reach", kReachFrames, 0.0f, 2));

    SequenceDesc s;
    s.label = "stand";
    s.activityName = "ACT_IDLE";
    s.flags = studio::seq::kLooping;
    s.grid = {static_cast<int16_t>(stand)};
    s.numIKRules = 2;
    s.bbMin = Vector(-8, -10, 0), s.bbMax = Vector(8, 10, 24);
    m.AddSequence(s);

    s.label = "walk";
    s.activityName = "ACT_WALK";
    s.grid = {static_cast<int16_t>(walk)};
    s.numIKRules = 4;
    m.AddSequence(s);

    s.label = "reach";
    s.activityName = "";
    s.grid = {static_cast<int16_t>(reach)};
    s.numIKRules = 2;
    s.ikLocks.push_back({kChainRight, 1.0f, 0.5f});
    m.AddSequence(s);

    AttachmentDesc grip;
    grip.name = kGripAttachment;
    grip.bone = kRoot;
    grip.local[0][3] = 10.0f;
    grip.local[2][3] = 16.0f;
    m.AddAttachment(grip);

    for (int32_t leg = 0; leg < 2; ++leg) {
        IKChainDesc chain;
        chain.name = leg == kChainLeft ? "leg_l" : "leg_r";
        const int32_t hip = leg == kChainLeft ? kHipL : kHipR;
        chain.bones[0] = hip, chain.bones[1] = hip + 1, chain.bones[2] = hip + 2;
        chain.idealBend[1] = Vector(1, 0, 0);
        m.AddIKChain(chain);
    }
    m.AddModelIKLock({kChainLeft, 0.5f, 0.0f});
    return m;
}

BuiltModel ChainModel() {
    BuiltModel built = ChainModelRecords().Build();

    // "stand": both feet planted all cycle, the left one with samples, the
    // right one with streams.
    IKRuleDesc left = Rule(studio::ikrule::kGround, kChainLeft, kSlotFootL, 0.0f, 0.0f, 1.0f, 1.0f);
    left.errors = PlantedSamples(kStandFrames);
    WriteIKRule(built, kAnimStand, 0, left);
    IKRuleDesc right = Rule(studio::ikrule::kGround, kChainRight, kSlotFootR, 0.0f, 0.0f, 1.0f, 1.0f);
    PlantedStreams(right, kStandFrames);
    WriteIKRule(built, kAnimStand, 1, right);

    // "walk": each foot planted for its half of the stride (the right one's
    // window wraps past the cycle's end), the left released as it lifts and
    // the right unlatched early in the left's stance.
    left = Rule(studio::ikrule::kGround, kChainLeft, kSlotFootL, 0.0f, 0.1f, 0.5f, 0.6f);
    left.errors = PlantedSamples(kWalkFrames);
    WriteIKRule(built, kAnimWalk, 0, left);
    right = Rule(studio::ikrule::kGround, kChainRight, kSlotFootR, 0.5f, 0.6f, 1.0f, 1.1f);
    PlantedStreams(right, kWalkFrames);
    WriteIKRule(built, kAnimWalk, 1, right);
    WriteIKRule(built, kAnimWalk, 2,
                Rule(studio::ikrule::kRelease, kChainLeft, kSlotFootL, 0.6f, 0.7f, 0.9f, 1.0f));
    WriteIKRule(built, kAnimWalk, 3,
                Rule(studio::ikrule::kUnlatch, kChainRight, kSlotFootR, 0.1f, 0.2f, 0.3f, 0.4f));

    // "reach": the left foot to a nearby entity's grip, the right locked
    // (a lock rule's slot names the sequence's lock).
    IKRuleDesc grab = Rule(studio::ikrule::kAttachmentRule, kChainLeft, kSlotGrip, 0.0f, 0.0f, 1.0f, 1.0f);
    grab.radius = kGripRadius;
    grab.attachment = kGripAttachment;
    grab.errors = PlantedSamples(kReachFrames);
    WriteIKRule(built, kAnimReach, 0, grab);
    IKRuleDesc lock = Rule(studio::ikrule::kLock, kChainRight, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    lock.errors = PlantedSamples(kReachFrames);
    WriteIKRule(built, kAnimReach, 1, lock);
    return built;
}

}  // namespace ik
}  // namespace studiotest
