// Bone controllers and pose parameters of a studio model. Both travel in
// encoded form: a float in 0..1 between the input's start and end values.
// The encoders turn a real value into that form and report the real value
// the encoding stands for, which is what an entity should believe it set.
#pragma once
#include <cstdint>

#include "animation/studio.h"

// Encoded bone controllers are indexed by input slot.
constexpr int32_t kMaxBoneControllerInputs = 4;

// The first controller fed from `inputField`; a null view when none is.
StudioBoneController Studio_FindBoneController(CStudioHeader* hdr, int32_t inputField);

// Without a header the value comes back unchanged and `encoded` is not
// written; when no controller uses the slot, encoded = 0 and the value
// comes back unchanged.
float Studio_EncodeController(CStudioHeader* hdr, int32_t inputField, float value, float& encoded);

// A pose parameter outside 0..count-1 returns 0 and leaves `encoded` alone.
float Studio_EncodePoseParameter(CStudioHeader* hdr, int32_t parameter, float value, float& encoded);

// Adds each controller's effect to the bones of the mask. `controllers`
// holds kMaxBoneControllerInputs encoded values.
void Studio_ApplyBoneControllers(CStudioHeader* hdr, Vector* pos, Quaternion* q, const float* controllers,
                                 int32_t boneMask);
