// Bones of an animated entity at a time, posed by a death sequence and
// frame; the ragdoll a character becomes starts from them.
#pragma once
#include <cstdint>

class C_BaseAnimating;
struct Matrix3x4;

// Fills `out` (128 bone-to-world matrices) for `entity` at `time`. Until the
// death-pose blend exists, the entity's own pose at that time stands in for
// every death sequence and frame; the result is the bone set-up's.
bool Studio_SetupDeathPoseBones(C_BaseAnimating* entity, Matrix3x4* out, float time, int32_t deathSequence,
                                int32_t deathFrame);
