#include "animation/deathpose.h"

#include "animation/c_baseanimating.h"

bool Studio_SetupDeathPoseBones(C_BaseAnimating* entity, Matrix3x4* out, float time, int32_t, int32_t) {
    if (!entity) return false;
    // The base operation, not the character's override that calls here.
    return entity->C_BaseAnimating::BonesAtTimeKeepCache(out, time);
}
