// Bones of an animated entity at a time, posed by a death sequence and
// frame; the ragdoll a character becomes starts from them.
#pragma once
#include <cstdint>

class C_BaseAnimating;
struct Matrix3x4;

// Fills `out` (128 bone-to-world matrices) for `entity` at `time`: posed in
// `deathSequence` at `deathFrame` sixths of its cycle, a little ahead along
// the entity's motion, or, for a death sequence of -1, in the entity's own
// pose at that time. The entity's sequence, cycle, place and cached bones
// are its own again afterwards. False when the bones could not be set up.
bool Studio_SetupDeathPoseBones(C_BaseAnimating* entity, Matrix3x4* out, float time, int32_t deathSequence,
                                int32_t deathFrame);
