// A two-legged model for the IK context: two chains with knee directions,
// a walk whose hips swing the feet, ground rules for both feet and a
// sequence that locks the left leg.
#include "tests/host/studiobuilder.h"

namespace studiotest {

namespace {

// The hip's swing about Y over the walk, radians: every frame differs.
std::vector<float> HipSwing(int32_t frames, float amplitude, bool opposite) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f) {
        const float s = static_cast<float>(f) / static_cast<float>(frames - 1) * 2.0f - 1.0f;
        v[static_cast<size_t>(f)] = amplitude * (opposite ? -s : s);
    }
    return v;
}

AnimDesc LegAnim(const StudioModelBuilder& m, const char* name, float leftSwing, float rightSwing) {
    AnimDesc a;
    a.name = name;
    a.frames = kTwoLegFrames;
    a.numIKRules = kTwoLegRules;
    std::vector<BoneTrack> tracks;
    BoneTrack left;
    left.bone = kTwoLegHipL;
    left.rotationFrames[1] = HipSwing(kTwoLegFrames, leftSwing, false);
    tracks.push_back(left);
    BoneTrack right;
    right.bone = kTwoLegHipR;
    right.rotationFrames[1] = HipSwing(kTwoLegFrames, rightSwing, true);
    tracks.push_back(right);
    a.boneData = EncodeBoneAnims(m, tracks);
    return a;
}

}  // namespace

StudioModelBuilder TwoLegModel() {
    StudioModelBuilder m("twoleg");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("hip_l", kTwoLegRoot, Vector(0, 4, 20)));
    m.AddBone(MakeBone("knee_l", kTwoLegHipL, Vector(1, 0, -10)));
    m.AddBone(MakeBone("foot_l", kTwoLegKneeL, Vector(-1, 0, -10)));
    m.AddBone(MakeBone("hip_r", kTwoLegRoot, Vector(0, -4, 20)));
    m.AddBone(MakeBone("knee_r", kTwoLegHipR, Vector(1, 0, -10)));
    m.AddBone(MakeBone("foot_r", kTwoLegKneeR, Vector(-1, 0, -10)));
    m.AddBone(MakeBone("toe_l", kTwoLegFootL, Vector(3, 0, 0)));
    m.SetHull(Vector(-8, -8, 0), Vector(8, 8, 24));
    m.SetViewBox(Vector(-10, -10, 0), Vector(10, 10, 26));

    const int32_t walk = m.AddAnimation(LegAnim(m, "walk", 0.3f, 0.3f));
    const int32_t stand = m.AddAnimation(LegAnim(m, "stand", 0.0f, 0.0f));
    const int32_t kick = m.AddAnimation(LegAnim(m, "kick", 0.5f, 0.0f));

    SequenceDesc s;
    s.label = "walk";
    s.flags = studio::seq::kLooping;
    s.grid = {static_cast<int16_t>(walk)};
    s.numIKRules = kTwoLegRules;
    m.AddSequence(s);

    s.label = "stand";
    s.grid = {static_cast<int16_t>(stand)};
    m.AddSequence(s);

    s.label = "kick_locked";
    s.grid = {static_cast<int16_t>(kick)};
    s.numIKRules = 0;
    s.ikLocks.push_back({0, 1.0f, 0.0f});
    m.AddSequence(s);

    for (int32_t leg = 0; leg < 2; ++leg) {
        IKChainDesc chain;
        chain.name = leg == 0 ? "leg_l" : "leg_r";
        chain.bones[0] = leg == 0 ? kTwoLegHipL : kTwoLegHipR;
        chain.bones[1] = leg == 0 ? kTwoLegKneeL : kTwoLegKneeR;
        chain.bones[2] = leg == 0 ? kTwoLegFootL : kTwoLegFootR;
        // The knees bend forward.
        chain.idealBend[0] = Vector(1, 0, 0);
        m.AddIKChain(chain);
    }
    return m;
}

void WriteTwoLegGroundRules(BuiltModel& model, int32_t localAnim) {
    for (int32_t leg = 0; leg < kTwoLegRules; ++leg) {
        IKRuleDesc r;
        r.type = studio::ikrule::kGround;
        r.chain = leg;
        r.slot = leg;
        r.height = 12.0f;
        r.radius = 2.0f;
        // Planted over the whole cycle: full weight and latched throughout.
        r.start = 0.0f, r.peak = 0.0f, r.tail = 1.0f, r.end = 1.0f;
        // The foot sits on its ground reference.
        r.errors.resize(kTwoLegFrames);
        WriteIKRule(model, localAnim, leg, r);
    }
}

}  // namespace studiotest
