// Projection of ordinary shadows (blob and render to texture) from their
// casters' bounds and placement, the shadow hierarchy, and the choice of the
// receivers the leaf system offers a shadow to.
#include <cmath>

#include "entities/c_baseentity.h"
#include "entities/collisionmaths.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"

namespace {

// Added to both sides of a blob's rectangle, and its least side: a caster of
// no size still darkens a patch under it.
constexpr float kBlobMargin = 10.0f;
// Added to a shadow picture's sides so the caster's edge never touches the
// edge of its cell.
constexpr float kTextureMargin = 4.0f;
// Handed to the engine with every projection; the engine gives it meaning.
constexpr float kFalloffAngle = 240.0f;
// How far boxes may overlap and still count as separated when deciding
// whether a receiver lies ahead of its caster.
constexpr float kSeparationTolerance = 3.0f;
// Receivers are asked whether they take projected textures for these flags.
constexpr uint32_t kShadowReceiverFlags = 3;
// The diagonal of the 32768-unit world cube: a sweep longer than that finds
// no more leaves. Cast distances arrive from the server (an entity's own,
// the map's shadow control), so they are held to it, and one that is not a
// number casts no length at all.
constexpr float kMaxCastDistance = 56756.0f;

// Forward, left and up of the render angles: local coordinates are measured
// along these.
void CasterFrame(const QAngle& angles, Vector axes[3]) {
    Vector right;
    QAngle_ToBasis(angles, &axes[0], &right, &axes[2]);
    axes[1] = right * -1.0f;
}

// The same frame taken from the caster's transform when the caster holds
// the matrix of exactly this pose. Its forward and up columns are the
// basis's forward and up to the bit, and its left column is the basis's
// right negated, which is the same number unless it is a zero, whose sign
// may differ: with a zero there the basis is worked out after all.
void CasterFrame(IClientRenderable* caster, const QAngle& angles, const Vector& origin, Vector axes[3]) {
    if (const Matrix3x4* pose = RenderPoseTransform(caster, angles, origin)) {
        const Matrix3x4& m = *pose;
        if (m[0][1] != 0.0f && m[1][1] != 0.0f) {
            axes[0] = Vector(m[0][0], m[1][0], m[2][0]);
            axes[1] = Vector(m[0][1], m[1][1], m[2][1]);
            axes[2] = Vector(m[0][2], m[1][2], m[2][2]);
            return;
        }
    }
    CasterFrame(angles, axes);
}

Vector LocalToWorld(const Vector& origin, const Vector axes[3], const Vector& local) {
    return origin + axes[0] * local.x + axes[1] * local.y + axes[2] * local.z;
}

// The back point (local) and reach of a box seen along direction d (local,
// unit): the box's rearmost point along d, scaled away from the centre.
void BackPointAndReach(const Vector& mins, const Vector& maxs, const Vector& d, float scale, Vector& back,
                       float& reach) {
    const Vector centre = (mins + maxs) * 0.5f;
    const float half = Vector_LengthExact(maxs - mins) * 0.5f;
    float b = 0.0f;
    for (int i = 0; i < 3; ++i) b += d[i] * (d[i] > 0.0f ? mins[i] : maxs[i]);
    b -= DotProduct(d, centre);
    b *= scale;
    back = centre + d * b;
    reach = half - b;
}

// The dominant axis of d last, the other two before it in cyclic order.
void SelectProjectionAxes(const Vector& d, int axes[3]) {
    int dominant = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(d[i]) > std::fabs(d[dominant])) dominant = i;
    axes[0] = (dominant + 1) % 3;
    axes[1] = (dominant + 2) % 3;
    axes[2] = dominant;
}

// The component of v across d, unit length.
Vector AcrossDirection(const Vector& v, const Vector& d) {
    return Vector_NormalizedByReciprocal(v - d * DotProduct(v, d));
}

float TruncateToHalf(float value) { return std::trunc(value * 2.0f) * 0.5f; }

Vector TransformAffine(const Matrix4x4& m, const Vector& p) {
    return Vector(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                  m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                  m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}

// Wholly behind the plane: even the corner farthest along its normal is.
bool BoxBehindPlane(const Vector& mins, const Vector& maxs, const Plane& plane) {
    float farthest = 0.0f;
    for (int i = 0; i < 3; ++i) farthest += plane.normal[i] * (plane.normal[i] >= 0.0f ? maxs[i] : mins[i]);
    return farthest < plane.dist;
}

bool ResolvesTo(uint32_t entityHandle, C_BaseEntity*& entity) {
    entity = ClientEntityList().BaseEntityFromHandle(EHandle::FromInt(entityHandle));
    return entity != nullptr;
}

}  // namespace

// ============================================================================
// Shadow hierarchy
// ============================================================================

namespace {
// The first ancestor that has a live shadow, and its type; null when none.
IClientRenderable* FirstShadowedAncestor(const CClientShadowMgr& mgr, IClientRenderable* renderable,
                                         int32_t& type) {
    for (IClientRenderable* parent = renderable->GetShadowOwnerPart(); parent;
         parent = parent->GetShadowOwnerPart()) {
        const ShadowHandle handle = parent->GetShadowSlot();
        if (!mgr.IsShadowLive(handle)) continue;
        type = mgr.EffectiveShadowType(handle);
        return parent;
    }
    return nullptr;
}
}  // namespace

bool CClientShadowMgr::HasBlobShadowedAncestor(IClientRenderable* renderable) const {
    int32_t type = kShadowTypeNone;
    return FirstShadowedAncestor(*this, renderable, type) && type == kShadowTypeBlob;
}

bool CClientShadowMgr::HasTexturedAncestor(IClientRenderable* renderable) const {
    int32_t type = kShadowTypeNone;
    return FirstShadowedAncestor(*this, renderable, type) && type != kShadowTypeBlob;
}

bool CClientShadowMgr::HasShadowedAncestor(IClientRenderable* renderable) const {
    int32_t type = kShadowTypeNone;
    return FirstShadowedAncestor(*this, renderable, type) != nullptr;
}

IClientRenderable* CClientShadowMgr::ShadowRoot(IClientRenderable* renderable) const {
    int32_t type = kShadowTypeNone;
    IClientRenderable* ancestor = FirstShadowedAncestor(*this, renderable, type);
    return ancestor && type != kShadowTypeBlob ? ancestor : nullptr;
}

// ============================================================================
// Caster queries
// ============================================================================

const Vector& CClientShadowMgr::CasterCastDirection(IClientRenderable* caster, int32_t shadowType) {
    Vector direction = GetCastDirection();
    caster->GetShadowHeading(&direction, shadowType);
    m_CastDirectionNext = (m_CastDirectionNext + 1) % kCastDirectionSlots;
    m_CastDirectionRing[m_CastDirectionNext] = direction;
    return m_CastDirectionRing[m_CastDirectionNext];
}

float CClientShadowMgr::CasterCastDistance(IClientRenderable* caster, int32_t shadowType) const {
    float distance = m_CastDistance;
    caster->GetShadowLength(&distance, shadowType);
    if (distance != distance) return 0.0f;
    return distance < -kMaxCastDistance ? -kMaxCastDistance
                                        : (distance > kMaxCastDistance ? kMaxCastDistance : distance);
}

void CClientShadowMgr::CasterSphere(IClientRenderable* caster, int32_t shadowType, Vector& centre,
                                    float& radius) const {
    Vector mins, maxs;
    caster->GetShadowDrawBounds(mins, maxs, shadowType);
    radius = Vector_LengthExact(maxs - mins) * 0.5f;
    Vector axes[3];
    CasterFrame(caster->GetRenderRotation(), axes);
    centre = LocalToWorld(caster->GetRenderPosition(), axes, (mins + maxs) * 0.5f);
}

namespace {
void GrowByDescendants(const CClientShadowMgr& mgr, IClientRenderable* parent, const Matrix3x4& worldToCaster,
                       Vector& mins, Vector& maxs) {
    for (IClientRenderable* child = parent->GetFirstShadowChildPart(); child;
         child = child->GetNextShadowPeerPart()) {
        if (mgr.IsShadowLive(child->GetShadowSlot())) {
            Vector childMins, childMaxs, boxMins, boxMaxs;
            child->GetShadowDrawBounds(childMins, childMaxs, kShadowTypeRenderToTexture);
            Matrix3x4 childToCaster;
            Matrix3x4_Concat(worldToCaster, child->GetDrawTransform(), childToCaster);
            Bounds_Transform(childToCaster, childMins, childMaxs, boxMins, boxMaxs);
            for (int i = 0; i < 3; ++i) {
                mins[i] = std::fmin(mins[i], boxMins[i]);
                maxs[i] = std::fmax(maxs[i], boxMaxs[i]);
            }
        }
        GrowByDescendants(mgr, child, worldToCaster, mins, maxs);
    }
}
}  // namespace

void CClientShadowMgr::HierarchyBounds(IClientRenderable* caster, int32_t shadowType, Vector& mins,
                                       Vector& maxs) const {
    caster->GetShadowDrawBounds(mins, maxs, shadowType);
    if (shadowType == kShadowTypeBlob || !caster->GetFirstShadowChildPart()) return;
    Matrix3x4 worldToCaster;
    Matrix3x4_InvertOrthonormal(caster->GetDrawTransform(), worldToCaster);
    GrowByDescendants(*this, caster, worldToCaster, mins, maxs);
}

// ============================================================================
// Projection
// ============================================================================

void CClientShadowMgr::ProjectShadow(ShadowHandle handle, IClientRenderable* caster) {
    ShadowRecord& record = m_Shadows[handle];
    const int32_t type = EffectiveShadowType(handle);
    const bool textured = type == kShadowTypeRenderToTexture;
    Vector mins, maxs;
    HierarchyBounds(caster, type, mins, maxs);
    const Vector direction = CasterCastDirection(caster, type);

    const Vector& renderOrigin = caster->GetRenderPosition();
    Vector axes[3];
    CasterFrame(caster, caster->GetRenderRotation(), renderOrigin, axes);
    const Vector localDir(DotProduct(direction, axes[0]), DotProduct(direction, axes[1]),
                          DotProduct(direction, axes[2]));
    int pick[3];
    SelectProjectionAxes(localDir, pick);

    // Rectangle axes and size.
    const Vector g = AcrossDirection(axes[pick[0]], direction);
    const Vector e1 = textured ? CrossProduct(g, direction) : g;
    const Vector e2 = textured ? g : AcrossDirection(axes[pick[1]], direction);
    const Vector extent = maxs - mins;
    float width, height;
    if (textured) {
        width = kTextureMargin;
        height = kTextureMargin;
        for (int i = 0; i < 3; ++i) {
            width += std::fabs(DotProduct(e1, axes[i])) * extent[i];
            height += std::fabs(DotProduct(e2, axes[i])) * extent[i];
        }
    } else {
        width = std::fabs(DotProduct(e1, axes[pick[0]])) * extent[pick[0]] +
                std::fabs(DotProduct(e1, axes[pick[2]])) * extent[pick[2]] + kBlobMargin;
        height = std::fabs(DotProduct(e2, axes[pick[1]])) * extent[pick[1]] +
                 std::fabs(DotProduct(e2, axes[pick[2]])) * extent[pick[2]] + kBlobMargin;
        width = std::fmax(width, kBlobMargin);
        height = std::fmax(height, kBlobMargin);
    }

    // Where the shadow starts: the box's rearmost point along the direction.
    Vector back;
    float reach;
    BackPointAndReach(mins, maxs, localDir, textured ? 1.0f : 2.0f, back, reach);
    Vector origin = LocalToWorld(renderOrigin, axes, back);
    if (!textured) {
        // Blobs snap to half units so a caster that only jitters does not
        // make its blob crawl.
        origin = Vector(TruncateToHalf(origin.x), TruncateToHalf(origin.y), TruncateToHalf(origin.z));
    }

    Matrix4x4 worldToShadow;
    if (textured) {
        const Vector rows[3] = {e1, e2, direction};
        for (int r = 0; r < 3; ++r) {
            worldToShadow[r][0] = rows[r].x;
            worldToShadow[r][1] = rows[r].y;
            worldToShadow[r][2] = rows[r].z;
            worldToShadow[r][3] = -DotProduct(rows[r], origin);
        }
        worldToShadow[3][3] = 1.0f;
    } else {
        Matrix4x4 shadowToWorld;
        const Vector columns[4] = {e1, e2, direction, origin};
        for (int c = 0; c < 4; ++c) {
            shadowToWorld[0][c] = columns[c].x;
            shadowToWorld[1][c] = columns[c].y;
            shadowToWorld[2][c] = columns[c].z;
        }
        shadowToWorld[3][3] = 1.0f;
        // The columns are independent (the direction has a component along
        // the dominant axis the other two lack); should that ever fail the
        // previous matrix stays.
        if (!Matrix4x4_InvertGeneral(shadowToWorld, worldToShadow)) worldToShadow = record.worldToShadow;
    }
    record.worldToShadow = worldToShadow;
    record.size[0] = width;
    record.size[1] = height;

    // The rectangle onto texture coordinates 0..1.
    Matrix4x4 scale;
    scale[0][0] = 1.0f / width;
    scale[0][3] = 0.5f;
    scale[1][1] = 1.0f / height;
    scale[1][3] = 0.5f;
    scale[2][2] = 1.0f;
    scale[3][3] = 1.0f;
    Matrix4x4 worldToTexture;
    Matrix4x4_MultiplyUnaliased(scale, worldToShadow, worldToTexture);

    const float maxDistance = CasterCastDistance(caster, type) + reach;
    if (g_pShadowMgr) {
        g_pShadowMgr->ProjectShadow(record.engineShadow, origin, direction, worldToTexture, record.size,
                                    maxDistance, reach, kFalloffAngle, renderOrigin);
        if (textured) {
            // Keep the picture off the caster's far side: nothing in front of
            // the caster's rear corner along the direction is shadowed.
            Vector corner = renderOrigin;
            for (int i = 0; i < 3; ++i) corner = corner + axes[i] * (localDir[i] >= 0.0f ? mins[i] : maxs[i]);
            g_pShadowMgr->ClearExtraClipPlanes(record.engineShadow);
            for (int i = 0; i < 3; ++i) {
                const Vector normal = localDir[i] >= 0.0f ? axes[i] * -1.0f : axes[i];
                g_pShadowMgr->AddExtraClipPlane(record.engineShadow, normal, DotProduct(normal, corner));
            }
        }
    }
    ClientLeafSystem()->FileShadowAlongSweep(record.leafShadow, origin, direction, Vector2D(width, height),
                                             maxDistance);
}

// ============================================================================
// Receivers
// ============================================================================

bool CClientShadowMgr::IsReceiverCulled(ShadowHandle handle, const ShadowRecord& record,
                                        IClientRenderable* receiver) {
    if (record.flags & kShadowFlashlight) {
        if (!g_pShadowMgr) return false;
        Vector mins, maxs;
        receiver->GetDrawBoundsInWorld(mins, maxs);
        const Plane* frustum = g_pShadowMgr->GetFlashlightFrustum(record.engineShadow);
        // The far plane is left out: a flashlight fades before it.
        for (int i = 0; i < 5; ++i)
            if (BoxBehindPlane(mins, maxs, frustum[i])) return true;
        return false;
    }

    IClientRenderable* caster = CasterRenderable(record);
    if (!caster) return true;
    const int32_t receiverType = EffectiveShadowType(receiver->GetShadowSlot());
    Vector receiverCentre;
    float receiverRadius;
    CasterSphere(receiver, receiverType, receiverCentre, receiverRadius);

    // Outside the shadow's volume (rectangle swept to the end of its fade)?
    if (g_pShadowMgr) {
        const ShadowInfo_t& info = g_pShadowMgr->GetInfo(record.engineShadow);
        const Vector volumeMins(-record.size[0] * 0.5f, -record.size[1] * 0.5f, 0.0f);
        const Vector volumeMaxs(record.size[0] * 0.5f, record.size[1] * 0.5f,
                                info.m_FalloffOffset + info.m_MaxDist);
        const Vector inShadowSpace = TransformAffine(record.worldToShadow, receiverCentre);
        if (!IsBoxIntersectingSphere(volumeMins, volumeMaxs, inShadowSpace, receiverRadius)) return true;
    }

    const int32_t type = EffectiveShadowType(handle);
    Vector casterCentre;
    float casterRadius;
    CasterSphere(caster, type, casterCentre, casterRadius);
    Vector separation;
    if (AreSpheresTouching(receiverCentre, receiverRadius, casterCentre, casterRadius)) {
        Vector receiverMins, receiverMaxs, casterMins, casterMaxs;
        receiver->GetShadowDrawBounds(receiverMins, receiverMaxs, receiverType);
        caster->GetShadowDrawBounds(casterMins, casterMaxs, type);
        if (!FindSeparatingAxisOBB(receiver->GetRenderPosition(), receiver->GetRenderRotation(), receiverMins,
                                   receiverMaxs, caster->GetRenderPosition(), caster->GetRenderRotation(),
                                   casterMins, casterMaxs, kSeparationTolerance, separation))
            return false;
    } else {
        separation = receiverCentre - casterCentre;
    }
    const Vector direction = CasterCastDirection(caster, type);
    const float receiverSide = DotProduct(separation, receiverCentre);
    const float casterSide = DotProduct(separation, casterCentre);
    if (DotProduct(direction, separation) > 0.0f) return !(receiverSide > casterSide);
    return !(receiverSide < casterSide);
}

void CClientShadowMgr::AttachShadowToReceiver(ShadowHandle handle, IClientRenderable* receiver,
                                              int32_t kind) {
    LogCall(Op::Attach, handle, receiver, kind);
    if (!IsShadowLive(handle) || !receiver) return;
    const ShadowRecord& record = m_Shadows[handle];
    const bool flashlight = (record.flags & kShadowFlashlight) != 0;
    if (!flashlight && receiver == CasterRenderable(record)) return;
    if (!receiver->AcceptsProjectedTextures(kShadowReceiverFlags)) return;

    // What the receiver would be given is settled first: most offers (every
    // ordinary shadow offered a studio model) add nothing, and culling, by
    // far the dearest test, only matters when something would be added.
    enum class Addition { None, BrushModel, PictureOnStaticProp, FlashlightOnStaticProp, FlashlightOnModel };
    Addition addition = Addition::None;
    switch (kind) {
        case SHADOW_RECEIVER_BRUSH_MODEL:
            if (g_pShadowMgr) addition = Addition::BrushModel;
            break;
        case SHADOW_RECEIVER_STATIC_PROP:
            if (!g_pStaticPropMgr) break;
            if (EffectiveShadowType(handle) == kShadowTypeRenderToTexture) {
                // Only casters that ask for it put their pictures on props,
                // and the prop manager keeps the receiver itself.
                C_BaseEntity* casterEntity = nullptr;
                if (ResolvesTo(record.caster, casterEntity) && (casterEntity->m_fFlags & (0x80 | 0x2000)))
                    addition = Addition::PictureOnStaticProp;
            } else if (flashlight) {
                addition = Addition::FlashlightOnStaticProp;
            }
            break;
        case SHADOW_RECEIVER_STUDIO_MODEL:
            // Ordinary shadows never fall on studio models.
            if (flashlight && g_pShadowMgr) addition = Addition::FlashlightOnModel;
            break;
        default:
            break;
    }
    if (addition == Addition::None || IsReceiverCulled(handle, record, receiver)) return;

    if (flashlight) {
        // A flashlight with a live target lights only it and its children.
        C_BaseEntity* target = nullptr;
        if (ResolvesTo(record.flashlightTarget, target)) {
            bool accepted = receiver == target->GetRenderPart();
            for (C_BaseEntity* child = target->GetFirstHierarchyChild(); child && !accepted;
                 child = child->GetNextHierarchyPeer())
                accepted = receiver == child->GetRenderPart();
            if (!accepted) return;
        }
    }

    switch (addition) {
        case Addition::BrushModel:
            g_pShadowMgr->AddShadowToBrushModel(record.engineShadow, receiver->GetModelObject(),
                                                receiver->GetRenderPosition(), receiver->GetRenderRotation());
            break;
        case Addition::PictureOnStaticProp:
            g_pStaticPropMgr->AddShadowToStaticProp(record.engineShadow, receiver);
            return;
        case Addition::FlashlightOnStaticProp:
            g_pStaticPropMgr->AddShadowToStaticProp(record.engineShadow, receiver);
            break;
        case Addition::FlashlightOnModel:
            receiver->EnsureModelInstance();
            g_pShadowMgr->AddShadowToModel(record.engineShadow, receiver->GetModelInstanceSlot());
            break;
        case Addition::None:
            return;
    }
    // Additions through the engine are also listed as the shadow's receivers.
    if (g_pShadowMgr) g_pShadowMgr->AddShadowReceiver(record.engineShadow, receiver);
}

void CClientShadowMgr::DetachAllShadowsFromReceiver(IClientRenderable* receiver, int32_t kind) {
    LogCall(Op::DetachAll, SHADOW_HANDLE_INVALID, receiver, kind);
    if (!receiver || !receiver->AcceptsProjectedTextures(kShadowReceiverFlags)) return;
    switch (kind) {
        case SHADOW_RECEIVER_BRUSH_MODEL:
            if (g_pShadowMgr) g_pShadowMgr->RemoveAllShadowsFromBrushModel(receiver->GetModelObject());
            break;
        case SHADOW_RECEIVER_STATIC_PROP:
            if (g_pStaticPropMgr) g_pStaticPropMgr->RemoveAllShadowsFromStaticProp(receiver);
            break;
        case SHADOW_RECEIVER_STUDIO_MODEL: {
            const ModelInstanceHandle_t instance = receiver->GetModelInstanceSlot();
            if (instance != MODEL_INSTANCE_INVALID && g_pShadowMgr)
                g_pShadowMgr->RemoveAllShadowsFromModel(instance);
            break;
        }
        default:
            break;
    }
}
