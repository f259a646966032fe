/*
 * Converts bone controller and pose parameter inputs to their 0..1 encoding and adds controller
 * values to a pose. The encoders fold an angle or looping value toward the input's range, clamp
 * it, and return what the encoding decodes to. Studio_ApplyBoneControllers decodes with the same
 * interpolation and changes bones in place, so pos and q must already hold a pose.
 */
#include "animation/studio_controllers.h"

#include <cmath>

#include "math/mathlib.h"
#include "math/matrix.h"

namespace {

// Controller kinds: the low 18 bits of the type word.
constexpr int32_t kTypeMask = 0x3ffff;
// One bit per kind: the encoder tests the rotation bits as a group, while the apply step matches a
// single kind exactly.
constexpr int32_t kMoveX = 0x1;
constexpr int32_t kMoveY = 0x2;
constexpr int32_t kMoveZ = 0x4;
constexpr int32_t kRotateX = 0x8;
constexpr int32_t kRotateY = 0x10;
constexpr int32_t kRotateZ = 0x20;
constexpr int32_t kRotationKinds = kRotateX | kRotateY | kRotateZ;

// A range this wide already covers every angle, so a value is only brought
// into 0..360 instead of next to the range's middle.
constexpr float kWideRangeDegrees = 359.0f;

constexpr float kDegreesToRadians = 0.017453292519943295f;

}  // namespace

StudioBoneController Studio_FindBoneController(CStudioHeader* hdr, int32_t inputField) {
    if (!hdr || !hdr->Header().IsValid()) return StudioBoneController();
    const StudioModelHeader& h = hdr->Header();
    for (int32_t i = 0; i < h.NumBoneControllers(); ++i) {
        const StudioBoneController c = h.BoneController(i);
        if (c.InputField() == inputField) return c;
    }
    return StudioBoneController();
}

float Studio_EncodeController(CStudioHeader* hdr, int32_t inputField, float value, float& encoded) {
    if (!hdr) return value;
    const StudioBoneController c = Studio_FindBoneController(hdr, inputField);
    if (!c.IsValid()) {
        encoded = 0.0f;
        return value;
    }
    const float s = c.Start();
    const float e = c.End();
    const bool rotation = (c.Type() & kRotationKinds) != 0;
    if (rotation) {
        // A reversed range works on the negated angle and negates the result back at the end. With
        // 30..-30, 10 becomes -10, encodes as 2/3, decodes to -10 and returns 10.
        if (e < s) value = -value;
        if (e <= s + kWideRangeDegrees) {
            const float mid = (s + e) * 0.5f;
            // At most one turn is added or removed, so the value must arrive within 540 degrees of
            // the middle to land beside it. With -45..45, 350 becomes -10 and encodes as 35 / 90,
            // about 0.39.
            if (value > mid + 180.0f) value -= 360.0f;
            if (value < mid - 180.0f) value += 360.0f;
        } else {
            // With 0..360, 400 becomes 40 and -30 becomes 330; the extra 1 before truncating is
            // what lifts a negative value above 0.
            if (value > 360.0f)
                value -= 360.0f * std::trunc(value / 360.0f);
            else if (value < 0.0f)
                value += 360.0f * std::trunc(-value / 360.0f + 1.0f);
        }
    }
    // A controller whose ends coincide has one value; dividing by its zero
    // range would send NaN over the network.
    encoded = e != s ? Clamp01((value - s) / (e - s)) : 0.0f;
    float result = (1.0f - encoded) * s + encoded * e;
    if (rotation && s > e) result = -result;
    return result;
}

float Studio_EncodePoseParameter(CStudioHeader* hdr, int32_t parameter, float value, float& encoded) {
    if (!hdr || parameter < 0 || parameter >= hdr->PoseParameterCount()) return 0.0f;
    const StudioPoseParamDesc p = hdr->PoseParameter(parameter);
    if (!p.IsValid()) return 0.0f;
    const float s = p.Start();
    const float e = p.End();
    const float loop = p.Loop();
    // Moves the value by whole loops into the loop-long span centred on the range. With -180..180
    // and loop 360, 270 gives floor(450 / 360) = 1 and becomes -90, encoded as 0.25.
    if (loop != 0.0f) value -= loop * std::floor((value + (loop - (s + e)) * 0.5f) / loop);
    if (e == s) {
        // No range to place the value in (see the controllers above).
        encoded = 0.0f;
        return s;
    }
    float f = (value - s) / (e - s);
    if (f < 0.0f) {
        encoded = 0.0f;
        return s;
    }
    if (f > 1.0f) f = 1.0f;
    encoded = f;
    return s + (e - s) * f;
}

void Studio_ApplyBoneControllers(CStudioHeader* hdr, Vector* pos, Quaternion* q, const float* controllers,
                                 int32_t boneMask) {
    if (!hdr || !hdr->Header().IsValid() || !controllers) return;
    const StudioModelHeader& h = hdr->Header();
    for (int32_t i = 0; i < h.NumBoneControllers(); ++i) {
        const StudioBoneController c = h.BoneController(i);
        // Checked with the model: bone in range, input slot in 0..3.
        const int32_t bone = c.Bone();
        if (!(hdr->Bone(bone).Flags() & boneMask)) continue;
        const float f = Clamp01(controllers[c.InputField()]);
        const float v = (1.0f - f) * c.Start() + f * c.End();
        EulerRadians turn;
        // A type word with two kind bits set matches no case and has no effect. Moves finish
        // inside the switch and go on to the next controller; rotations leave it for the
        // quaternion step.
        switch (c.Type() & kTypeMask) {
            case kMoveX:
                pos[bone].x += v;
                continue;
            case kMoveY:
                pos[bone].y += v;
                continue;
            case kMoveZ:
                pos[bone].z += v;
                continue;
            case kRotateX:
                turn = EulerRadians(v * kDegreesToRadians, 0.0f, 0.0f);
                break;
            case kRotateY:
                turn = EulerRadians(0.0f, v * kDegreesToRadians, 0.0f);
                break;
            case kRotateZ:
                turn = EulerRadians(0.0f, 0.0f, v * kDegreesToRadians);
                break;
            default:
                continue;
        }
        Quaternion dq;
        Quaternion_FromEulerRadians(turn, dq);
        // Quaternion products depend on order, so dq must stay the left operand. Several
        // controllers can turn one bone, each building on the last result, and normalising each
        // time keeps rounding error from piling up.
        Quaternion_Multiply(dq, q[bone], q[bone]);
        Quaternion_Normalize(q[bone]);
    }
}
