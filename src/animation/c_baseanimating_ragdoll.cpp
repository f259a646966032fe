// The animated entity's side of client ragdolls: turning into one on render
// effect 23 and back, drawing and colliding where the ragdoll lies while it
// shows one, and the pose record that blends from a ragdoll's last pose
// back into animation.
#include <cstring>

#include "animation/activitylist.h"
#include "animation/c_baseanimating.h"
#include "animation/c_clientragdoll.h"
#include "animation/ragdollinfo.h"
#include "animation/studio.h"
#include "engine/clientinterfaces.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/c_ai_basenpc.h"
#include "entities/ragdoll.h"
#include "entities/ragdollregistry.h"
#include "entities/ragdollretirement.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamestringpool.h"
#include "plinth/dbg.h"

namespace {

// The older of the two poses a ragdoll starts from lies this far back, and
// their difference gives the elements their starting velocities.
constexpr float kRagdollPoseStep = 0.1f;
// The activity whose sequence a client ragdoll keeps as its own.
constexpr int32_t kActivityDieRagdoll = 24;
// Move type held while the two poses are taken.
constexpr uint8_t kMoveTypeStep = 3;

const QAngle& ZeroAngles() {
    static const QAngle s_Zero(0.0f, 0.0f, 0.0f);
    return s_Zero;
}

bool IsZero(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Local pose of each bone against its parent (`rootParent` for roots).
void StorePose(RagdollInfo_t& info, CStudioHeader* hdr, int32_t boneCount, const Matrix3x4& rootParent,
               const Matrix3x4* bones) {
    const int32_t modelBones = hdr ? hdr->BoneCount() : 0;
    for (int32_t i = 0; i < boneCount; ++i) {
        const int32_t parent = i < modelBones ? hdr->Bone(i).Parent() : -1;
        // The model checks keep parents before their children; anything else
        // is taken against the root transform.
        const Matrix3x4& parentMatrix = parent >= 0 && parent < i ? bones[parent] : rootParent;
        Matrix3x4 inverse;
        Matrix3x4_InvertOrthonormal(parentMatrix, inverse);
        Matrix3x4 local;
        Matrix3x4_Concat(inverse, bones[i], local);
        Matrix3x4_ToQuaternionAndOrigin(local, info.m_rgBoneQuaternion[i], info.m_rgBonePos[i]);
    }
}

}  // namespace

// ===========================================================================
// Start and end

void C_BaseAnimating::UpdateRagdollState() {
    if (m_nRenderFX == kRenderFxRagdoll) {
        if (!m_builtRagdoll) {
            MoveToLastReceivedPosition(true);
            GetWorldPosition();
            TurnIntoClientRagdoll(true);
        } else if (!m_pRagdoll) {
            AddEffectBits(EF_NODRAW);
        }
    }
    if (m_pRagdoll && m_nRenderFX != kRenderFxRagdoll) ClearRagdoll();

    if ((m_fEffects & EF_NOINTERP) && m_pRagdollInfo && m_pRagdollInfo->m_bActive) {
        Msg("delete ragdoll due to nointerp\n");
        delete m_pRagdollInfo;
        m_pRagdollInfo = nullptr;
    }
}

C_BaseAnimating* C_BaseAnimating::TurnIntoClientRagdoll(bool copyEntity) {
    (void)copyEntity;  // every caller copies
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || m_pRagdoll || m_builtRagdoll) return nullptr;
    const float now = engineglobals::Now();
    const float before = now - kRagdollPoseStep;

    auto* ragdoll = new C_ClientRagdoll(false);
    if (!ragdoll) return nullptr;
    const char* modelName = GetModel() && g_pModelInfo ? g_pModelInfo->GetModelName(GetModel()) : nullptr;
    if (!modelName || !ragdoll->InitClientOnly(modelName, RENDER_GROUP_OPAQUE_ENTITY)) {
        ragdoll->Release();
        return nullptr;
    }
    // Only once the ragdoll has its slot: a refused one leaves the entity
    // as it was, cables and all, to try again on the next update.
    ReleaseModelRopes();

    // The decals on this entity stay on the body.
    if (m_ModelInstanceSlot != MODEL_INSTANCE_INVALID && g_pModelRender) {
        if (ragdoll->m_ModelInstanceSlot != MODEL_INSTANCE_INVALID)
            g_pModelRender->DestroyInstance(ragdoll->m_ModelInstanceSlot);
        g_pModelRender->ChangeInstanceOwner(m_ModelInstanceSlot, ragdoll);
        ragdoll->m_ModelInstanceSlot = m_ModelInstanceSlot;
        m_ModelInstanceSlot = MODEL_INSTANCE_INVALID;
    }
    ragdoll->SetWorldPosition(GetWorldPosition());
    ragdoll->SetWorldRotation(GetWorldRotation());
    ragdoll->TransferFlameFrom(this);
    ragdoll->TransferDissolveFrom(this);
    ragdoll->CreateModelRopes();

    if (RagdollJoinsLimitList()) {
        const bool important = IsAiCharacter() && C_AI_BaseNPC::HasImportantRagdoll(this);
        ragdoll->m_bImportant = important;
        s_RagdollLRU.AddRagdoll(ragdoll, important);
        ragdoll->m_bFadeOut = true;
    }

    m_builtRagdoll = 1;
    AddEffectBits(EF_NODRAW);
    if (m_fEffects & EF_NOSHADOW) ragdoll->AddEffectBits(EF_NOSHADOW);

    ragdoll->m_nRenderFX = kRenderFxRagdoll;
    ragdoll->SetRenderStyle(m_nRenderMode);
    ragdoll->SetRenderTint(m_clrRender[0], m_clrRender[1], m_clrRender[2], m_clrRender[3]);
    ragdoll->m_nBody = m_nBody;
    ragdoll->m_nSkin = m_nSkin;
    ragdoll->m_vecForce = m_vecForce;
    ragdoll->m_nForceBone = m_nForceBone;
    ragdoll->ScheduleClientThink(CLIENT_THINK_ALWAYS);
    ragdoll->m_ModelName = GameStrings_Intern(modelName);

    ragdoll->m_builtRagdoll = 1;
    ragdoll->m_vecPreRagdollMins = GetBoundsMins();
    ragdoll->m_vecPreRagdollMaxs = GetBoundsMaxs();

    // The poses at two times give the elements the velocities the animation
    // had; the entity moves by its own step meanwhile.
    static Matrix3x4 s_BonesBefore[MAXSTUDIOBONES];
    static Matrix3x4 s_BonesNow[MAXSTUDIOBONES];
    const uint8_t moveType = m_MoveType;
    SetMovementKind(kMoveTypeStep, m_MoveCollide);
    m_flPlaybackRate = 1.0f;
    BonesAtTime(s_BonesBefore, before);
    BonesAtTimeKeepCache(s_BonesNow, now);

    ragdoll->m_pRagdoll = CRagdoll::Create(ragdoll, hdr, m_vecForce, m_nForceBone, s_BonesBefore, s_BonesNow,
                                           m_CachedBoneData.Base(), kRagdollPoseStep);
    ragdoll->ReleaseShadow();
    ragdoll->UpdateShadow();

    SetMovementKind(moveType, m_MoveCollide);
    ragdoll->m_nRestoreSequence = m_nSequence;
    // A model without a die-ragdoll sequence keeps the entity's: with none
    // at all the ragdoll could never set up its bones.
    const int32_t dieSequence = SelectWeightedSequence(kActivityDieRagdoll);
    ragdoll->ChangeSequence(dieSequence >= 0 ? dieSequence : m_nSequence);
    ragdoll->m_nPrevSequence = m_nSequence;
    ragdoll->m_flPlaybackRate = 0.0f;
    ragdoll->UpdatePartitionLists();

    NoteEntityBecameRagdoll(ragdoll);
    RefreshVisibility();
    return ragdoll;
}

void C_BaseAnimating::ClearRagdoll() {
    if (m_pRagdoll) {
        delete m_pRagdoll;
        m_pRagdoll = nullptr;
        DravixSetObject(nullptr);
        if (!IsZero(m_vecPreRagdollMins) || !IsZero(m_vecPreRagdollMaxs))
            SetBoxSize(m_vecPreRagdollMins, m_vecPreRagdollMaxs);
    }
    m_builtRagdoll = 0;
}

// ===========================================================================
// Showing a ragdoll

const Vector& C_BaseAnimating::GetRenderPosition() {
    if (!IsShowingRagdoll()) return GetWorldPosition();
    m_vecRagdollRenderOrigin = m_pRagdoll->GetOrigin();
    return m_vecRagdollRenderOrigin;
}

const QAngle& C_BaseAnimating::GetRenderRotation() {
    if (IsShowingRagdoll()) return ZeroAngles();
    return GetWorldRotation();
}

void C_BaseAnimating::DravixUpdate(IPhysicsObject* object) {
    if (!IsShowingRagdoll()) {
        C_BaseEntity::DravixUpdate(object);
        return;
    }
    m_pRagdoll->StepUpdate(0.0f);
    SyncToRagdoll();
}

int32_t C_BaseAnimating::DravixListObjects(IPhysicsObject** list, int32_t capacity) {
    if (!IsShowingRagdoll()) return C_BaseEntity::DravixListObjects(list, capacity);
    const int32_t count = m_pRagdoll->RagdollBoneCount();
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < capacity; ++i) list[n++] = m_pRagdoll->ElementObject(i);
    return n;
}

int32_t C_BaseAnimating::GetCollisionResponse() {
    if (IsShowingRagdoll()) return COLLISION_RESPONSE_TRIGGER;
    return C_BaseEntity::GetCollisionResponse();
}

void C_BaseAnimating::SyncToRagdoll() {
    if (!m_pRagdoll) return;
    SetWorldPosition(m_pRagdoll->GetOrigin());
    SetWorldRotation(ZeroAngles());
    Vector mins, maxs;
    m_pRagdoll->GetBounds(&mins, &maxs);
    SetBoxSize(mins, maxs);
    InvalidateTransformsRecursive(ANIMATION_CHANGED);
}

// ===========================================================================
// The pose record

void C_BaseAnimating::StoreRagdollPose(int32_t boneCount, const Matrix3x4& parentTransform,
                                       const CBoneAccessor& bones) {
    if (!bones.m_pBones) return;
    if (!m_pRagdollInfo) {
        m_pRagdollInfo = new RagdollInfo_t;
        if (!m_pRagdollInfo) {
            Msg("Memory allocation of RagdollInfo_t failed!\n");
            return;
        }
    }
    // The record holds no more bones than a model may have.
    const int32_t n = boneCount < 0 ? 0 : (boneCount > MAXSTUDIOBONES ? MAXSTUDIOBONES : boneCount);
    *m_pRagdollInfo = RagdollInfo_t();
    m_pRagdollInfo->m_bActive = true;
    m_pRagdollInfo->m_flSaveTime = engineglobals::Now();
    m_pRagdollInfo->m_nNumBones = n;
    CStudioHeader* hdr = bones.m_pAnimating == this ? GetStudioHeader() : nullptr;
    if (!hdr && bones.m_pAnimating) {
        auto* owner = const_cast<C_BaseEntity*>(bones.m_pAnimating)->AsAnimating();
        hdr = owner ? owner->GetStudioHeader() : nullptr;
    }
    StorePose(*m_pRagdollInfo, hdr, n, parentTransform, bones.m_pBones);
}

void C_BaseAnimating::CaptureServerRagdollPose(C_BaseAnimating* serverRagdoll) {
    if (!serverRagdoll || !GetStudioHeader()) return;
    if (m_pRagdollInfo && m_pRagdollInfo->m_bActive) return;
    if (!serverRagdoll->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engineglobals::Now())) return;
    CStudioHeader* hdr = serverRagdoll->GetStudioHeader();
    if (!hdr) return;
    RecomputeWorldTransform();
    const int32_t count = serverRagdoll->m_CachedBoneData.Count() < hdr->BoneCount()
                              ? serverRagdoll->m_CachedBoneData.Count()
                              : hdr->BoneCount();
    CBoneAccessor accessor;
    accessor.m_pAnimating = serverRagdoll;
    accessor.m_pBones = serverRagdoll->m_CachedBoneData.Base();
    StoreRagdollPose(count, GetWorldTransform(), accessor);
}

void C_BaseAnimating::BlendFromRagdollPose(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                                           float currentTime) {
    if (!hdr || !m_pRagdollInfo || !m_pRagdollInfo->m_bActive) return;
    const float dt = currentTime - m_pRagdollInfo->m_flSaveTime;
    if (dt > kRagdollBlendSeconds) {
        m_pRagdollInfo->m_bActive = false;
        return;
    }
    float f = dt * (1.0f / kRagdollBlendSeconds);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const int32_t n =
        m_pRagdollInfo->m_nNumBones < hdr->BoneCount() ? m_pRagdollInfo->m_nNumBones : hdr->BoneCount();
    for (int32_t i = 0; i < n; ++i) {
        const Vector& from = m_pRagdollInfo->m_rgBonePos[i];
        pos[i] = from + (pos[i] - from) * f;
        Quaternion blended;
        Quaternion_Slerp(m_pRagdollInfo->m_rgBoneQuaternion[i], q[i], f, blended);
        q[i] = blended;
    }
}
