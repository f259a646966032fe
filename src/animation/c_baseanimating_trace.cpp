// Traces against an animated entity: a line (or a swept box, for entities
// that ask for it) tests the hitboxes of the pose the bone cache holds.
#include <cstdint>

#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "animation/studio_hitboxes.h"
#include "engine/enginetrace.h"
#include "engine/physics.h"
#include "entities/physics.h"
#include "entities/ragdoll.h"

namespace {

// Solid flags of the collision property.
constexpr int32_t kSolidCustomRayTest = 0x1;
constexpr int32_t kSolidCustomBoxTest = 0x2;

// What a hitbox hit reports as its surface.
constexpr uint16_t kSurfaceFlagHitbox = 0x8000;
const char kHitboxSurfaceName[] = "**studio**";

}  // namespace

bool C_BaseAnimating::TestCollision(const TraceRay& ray, uint32_t mask, TraceResult& trace) {
    if (ray.isRay) {
        if (!(GetSolidBits() & kSolidCustomRayTest)) return false;
        if (!TestHitboxes(ray, mask, trace)) return true;
        return trace.HitSomething();
    }
    if (!(GetSolidBits() & kSolidCustomBoxTest)) return false;
    // The box sweep counts as handled whether or not a hitbox was hit.
    TestHitboxes(ray, mask, trace);
    return true;
}

bool C_BaseAnimating::TestHitboxes(const TraceRay& ray, uint32_t mask, TraceResult& trace) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid() || !ray.isRay) return false;
    const StudioHitboxSet set = HitboxSetInUse();
    if (!set.IsValid() || set.NumHitboxes() <= 0) return false;
    CBoneCache* cache = GetBoneCache(hdr);
    if (!cache) return false;

    const uint8_t* bones[MAXSTUDIOBONES];
    const int32_t boneCount = hdr->BoneCount();
    if (boneCount <= 0 || boneCount > MAXSTUDIOBONES) return false;
    cache->FillMatrixPointers(bones, boneCount);
    if (Studio_TraceHitboxes(ray, hdr, set, bones, static_cast<int32_t>(mask), trace)) {
        const StudioBone bone = hdr->Bone(set.Hitbox(trace.hitbox).Bone());
        trace.surfaceName = kHitboxSurfaceName;
        trace.surfaceFlags = kSurfaceFlagHitbox;
        trace.surfaceProps =
            g_pPhysicsSurfaceProps
                ? static_cast<int16_t>(g_pPhysicsSurfaceProps->GetSurfaceIndex(bone.SurfaceProp()))
                : static_cast<int16_t>(0);
        // The element that was hit becomes the entity's physics object, so
        // an impact pushes that limb. Every element belongs to the ragdoll:
        // the pointer is cleared first, as the overwrite path would destroy
        // the element it replaces.
        if (IsShowingRagdoll()) {
            if (IPhysicsObject* element = m_pRagdoll->ElementObject(trace.physicsbone)) {
                DravixSetObject(nullptr);
                DravixSetObject(element);
            }
        }
    }
    return true;
}
