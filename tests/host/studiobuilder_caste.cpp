// A caste-shaped model for the caste animation state and the host: the
// caste's activities, aim sequences named by movement and weapon, a fire
// sequence, and the head, aim and movement pose parameters.
#include <string>

#include "tests/host/studiobuilder.h"

namespace studiotest {

namespace {

// Adds the animation before the sequence, because the sequence's grid holds the index that
// AddAnimation returns.
void AddCasteSequence(StudioModelBuilder& m, const std::string& label, const char* activity, float seconds,
                      float speed, bool looping) {
    AnimDesc anim;
    anim.name = label + "_anim";
    anim.frames = 11;
    // Eleven frames span ten intervals, so the clip lasts exactly the given time: 0.5 seconds
    // gives 20 frames a second. Zero seconds is not allowed.
    anim.fps = 10.0f / seconds;
    // Sequences that stay in place carry no movement record at all.
    if (speed != 0.0f) {
        MovementDesc stride;
        stride.endFrame = 10;
        stride.startSpeed = stride.endSpeed = speed;
        stride.direction = Vector(1, 0, 0);
        // The distance must agree with the speed over the clip: run covers 250 * 0.5 = 125 units
        // along x.
        stride.endPosition = Vector(speed * seconds, 0, 0);
        anim.movements = {stride};
    }
    SequenceDesc seq;
    seq.label = label;
    seq.activityName = activity;
    // An empty activity gets weight 0, so such a sequence is identified by its label alone. The
    // pointer itself must not be null, as its first character is read.
    seq.activityWeight = activity[0] ? 1 : 0;
    seq.flags = looping ? studio::seq::kLooping : 0;
    seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
    m.AddSequence(seq);
}

}  // namespace

// The prefix is appended to each movement name, so "x" yields "idle_x" and "walk_all_x".
StudioModelBuilder CasteAnimModel(const std::string& aimPrefix) {
    StudioModelBuilder m("caste_anim.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("head", 0, Vector(12, 0, 8)));
    m.AddPoseParameter(PoseParamDesc{"head_yaw", -kCasteHeadYawLimit, kCasteHeadYawLimit, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"head_pitch", -kCasteHeadPitchLimit, kCasteHeadPitchLimit, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"aim_yaw", -kCasteAimLimit, kCasteAimLimit, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"aim_pitch", -kCasteAimLimit, kCasteAimLimit, 0.0f});
    // The last value equals the full span from -180 to 180, as this angle wraps around; the other
    // parameters pass 0.
    m.AddPoseParameter(PoseParamDesc{"move_yaw", -180.0f, 180.0f, 360.0f});

    struct Row {
        const char* label;
        const char* activity;
        float seconds;
        float speed;  // units/s
        bool looping;
    };
    // Rows are added in this order, followed by the five aim sequences and then the fire sequence,
    // so inserting a row shifts whatever comes after it.
    static const Row kMain[] = {
        {"idle", "ACT_IDLE", 2.0f, 0.0f, true},
        {"walk", "ACT_WALK", 1.0f, 100.0f, true},
        {"run", "ACT_RUN", 0.5f, 250.0f, true},
        {"crouch_idle", "ACT_CROUCHIDLE", 2.0f, 0.0f, true},
        {"crouch_walk", "ACT_RUN_CROUCH", 1.0f, 85.0f, true},
        {"glide", "ACT_GLIDE", 1.0f, 0.0f, true},
        {"jump", "ACT_JUMP", 0.5f, 0.0f, false},
        {"burrow", "ACT_BURROW", 1.0f, 0.0f, false},
        {"unburrow", "ACT_UNBURROW", 1.0f, 0.0f, false},
        {"dig", "ACT_DIG", 2.0f, 0.0f, false},
        {"scream", "ACT_SCREAM", 1.0f, 0.0f, false},
        {"repair", "ACT_REPAIR", 1.0f, 0.0f, false},
        {"excrement", "ACT_EXCREMENT", 1.0f, 0.0f, false},
    };
    for (const Row& r : kMain) AddCasteSequence(m, r.label, r.activity, r.seconds, r.speed, r.looping);
    for (const char* movement : {"idle_", "walk_all_", "run_all_", "crouch_walk_", "crouch_idle_"})
        AddCasteSequence(m, movement + aimPrefix, "", 1.0f, 0.0f, true);
    // The length comes from a shared constant, so a test can time the shot against the same
    // number.
    AddCasteSequence(m, kCasteFireSequence, "", kCasteFireSeconds, 0.0f, false);
    return m;
}

}  // namespace studiotest
