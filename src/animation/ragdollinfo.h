// The pose an animated entity had as a ragdoll, kept so that animation can
// take over from it smoothly (C_BaseAnimating::BlendFromRagdollPose).
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "math/matrix.h"
#include "math/vector.h"

struct RagdollInfo_t {
    bool m_bActive = false;     // valid; cleared once the blend is over
    float m_flSaveTime = 0.0f;  // client seconds the pose was taken
    int32_t m_nNumBones = 0;    // 0..MAXSTUDIOBONES
    // Relative to each bone's parent; root bones relative to the transform
    // the pose was stored against.
    Vector m_rgBonePos[MAXSTUDIOBONES];
    Quaternion m_rgBoneQuaternion[MAXSTUDIOBONES];
};

// How long animation takes to win back over a stored ragdoll pose.
constexpr float kRagdollBlendSeconds = 0.2f;
