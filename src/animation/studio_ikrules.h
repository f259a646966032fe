// IK rules of animations: their weight ramps over the cycle, the error data
// that says where the chain's end bone should be at each frame, and the
// merging of one rule across a sequence's blended animations into one rule
// instance for the IK context.
#pragma once
#include <cstdint>

#include "animation/studio.h"
#include "math/matrix.h"
#include "math/vector.h"

// One rule instance: a rule merged over the blended animations at a cycle.
struct IKActiveRule {
    int32_t index = 0;
    int32_t type = 0;   // studio::ikrule::kBoneRelative .. kUnlatch
    int32_t chain = 0;  // below the model's chain count
    int32_t bone = 0;   // bone-relative rules: master bone, or -1 (root)
    int32_t slot = 0;   // target slot; lock index for lock rules
    float height = 0.0f, radius = 0.0f, floor = 0.0f;
    // End bone relative to the rule's reference.
    Vector pos;
    Quaternion q;
    // Cycles, normalised so that start lies in 0 .. 1; end may pass 1.
    float start = 0.0f, peak = 0.0f, tail = 0.0f, end = 0.0f;
    float inWindow = 0.0f;             // 1 when the cycle lies in [peak, end)
    float release = 0.0f;              // 0 up to the tail, 1 at the end
    float weight = 0.0f;               // ramp weight at the cycle
    float commit = 0.0f;               // weight the sequence is accumulated with, 0 .. 1
    float latched = 0.0f;              // weight while in the window, else 0
    const char* attachment = nullptr;  // into the model; attachment rules
    Vector kneeDir;                    // world; lock rules
    Vector kneePos;                    // world; lock rules
};

// Weight of a rule over one animation at a cycle, and the frame and
// fraction the rule's error data is read at.
float Studio_IKRuleFrameAndRamp(const StudioIKRule& rule, const StudioAnimDesc& anim, float cycle,
                                int32_t& frame, float& fraction);
// Weight of a rule instance at a cycle, from its merged ramp.
float Studio_IKInstanceRamp(const IKActiveRule& rule, float cycle);
// The end bone's position and rotation relative to the reference at a
// cycle; false when the rule is ramped out (ground rules never are) or has
// no error data. `weight` gets the ramp weight clamped to 0 .. 1.
bool Studio_IKRuleError(CStudioHeader* hdr, const StudioIKRule& rule, const StudioAnimDesc& anim, float cycle,
                        Vector& pos, Quaternion& q, float& weight);
// Rule `ruleIndex` merged over the four blend animations; false when the
// rule is absent, ramped out or carries no usable data.
bool Studio_BuildIKRule(CStudioHeader* hdr, const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                        int32_t ruleIndex, const float* poseParameters, const StudioAnimDesc animations[4],
                        const float weights[4], IKActiveRule& out);

// A rule's fields and data inside `length` bytes at `base`: chain below
// `numChains`, target slot below 12, bone a model bone or -1, error data
// and its streams inside, attachment name terminated. `ruleAt` is the
// rule's offset in `base`; `numFrames` the animation's frame count.
bool Studio_CheckIKRule(const uint8_t* base, int32_t length, int64_t ruleAt, int32_t numChains,
                        int32_t numBones, int32_t numFrames);
