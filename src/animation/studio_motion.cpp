/*
 * Turns a sequence's timing and movement segments into durations, root travel and bone velocities.
 * Travel is worked out in steps: one animation's position at a cycle, then the difference between
 * two cycles turned into the starting facing, then a weighted sum over the up to four animations
 * the pose parameters select. Nothing is remembered between calls, so the caller supplies both the
 * earlier and the later cycle.
 */
#include "animation/studio_motion.h"

#include <cmath>

#include "animation/studio_pose.h"
#include "math/mathlib.h"
#include "math/matrix.h"

// The blended rate is inverted rather than the durations averaged: animations of 1 s and 0.5 s at
// equal weight run at 1.5 cycles a second, so one cycle takes about 0.67 s.
float Studio_SequenceDuration(CStudioHeader* hdr, int32_t sequence, const float* poseParameters) {
    if (!hdr || !hdr->IsValid()) return 0.0f;
    const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
    const float cps = Studio_CyclesPerSecond(hdr, seqdesc, sequence, poseParameters);
    return cps == 0.0f ? 0.0f : 1.0f / cps;
}

bool Studio_AnimMotionAt(const StudioAnimDesc& animation, float cycle, Vector& position, float& yaw) {
    position = Vector();
    yaw = 0.0f;
    const int32_t count = animation.NumMovements();
    if (count <= 0) return false;

    // A cycle of exactly 1 counts no loop, so it reads the last frame instead of wrapping to frame
    // 0. Below zero the count goes one further down: -0.25 gives loops -1 and leaves 0.75 of a
    // cycle, so playing backwards walks in from the end.
    float loops = 0.0f;
    if (cycle > 1.0f)
        loops = std::trunc(cycle);
    else if (cycle < 0.0f)
        loops = std::trunc(cycle) - 1.0f;
    const float frame = (cycle - loops) * static_cast<float>(animation.NumFrames() - 1);

    int32_t previous = 0;
    int32_t i = 0;
    StudioMovement segment;
    for (; i < count; ++i) {
        segment = animation.Movement(i);
        if (frame <= static_cast<float>(segment.EndFrame())) break;
        // End values are totals from the animation's start, so they replace the base instead of
        // adding to it.
        position = segment.EndPosition();
        yaw = segment.EndYaw();
        previous = segment.EndFrame();
    }
    if (i == count) return false;

    // A segment that ends on the frame it starts from has no length to
    // cover; without this, frame 0 of such a segment would give NaN.
    const float span = static_cast<float>(segment.EndFrame() - previous);
    const float t = span > 0.0f ? (frame - static_cast<float>(previous)) / span : 0.0f;
    // Speed changes linearly over the segment and t is a share of it, so this is the distance
    // covered up to t: speeds 100 and 50 at t = 0.5 give 50 - 6.25 = 43.75.
    const float distance =
        t * segment.StartSpeed() + t * t * (segment.EndSpeed() - segment.StartSpeed()) * 0.5f;
    position = position + segment.Direction() * distance;
    yaw = yaw * (1.0f - t) + t * segment.EndYaw();

    if (loops != 0.0f) {
        const StudioMovement last = animation.Movement(count - 1);
        position = position + last.EndPosition() * loops;
        yaw += loops * last.EndYaw();
    }
    return true;
}

bool Studio_AnimMotionBetween(const StudioAnimDesc& animation, float fromCycle, float toCycle,
                              Vector& deltaPosition, float& deltaYaw) {
    if (animation.NumMovements() <= 0) return false;
    Vector fromPos, toPos;
    float fromYaw, toYaw;
    Studio_AnimMotionAt(animation, fromCycle, fromPos, fromYaw);
    Studio_AnimMotionAt(animation, toCycle, toPos, toYaw);
    // Undoing the starting yaw makes the step independent of earlier turning: at yaw 90, a move of
    // 10 along Y becomes 10 along X.
    Vector_RotateYaw(toPos - fromPos, -fromYaw, deltaPosition);
    deltaYaw = toYaw - fromYaw;
    return true;
}

bool Studio_SequenceMotionBetween(CStudioHeader* hdr, int32_t sequence, float fromCycle, float toCycle,
                                  const float* poseParameters, Vector& deltaPosition, QAngle& deltaAngles) {
    deltaPosition = Vector();
    deltaAngles = QAngle();
    if (!hdr || !hdr->IsValid()) return false;
    const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
    StudioAnimDesc animations[4];
    float weights[4];
    Studio_SequenceAnimations(hdr, seqdesc, sequence, poseParameters, animations, weights);

    bool found = false;
    for (int i = 0; i < 4; ++i) {
        const float w = weights[i];
        if (w == 0.0f || !animations[i].IsValid()) continue;
        Vector pos;
        float yaw;
        if (Studio_AnimMotionBetween(animations[i], fromCycle, toCycle, pos, yaw)) {
            // The weights sum to 1, so an animation without movement segments pulls the blend
            // towards zero travel.
            deltaPosition = deltaPosition + pos * w;
            deltaAngles.y += yaw * w;
            found = true;
        } else if (!(animations[i].Flags() & studio::anim::kDelta) && animations[i].NumMovements() == 0 &&
                   hdr->GroupHeaderOfSequence(sequence).NumBones() > 0 && seqdesc.Weight(0) > 0.0f) {
            // Standing still is a motion too when the animation owns the root.
            found = true;
        }
    }
    return found;
}

void Studio_BoneVelocity(Vector& linear, Vector& angular, const Matrix3x4& from, const Matrix3x4& to,
                         float dt) {
    const float s = dt > 0.0f ? 1.0f / dt : 1.0f;
    linear = Vector(to[0][3] - from[0][3], to[1][3] - from[1][3], to[2][3] - from[2][3]) * s;
    QAngle fromAngles, toAngles;
    Matrix3x4_ToAngles(from, fromAngles);
    Matrix3x4_ToAngles(to, toAngles);
    Vector axis;
    float degrees;
    QAngle_RotationDeltaAxisAngle(fromAngles, toAngles, axis, degrees);
    angular = axis * (degrees * s);
}

void Studio_BoneRelativeReference(CStudioHeader* hdr, int32_t boneA, int32_t boneB, Matrix3x4& out) {
    if (!hdr || !hdr->Header().IsValid()) return;
    const int32_t bones = hdr->BoneCount();
    if (boneA < 0 || boneA >= bones || boneB < 0 || boneB >= bones) return;
    Matrix3x4 inverseA;
    // Inverting A's pose-to-bone gives A to model space; B's own matrix then carries that into B's
    // space.
    Matrix3x4_InvertOrthonormal(hdr->Bone(boneA).PoseToBone(), inverseA);
    Matrix3x4_Concat(hdr->Bone(boneB).PoseToBone(), inverseA, out);
}
