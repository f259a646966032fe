// Procedural bones: bones that are not animated but derived each frame from
// other bones. A bone flagged always procedural carries one of four records
// at its procedural data offset; the offsets below serve the reader, the
// model checks and the test model builder alike.
#pragma once
#include <cstdint>

#include "math/matrix.h"

class CStudioHeader;

namespace studio {
namespace proc {

constexpr int32_t kAxisInterp = 1;
constexpr int32_t kQuatInterp = 2;
constexpr int32_t kAimAtBone = 3;
constexpr int32_t kAimAtAttachment = 4;

// Axis interpolation: six poses in the order +X, -X, +Y, -Y, +Z, -Z.
namespace axis {
constexpr int32_t kControl = 0;
constexpr int32_t kAxis = 4;   // 0 = X, 1 = Y, 2 = Z column of the control's matrix
constexpr int32_t kPos = 8;    // float[3] x 6
constexpr int32_t kQuat = 80;  // float[4] x 6
constexpr int32_t kBytes = 176;
}  // namespace axis

// Quaternion interpolation: a header and its triggers.
namespace quat {
constexpr int32_t kControl = 0;
constexpr int32_t kNumTriggers = 4;
constexpr int32_t kTriggerIndex = 8;  // from this record
constexpr int32_t kBytes = 12;

constexpr int32_t kTriggerTolerance = 0;  // inverse tolerance, 1/radians
constexpr int32_t kTriggerQuat = 4;
constexpr int32_t kTriggerPos = 20;
constexpr int32_t kTriggerResultQuat = 32;
constexpr int32_t kTriggerBytes = 48;
// More triggers than this are no pose set a model would hold.
constexpr int32_t kMaxTriggers = 1024;
}  // namespace quat

// Aiming at a bone or an attachment.
namespace aim {
constexpr int32_t kParent = 0;
constexpr int32_t kAim = 4;        // a bone or an attachment of the model
constexpr int32_t kAimVector = 8;  // in the bone's space
constexpr int32_t kUpVector = 20;  // in the bone's space
constexpr int32_t kBasePos = 32;   // in the parent's space
constexpr int32_t kBytes = 44;
}  // namespace aim

}  // namespace proc
}  // namespace studio

// Computes the world matrix of procedural bone `bone` into boneToWorld[bone]
// from the matrices already there; false (and nothing written) when the bone
// is not flagged always procedural, its type is not one of the four, or it
// has no data. boneToWorld holds the model's bones.
bool Studio_ProceduralBone(CStudioHeader* hdr, int32_t bone, Matrix3x4* boneToWorld);
