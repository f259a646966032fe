// A player-shaped model for animation-state tests: the five pose parameters
// the state drives, idle, crouch-idle, walk and run sequences by activity,
// and aim sequences the tests' states pick by label.
#include <string>

#include "tests/host/studiobuilder.h"

namespace studiotest {

namespace {

// One still animation of `seconds` length; `speed` units/s along +x when
// non-zero, so the sequence has a ground speed.
int32_t AddPlayerAnimation(StudioModelBuilder& m, const std::string& name, float seconds, float speed) {
    AnimDesc anim;
    anim.name = name;
    anim.frames = 11;
    anim.fps = 10.0f / seconds;
    if (speed != 0.0f) {
        MovementDesc stride;
        stride.endFrame = 10;
        stride.startSpeed = stride.endSpeed = speed;
        stride.direction = Vector(1, 0, 0);
        stride.endPosition = Vector(speed * seconds, 0, 0);
        anim.movements = {stride};
    }
    return m.AddAnimation(anim);
}

void AddPlayerSequence(StudioModelBuilder& m, const char* label, const char* activity, float seconds,
                       float speed) {
    SequenceDesc seq;
    seq.label = label;
    seq.activityName = activity;
    seq.activityWeight = activity[0] ? 1 : 0;
    seq.flags = studio::seq::kLooping;
    seq.fadeIn = 0.2f;
    seq.fadeOut = 0.2f;
    seq.grid = {static_cast<int16_t>(AddPlayerAnimation(m, std::string(label) + "_anim", seconds, speed))};
    m.AddSequence(seq);
}

}  // namespace

StudioModelBuilder PlayerAnimModel() {
    StudioModelBuilder m("player_anim.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("spine", 0, Vector(0, 0, 30)));
    m.AddPoseParameter(PoseParamDesc{"body_yaw", -90.0f, 90.0f, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"body_pitch", -90.0f, 90.0f, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"move_x", -1.0f, 1.0f, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"move_y", -1.0f, 1.0f, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"move_yaw", -180.0f, 180.0f, 360.0f});
    AddPlayerSequence(m, "idle", "ACT_IDLE", 2.0f, 0.0f);
    AddPlayerSequence(m, "walk", "ACT_WALK", 1.0f, 100.0f);
    AddPlayerSequence(m, "run", "ACT_RUN", 0.5f, 200.0f);
    AddPlayerSequence(m, "crouch_idle", "ACT_CROUCHIDLE", 2.0f, 0.0f);
    AddPlayerSequence(m, "aim_stand", "", 1.0f, 0.0f);
    AddPlayerSequence(m, "aim_stand_high", "", 1.0f, 0.0f);
    AddPlayerSequence(m, "aim_move", "", 1.0f, 0.0f);
    AddPlayerSequence(m, "aim_move_high", "", 1.0f, 0.0f);
    return m;
}

}  // namespace studiotest
