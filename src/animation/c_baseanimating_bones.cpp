// Bone setup of animated entities: who may build bones, the counter that
// starts each period, the build itself (pose, transformations, root-bone
// effects, mouth), attachments, and the bone cache that hit tests read.
//
// Sections:
//   access and counter   module-wide flags, their stack, the counter
//   SetupBones           the per-period build and the copy out
//   pose                 BlendPose and the sequence transitions
//   transformations      BuildTransformations, root effects, mouth pose
//   attachments          setup after a build and the queries
//   bones at a time      BonesAtTime, BonesAtTimeKeepCache
//   bone cache           GetBoneCache, GetBoneTransform, SetBoneMatrix
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "animation/bonecache.h"
#include "animation/bonemerge.h"
#include "animation/c_baseanimating.h"
#include "animation/ikposesolver.h"
#include "animation/ragdollinfo.h"
#include "animation/studio.h"
#include "animation/studio_controllers.h"
#include "animation/studio_pose.h"
#include "animation/studio_procbones.h"
#include "animation/studio_sequence.h"
#include "engine/globals.h"
#include "entities/ragdoll.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "lattice/convar.h"
#include "lattice/utlvector.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "trellis/trellis.h"

ConVar cl_SetupAllBones("cl_SetupAllBones", "0", 0);
// Registered for the console; nothing reads it.
ConVar r_sequence_debug("r_sequence_debug", "", 0);

namespace {

// m_fFlags bit held while bones are built, so code reached from the build
// can tell.
constexpr int32_t kFlagSettingUpBones = 0x8;
// Model header flag: a static prop has one bone, placed at the entity.
constexpr int32_t kStudioStaticProp = 0x10;
// Render effects that act on the root bones.
constexpr uint8_t kRenderFxDistort = 15;
constexpr uint8_t kRenderFxHologram = 16;
constexpr uint8_t kRenderFxExplode = 17;
// Seconds between two bone access warnings.
constexpr float kAccessWarningInterval = 1.0f;
// The mouth-open value (0..255) at which the mouth is fully open.
constexpr float kMouthOpenFull = 64.0f;

// ---- access and counter ----------------------------------------------------

bool s_bNormalModelsAllowed = false;
bool s_bViewModelsAllowed = false;
// Saved pairs: low byte the normal-model flag, high byte the view-model flag.
CUtlVector<uint16_t> s_BoneAccessStack;
uint32_t s_BoneSetupCounter = 0;
float s_flLastAccessWarning = 0.0f;
char s_AccessMessage[1024];

uint16_t PackAccess(bool normal, bool view) {
    return static_cast<uint16_t>((normal ? 1u : 0u) | (view ? 0x100u : 0u));
}

// A developer message that stays quiet while the game is paused (frame time
// 0), so a paused frame that redraws does not repeat it.
void PausedAwareDevMsg(const char* fmt, ...) QM_PRINTF_FORMAT(1, 2);
void PausedAwareDevMsg(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(s_AccessMessage, sizeof s_AccessMessage, fmt, args);
    va_end(args);
    if (g_pGlobals && g_pGlobals->frametime != 0.0f) DevMsg(1, "%s", s_AccessMessage);
}

float CurrentTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

void TranslationOf(const Matrix3x4& m, Vector& origin) { origin = Vector(m[0][3], m[1][3], m[2][3]); }

void SetupAttachmentsFromBones(C_BaseAnimating* entity, CStudioHeader* hdr);

// The ragdoll writes element matrices by model bone: every element's bone
// must lie within the entity's bone array (a restored record may say
// otherwise).
bool RagdollBonesFit(const CRagdoll& ragdoll, int32_t bones) {
    const RagdollRecord& record = ragdoll.Record();
    const int32_t count = record.listCount < RAGDOLL_MAX_ELEMENTS ? record.listCount : RAGDOLL_MAX_ELEMENTS;
    for (int32_t i = 0; i < count; ++i)
        if (record.boneIndex[i] >= bones) return false;
    return true;
}

}  // namespace

void C_BaseAnimating::SetBoneAccess(bool normalModels, bool viewModels) {
    s_bNormalModelsAllowed = normalModels;
    s_bViewModelsAllowed = viewModels;
    s_BoneAccessStack.RemoveAll();
}

void C_BaseAnimating::PushBoneAccess(bool normalModels, bool viewModels, const char*) {
    s_BoneAccessStack.Append(PackAccess(s_bNormalModelsAllowed, s_bViewModelsAllowed));
    s_bNormalModelsAllowed = normalModels;
    s_bViewModelsAllowed = viewModels;
}

void C_BaseAnimating::PopBoneAccess(const char*) {
    const int32_t n = s_BoneAccessStack.Count();
    if (n == 0) return;
    const uint16_t saved = s_BoneAccessStack[n - 1];
    s_BoneAccessStack.RemoveAt(n - 1);
    s_bNormalModelsAllowed = (saved & 0xff) != 0;
    s_bViewModelsAllowed = (saved >> 8) != 0;
}

bool C_BaseAnimating::NormalModelBonesAllowed() { return s_bNormalModelsAllowed; }
bool C_BaseAnimating::ViewModelBonesAllowed() { return s_bViewModelsAllowed; }
int32_t C_BaseAnimating::BoneAccessDepth() { return s_BoneAccessStack.Count(); }

void C_BaseAnimating::BumpBoneSetupCounter() { ++s_BoneSetupCounter; }
uint32_t C_BaseAnimating::BoneSetupCounter() { return s_BoneSetupCounter; }

void C_BaseAnimating::InvalidateBoneCache() {
    m_iMostRecentModelBoneCounter = static_cast<int32_t>(s_BoneSetupCounter - 1u);
}

// ---- SetupBones --------------------------------------------------------------

bool C_BaseAnimating::SetupBones(Matrix3x4* boneToWorld, int32_t maxBones, int32_t boneMask,
                                 float currentTime) {
    PROFILE_SCOPE("C_BaseAnimating::SetupBones", BUDGETGROUP_CLIENT_ANIMATION);

    const bool allowed = IsViewModelEntity() ? s_bViewModelsAllowed : s_bNormalModelsAllowed;
    if (!allowed) {
        const float now = g_pGlobals ? g_pGlobals->realtime : 0.0f;
        if (now >= s_flLastAccessWarning + kAccessWarningInterval) {
            PausedAwareDevMsg("*** ERROR: Bone access not allowed (entity %i:%s)\n",
                              static_cast<int>(GetEntityIndex()), GetClassTypeName());
            s_flLastAccessWarning = now;
        }
    }

    if (m_nSequence == -1) return false;

    if (cl_SetupAllBones.GetInt() != 0 || m_bRecordingForTools) boneMask |= BONE_USED_BY_ANYTHING;

    const int32_t counter = static_cast<int32_t>(s_BoneSetupCounter);
    if (m_iMostRecentModelBoneCounter != counter) {
        m_iPrevBoneMask = m_iAccumulatedBoneMask;
        m_BoneAccessor.m_ReadableBones = 0;
        m_BoneAccessor.m_WritableBones = 0;
        m_iAccumulatedBoneMask = 0;
    }
    m_iAccumulatedBoneMask |= boneMask;
    m_iMostRecentModelBoneCounter = counter;

    if ((m_BoneAccessor.m_ReadableBones & boneMask) != boneMask) {
        CModelCacheLock lock;
        CStudioHeader* hdr = GetStudioHeader();
        if (!hdr || !hdr->IsValid()) return false;
        // The model checks refuse larger models; the pose arrays below hold
        // no more, whatever a header claims.
        const int32_t bones = hdr->BoneCount();
        if (bones > MAXSTUDIOBONES || bones < 0) return false;
        if (m_CachedBoneData.Count() != bones) {
            m_CachedBoneData.RemoveAll();
            m_CachedBoneData.InsertRunBefore(0, bones);
            for (int32_t i = 0; i < bones; ++i) Matrix3x4_SetIdentity(m_CachedBoneData[i]);
        }
        m_BoneAccessor.m_pAnimating = this;
        m_BoneAccessor.m_pBones = m_CachedBoneData.Base();

        Matrix3x4 parentTransform;
        QAngle_ToMatrix3x4WithOrigin(GetRenderRotation(), GetRenderPosition(), parentTransform);

        const int32_t buildMask = boneMask | m_iPrevBoneMask;
        const int32_t oldReadable = m_BoneAccessor.m_ReadableBones;
        m_BoneAccessor.m_ReadableBones = m_BoneAccessor.m_WritableBones = oldReadable | buildMask;

        if (hdr->Header().Flags() & kStudioStaticProp) {
            if (bones > 0) m_CachedBoneData[0] = parentTransform;
        } else {
            AddFlagBits(kFlagSettingUpBones);
            if (!m_pIk && hdr->Header().NumIKChains() > 0 && !(m_ClientFlags & kClientFlagNoIK))
                m_pIk = new CIKPoseSolver();

            Vector pos[MAXSTUDIOBONES];
            Quaternion q[MAXSTUDIOBONES];
            for (int32_t i = 0; i < MAXSTUDIOBONES; ++i) q[i] = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
            const int32_t frameCount = g_pGlobals ? g_pGlobals->framecount : 0;
            if (m_pIk) m_pIk->BeginFrame(hdr, parentTransform, currentTime, frameCount, buildMask);

            BlendPose(hdr, pos, q, currentTime, buildMask);
            StudioBoneBits computedBits;

            // Showing a client ragdoll, the ragdoll places the bones.
            if (m_pIk && !m_pRagdoll) {
                // The bone array holds every bone of the model (sized above).
                Matrix3x4* world = m_CachedBoneData.Base();
                RefreshIKTargetOwners(currentTime);
                m_pIk->RefreshTargets(pos, q, world, computedBits);
                PlaceIKTargets(currentTime);
                m_pIk->SolveChains(pos, q, world, computedBits, false);
            }
            uint8_t computed[MAXSTUDIOBONES / 8] = {};
            for (int32_t i = 0; i < bones; ++i)
                if (computedBits.Test(i)) computed[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));

            BuildTransformations(hdr, pos, q, parentTransform, buildMask, computed);
            RemoveFlagBits(kFlagSettingUpBones);
            ApplyMouthPose(hdr);
        }

        // Attachments follow the bones they hang on; once per period, when
        // those first became readable.
        if (!(oldReadable & BONE_USED_BY_ATTACHMENT) && (buildMask & BONE_USED_BY_ATTACHMENT))
            SetupAttachmentsFromBones(this, hdr);
    }

    // A capacity of -1 asks for the build only.
    if (boneToWorld && maxBones != -1) {
        const int32_t n = m_CachedBoneData.Count();
        if (maxBones < n) {
            Warning("SetupBones: invalid bone array size (%d - needs %d)\n", static_cast<int>(maxBones),
                    static_cast<int>(n));
            return false;
        }
        if (n > 0)
            std::memcpy(boneToWorld, m_CachedBoneData.Base(), static_cast<size_t>(n) * sizeof(Matrix3x4));
    }
    return true;
}

// ---- pose ----------------------------------------------------------------------

void C_BaseAnimating::BlendPose(CStudioHeader* hdr, Vector* pos, Quaternion* q, float currentTime,
                                int32_t boneMask) {
    if (!hdr || !hdr->IsValid()) return;

    const int32_t sequences = hdr->SequenceCount();
    // A received sequence may be anything: any number outside the model
    // plays sequence 0 (and nothing when the model has none).
    if ((m_nSequence < 0 || m_nSequence >= sequences) && m_nSequence != 0) ChangeSequence(0);
    if (sequences <= 0) return;

    float poseParameters[kPoseParameters] = {};
    CopyPoseParameters(poseParameters);
    for (float& p : poseParameters) p = Clamp01NonFiniteToZero(p);

    Studio_DefaultPose(hdr, pos, q);
    Studio_MixSequenceIntoPose(hdr, m_pIk, pos, q, m_nSequence, std::isfinite(m_flCycle) ? m_flCycle : 0.0f,
                               poseParameters, boneMask, 1.0f, currentTime);

    // Sequences still fading out under the current one.
    m_SequenceTransitioner.NoteSequenceChange(
        hdr, m_nSequence, m_nNewSequenceParity != m_nPrevNewSequenceParity, (m_fEffects & EF_NOINTERP) == 0);
    m_nPrevNewSequenceParity = m_nNewSequenceParity;
    m_SequenceTransitioner.Advance(hdr, m_nSequence, m_flCycle, m_flPlaybackRate, currentTime);
    for (int32_t i = m_SequenceTransitioner.Count() - 2; i >= 0; --i) {
        const C_AnimationLayer& blend = m_SequenceTransitioner[i];
        if (blend.m_nSequence < 0 || blend.m_nSequence >= sequences) continue;
        const float raw = SequenceCycleRate(blend.m_nSequence) * blend.m_flPlaybackRate *
                              (currentTime - blend.m_flLayerAnimtime) +
                          blend.m_flCycle;
        const float cycle = Sequence_ClampCycle(std::isfinite(raw) ? raw : 0.0f, IsSequenceLooping(blend.m_nSequence));
        Studio_MixSequenceIntoPose(hdr, m_pIk, pos, q, blend.m_nSequence, cycle, poseParameters, boneMask,
                                   blend.m_flWeight, currentTime);
    }

    BlendLayers(hdr, pos, q, poseParameters, currentTime, boneMask);

    // The model's locks need a context bound to this frame: the entity's own
    // was bound by SetupBones with the same values; without one, a scratch
    // context kept for the module's life, so no frame allocates one.
    CIKPoseSolver* autoIk = m_pIk;
    if (!autoIk || autoIk->StudioHeader() != hdr) {
        static CIKPoseSolver s_autoplayLocks;
        autoIk = &s_autoplayLocks;
        autoIk->BeginFrame(hdr, GetRenderRotation(), GetRenderPosition(), currentTime,
                           g_pGlobals ? g_pGlobals->framecount : 0, boneMask);
    }
    Studio_MixAutoplaySequences(hdr, autoIk, pos, q, poseParameters, boneMask, currentTime);

    if (hdr->Header().NumBoneControllers() > 0) {
        float controllers[kBoneControllers] = {};
        CopyBoneControllers(controllers);
        for (float& c : controllers) c = Clamp01NonFiniteToZero(c);
        Studio_ApplyBoneControllers(hdr, pos, q, controllers, boneMask);
    }

    BlendFromRagdollPose(hdr, pos, q, currentTime);
}

// ---- transformations ---------------------------------------------------------

void C_BaseAnimating::BuildTransformations(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                                           const Matrix3x4& parentTransform, int32_t boneMask,
                                           uint8_t* computedBones) {
    PROFILE_SCOPE("C_BaseAnimating::BuildTransformations", BUDGETGROUP_CLIENT_ANIMATION);
    if (!hdr) return;

    // Bones a ragdoll element places are taken from the simulation.
    uint8_t simulated[MAXSTUDIOBONES] = {};
    if (m_pRagdoll && RagdollBonesFit(*m_pRagdoll, m_CachedBoneData.Count())) {
        const int32_t readable = m_BoneAccessor.m_ReadableBones;
        const int32_t writable = m_BoneAccessor.m_WritableBones;
        m_BoneAccessor.m_ReadableBones = m_BoneAccessor.m_WritableBones = BONE_USED_BY_ANYTHING;
        m_pRagdoll->MarkSimulatedBones(0, 0, 0, simulated, m_CachedBoneData.Base());
        m_BoneAccessor.m_ReadableBones = readable;
        m_BoneAccessor.m_WritableBones = writable;
    }

    if (m_fEffects & EF_BONEMERGE) {
        if (!m_pBoneMergeCache) {
            m_pBoneMergeCache = new CFollowBoneMap();
            m_pBoneMergeCache->Attach(this);
        }
        m_pBoneMergeCache->CopyMatchedBones(boneMask);
    } else if (m_pBoneMergeCache) {
        delete m_pBoneMergeCache;
        m_pBoneMergeCache = nullptr;
    }
    const bool mergeActive =
        m_pBoneMergeCache && m_pBoneMergeCache->OwnerHeader() && m_pBoneMergeCache->HasMergedBones();

    const int32_t bones =
        hdr->BoneCount() < m_CachedBoneData.Count() ? hdr->BoneCount() : m_CachedBoneData.Count();
    Matrix3x4* world = m_CachedBoneData.Base();
    // Procedural bones read other bones of the model by index: only an array
    // holding every bone can serve them.
    const bool proceduralReady = m_CachedBoneData.Count() >= hdr->BoneCount();
    for (int32_t i = 0; i < bones; ++i) {
        const StudioBone bone = hdr->Bone(i);
        if (!(bone.Flags() & boneMask)) continue;
        if (mergeActive && m_pBoneMergeCache->IsBoneMerged(i)) continue;
        if (simulated[i]) continue;
        if (proceduralReady && (bone.Flags() & studio::bone::kFlagAlwaysProcedural) &&
            Studio_ProceduralBone(hdr, i, world))
            continue;

        const int32_t parent = bone.Parent();
        if (!computedBones || !(computedBones[i >> 3] & (1u << (i & 7)))) {
            Matrix3x4 local;
            Quaternion_ToMatrix3x4WithOrigin(q[i], pos[i], local);
            // The model checks keep parents before their children.
            if (parent < 0)
                Matrix3x4_Concat(parentTransform, local, world[i]);
            else
                Matrix3x4_Concat(world[parent], local, world[i]);
        }
        if (parent == -1) ApplyRootBoneEffects(world[i]);
    }
}

void C_BaseAnimating::ApplyRootBoneEffects(Matrix3x4& m) {
    // The draws keep this order: a recorded demo replays the same jitter.
    if (m_nRenderFX == kRenderFxDistort || m_nRenderFX == kRenderFxHologram) {
        if (RandomInt(0, 49) == 0) {
            const int32_t row = RandomInt(0, 1) == 1 ? 2 : 0;
            const float scale = RandomFloat(1.0f, 1.484f);
            for (int32_t c = 0; c < 3; ++c) m[row][c] *= scale;
        } else if (RandomInt(0, 49) == 0) {
            (void)RandomInt(0, 1);
            const float offset = RandomFloat(-10.0f, 10.0f);
            const int32_t row = RandomInt(0, 2);
            m[row][3] += offset;
        }
    } else if (m_nRenderFX == kRenderFxExplode) {
        float scale = (CurrentTime() - m_flAnimTime) * 10.0f + 1.0f;
        if (scale > 2.0f) scale = 2.0f;
        for (int32_t r = 0; r < 3; ++r) m[r][1] *= scale;
    }

    if (m_flModelWidthScale != 1.0f) {
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t c = 0; c < 3; ++c) m[r][c] *= m_flModelWidthScale;
    }
}

void C_BaseAnimating::ApplyMouthPose(CStudioHeader* hdr) {
    if (!(m_mouth.m_nFlags & 1) || !hdr) return;
    const int32_t parameter = FindPoseParameter("mouth");
    if (parameter < 0) return;

    const float ratio = static_cast<float>(m_mouth.mouthopen) / kMouthOpenFull;
    const float open = ratio > 1.0f ? 1.0f : ratio;
    float start = 0.0f, end = 1.0f;
    PoseParameterLimits(parameter, start, end);
    SetPoseParameter(parameter, (1.0f - open) * start + open * end);
    // The history gets the uncapped ratio, so interpolation between
    // samples shows the mouth as the voice opened it.
    if (parameter < m_iv_flPoseParameter.GetElementCount())
        m_iv_flPoseParameter.SetElementInHistory(parameter, ratio);
}

// ---- attachments ---------------------------------------------------------------

namespace {

// World transforms of every attachment from the bones just built.
void SetupAttachmentsFromBones(C_BaseAnimating* entity, CStudioHeader* hdr) {
    const CUtlVector<Matrix3x4>& boneToWorld = entity->m_CachedBoneData;
    const int32_t count = hdr->AttachmentCount();
    const int32_t bones = boneToWorld.Count();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t b = hdr->AttachmentBone(i);
        if (b < 0 || b >= bones) continue;
        const StudioAttachment attachment = hdr->Attachment(i);
        const Matrix3x4& boneMatrix = boneToWorld[b];
        Matrix3x4 world;
        if (attachment.Flags() & studio::attach::kWorldAlign) {
            const Matrix3x4 local = attachment.Local();
            Vector localOrigin, worldOrigin;
            TranslationOf(local, localOrigin);
            Matrix3x4_TransformPoint(localOrigin, boneMatrix, worldOrigin);
            Matrix3x4_SetIdentity(world);
            Matrix3x4_SetColumn(worldOrigin, 3, world);
        } else {
            Matrix3x4_Concat(boneMatrix, attachment.Local(), world);
        }
        Vector origin;
        QAngle angles;
        Matrix3x4_ToAngles(world, angles);
        TranslationOf(world, origin);
        entity->AdjustAttachment(i, origin, angles);
        entity->SetAttachment(i + 1, origin, angles);
    }
}

}  // namespace

bool C_BaseAnimating::SetupAttachmentBones() {
    return SetupBones(nullptr, -1, BONE_USED_BY_ATTACHMENT, CurrentTime());
}

bool C_BaseAnimating::SetAttachment(int32_t index, const Vector& origin, const QAngle& angles) {
    if (index < 1 || index > m_Attachments.Count()) return false;
    m_Attachments[index - 1].origin = origin;
    m_Attachments[index - 1].angles = angles;
    return true;
}

bool C_BaseAnimating::GetAttachmentMatrix(int32_t index, Matrix3x4& matrix) {
    if (index <= 0 || index > m_Attachments.Count()) return false;
    if (!SetupAttachmentBones()) return false;
    const AttachmentData& a = m_Attachments[index - 1];
    QAngle_ToMatrix3x4WithOrigin(a.angles, a.origin, matrix);
    return true;
}

bool C_BaseAnimating::GetAttachmentTransform(int32_t index, Vector& origin, QAngle& angles) {
    Matrix3x4 m;
    if (GetAttachmentMatrix(index, m)) {
        Matrix3x4_ToAngles(m, angles);
        TranslationOf(m, origin);
        return true;
    }
    origin = GetWorldPosition();
    angles = GetWorldRotation();
    return false;
}

bool C_BaseAnimating::AttachmentLocalMatrix(int32_t index, Matrix3x4& local) {
    Matrix3x4 attachment;
    if (!GetAttachmentMatrix(index, attachment)) return false;
    RecomputeWorldTransform();
    Matrix3x4 worldToEntity;
    Matrix3x4_InvertOrthonormal(GetWorldTransform(), worldToEntity);
    Matrix3x4_Concat(worldToEntity, attachment, local);
    return true;
}

bool C_BaseAnimating::GetAttachmentOriginAngles(int32_t index, Vector& origin, QAngle& angles) {
    Matrix3x4 local;
    if (!AttachmentLocalMatrix(index, local)) return false;
    Matrix3x4_ToAngles(local, angles);
    TranslationOf(local, origin);
    return true;
}

// ---- bones at a time ---------------------------------------------------------

bool C_BaseAnimating::BonesAtTime(Matrix3x4* out, float time) {
    MarkVarsForInterpolation();
    Interpolate(time);
    return SetupBones(out, MAXSTUDIOBONES, BONE_USED_BY_ANYTHING, time);
}

bool C_BaseAnimating::BonesAtTimeKeepCache(Matrix3x4* out, float time) {
    InvalidateBoneCache();
    MarkVarsForInterpolation();
    Interpolate(time);
    const bool ok = SetupBones(out, MAXSTUDIOBONES, BONE_USED_BY_ANYTHING, time);
    // The cached bones go back to the entity's own time for the rest of the
    // period.
    InvalidateBoneCache();
    SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, time);
    return ok;
}

// ---- bone cache ----------------------------------------------------------------

CBoneCache* C_BaseAnimating::GetBoneCache(CStudioHeader* hdr) {
    const float now = CurrentTime();
    CBoneCache* cache = BoneCache_Get(m_hitboxBoneCacheHandle);
    if (cache && cache->IsFresh(now, 0.1f)) return cache;
    if (cache && !(cache->BoneMask() & BONE_USED_BY_HITBOX)) {
        BoneCache_Destroy(m_hitboxBoneCacheHandle);
        m_hitboxBoneCacheHandle = 0;
        cache = nullptr;
    }

    SetupBones(nullptr, -1, BONE_USED_BY_HITBOX, now);
    if (!hdr) hdr = GetStudioHeader();
    // A failed setup leaves no bones to copy from.
    if (!hdr || !hdr->IsValid() || m_CachedBoneData.Count() != hdr->BoneCount()) return cache;

    if (cache) {
        cache->Refresh(m_CachedBoneData.Base(), m_CachedBoneData.Count(), now);
        return cache;
    }
    bonecacheparams_t params;
    params.pStudioHdr = hdr;
    params.pBoneToWorld = m_CachedBoneData.Base();
    params.curtime = now;
    params.boneMask = BONE_USED_BY_HITBOX;
    m_hitboxBoneCacheHandle = BoneCache_Create(params);
    return BoneCache_Get(m_hitboxBoneCacheHandle);
}

void C_BaseAnimating::GetBoneTransform(int32_t bone, Vector& origin, QAngle& angles) {
    Matrix3x4 m;
    CBoneCache* cache = GetBoneCache(nullptr);
    // CachedMatrix refuses a bone outside the model (a received force bone
    // may be anything).
    if (!cache || !cache->CachedMatrix(bone, m)) m = GetWorldTransform();
    Matrix3x4_ToAngles(m, angles);
    TranslationOf(m, origin);
}

void C_BaseAnimating::SetBoneMatrix(int32_t bone, const Matrix3x4& matrix) {
    if (bone < 0 || bone >= m_CachedBoneData.Count()) return;
    m_CachedBoneData[bone] = matrix;
}
