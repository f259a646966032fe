// Procedural bones. The records' indexes (control, parent and aim bones,
// the attachment, the trigger list) are proved inside the model by
// Studio_CheckModel before any header binds, so the readers here trust them.
//
// Every acos takes a dot product clamped to [-1, 1] (unit vectors rounded to
// float land a hair past 1), and a rotation whose axis has near-zero length
// is skipped instead of normalised into NaN.
#include "animation/studio_procbones.h"

#include <cmath>

#include "animation/studio.h"

namespace {

// Axes shorter than this carry no direction a rotation could use.
constexpr float kMinUsableAxisLength = 1e-6f;
// Summed trigger weights at or below this pick the first trigger's pose.
constexpr float kMinTriggerWeight = 0.001f;
// 1 - |up . aim| above this: the two differ enough for the twist to mean something.
constexpr float kTwistEpsilon = 1.1920929e-7f;

float ClampedAcosDegrees(float dot) {
    const float d = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    return std::acos(d) * MATH_RAD_TO_DEG;
}

// The vector's length; a vector too short to normalise is left as it is.
float NormalizeIfLong(Vector& v) {
    const float len = Vector_Length(v);
    if (len > kMinUsableAxisLength) v = v / len;
    return len;
}

Vector RotateByQuaternion(const Quaternion& q, const Vector& v) {
    Matrix3x4 m;
    Quaternion_ToMatrix3x4(q, m);
    Vector out;
    Matrix3x4_RotateVector(v, m, out);
    return out;
}

// world(parent) x local; a root takes local as its world matrix.
void PlaceUnderParent(const StudioBone& bone, const Matrix3x4* boneToWorld, const Quaternion& q,
                      const Vector& pos, Matrix3x4& out) {
    Matrix3x4 local;
    Quaternion_ToMatrix3x4WithOrigin(q, pos, local);
    const int32_t parent = bone.Parent();
    if (parent < 0)
        out = local;
    else
        Matrix3x4_Concat(boneToWorld[parent], local, out);
}

Vector ReadVec(const uint8_t* p) {
    return Vector(studio::ReadF32(p), studio::ReadF32(p + 4), studio::ReadF32(p + 8));
}
Quaternion ReadQuat(const uint8_t* p) {
    return Quaternion(studio::ReadF32(p), studio::ReadF32(p + 4), studio::ReadF32(p + 8),
                      studio::ReadF32(p + 12));
}

// ---- Axis interpolation ------------------------------------------------

void AxisInterpBone(CStudioHeader* hdr, const StudioBone& bone, const uint8_t* data, Matrix3x4* boneToWorld,
                    Matrix3x4& out) {
    const int32_t control = studio::ReadI32(data + studio::proc::axis::kControl);
    Vector v;
    Matrix3x4_GetColumn(boneToWorld[control], studio::ReadI32(data + studio::proc::axis::kAxis), v);
    const int32_t controlParent = hdr->Bone(control).Parent();
    if (controlParent >= 0) {
        Vector inParent;
        Matrix3x4_InverseRotateVector(v, boneToWorld[controlParent], inParent);
        v = inParent;
    }

    // Pose slots: +X 0, -X 1, +Y 2, -Y 3, +Z 4, -Z 5.
    int32_t pose[3];
    for (int32_t k = 0; k < 3; ++k) {
        pose[k] = 2 * k;
        if (!(v[k] >= 0.0f)) {
            pose[k] += 1;
            v[k] = -v[k];
        }
    }
    auto posOf = [&](int32_t slot) { return ReadVec(data + studio::proc::axis::kPos + 12 * slot); };
    auto quatOf = [&](int32_t slot) { return ReadQuat(data + studio::proc::axis::kQuat + 16 * slot); };

    Quaternion q;
    Vector pos;
    if (v.x + v.y > 0.0f) {
        const float s = 1.0f / (v.x + v.y + v.z);
        Quaternion xy;
        Quaternion_Slerp(quatOf(pose[1]), quatOf(pose[0]), v.x / (v.x + v.y), xy);
        Quaternion_Slerp(xy, quatOf(pose[2]), v.z * s, q);
        pos = (posOf(pose[0]) * v.x + posOf(pose[1]) * v.y + posOf(pose[2]) * v.z) * s;
    } else {
        q = quatOf(pose[2]);
        pos = posOf(pose[2]);
    }
    PlaceUnderParent(bone, boneToWorld, q, pos, out);
}

// ---- Quaternion interpolation ------------------------------------------

void QuatInterpBone(CStudioHeader* hdr, const StudioBone& bone, const uint8_t* data, Matrix3x4* boneToWorld,
                    Matrix3x4& out) {
    const int32_t triggers = studio::ReadI32(data + studio::proc::quat::kNumTriggers);
    if (triggers <= 0) {
        // No pose to blend toward: the bone keeps its default local transform.
        PlaceUnderParent(bone, boneToWorld, bone.Quat(), bone.Pos(), out);
        return;
    }
    const uint8_t* first = data + studio::ReadI32(data + studio::proc::quat::kTriggerIndex);

    const int32_t control = studio::ReadI32(data + studio::proc::quat::kControl);
    const int32_t controlParent = hdr->Bone(control).Parent();
    Matrix3x4 controlLocal = boneToWorld[control];
    if (controlParent >= 0) {
        Matrix3x4 inverseParent;
        Matrix3x4_InvertOrthonormal(boneToWorld[controlParent], inverseParent);
        Matrix3x4_Concat(inverseParent, boneToWorld[control], controlLocal);
    }
    Quaternion controlQ;
    Vector unusedOrigin;
    Matrix3x4_ToQuaternionAndOrigin(controlLocal, controlQ, unusedOrigin);

    // The second pass works each weight out again rather than keep a list:
    // the trigger count comes from the file and a frame allocates nothing.
    float sum = 0.0f;
    auto weightOf = [&](const uint8_t* t) {
        float d = std::fabs(Quaternion_Dot(controlQ, ReadQuat(t + studio::proc::quat::kTriggerQuat)));
        if (d > 1.0f) d = 1.0f;
        const float w =
            1.0f - 2.0f * std::acos(d) * studio::ReadF32(t + studio::proc::quat::kTriggerTolerance);
        // A NaN tolerance counts as no weight.
        return w > 0.0f ? w : 0.0f;
    };
    for (int32_t i = 0; i < triggers; ++i) sum += weightOf(first + i * studio::proc::quat::kTriggerBytes);

    Quaternion q;
    Vector pos;
    if (!(sum > kMinTriggerWeight)) {
        q = ReadQuat(first + studio::proc::quat::kTriggerResultQuat);
        pos = ReadVec(first + studio::proc::quat::kTriggerPos);
    } else {
        q = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t i = 0; i < triggers; ++i) {
            const uint8_t* t = first + i * studio::proc::quat::kTriggerBytes;
            const float w = weightOf(t);
            if (w <= 0.0f) continue;
            const float share = w / sum;
            const Quaternion tq = ReadQuat(t + studio::proc::quat::kTriggerResultQuat);
            Quaternion_Align(tq, q, q);
            for (int32_t k = 0; k < 4; ++k) q[k] += tq[k] * share;
            pos = pos + ReadVec(t + studio::proc::quat::kTriggerPos) * share;
        }
        // A weighted sum of unit rotations is shorter than one; as it is it
        // would shrink the bone's matrix.
        Quaternion_Normalize(q);
    }
    PlaceUnderParent(bone, boneToWorld, q, pos, out);
}

// ---- Aiming -------------------------------------------------------------

void AimBone(CStudioHeader* hdr, int32_t type, const uint8_t* data, Matrix3x4* boneToWorld, Matrix3x4& out) {
    const Matrix3x4& parent = boneToWorld[studio::ReadI32(data + studio::proc::aim::kParent)];
    Vector base;
    Matrix3x4_TransformPoint(ReadVec(data + studio::proc::aim::kBasePos), parent, base);

    const int32_t aim = studio::ReadI32(data + studio::proc::aim::kAim);
    Vector target;
    if (type == studio::proc::kAimAtBone) {
        target = Matrix3x4_GetOrigin(boneToWorld[aim]);
    } else {
        const StudioAttachment att = hdr->Header().LocalAttachment(aim);
        Matrix3x4 world;
        Matrix3x4_Concat(boneToWorld[att.LocalBone()], att.Local(), world);
        target = Matrix3x4_GetOrigin(world);
    }

    const Vector aimVector = ReadVec(data + studio::proc::aim::kAimVector);
    const Vector up = ReadVec(data + studio::proc::aim::kUpVector);
    Vector dir = target - base;
    NormalizeIfLong(dir);

    Quaternion q1(0.0f, 0.0f, 0.0f, 1.0f);
    Vector axis = CrossProduct(aimVector, dir);
    if (NormalizeIfLong(axis) > kMinUsableAxisLength)
        Quaternion_FromAxisAngle(axis, ClampedAcosDegrees(DotProduct(dir, aimVector)), q1);

    Quaternion q = q1;
    if (1.0f - std::fabs(DotProduct(up, aimVector)) > kTwistEpsilon) {
        Vector u1 = RotateByQuaternion(q1, up);
        Vector u2;
        Matrix3x4_RotateVector(up, parent, u2);
        u1 = u1 - dir * DotProduct(u1, dir);
        u2 = u2 - dir * DotProduct(u2, dir);
        NormalizeIfLong(u1);
        NormalizeIfLong(u2);
        Vector twistAxis = CrossProduct(u1, u2);
        if (NormalizeIfLong(twistAxis) > kMinUsableAxisLength) {
            Quaternion q2;
            Quaternion_FromAxisAngle(twistAxis, ClampedAcosDegrees(DotProduct(u2, u1)), q2);
            Quaternion_Multiply(q2, q1, q);
        }
    }
    Quaternion_ToMatrix3x4WithOrigin(q, base, out);
}

}  // namespace

bool Studio_ProceduralBone(CStudioHeader* hdr, int32_t bone, Matrix3x4* boneToWorld) {
    if (!hdr || !boneToWorld || bone < 0 || bone >= hdr->BoneCount()) return false;
    const StudioBone b = hdr->Bone(bone);
    if (!(b.Flags() & studio::bone::kFlagAlwaysProcedural)) return false;
    const int32_t type = b.ProcType();
    const uint8_t* data = b.ProcData();
    if (!data) return false;

    Matrix3x4 result;
    switch (type) {
        case studio::proc::kAxisInterp:
            AxisInterpBone(hdr, b, data, boneToWorld, result);
            break;
        case studio::proc::kQuatInterp:
            QuatInterpBone(hdr, b, data, boneToWorld, result);
            break;
        case studio::proc::kAimAtBone:
        case studio::proc::kAimAtAttachment:
            AimBone(hdr, type, data, boneToWorld, result);
            break;
        default:
            return false;
    }
    boneToWorld[bone] = result;
    return true;
}
