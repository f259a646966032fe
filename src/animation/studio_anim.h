// Turning one compressed animation of a studio model, at one point of its
// timeline, into a position and a rotation for every bone that takes part.
#pragma once
#include <cstdint>

#include "animation/studio.h"
#include "animation/studio_packed.h"

// A bone's rotation and position from its record at frame k plus fraction s
// toward frame k + 1. The bone record gives defaults and scales.
void Studio_DecodeBoneRotation(int32_t frame, float s, const StudioBone& bone, const StudioBoneAnim& anim,
                               Quaternion& out);
void Studio_DecodeBonePosition(int32_t frame, float s, const StudioBone& bone, const StudioBoneAnim& anim,
                               Vector& out);

// Samples animation `animation` (an index local to the sequence's model, as
// the blend grid holds it) at cycle 0..1 into the pose arrays, indexed by
// master bone. Only bones in the mask with a sequence weight above 0 are
// written.
void Studio_SampleAnimation(CStudioHeader* hdr, Vector* pos, Quaternion* q, const StudioSequenceDesc& seqdesc,
                            int32_t sequence, int32_t animation, float cycle, int32_t boneMask);
