// The two-bone limb solver. A chain is hip, knee and foot; the solver moves
// the foot to a target by bending the knee in the plane of a knee direction
// and rewrites the three bones' world matrices. The foot's rotation is left
// to the caller.
//
// Every solve is all or nothing: a target the limb cannot take (a hip on the
// target, a knee hint along the leg, a bone axis the new direction cannot
// turn) returns false and leaves every matrix as it was.
#pragma once
#include <cmath>
#include <cstdint>

#include "math/matrix.h"

class CStudioHeader;
class StudioIKChain;

// Picks the knee direction from the chain's hip link (its bending direction
// turned by the hip's world matrix) and solves; without one, Studio_SolveLimb.
bool Studio_SolveLimbChain(const StudioIKChain& chain, const Vector& targetFoot, Matrix3x4* boneToWorld);
// The same with the chain's bones and the hip's bending direction (hip
// space) already read from the model.
bool Studio_SolveLimbBending(int32_t hip, int32_t knee, int32_t foot, const Vector& bend,
                             const Vector& targetFoot, Matrix3x4* boneToWorld);

bool Studio_SolveLimbWithKnee(int32_t hip, int32_t knee, int32_t foot, const Vector& targetFoot,
                              const Vector& targetKnee, const Vector& kneeDir, Matrix3x4* boneToWorld);

// Takes the knee direction from the current bend; a straight leg has none.
bool Studio_SolveLimb(int32_t hip, int32_t knee, int32_t foot, const Vector& targetFoot,
                      Matrix3x4* boneToWorld);

// Upper length a, lower length b, foot offset P from the hip, knee hint D:
// the knee offset in `knee`. True when the triangle closes. A zero-length P
// or a hint along P gives no plane: false with `knee` untouched.
bool Studio_TwoJointSolve(float a, float b, const Vector& P, const Vector& D, Vector& knee);

// Turns the bone's matrix so that its X axis points along `direction`; the
// origin stays. False, with the matrix untouched, when the direction or the
// turned Y axis (old Z x new X) has near-zero length.
bool Studio_AlignBoneX(Matrix3x4& bone, const Vector& direction);

// A vector's length through the ordinary square root, not the processor-chosen
// one: solves and targets run for every chain every frame, and must come out
// the same on every processor.
inline float Studio_IKLength(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The bone's local position and rotation from its and its parent's world
// matrices; a root takes its world matrix.
void Studio_LocalFromWorld(CStudioHeader* hdr, int32_t bone, const Matrix3x4* boneToWorld, Vector* pos,
                           Quaternion* q);
