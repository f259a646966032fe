/*
 * Turns the element positions and angles sent by the server into bone matrices. InitModel maps
 * each element to a model bone, and from then on one index selects an element's bone, position,
 * angles and collision solid. PostDataUpdate feeds the interpolators, UpdateLightEffects moves the
 * overlay weight, BlendLayers mixes the overlay into the local pose, and BuildTransformations
 * places the simulated bones in the world and chains the others to their parents. The attached
 * kind then shifts the finished matrices so that one of its points meets a point on the parent's
 * bone.
 */
#include "entities/c_serverragdoll.h"

#include <cstddef>

#include "animation/studio.h"
#include "animation/studio_pose.h"
#include "animation/studio_procbones.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "engine/physics.h"
#include "entities/networkedfactory.h"
#include "entities/ragdoll.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

extern ConVar vcollide_wireframe;

// ============================================================================
// Receive tables and registration
// ============================================================================

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define RAGDOLL_FIELD(field) static_cast<int32_t>(offsetof(C_ServerRagdoll, field))
#define ATTACHED_FIELD(field) static_cast<int32_t>(offsetof(C_ServerRagdollAttached, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Ragdoll)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
    NetProp_Vector("m_ragAngles[0]", RAGDOLL_FIELD(m_ragAngles)),
    NetProp_Array(kServerRagdollElements, 12, "m_ragAngles"),
    NetProp_Vector("m_ragPos[0]", RAGDOLL_FIELD(m_ragPos)),
    NetProp_Array(kServerRagdollElements, 12, "m_ragPos"),
    NetProp_Int("m_hUnragdoll", RAGDOLL_FIELD(m_hUnragdoll), 4, 0, NetProxy_EntityHandle),
    NetProp_Float("m_flBlendWeight", RAGDOLL_FIELD(m_flBlendWeight)),
    NetProp_Int("m_nOverlaySequence", RAGDOLL_FIELD(m_nOverlaySequence)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_Ragdoll_Attached)
    NetProp_DataTable("baseclass", 0, 0, &DT_Ragdoll::g_RecvTable),
    NetProp_Int("m_boneIndexAttached", ATTACHED_FIELD(m_boneIndexAttached)),
    NetProp_Int("m_ragdollAttachedObjectIndex", ATTACHED_FIELD(m_ragdollAttachedObjectIndex)),
    NetProp_Vector("m_attachmentPointBoneSpace", ATTACHED_FIELD(m_attachmentPointBoneSpace)),
    NetProp_Vector("m_attachmentPointRagdollSpace", ATTACHED_FIELD(m_attachmentPointRagdollSpace)),
END_NET_RECV_TABLE()
// clang-format on

#undef ATTACHED_FIELD
#undef RAGDOLL_FIELD
#pragma GCC diagnostic pop

        namespace {

    // GetNetClassEntry of each class returns its own entry. The attached class needs a separate
    // one because its table adds fields on top of DT_Ragdoll.
    NetClassEntry g_RagdollPropClass("CRagdollProp", &C_ServerRagdoll::CreateNetworked, nullptr,
                                     &DT_Ragdoll::g_RecvTable);
    NetClassEntry g_RagdollPropAttachedClass("CRagdollPropAttached",
                                             &C_ServerRagdollAttached::CreateNetworked, nullptr,
                                             &DT_Ragdoll_Attached::g_RecvTable);

    // The overlay's weight moves at most this much per second toward its target.
    constexpr float kBlendWeightRate = 5.0f;
    // The engine reads at most this many flex weights.
    constexpr int32_t kMaxFlexWeights = 1024;
    // How far ahead of the eyes the look target is set, units.
    constexpr float kEyeTargetDistance = 1000.0f;

    // Weights of 0 for every flex: ragdolls keep a neutral face. Zeroed once.
    const float* ZeroFlexWeights() {
        static float s_Weights[kMaxFlexWeights];
        static bool s_Zeroed = false;
        if (!s_Zeroed) {
            for (float& w : s_Weights) w = 0.0f;
            s_Zeroed = true;
        }
        return s_Weights;
    }

    // The flex weights and eye target of an entity that shows no expression:
    // shared by the networked and the client ragdoll.
    void SetNeutralFace(C_BaseAnimating * entity) {
        CStudioHeader* hdr = entity->GetStudioHeader();
        // Without a renderer or a valid model header nothing is set, and the renderer keeps the
        // weights and view target it had.
        if (!g_pModelRender || !hdr || !hdr->IsValid()) return;
        const int32_t flexes = hdr->Header().NumFlexDescs();
        // The count is capped at the length of the shared zero array: a model with 1500 flexes
        // passes 1024.
        if (flexes > 0)
            g_pModelRender->SetFlexWeights(flexes < kMaxFlexWeights ? flexes : kMaxFlexWeights,
                                           ZeroFlexWeights());
        const int32_t eyes = entity->GetEyeAttachment();
        Matrix3x4 eyeTransform;
        // An attachment number of 0 or less means the model has no eyes to aim, and the view
        // target is then left alone.
        if (eyes > 0 && entity->GetAttachmentMatrix(eyes, eyeTransform)) {
            Vector target;
            // The point lies on the attachment's own x axis. With unrotated eyes at (10, 0, 64)
            // the target is (1010, 0, 64), so the gaze follows the head as it tumbles.
            Matrix3x4_TransformPoint(Vector(kEyeTargetDistance, 0.0f, 0.0f), eyeTransform, target);
            g_pModelRender->SetViewTarget(target);
        }
    }

}  // namespace

void Ragdoll_SetNeutralFace(C_BaseAnimating* entity) { SetNeutralFace(entity); }

// ============================================================================
// C_ServerRagdoll
// ============================================================================

C_ServerRagdoll::C_ServerRagdoll() {
    // Both interpolators start at full length because the model, and with it the real element
    // count, is not known yet. InitModel sets the final length.
    m_iv_ragPos.SetElementCount(kServerRagdollElements);
    m_iv_ragAngles.SetElementCount(kServerRagdollElements);
    // EXCLUDE_AUTO_LATCH goes together with PostDataUpdate, which records both arrays itself.
    constexpr uint16_t kVarFlags = LATCH_SIMULATION_VAR | EXCLUDE_AUTO_LATCH;
    AddVar(m_ragPos, &m_iv_ragPos, kVarFlags);
    AddVar(m_ragAngles, &m_iv_ragAngles, kVarFlags);
    m_flFadeScale = 1.0f;
}

C_ServerRagdoll::~C_ServerRagdoll() {
    // The arrays and their interpolators are members of this class and die before the base
    // destructor runs, so their registrations must be removed here.
    RemoveVar(m_ragPos);
    RemoveVar(m_ragAngles);
}

IClientNetworkable* C_ServerRagdoll::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_ServerRagdoll>(entityIndex, serial);
}

NetClassEntry* C_ServerRagdoll::GetNetClassEntry() { return &g_RagdollPropClass; }

void C_ServerRagdoll::InitModel() {
    CStudioHeader* hdr = OnNewModel();
    // OnNewModel has to run on each model change, but the bone list is built only while the count
    // is 0. After a failed attempt the count stays 0, so the next model change tries again.
    if (m_elementCount != 0) return;
    PhysCollisionData* collision = g_pModelInfo ? g_pModelInfo->GetCollisionData(GetModelSlot()) : nullptr;
    if (collision && hdr) {
        const int32_t found = Ragdoll_ListModelBones(m_elementBones, hdr, collision);
        // More solids than the pose arrays hold are listed but never stored.
        m_elementCount = found < 0 ? 0 : (found > kServerRagdollElements ? kServerRagdollElements : found);
    } else {
        const model_t* model = GetModel();
        const char* name = model && g_pModelInfo ? g_pModelInfo->GetModelName(model) : nullptr;
        Msg("*** ERROR: C_ServerRagdoll::InitModel: %s missing vcollide data ***\n", name ? name : "<null>");
        m_elementCount = 0;
    }
    // Interpolation is limited to the elements in use: a model with 15 solids interpolates 15 of
    // the 24 entries.
    m_iv_ragPos.SetElementCount(m_elementCount);
    m_iv_ragAngles.SetElementCount(m_elementCount);
}

void C_ServerRagdoll::PostDataUpdate(int32_t updateType) {
    C_BaseAnimating::PostDataUpdate(updateType);
    // One time stamp serves both arrays, so an element's position and angles are sampled as a
    // pair.
    const float now = engineglobals::Now();
    m_iv_ragPos.RecordChange(now);
    m_iv_ragAngles.RecordChange(now);
}

void C_ServerRagdoll::UpdateLightEffects() {
    C_BaseAnimating::ApplyNoInterpolation();
    // A frame of 0.02 seconds allows a step of 0.1, so going from 0 to 1 takes about 0.2 seconds.
    // Once the remaining difference is no larger than the step, the target itself is assigned.
    // Landing exactly matters because BuildTransformations compares the weight with 0 to decide
    // whether the overlay still holds bones.
    const float step = engineglobals::FrameTime() * kBlendWeightRate;
    const float delta = m_flBlendWeight - m_flBlendWeightCurrent;
    if (delta > step)
        m_flBlendWeightCurrent += step;
    else if (delta < -step)
        m_flBlendWeightCurrent -= step;
    else
        m_flBlendWeightCurrent = m_flBlendWeight;
}

void C_ServerRagdoll::BlendLayers(CStudioHeader* hdr, Vector* pos, Quaternion* q, const float* poseParameters,
                                  float currentTime, int32_t boneMask) {
    C_BaseAnimating::BlendLayers(hdr, pos, q, poseParameters, currentTime, boneMask);
    // With no usable overlay, such as the initial -1, the base pose stands as it is.
    if (!IsValidSequence(hdr, m_nOverlaySequence)) return;
    // Uses the entity's own cycle and the gradually moving weight rather than the received target,
    // so a new target does not make the pose jump.
    Studio_MixSequenceIntoPose(hdr, m_pIk, pos, q, m_nOverlaySequence, m_flCycle, poseParameters, boneMask,
                               m_flBlendWeightCurrent, currentTime);
}

void C_ServerRagdoll::BuildTransformations(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                                           const Matrix3x4& parentTransform, int32_t boneMask,
                                           uint8_t* computedBones) {
    if (!hdr) return;
    // The model and the matrix array may differ in size; the smaller count bounds both loops
    // below.
    const int32_t bones =
        hdr->BoneCount() < m_CachedBoneData.Count() ? hdr->BoneCount() : m_CachedBoneData.Count();
    Matrix3x4* world = m_CachedBoneData.Base();
    bool placed[MAXSTUDIOBONES] = {};

    // The overlay sequence keeps the bones it animates.
    const bool overlay = m_flBlendWeightCurrent != 0.0f && IsValidSequence(hdr, m_nOverlaySequence);
    // First pass: simulated bones get their matrix straight from the received world pose, with no
    // parent involved. They are marked as placed so that the second pass does not overwrite them.
    for (int32_t i = 0; i < m_elementCount; ++i) {
        const int32_t b = m_elementBones[i];
        if (b < 0 || b >= bones) continue;
        if (!(hdr->Bone(b).Flags() & boneMask)) continue;
        // A bone with any weight in the overlay sequence is left to the second pass, which builds
        // it from the blended local pose. At a current weight of exactly 0 the ragdoll gets such
        // bones back.
        if (overlay && hdr->Sequence(m_nOverlaySequence).Weight(b) != 0.0f) continue;
        QAngle_ToMatrix3x4WithOrigin(m_ragAngles[i], m_ragPos[i], world[b]);
        placed[b] = true;
    }

    // Procedural bones read other bones of the model by index: only an array
    // holding every bone can serve them.
    const bool proceduralReady = m_CachedBoneData.Count() >= hdr->BoneCount();
    // Second pass: the remaining bones hang from their parent's matrix, so a hand that is not
    // simulated follows a simulated forearm. The parent's matrix must already be written, which
    // relies on parents having lower indexes than their children.
    for (int32_t i = 0; i < bones; ++i) {
        const StudioBone bone = hdr->Bone(i);
        if (!(bone.Flags() & boneMask) || placed[i]) continue;
        // When Studio_ProceduralBone returns false, the bone falls through and is built from its
        // local pose like an ordinary one.
        if (proceduralReady && (bone.Flags() & studio::bone::kFlagAlwaysProcedural) &&
            Studio_ProceduralBone(hdr, i, world))
            continue;
        Matrix3x4 local;
        Quaternion_ToMatrix3x4WithOrigin(q[i], pos[i], local);
        const int32_t parent = bone.Parent();
        if (parent < 0)
            Matrix3x4_Concat(parentTransform, local, world[i]);
        else
            Matrix3x4_Concat(world[parent], local, world[i]);
    }
}

void C_ServerRagdoll::PrepareFlexWeights() {
    C_BaseAnimating::PrepareFlexWeights();
    SetNeutralFace(this);
}

void C_ServerRagdoll::GetDrawBounds(Vector& mins, Vector& maxs) {
    const Vector& boxMins = m_Collision.GetBoxMins();
    const Vector& boxMaxs = m_Collision.GetBoxMaxs();
    if (m_Collision.IsBoxRotating()) {
        mins = boxMins;
        maxs = boxMaxs;
        return;
    }
    // GetWorldTransform is read on the next line, so the transform is brought up to date first.
    RecomputeWorldTransform();
    Bounds_Transform(GetWorldTransform(), boxMins, boxMaxs, mins, maxs);
}

int32_t C_ServerRagdoll::DrawStudioModel(int32_t flags) {
    if (vcollide_wireframe.GetInt() != 0 && g_pEngineClient && g_pModelInfo) {
        const PhysCollisionData* collision = g_pModelInfo->GetCollisionData(GetModelSlot());
        // Only the low 15 bits count as the number of solids: 0x8003 gives 3. Missing collision
        // data gives 0, which also keeps the loop from touching a null pointer.
        const int32_t solids = collision && collision->solids ? (collision->solidCount & 0x7FFF) : 0;
        IMaterial* material =
            materials ? materials->FindMaterial("shadertest/wireframevertexcolor", "Other textures", true)
                      : nullptr;
        // Solid i is drawn at the pose of element i, so the loop stops at the shorter of the two
        // lists. The model itself is drawn afterwards in any case.
        for (int32_t i = 0; i < m_elementCount && i < solids; ++i) {
            if (!collision->solids[i]) continue;
            Matrix3x4 transform;
            QAngle_ToMatrix3x4WithOrigin(m_ragAngles[i], m_ragPos[i], transform);
            g_pEngineClient->DebugDrawPhysCollide(collision->solids[i], material, transform, 255, 255, 255,
                                                  255);
        }
    }
    return C_BaseAnimating::DrawStudioModel(flags);
}

void C_ServerRagdoll::CleanUpOnRemoval() {
    C_BaseEntity* heir = ClientEntityList().BaseEntityFromHandle(m_hUnragdoll);
    C_BaseAnimating* animating = heir ? heir->AsAnimating() : nullptr;
    // The heir must use the same model, since bone indexes of one model mean nothing in another.
    // The pose is handed over before the base cleanup runs.
    if (animating && animating != this && animating->GetModel() == GetModel()) {
        // Opens bone access while the heir reads this entity's bones; the matching pop must follow
        // on the same path.
        PushBoneAccess(true, false, "C_ServerRagdoll::CleanUpOnRemoval");
        animating->CaptureServerRagdollPose(this);
        PopBoneAccess("C_ServerRagdoll::CleanUpOnRemoval");
    }
    C_BaseEntity::CleanUpOnRemoval();
}

// ============================================================================
// C_ServerRagdollAttached
// ============================================================================

namespace {
// Seconds an attached ragdoll takes to slide back to its own pose.
constexpr float kDetachBlendSeconds = 0.2f;
}  // namespace

IClientNetworkable* C_ServerRagdollAttached::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_ServerRagdollAttached>(entityIndex, serial);
}

NetClassEntry* C_ServerRagdollAttached::GetNetClassEntry() { return &g_RagdollPropAttachedClass; }

void C_ServerRagdollAttached::OnDataChanged(int32_t updateType) {
    C_ServerRagdoll::OnDataChanged(updateType);
    const bool hadParent = m_bHasParent;
    m_bHasParent = GetHierarchyParent() != nullptr;
    // Only the change from having a parent to having none sets the time, so later updates without
    // a parent do not restart the slide.
    if (hadParent && !m_bHasParent) m_flDetachTime = engineglobals::Now();
}

bool C_ServerRagdollAttached::AttachmentIndexesValid(C_BaseAnimating* parent) {
    if (m_ragdollAttachedObjectIndex < 0 || m_ragdollAttachedObjectIndex >= m_elementCount) return false;
    CStudioHeader* parentHdr = parent ? parent->GetStudioHeader() : nullptr;
    // The index is checked against the parent's cached matrices as well as its header, because the
    // caller reads m_CachedBoneData with it.
    return parentHdr && m_boneIndexAttached >= 0 && m_boneIndexAttached < parentHdr->BoneCount() &&
           m_boneIndexAttached < parent->m_CachedBoneData.Count();
}

bool C_ServerRagdollAttached::SetupBones(Matrix3x4* boneToWorld, int32_t maxBones, int32_t boneMask,
                                         float currentTime) {
    CStudioHeader* hdr = GetStudioHeader();
    // BuildTransformations measures its offset from the attached element's bone. If the caller's
    // mask leaves that bone out, its matrix would not be rebuilt, so the mask is widened to
    // include it.
    if (GetHierarchyParent() && hdr && hdr->IsValid() && m_ragdollAttachedObjectIndex >= 0 &&
        m_ragdollAttachedObjectIndex < m_elementCount) {
        const int32_t bone = m_elementBones[m_ragdollAttachedObjectIndex];
        if (bone >= 0 && bone < hdr->BoneCount()) {
            const int32_t flags = hdr->Bone(bone).Flags();
            if (!(flags & boneMask) && flags != 0) {
                // Finds the highest set bit of the bone's flags: for 0x500 the loop shifts ten
                // times and yields 0x400. Adding one bit is enough to select the bone while asking
                // for few others.
                int32_t highest = 1;
                for (int32_t f = flags; f >>= 1;) highest <<= 1;
                boneMask |= highest;
            }
        }
    }
    return C_BaseAnimating::SetupBones(boneToWorld, maxBones, boneMask, currentTime);
}

void C_ServerRagdollAttached::BuildTransformations(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                                                   const Matrix3x4& parentTransform, int32_t boneMask,
                                                   uint8_t* computedBones) {
    PROFILE_SCOPE("C_ServerRagdollAttached::SetupBones", BUDGETGROUP_CLIENT_ANIMATION);
    if (!hdr) return;
    // Runs from 0 at the loss of the parent to 1 after 0.2 seconds. At 0.05 seconds e is 0.25, so
    // a stored offset of 8 units still counts for 6. The stored offset itself is not scaled, so
    // the fade does not compound from frame to frame.
    float e = (engineglobals::Now() - m_flDetachTime) / kDetachBlendSeconds;
    e = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
    Vector offset = m_vecOffset * (1.0f - e);

    C_BaseEntity* parentEntity = GetHierarchyParent();
    C_BaseAnimating* parent = parentEntity ? parentEntity->AsAnimating() : nullptr;
    Vector attachPoint;
    bool attached = false;
    // The order matters: the parent's bones are set up first, then the indexes are checked against
    // the resulting array, and only then is a matrix read.
    if (parent && parent->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engineglobals::Now()) &&
        AttachmentIndexesValid(parent)) {
        Matrix3x4_TransformPoint(m_attachmentPointBoneSpace, parent->m_CachedBoneData[m_boneIndexAttached],
                                 attachPoint);
        attached = true;
    }

    // The ragdoll's own matrices must exist before the distance between the two attachment points
    // can be measured.
    C_ServerRagdoll::BuildTransformations(hdr, pos, q, parentTransform, boneMask, computedBones);

    const int32_t bones =
        hdr->BoneCount() < m_CachedBoneData.Count() ? hdr->BoneCount() : m_CachedBoneData.Count();
    if (attached) {
        const int32_t bone = m_elementBones[m_ragdollAttachedObjectIndex];
        if (bone >= 0 && bone < bones) {
            Vector ragdollPoint;
            Matrix3x4_TransformPoint(m_attachmentPointRagdollSpace, m_CachedBoneData[bone], ragdollPoint);
            // Replaces the fading offset while attached. With the parent's point at (100, 0, 50)
            // and the ragdoll's at (97, 0, 52) it is (3, 0, -2), and adding that to the bones
            // makes the points meet. It is stored so that the slide after a detach starts from the
            // last correction.
            offset = attachPoint - ragdollPoint;
            SetWorldPosition(attachPoint);
            m_vecOffset = offset;
        }
    }

    for (int32_t i = 0; i < bones; ++i) {
        // Bones outside the mask were not rebuilt in this pass and may still hold an earlier
        // shift; adding the offset again would make them drift. Only the translation column
        // changes, so rotations stay as they were.
        if (!(hdr->Bone(i).Flags() & boneMask)) continue;
        Matrix3x4& m = m_CachedBoneData[i];
        m[0][3] += offset.x;
        m[1][3] += offset.y;
        m[2][3] += offset.z;
    }
}
