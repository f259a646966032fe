// Procedural bone records, laid out through the reader's offset table.
#include "animation/studio_procbones.h"
#include "tests/host/studiobuilder.h"

namespace studiotest {

namespace {
// Writes the three components as consecutive 4-byte floats, 12 bytes in all, which is why callers
// that store arrays of vectors step by 12.
void PutVec(uint8_t* p, const Vector& v) {
    for (int32_t k = 0; k < 3; ++k) studio::WriteF32(p + 4 * k, v[k]);
}
// Takes 16 bytes, with the components in index order.
void PutQuat(uint8_t* p, const Quaternion& q) {
    for (int32_t k = 0; k < 4; ++k) studio::WriteF32(p + 4 * k, q[k]);
}
}  // namespace

// The record has a fixed size and keeps the six poses as two parallel arrays, not as pairs. Pose
// 2, for example, has its position at kPos + 24 and its rotation at kQuat + 32.
std::vector<uint8_t> AxisInterpData(const AxisInterpDesc& d) {
    // The vector starts zero-filled, so any byte that no write below covers stays zero.
    std::vector<uint8_t> out(studio::proc::axis::kBytes);
    studio::WriteI32(out.data() + studio::proc::axis::kControl, d.control);
    studio::WriteI32(out.data() + studio::proc::axis::kAxis, d.axis);
    for (int32_t i = 0; i < 6; ++i) {
        PutVec(out.data() + studio::proc::axis::kPos + 12 * i, d.pos[i]);
        PutQuat(out.data() + studio::proc::axis::kQuat + 16 * i, d.quat[i]);
    }
    return out;
}

// The size grows with the trigger count: a header, then one fixed-size entry per trigger. An empty
// list gives just the header with a count of zero.
std::vector<uint8_t> QuatInterpData(const QuatInterpDesc& d) {
    const int32_t n = static_cast<int32_t>(d.triggers.size());
    std::vector<uint8_t> out(
        static_cast<size_t>(studio::proc::quat::kBytes + n * studio::proc::quat::kTriggerBytes));
    studio::WriteI32(out.data() + studio::proc::quat::kControl, d.control);
    studio::WriteI32(out.data() + studio::proc::quat::kNumTriggers, n);
    // The stored index is the byte offset of the first trigger from the start of the record. It
    // must agree with the address computed in the loop, which also starts right behind the header.
    studio::WriteI32(out.data() + studio::proc::quat::kTriggerIndex, studio::proc::quat::kBytes);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* t = out.data() + studio::proc::quat::kBytes + i * studio::proc::quat::kTriggerBytes;
        const QuatTriggerDesc& td = d.triggers[static_cast<size_t>(i)];
        // Stored as given: the caller supplies the reciprocal of the tolerance angle, not the
        // angle.
        studio::WriteF32(t + studio::proc::quat::kTriggerTolerance, td.inverseTolerance);
        PutQuat(t + studio::proc::quat::kTriggerQuat, td.trigger);
        PutVec(t + studio::proc::quat::kTriggerPos, td.pos);
        PutQuat(t + studio::proc::quat::kTriggerResultQuat, td.quat);
    }
    return out;
}

// Serves both kinds of aim bone. The layout is the same, and the type set on the bone tells
// whether the aim field indexes a bone or an attachment.
std::vector<uint8_t> AimData(const AimDesc& d) {
    std::vector<uint8_t> out(studio::proc::aim::kBytes);
    studio::WriteI32(out.data() + studio::proc::aim::kParent, d.parent);
    studio::WriteI32(out.data() + studio::proc::aim::kAim, d.aim);
    PutVec(out.data() + studio::proc::aim::kAimVector, d.aimVector);
    PutVec(out.data() + studio::proc::aim::kUpVector, d.up);
    PutVec(out.data() + studio::proc::aim::kBasePos, d.basePos);
    return out;
}

}  // namespace studiotest

namespace studiotest {

// Bones refer to each other by index, so the order of the AddBone calls has to agree with the
// kProc constants. A bone inserted in the middle would shift the parents, controls and targets
// that follow.
StudioModelBuilder ProceduralBonesModel() {
    StudioModelBuilder m("procedural.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("control", kProcRoot, Vector(0, 0, 4)));
    m.AddBone(MakeBone("target", kProcRoot, Vector(0, 10, 0)));
    auto procedural = [&](const char* name, int32_t type, std::vector<uint8_t> data) {
        BoneDesc b = MakeBone(name, kProcRoot, Vector(0, 0, 2));
        // Or-ed in, so the flags MakeBone has set are kept.
        b.flags |= studio::bone::kFlagAlwaysProcedural;
        b.procType = type;
        b.procData = std::move(data);
        m.AddBone(b);
    };

    AxisInterpDesc axis;
    axis.control = kProcControl;
    // The x of each position equals its pose number, so a blended result shows which poses went
    // into it.
    for (int32_t i = 0; i < 6; ++i) axis.pos[i] = Vector(static_cast<float>(i), 0, 1);
    // +X and +Y poses turned a quarter about z, the rest at rest.
    axis.quat[0] = Quaternion(0, 0, 0.70710678f, 0.70710678f);
    // The negative z makes this a quarter turn the opposite way from pose 0.
    axis.quat[2] = Quaternion(0, 0, -0.70710678f, 0.70710678f);
    procedural("shoulder", studio::proc::kAxisInterp, AxisInterpData(axis));

    QuatInterpDesc quat;
    quat.control = kProcControl;
    QuatTriggerDesc rest;
    // The value is 2 / pi: a quarter turn, pi / 2, multiplied by it gives 1, the full tolerance.
    rest.inverseTolerance = 0.6366198f;  // weight 0 at a quarter turn
    rest.pos = Vector(1, 0, 0);
    // Copied so that both triggers share one tolerance; the trigger rotation and both results are
    // replaced below.
    QuatTriggerDesc bent = rest;
    bent.trigger = Quaternion(0.70710678f, 0, 0, 0.70710678f);
    bent.pos = Vector(0, 1, 0);
    bent.quat = Quaternion(0.70710678f, 0, 0, 0.70710678f);
    quat.triggers = {rest, bent};
    procedural("elbow", studio::proc::kQuatInterp, QuatInterpData(quat));

    AimDesc eye;
    eye.parent = kProcRoot;
    eye.aim = kProcTarget;
    eye.basePos = Vector(0, 0, 2);
    procedural("eye", studio::proc::kAimAtBone, AimData(eye));
    // Keeps the parent and base position of the eye, so the two bones differ just in what they aim
    // at.
    AimDesc piston = eye;
    piston.aim = 0;  // the attachment
    procedural("piston", studio::proc::kAimAtAttachment, AimData(piston));

    AttachmentDesc tip;
    tip.name = "tip";
    tip.bone = kProcTarget;
    // Row 2, column 3 is the z translation, which puts the tip 5 above the target bone's origin,
    // at (0, 10, 5) in the model at rest.
    tip.local[2][3] = 5.0f;
    m.AddAttachment(tip);
    AnimDesc anim;
    anim.name = "idle";
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);
    return m;
}

}  // namespace studiotest
