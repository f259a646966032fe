// Traces against a model's hitboxes. Lines keep a running fraction so each
// box is tested only against the part of the line in front of the nearest
// hit so far; swept boxes shorten a copy of the ray the same way.
#include "animation/studio_hitboxes.h"

#include <cmath>

#include "animation/bonecache.h"
#include "entities/collisionmaths.h"
#include "math/mathlib.h"
#include "math/matrix.h"

namespace {

// Added to a hit's contents so the caller can tell a hitbox from the world.
constexpr int32_t kContentsHitbox = 0x40000000;

// The bone of a hitbox, when the model has it, its contents meet the mask
// and bone setup placed it.
bool HitboxBone(CStudioHeader* hdr, StudioHitbox box, const uint8_t* const* boneMatrices,
                int32_t contentsMask, Matrix3x4& out) {
    // The index is checked before it is used on boneMatrices, and the matrix is copied last, so a
    // rejected box leaves `out` unwritten.
    const int32_t bone = box.Bone();
    if (bone < 0 || bone >= hdr->BoneCount()) return false;
    if (!(hdr->Bone(bone).Contents() & contentsMask)) return false;
    const uint8_t* bytes = boneMatrices[bone];
    if (!bytes) return false;
    CBoneCache::ReadMatrix(bytes, out);
    return true;
}

// Expects a box that HitboxBone has accepted, because the bone index is not checked again here.
// Fraction and plane fields are left to the caller.
void FillHit(CStudioHeader* hdr, StudioHitbox box, int32_t index, TraceResult& trace) {
    const StudioBone bone = hdr->Bone(box.Bone());
    trace.hitgroup = box.Group();
    trace.hitbox = index;
    trace.contents = bone.Contents() | kContentsHitbox;
    trace.physicsbone = static_cast<int16_t>(bone.PhysicsBone());
}

// In a bone-to-world matrix, columns 0..2 are the bone's x, y and z axes in world space.
Vector Column(const Matrix3x4& m, int32_t column) { return Vector(m[0][column], m[1][column], m[2][column]); }

}  // namespace

int32_t Studio_IntersectLineWithHitbox(StudioHitbox box, const Matrix3x4& bone, const TraceRay& ray,
                                       TraceResult& trace) {
    const Vector boxMin = box.Min();
    const Vector boxMax = box.Max();
    // Half of the segment up to the nearest hit so far, which is why the caller must set
    // trace.fraction before the first call. ray.start + h is the segment's midpoint, and t runs
    // from the box centre to it.
    const Vector h = ray.delta * (trace.fraction * 0.5f);
    Vector centre;
    Matrix3x4_TransformPoint((boxMin + boxMax) * 0.5f, bone, centre);
    const Vector e = (boxMax - boxMin) * 0.5f;
    const Vector t = ray.start + h - centre;

    // Separating axes of the remaining segment and the box: the three box
    // axes, then each crossed with the segment.
    const Vector axes[3] = {Column(bone, 0), Column(bone, 1), Column(bone, 2)};
    float ha[3];
    for (int32_t a = 0; a < 3; ++a) {
        ha[a] = std::fabs(DotProduct(h, axes[a]));
        // Along a box axis the box reaches e[a] and the segment ha[a]; a centre distance beyond
        // their sum separates them. With 4 and 10, a distance of 15 is a miss and 14 goes on to
        // the next test. The bone's axes must have unit length for this comparison.
        if (e[a] + ha[a] < std::fabs(DotProduct(t, axes[a]))) return -1;
    }
    Vector n;
    // t dotted with (axis x h) equals the axis dotted with (h x t), so one cross product serves
    // all three tests. The segment has no extent along these directions, which leaves just the
    // box's reach on the left side.
    Vector_Cross(h, t, n);
    if (e[1] * ha[2] + e[2] * ha[1] < std::fabs(DotProduct(n, axes[0]))) return -1;
    if (e[0] * ha[2] + e[2] * ha[0] < std::fabs(DotProduct(n, axes[1]))) return -1;
    if (e[0] * ha[1] + e[1] * ha[0] < std::fabs(DotProduct(n, axes[2]))) return -1;

    // In bone space the box is axis-aligned. The delta passed on is the whole remaining segment,
    // so local.fraction is relative to that part: a hit at 0.4 of a remaining 0.5 brings
    // trace.fraction to 0.2.
    Vector localStart, localHalf;
    Matrix3x4_InverseTransformPoint(ray.start, bone, localStart);
    Matrix3x4_InverseRotateVector(h, bone, localHalf);
    TraceResult local;
    if (!IntersectRayWithBox(localStart, localHalf * 2.0f, boxMin, boxMax, 0.0f, local)) return -1;

    trace.fraction *= local.fraction;
    trace.startsolid = local.startsolid;
    // A plane type of 3 or more names no axis and falls back to 0, which keeps the index in range.
    // A normal of -1 on y returns face 1, and +1 returns 4.
    const int32_t axis = local.planeType < 3 ? local.planeType : 0;
    return local.planeNormal[axis] >= 0.0f ? axis + 3 : axis;
}

bool Studio_TraceHitboxes(const TraceRay& ray, CStudioHeader* hdr, StudioHitboxSet set,
                          const uint8_t* const* boneMatrices, int32_t contentsMask, TraceResult& trace) {
    // Must come before the tests, because both loops multiply their hits into this fraction.
    trace.fraction = 1.0f;
    trace.startsolid = 0;
    if (!hdr || !hdr->IsValid() || !set.IsValid() || !boneMatrices) return false;
    const int32_t count = set.NumHitboxes();

    int32_t hitIndex = -1;
    Matrix3x4 bone;
    if (ray.isRay) {
        int32_t hitFace = -1;
        Matrix3x4 hitBone;
        for (int32_t i = 0; i < count; ++i) {
            const StudioHitbox box = set.Hitbox(i);
            if (!HitboxBone(hdr, box, boneMatrices, contentsMask, bone)) continue;
            const int32_t face = Studio_IntersectLineWithHitbox(box, bone, ray, trace);
            if (face < 0) continue;
            // The test stopped at the previous hit, so a new one is no farther away and simply
            // replaces it. The matrix is copied because the next candidate overwrites `bone`.
            hitIndex = i;
            hitFace = face;
            hitBone = bone;
        }
        if (hitIndex < 0) return false;
        trace.startpos = ray.start;
        trace.endpos = ray.start + ray.delta * trace.fraction;
        // Faces 0..2 point against their bone axis, 3..5 along it. Plane type 3 lies past the axis
        // indices 0..2, as a bone's axes can point any way in the world.
        trace.planeNormal = hitFace < 3 ? Column(hitBone, hitFace) * -1.0f : Column(hitBone, hitFace - 3);
        trace.planeType = 3;
        trace.planeDist = DotProduct(trace.endpos, trace.planeNormal);
        FillHit(hdr, set.Hitbox(hitIndex), hitIndex, trace);
        return true;
    }

    TraceRay shortened = ray;
    for (int32_t i = 0; i < count; ++i) {
        const StudioHitbox box = set.Hitbox(i);
        if (!HitboxBone(hdr, box, boneMatrices, contentsMask, bone)) continue;
        TraceResult local;
        if (!IntersectRayWithOBB(shortened, bone, box.Min(), box.Max(), 0.0f, local)) continue;
        hitIndex = i;
        trace.startpos = local.startpos;
        trace.endpos = local.endpos;
        trace.planeNormal = local.planeNormal;
        trace.planeDist = local.planeDist;
        trace.planeType = local.planeType;
        trace.planeSignBits = local.planeSignBits;
        trace.allsolid = local.allsolid;
        trace.startsolid = local.startsolid;
        trace.fraction *= local.fraction;
        // The start stays put while the delta shrinks to the hit, so fractions multiply: 0.5 and
        // then 0.6 of the rest give 0.3 of the original ray.
        shortened.delta = shortened.delta * local.fraction;
        // Nothing can be nearer than a box the ray starts in, so the remaining boxes are skipped.
        if (local.startsolid) break;
    }
    if (hitIndex < 0) return false;
    FillHit(hdr, set.Hitbox(hitIndex), hitIndex, trace);
    return true;
}
