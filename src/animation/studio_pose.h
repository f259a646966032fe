// Poses of a studio model: a sequence at a cycle and pose parameters turned
// into bone positions and rotations, and mixed into a running pose with its
// layers, world-space and additive forms, and the model's autoplay
// sequences. Poses are caller-owned arrays indexed by master bone, at most
// studio::kMaxBones long; bones outside the mask are never touched.
//
// Single-threaded: blending uses module-wide scratch arrays.
#pragma once
#include <cstdint>

#include "animation/studio.h"

class CIKPoseSolver;

// One bit per bone: which bones' matrices a chain walk has built.
struct StudioBoneBits {
    uint32_t words[(studio::kMaxBones + 31) / 32] = {};

    bool Test(int32_t bone) const { return (words[bone >> 5] >> (bone & 31)) & 1u; }
    void Set(int32_t bone) { words[bone >> 5] |= 1u << (bone & 31); }
};

// Grid column along one axis (0 or 1) and the fraction toward the next one.
void Studio_BlendGridIndex(CStudioHeader* hdr, const float* poseParameters, const StudioSequenceDesc& seqdesc,
                           int32_t sequence, int32_t axis, float& fraction, int32_t& index);
// The four grid animations around the current pose and their bilinear
// weights; all weights 0 for a null header or an unknown sequence. With
// `weightedOnly`, an animation other than the first whose weight is 0 is
// not looked up and left invalid.
void Studio_SequenceAnimations(CStudioHeader* hdr, const StudioSequenceDesc& seqdesc, int32_t sequence,
                               const float* poseParameters, StudioAnimDesc animations[4], float weights[4],
                               bool weightedOnly = false);
float Studio_CyclesPerSecond(CStudioHeader* hdr, const StudioSequenceDesc& seqdesc, int32_t sequence,
                             const float* poseParameters);

// The sequence's own pose (grid blend, no layers); false when there is
// nothing to play, leaving the arrays as they were.
bool Studio_CalcSequencePose(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                             const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                             const float* poseParameters, int32_t boneMask, float time);

// Pose 1 moves toward pose 2 by s.
void Studio_BlendPoseToward(CStudioHeader* hdr, Quaternion* q1, Vector* pos1,
                            const StudioSequenceDesc& seqdesc, int32_t sequence, const Quaternion* q2,
                            const Vector* pos2, float s, int32_t boneMask);
// Scales a pose toward identity rotations and zero positions (s = 0).
void Studio_FadePoseToIdentity(CStudioHeader* hdr, Quaternion* q, Vector* pos, int32_t sequence, float s,
                               int32_t boneMask);
// Mixes a sequence's pose (2) into the running pose (1): ordinary,
// additive or world-space by the sequence's flags.
void Studio_MixPose(CStudioHeader* hdr, Quaternion* q1, Vector* pos1, const StudioSequenceDesc& seqdesc,
                    int32_t sequence, const Quaternion* q2, const Vector* pos2, float weight,
                    int32_t boneMask);
void Studio_MixPoseInWorldSpace(CStudioHeader* hdr, Quaternion* q1, Vector* pos1,
                                const StudioSequenceDesc& seqdesc, int32_t sequence, const Quaternion* q2,
                                const Vector* pos2, float weight, int32_t boneMask);
// Bone-to-world of one bone and its parents, each built once per bit.
void Studio_BoneChainToWorld(CStudioHeader* hdr, const Matrix3x4& root, const Vector* pos,
                             const Quaternion* q, int32_t bone, Matrix3x4* world, StudioBoneBits& computed);
void Studio_DefaultPose(CStudioHeader* hdr, Vector* pos, Quaternion* q);

// The main entry: a sequence with its layers and IK locks mixed into the
// running pose at a weight (clamped to 0..1). ik may be null.
void Studio_MixSequenceIntoPose(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                                int32_t sequence, float cycle, const float* poseParameters, int32_t boneMask,
                                float weight, float time);
// Ordinary auto layers into the running pose; local layers into a
// sequence's own pose (only for sequences with local layers).
void Studio_MixAutoLayers(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                          const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                          const float* poseParameters, int32_t boneMask, float weight, float time);
void Studio_MixLocalAutoLayers(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                               const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                               const float* poseParameters, int32_t boneMask, float weight, float time);
void Studio_MixAutoplaySequences(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                                 const float* poseParameters, int32_t boneMask, float time);

// normalise(scale(p, s) × q)
void Quaternion_ScaleMultiply(float s, const Quaternion& p, const Quaternion& q, Quaternion& out);
// normalise(p × scale(q, s))
void Quaternion_MultiplyScaled(const Quaternion& p, float s, const Quaternion& q, Quaternion& out);
// p + s × align(p, q), component-wise, not normalised.
void Quaternion_AddAligned(const Quaternion& p, float s, const Quaternion& q, Quaternion& out);
