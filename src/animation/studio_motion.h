// How fast a sequence plays and how far it carries the entity. Both depend
// on the pose parameters, since a sequence blends animations with their own
// frame rates and movement segments. Studio_CyclesPerSecond lives with the
// pose blending (studio_pose.h).
#pragma once
#include <cstdint>

#include "animation/studio.h"

// Seconds for one cycle; 0 when the sequence does not advance (one-frame
// animations) or there is no header.
float Studio_SequenceDuration(CStudioHeader* hdr, int32_t sequence, const float* poseParameters);

// Position and yaw (degrees) the animation's movement has reached at a
// cycle; whole cycles beyond 0..1 add whole loops of the last segment.
// False without movement segments, or past the last segment.
bool Studio_AnimMotionAt(const StudioAnimDesc& animation, float cycle, Vector& position, float& yaw);

// Movement from one cycle to another, in the frame the entity faced at the
// first: false without movement segments.
bool Studio_AnimMotionBetween(const StudioAnimDesc& animation, float fromCycle, float toCycle,
                              Vector& deltaPosition, float& deltaYaw);

// The blend of the sequence's animations' movement between two cycles under
// the pose parameters. True when any weighted animation moves, or stands
// still while driving bone 0 (a motion of zero).
bool Studio_SequenceMotionBetween(CStudioHeader* hdr, int32_t sequence, float fromCycle, float toCycle,
                                  const float* poseParameters, Vector& deltaPosition, QAngle& deltaAngles);

// Velocities (units/s and degrees/s about an axis) that take a bone from
// one transform to the next over dt seconds; dt <= 0 counts as 1.
void Studio_BoneVelocity(Vector& linear, Vector& angular, const Matrix3x4& from, const Matrix3x4& to,
                         float dt);

// Bone a's reference transform in bone b's space. Bones outside the model
// leave `out` untouched.
void Studio_BoneRelativeReference(CStudioHeader* hdr, int32_t boneA, int32_t boneB, Matrix3x4& out);
