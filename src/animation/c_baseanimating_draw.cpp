// How an animated entity answers the renderer, the leaf system, the shadow
// manager and the trace code: drawing through the engine's model renderer,
// render bounds, shadow kind, the hitbox bone matrices and boxes, and the
// placement of a bone-merged entity on its parent.
#include <cfloat>
#include <cstdint>

#include "animation/bonecache.h"
#include "animation/bonemerge.h"
#include "animation/c_baseanimating.h"
#include "animation/c_infolightingrelative.h"
#include "animation/studio.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/physics.h"
#include "entities/c_baseplayer.h"
#include "entities/ragdoll.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "lattice/convar.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

ConVar r_drawothermodels("r_drawothermodels", "1", 0x4000, "0=Off, 1=Normal, 2=Wireframe");
// Also what the bone followers' collision wireframes answer to.
ConVar vcollide_wireframe("vcollide_wireframe", "0", 0x4000);

namespace {

// Draw flags of the model renderer.
constexpr int32_t kDrawFlagNormal = 0x1;
constexpr int32_t kDrawFlagWireframe = 0x20;
constexpr int32_t kDrawFlagItemBlink = 0x40;

// Items that pulse to catch the eye.
constexpr int32_t EF_ITEM_BLINK = 0x100;

// Bone-merged entities that sit at the centre of their parent instead of on
// its matching bone.
constexpr int32_t EF_BONEMERGE_FASTCULL = 0x80;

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

// ---------------------------------------------------------------------------
// Drawing

bool C_BaseAnimating::NeedsFrameTexture() {
    const model_t* model = GetModelObject();
    return model && g_pModelInfo && g_pModelInfo->ModelNeedsFrameTexture(model);
}

int32_t C_BaseAnimating::DrawModel(int32_t flags) {
    PROFILE_SCOPE("C_BaseAnimating::DrawModel", "Other Model Rendering");
    if (!m_bDrawReady) return 0;
    int32_t drawn = 0;
    if (r_drawothermodels.GetInt() != 0) {
        CModelCacheLock lock;
        const int32_t wire = r_drawothermodels.GetInt() == 2 ? kDrawFlagWireframe : 0;
        EnsureModelInstance();
        if (!IsAttachedToEntity()) {
            drawn = DrawStudioModel(flags | wire);
        } else if (C_BaseEntity* followed = GetAttachedToEntity()) {
            const model_t* followedModel = followed->GetModelObject();
            const int32_t followedType =
                followedModel && g_pModelInfo ? g_pModelInfo->GetModelType(followedModel) : 0;
            if (!followedModel) {
                Warning("mod_studio: MOVETYPE_FOLLOW with no model.\n");
            } else if (followedType != MODEL_TYPE_STUDIO) {
                const model_t* model = GetModelObject();
                const char* name = model && g_pModelInfo ? g_pModelInfo->GetModelName(model) : nullptr;
                const char* followedName = g_pModelInfo->GetModelName(followedModel);
                Warning("Attached %s (mod_studio) to %s (%d)\n", name ? name : "",
                        followedName ? followedName : "", followedType);
            } else {
                // The follower is drawn only where its parent is: a parent
                // hidden from the view hides what it carries.
                C_BasePlayer* local = C_BasePlayer::LocalPlayer();
                const int32_t followedFlags = local && local->DrawsLocalPlayerBody() ? kDrawFlagNormal : 0;
                if (followed->DrawModel(followedFlags)) drawn = DrawStudioModel(wire | kDrawFlagNormal);
            }
        }
    }
    DrawDebugBoxes();
    return drawn;
}

int32_t C_BaseAnimating::DrawStudioModel(int32_t flags) {
    const model_t* model = GetModelObject();
    if (!model) return 0;
    if (!g_pModelInfo || g_pModelInfo->GetModelType(model) != MODEL_TYPE_STUDIO) return DrawPlainModel(flags);
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return 0;
    if (m_fEffects & EF_ITEM_BLINK) flags |= kDrawFlagItemBlink;

    ModelRenderRecord record;
    record.flags = flags;
    record.renderable = this;
    record.instance = GetModelInstanceSlot();
    record.entityIndex = index;
    record.model = model;
    record.origin = GetRenderPosition();
    record.angles = GetRenderRotation();
    record.skin = m_nSkin;
    record.body = m_nBody;
    record.hitboxSet = m_nHitboxSet;
    // The handles come from the server and may name any entity, or none: only
    // a landmark answers a lighting offset.
    Matrix3x4 lightingOffset;
    auto* landmark = dynamic_cast<C_InfoLightingRelative*>(
        ClientEntityList().BaseEntityFromHandle(m_hLightingOriginRelative));
    if (landmark) {
        landmark->GetLightingOffset(lightingOffset);
        record.lightingOffset = &lightingOffset;
    }
    Vector lightingOrigin;
    if (C_BaseEntity* origin = ClientEntityList().BaseEntityFromHandle(m_hLightingOrigin)) {
        lightingOrigin = origin->GetWorldPosition();
        record.lightingOrigin = &lightingOrigin;
    }

    const int32_t drawn = g_pModelRender ? g_pModelRender->DrawModelEx(record) : 0;

    // A shown ragdoll draws every element; otherwise only a model of a
    // single solid is shown.
    if (vcollide_wireframe.GetInt() != 0 && IsShowingRagdoll()) {
        m_pRagdoll->DrawDebugWireframe();
    } else if (vcollide_wireframe.GetInt() != 0 && g_pEngineClient) {
        const PhysCollisionData* collision = g_pModelInfo->GetCollisionData(GetModelSlot());
        if (collision && (collision->solidCount & 0x7FFF) == 1 && collision->solids && collision->solids[0]) {
            RecomputeWorldTransform();
            g_pEngineClient->DebugDrawPhysCollide(collision->solids[0], nullptr, GetWorldTransform(), 0, 255,
                                                  255, 0);
            if (const IPhysicsObject* physics = GetPhysicsObject()) {
                Matrix3x4 physicsTransform;
                physics->GetPositionMatrix(&physicsTransform);
                g_pEngineClient->DebugDrawPhysCollide(collision->solids[0], nullptr, physicsTransform, 255, 0,
                                                      0, 0);
            }
        }
    }
    return drawn;
}

// ---------------------------------------------------------------------------
// Bounds and shadows

void C_BaseAnimating::GetRenderBounds(Vector& mins, Vector& maxs) {
    if (IsShowingRagdoll()) {
        m_pRagdoll->GetBounds(&mins, &maxs);
        return;
    }
    CStudioHeader* hdr = GetStudioHeader();
    // A sequence the server sent outside the model reads no box at all.
    if (!GetModelObject() || !hdr || !hdr->IsValid() || m_nSequence == -1 || m_nSequence < 0 ||
        m_nSequence >= hdr->SequenceCount()) {
        mins = Vector(0.0f, 0.0f, 0.0f);
        maxs = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    // The boxes are the engine's model information's to answer.
    Vector viewMin, viewMax, hullMin, hullMax;
    if (g_pModelInfo) {
        g_pModelInfo->GetModelViewBox(GetModelObject(), viewMin, viewMax);
        g_pModelInfo->GetModelHullBox(GetModelObject(), hullMin, hullMax);
    }
    if (!IsAllZero(viewMin) || !IsAllZero(viewMax)) {
        mins = viewMin;
        maxs = viewMax;
    } else {
        mins = hullMin;
        maxs = hullMax;
    }
    const StudioSequenceDesc seq = hdr->Sequence(m_nSequence);
    Widen(seq.BBMin(), seq.BBMax(), mins, maxs);
}

ShadowType_t C_BaseAnimating::ShadowKind() {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return kShadowTypeNone;
    if (m_fEffects & (EF_NOSHADOW | EF_NODRAW)) return kShadowTypeNone;
    if (hdr->SequenceCount() == 0 || IsShowingRagdoll()) return kShadowTypeRenderToTexture;
    if (hdr->PoseParameterCount() > 0) return kShadowTypeRenderToTextureDynamic;
    const StudioModelHeader& model = hdr->Header();
    if (model.NumBoneControllers() == 0 && model.NumIKChains() == 0) return kShadowTypeRenderToTexture;
    return kShadowTypeRenderToTextureDynamic;
}

// ---------------------------------------------------------------------------
// Hitbox bones and boxes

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

namespace {

// The box around every hitbox of the set in use whose bone the cache holds,
// in world space or in the entity's own frame. False, with the outputs
// untouched, when no hitbox could be placed.
bool PlacedHitboxBounds(C_BaseAnimating& entity, bool entityFrame, Vector& mins, Vector& maxs) {
    CStudioHeader* hdr = entity.GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return false;
    const StudioHitboxSet set = entity.HitboxSetInUse();
    if (!set.IsValid() || set.NumHitboxes() <= 0) return false;
    CBoneCache* cache = entity.GetBoneCache(hdr);
    if (!cache) return false;

    Matrix3x4 worldToEntity;
    if (entityFrame) {
        entity.RecomputeWorldTransform();
        Matrix3x4_InvertOrthonormal(entity.GetWorldTransform(), worldToEntity);
    }
    Vector boxMins(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector boxMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool placed = false;
    for (int32_t i = 0; i < set.NumHitboxes(); ++i) {
        const StudioHitbox box = set.Hitbox(i);
        Matrix3x4 bone;
        // A bone the cache does not hold (or a hitbox naming no bone of the
        // model) has no place in the world to add.
        if (!cache->CachedMatrix(box.Bone(), bone)) continue;
        if (entityFrame) {
            Matrix3x4 boneInEntity;
            Matrix3x4_Concat(worldToEntity, bone, boneInEntity);
            bone = boneInEntity;
        }
        Vector placedMins, placedMaxs;
        Bounds_Transform(bone, box.Min(), box.Max(), placedMins, placedMaxs);
        Widen(placedMins, placedMaxs, boxMins, boxMaxs);
        placed = true;
    }
    // Without one placed hitbox the box would stay inside out.
    if (!placed) return false;
    mins = boxMins;
    maxs = boxMaxs;
    return true;
}

}  // namespace

bool C_BaseAnimating::HitboxWorldBox(Vector& mins, Vector& maxs) {
    return PlacedHitboxBounds(*this, false, mins, maxs);
}

bool C_BaseAnimating::HitboxEntityBox(Vector& mins, Vector& maxs) {
    return PlacedHitboxBounds(*this, true, mins, maxs);
}

// ---------------------------------------------------------------------------
// Placement on a followed entity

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
