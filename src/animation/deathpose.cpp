#include "animation/deathpose.h"

#include <cmath>

#include "animation/c_baseanimating.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"

namespace {

// A death frame counts sixths of the death sequence's cycle.
constexpr float kCyclePerDeathFrame = 0.16666667f;

}  // namespace

bool Studio_SetupDeathPoseBones(C_BaseAnimating* entity, Matrix3x4* out, float time, int32_t deathSequence,
                                int32_t deathFrame) {
    if (!entity) return false;
    C_BaseAnimating& e = *entity;

    e.InvalidateBoneCache();
    const Vector before = e.GetWorldPosition();
    e.MarkVarsForInterpolation();
    e.InterpolateToTime(time);

    if (deathSequence == -1) {
        const bool ok = e.SetupBones(out, MAXSTUDIOBONES, BONE_USED_BY_ANYTHING, time);
        // The cached bones go back to the entity's own time.
        e.InvalidateBoneCache();
        e.SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, time);
        return ok;
    }

    // The body carries on along its last motion for a moment: the faster it
    // moved, the further ahead the ragdoll starts.
    const Vector at = e.GetWorldPosition();
    Vector d = at - before;
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (n > 0.0f) d = d / n;
    const Vector ahead = at + d * (n * n * engineglobals::FrameTime());

    const int32_t sequence = e.GetSequence();
    const float cycle = e.GetCycle();
    e.AddEffectBits(EF_NOINTERP);
    e.ChangeSequence(deathSequence);
    e.ChangeCycle(static_cast<float>(deathFrame) * kCyclePerDeathFrame);
    e.SetWorldPosition(ahead);
    const bool ok = e.SetupBones(out, MAXSTUDIOBONES, BONE_USED_BY_ANYTHING, time);
    e.SetWorldPosition(at);
    e.InvalidateBoneCache();

    e.ChangeSequence(sequence);
    e.ChangeCycle(cycle);
    const float now = engineglobals::Now();
    e.InterpolateToTime(now);
    e.SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, now);
    e.SetEffectBits(e.m_fEffects & ~EF_NOINTERP);
    return ok;
}
