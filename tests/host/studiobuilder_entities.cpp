// Models for animated-entity tests: a ten-bone chain with hitboxes and eyes,
// a bone-merge pair, a vehicle with driver eyes and a headlight, and rope
// key values.
#include <string>

#include "math/matrix.h"
#include "tests/host/studiobuilder.h"

namespace studiotest {

namespace {

// Per-bone records without channels: every bone keeps its default.
std::vector<uint8_t> StillBoneRecords(int32_t bones) {
    std::vector<uint8_t> out;
    for (int32_t b = 0; b < bones; ++b) {
        // The last record must link to nothing; a link of 4 there would send a reader past the end
        // of the data.
        const bool last = b + 1 == bones;
        out.push_back(static_cast<uint8_t>(b));
        out.push_back(0);
        // Low byte of the distance to the next record, which is 4 because a record without
        // channels is only its header. Two bones give 0 0 4 0 1 0 0 0.
        out.push_back(last ? 0 : 4);
        out.push_back(0);
    }
    return out;
}

// The count passed should match the bones already added, as one record is written for each index
// below it.
void AddStillSequence(StudioModelBuilder& m, int32_t bones, const char* label, bool looping) {
    AnimDesc anim;
    anim.name = std::string(label) + "_anim";
    anim.frames = 11;
    anim.fps = 10.0f;
    anim.boneData = StillBoneRecords(bones);
    SequenceDesc seq;
    seq.label = label;
    seq.flags = looping ? studio::seq::kLooping : 0;
    // The animation has to be added first, because its returned index is what the grid refers to.
    seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
    m.AddSequence(seq);
}

}  // namespace

StudioModelBuilder BonesTenModel() {
    StudioModelBuilder m("bones10.mdl");
    constexpr int32_t kBones = 10;
    for (int32_t b = 0; b < kBones; ++b) {
        const std::string name = "bone" + std::to_string(b);
        // The parent is the previous bone, and b - 1 conveniently gives -1 for the root. Nine
        // steps of 2 units separate the first bone from the last.
        m.AddBone(MakeBone(name.c_str(), b - 1, b == 0 ? Vector() : Vector(2, 0, 0)));
    }
    HitboxSetDesc set;
    // Just two bones in the chain carry a box, each a cube 2 units wide, which leaves gaps between
    // them for traces to miss.
    set.hitboxes.push_back(HitboxDesc{3, 0, Vector(-1, -1, -1), Vector(1, 1, 1)});
    set.hitboxes.push_back(HitboxDesc{7, 0, Vector(-1, -1, -1), Vector(1, 1, 1)});
    m.AddHitboxSet(set);
    AttachmentDesc eyes;
    eyes.name = "eyes";
    eyes.bone = 9;
    // Column 3 of the matrix is the translation and row 2 is z, so the eyes sit one unit along the
    // last bone's z axis.
    eyes.local[2][3] = 1.0f;
    m.AddAttachment(eyes);
    m.AddPoseParameter(PoseParamDesc{"aim", -45.0f, 45.0f, 0.0f});
    m.AddPoseParameter(PoseParamDesc{"mouth", 0.0f, 1.0f, 0.0f});
    AddStillSequence(m, kBones, "idle", true);
    AddStillSequence(m, kBones, "wave", false);
    return m;
}

StudioModelBuilder BoneMergeFollowedModel() {
    StudioModelBuilder m("merge_followed.mdl");
    BoneDesc root = MakeBone("root", -1, Vector());
    BoneDesc spine = MakeBone("spine", 0, Vector(0, 0, 10));
    // Clears this one bit and leaves the bone's other flags alone, so spine differs from root and
    // head in whether it is marked for merging.
    spine.flags &= ~studio::bone::kUsedByBoneMerge;
    BoneDesc head = MakeBone("head", 1, Vector(0, 0, 5));
    m.AddBone(root);
    m.AddBone(spine);
    m.AddBone(head);
    AddStillSequence(m, 3, "idle", true);
    return m;
}

// Shares the names "root" and "spine" with the followed model, while "hat" has no counterpart
// there. Its spine rests at 3 instead of 10, so a test can tell which model supplied the position.
StudioModelBuilder BoneMergeFollowerModel() {
    StudioModelBuilder m("merge_follower.mdl");
    m.AddBone(MakeBone("root", -1, Vector()));
    m.AddBone(MakeBone("spine", 0, Vector(0, 0, 3)));
    m.AddBone(MakeBone("hat", 1, Vector(0, 0, 1)));
    AddStillSequence(m, 3, "idle", true);
    return m;
}

StudioModelBuilder VehicleModel() {
    StudioModelBuilder m("vehicle.mdl");
    m.AddBone(MakeBone("root", -1, Vector()));
    m.AddBone(MakeBone("body", 0, Vector(0, 0, 10)));
    AttachmentDesc eyes;
    eyes.name = kVehicleEyesAttachment;
    eyes.bone = 1;
    // Attachments are relative to their bone, and the body rests 10 above the root. Taking that
    // off puts the eyes at VehicleEyesOffset in model space; moving the body means changing this
    // too.
    QAngle_ToMatrix3x4WithOrigin(QAngle(0.0f, kVehicleEyesYaw, 0.0f), VehicleEyesOffset() - Vector(0, 0, 10),
                                 eyes.local);
    m.AddAttachment(eyes);
    AttachmentDesc headlight;
    headlight.name = kVehicleHeadlightAttachment;
    headlight.bone = 1;
    // Only x and z are taken from the offset. The 10 units of the body's height come off z here as
    // well.
    headlight.local[0][3] = VehicleHeadlightOffset().x;
    headlight.local[2][3] = VehicleHeadlightOffset().z - 10.0f;
    m.AddAttachment(headlight);
    // 11 frames at 10 a second: one second each.
    AddStillSequence(m, 2, "idle", true);
    AddStillSequence(m, 2, "enter", false);
    AddStillSequence(m, 2, "exit", false);
    return m;
}

// The first cable sets every key used here, and the second only its material, so the rest must
// come from the reader's defaults. BonesTenModel has an "eyes" attachment but none called
// "absent", so the far end of the first cable finds no match on that model.
const char* CablesKeyValues() {
    return "\"Cables\"\n"
           "{\n"
           "  \"Cable\"\n"
           "  {\n"
           "    \"NumSegments\" \"6\"\n"
           "    \"Material\" \"cable/rope\"\n"
           "    \"Width\" \"2\"\n"
           "    \"StartAttachment\" \"eyes\"\n"
           "    \"EndAttachment\" \"absent\"\n"
           "    \"Gravity\" \"0\"\n"
           "    \"Length\" \"40\"\n"
           "    \"TextureScale\" \"3\"\n"
           "  }\n"
           "  \"Cable\"\n"
           "  {\n"
           "    \"Material\" \"cable/thin\"\n"
           "  }\n"
           "}\n";
}

namespace {

// An animation that holds "child" (bone 1) at `offset` from its rest place.
AnimDesc HeldChildAnimation(const StudioModelBuilder& m, const char* name, const Vector& offset) {
    BoneTrack child;
    child.bone = 1;
    // Two equal frames keep the offset constant over the whole cycle. A zero offset still fills
    // the lists, so the position channel is written even for idle.
    for (int axis = 0; axis < 3; ++axis) child.positionFrames[axis] = {offset[axis], offset[axis]};
    AnimDesc a;
    a.name = name;
    a.frames = 2;
    a.fps = 10.0f;
    // The encoder looks up bone 1 in the model for its scales, so both bones must be added before
    // this is called.
    a.boneData = EncodeBoneAnims(m, {child});
    return a;
}

// Numbered events use the defaults for type and name. Named ones pass id 0 and put their identity
// in the name and the type bits.
EventDesc Event(float cycle, int32_t id, const char* options, int32_t type = 0, const char* name = "") {
    EventDesc e;
    e.cycle = cycle;
    e.event = id;
    e.type = type;
    e.options = options;
    e.name = name;
    return e;
}

}  // namespace

StudioModelBuilder LayeredEventsModel() {
    StudioModelBuilder m("layers.mdl");
    m.AddBone(MakeBone("root", -1, Vector()));
    m.AddBone(MakeBone("child", 0, Vector(0, 0, 10)));
    m.SetViewBox(Vector(-8, -8, 0), Vector(8, 8, 16));
    constexpr int32_t kNamed = 0x400, kClient = 0x10;

    SequenceDesc idle;
    idle.label = "idle";
    idle.flags = studio::seq::kLooping;
    // Idle holds the child at rest, raise moves it along z and side along x, so the share of each
    // layer in a blended pose can be read from a separate axis.
    idle.grid = {static_cast<int16_t>(m.AddAnimation(HeldChildAnimation(m, "idle_anim", Vector())))};
    idle.bbMin = Vector(-4, -4, 0);
    idle.bbMax = Vector(4, 4, 12);
    m.AddSequence(idle);

    SequenceDesc raise;
    raise.label = "raise";
    raise.grid = {
        static_cast<int16_t>(m.AddAnimation(HeldChildAnimation(m, "raise_anim", Vector(0, 0, 20))))};
    // Events are listed by rising cycle, and the options text repeats the sequence and cycle so
    // that a fired event shows where it came from.
    raise.events = {Event(0.2f, 5001, "raise 0.2"), Event(0.5f, 100, "raise 0.5"),
                    Event(0.6f, 6004, "raise 0.6"),
                    Event(0.9f, 0, "raise 0.9", kNamed | kClient, "AE_LAYERED_CLIENT"),
                    Event(0.95f, 0, "raise 0.95", kNamed, "AE_LAYERED_SERVER")};
    raise.bbMin = Vector(-4, -4, 0);
    // The child rests at 10 and is raised by 20, which reaches the top of this box at 30.
    raise.bbMax = Vector(4, 4, 30);
    m.AddSequence(raise);

    SequenceDesc side;
    side.label = "side";
    side.flags = studio::seq::kLooping;
    side.grid = {static_cast<int16_t>(m.AddAnimation(HeldChildAnimation(m, "side_anim", Vector(8, 0, 0))))};
    side.events = {Event(0.1f, 5002, "side 0.1"), Event(0.8f, 5004, "side 0.8")};
    // Each sequence widens the bounds in a different direction: the union of all three boxes runs
    // from (-40, -4, 0) to (4, 4, 30).
    side.bbMin = Vector(-40, -4, 0);
    side.bbMax = Vector(4, 4, 12);
    m.AddSequence(side);
    return m;
}

}  // namespace studiotest
