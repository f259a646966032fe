// How an animated entity answers the leaf system, the shadow manager and the
// trace code: render bounds, shadow kind, the hitbox bone matrices and
// boxes, and the placement of a bone-merged entity on its parent.
#include <cfloat>
#include <cstdint>

#include "animation/bonecache.h"
#include "animation/bonemerge.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "math/matrix.h"

namespace {

// Bone-merged entities that sit at the centre of their parent instead of on
// its matching bone.
constexpr int32_t EF_BONEMERGE_FASTCULL = 0x80;

// The shadow manager's kinds.
constexpr ShadowType_t kShadowNone = 0;
constexpr ShadowType_t kShadowRenderToTexture = 2;         // shape fixed by the bounds
constexpr ShadowType_t kShadowRenderToTextureDynamic = 3;  // re-rendered as the pose moves

bool IsAllZero(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

void Widen(const Vector& mins, const Vector& maxs, Vector& outMins, Vector& outMaxs) {
    if (mins.x < outMins.x) outMins.x = mins.x;
    if (mins.y < outMins.y) outMins.y = mins.y;
    if (mins.z < outMins.z) outMins.z = mins.z;
    if (maxs.x > outMaxs.x) outMaxs.x = maxs.x;
    if (maxs.y > outMaxs.y) outMaxs.y = maxs.y;
    if (maxs.z > outMaxs.z) outMaxs.z = maxs.z;
}

}  // namespace

void C_BaseAnimating::GetRenderBounds(Vector& mins, Vector& maxs) {
    CStudioHeader* hdr = GetStudioHeader();
    // A sequence the server sent outside the model reads no box at all.
    if (!GetModelObject() || !hdr || !hdr->IsValid() || m_nSequence == -1 || m_nSequence < 0 ||
        m_nSequence >= hdr->SequenceCount()) {
        mins = Vector(0.0f, 0.0f, 0.0f);
        maxs = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    const StudioModelHeader& model = hdr->Header();
    const Vector viewMin = model.ViewMin();
    const Vector viewMax = model.ViewMax();
    if (!IsAllZero(viewMin) || !IsAllZero(viewMax)) {
        mins = viewMin;
        maxs = viewMax;
    } else {
        mins = model.HullMin();
        maxs = model.HullMax();
    }
    const StudioSequenceDesc seq = hdr->Sequence(m_nSequence);
    Widen(seq.BBMin(), seq.BBMax(), mins, maxs);
}

ShadowType_t C_BaseAnimating::ShadowKind() {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return kShadowNone;
    if (m_fEffects & (EF_NOSHADOW | EF_NODRAW)) return kShadowNone;
    if (hdr->SequenceCount() == 0) return kShadowRenderToTexture;
    if (hdr->PoseParameterCount() > 0) return kShadowRenderToTextureDynamic;
    const StudioModelHeader& model = hdr->Header();
    if (model.NumBoneControllers() == 0 && model.NumIKChains() == 0) return kShadowRenderToTexture;
    return kShadowRenderToTextureDynamic;
}

bool C_BaseAnimating::GetHitboxBoneMatrices(const uint8_t** out) {
    if (!GetModelObject()) return false;
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return false;
    const StudioHitboxSet set = HitboxSetInUse();
    if (!set.IsValid() || set.NumHitboxes() <= 0) return false;
    CBoneCache* cache = GetBoneCache(hdr);
    if (!cache) return false;
    cache->FillMatrixPointers(out, hdr->BoneCount());
    return true;
}

bool C_BaseAnimating::HitboxWorldBox(Vector& mins, Vector& maxs) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return false;
    const StudioHitboxSet set = HitboxSetInUse();
    if (!set.IsValid() || set.NumHitboxes() <= 0) return false;
    CBoneCache* cache = GetBoneCache(hdr);
    if (!cache) return false;

    Vector boxMins(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector boxMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int32_t i = 0; i < set.NumHitboxes(); ++i) {
        const StudioHitbox box = set.Hitbox(i);
        Matrix3x4 bone;
        // A bone the cache does not hold (or a hitbox naming no bone of the
        // model) has no place in the world to add.
        if (!cache->CachedMatrix(box.Bone(), bone)) continue;
        Vector worldMins, worldMaxs;
        Bounds_Transform(bone, box.Min(), box.Max(), worldMins, worldMaxs);
        Widen(worldMins, worldMaxs, boxMins, boxMaxs);
    }
    mins = boxMins;
    maxs = boxMaxs;
    return true;
}

bool C_BaseAnimating::HitboxEntityBox(Vector& mins, Vector& maxs) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return false;
    const StudioHitboxSet set = HitboxSetInUse();
    if (!set.IsValid() || set.NumHitboxes() <= 0) return false;
    CBoneCache* cache = GetBoneCache(hdr);
    if (!cache) return false;

    RecomputeWorldTransform();
    Matrix3x4 worldToEntity;
    Matrix3x4_InvertOrthonormal(GetWorldTransform(), worldToEntity);

    Vector boxMins(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector boxMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int32_t i = 0; i < set.NumHitboxes(); ++i) {
        const StudioHitbox box = set.Hitbox(i);
        Matrix3x4 bone;
        if (!cache->CachedMatrix(box.Bone(), bone)) continue;
        Matrix3x4 boneInEntity;
        Matrix3x4_Concat(worldToEntity, bone, boneInEntity);
        Vector localMins, localMaxs;
        Bounds_Transform(boneInEntity, box.Min(), box.Max(), localMins, localMaxs);
        Widen(localMins, localMaxs, boxMins, boxMaxs);
    }
    mins = boxMins;
    maxs = boxMaxs;
    return true;
}

void C_BaseAnimating::GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) {
    if ((m_fEffects & EF_BONEMERGE) && (m_fEffects & EF_BONEMERGE_FASTCULL)) {
        if (C_BaseEntity* moveParent = GetHierarchyParent()) {
            origin = moveParent->GetWorldCenter();
            angles = moveParent->GetRenderRotation();
            return;
        }
    }
    if (m_pBoneMergeCache && m_pBoneMergeCache->PlacementFromFirstMatch(origin, angles)) return;
    C_BaseEntity::GetAttachedOriginAndAngles(parent, origin, angles);
}
