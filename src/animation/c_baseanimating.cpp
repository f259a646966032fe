// The animated entity: construction, model binding, sequences, pose
// parameters and controllers, the update hooks, interpolation, tools
// recording and ropes. Bone setup is c_baseanimating_bones.cpp.
//
// Sections:
//   lifetime         construction, destruction, the class record
//   model            header binding, OnNewModel, ropes
//   sequences        sequence changes, lookups and timing
//   poses            pose parameters and bone controllers
//   updates          the networkable hooks
//   interpolation    registration, Interpolate, the per-frame step
//   overrides        sound, tools, fade
//   networking       the receive tables and the prediction description
#include "animation/c_baseanimating.h"

#include "animation/ragdollinfo.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "animation/bonecache.h"
#include "animation/bonelist.h"
#include "animation/bonemerge.h"
#include "animation/ikposesolver.h"
#include "animation/studio.h"
#include "animation/studio_controllers.h"
#include "animation/studio_motion.h"
#include "animation/studio_pose.h"
#include "animation/studio_sequence.h"
#include "effects/c_ropekeyframe.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/globals.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/fades.h"
#include "frame/modelcache.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

namespace {

// Sound spatialization and the client-side pass read these.
constexpr int32_t kStudioFlagStaticProp = 0x10;
// IsSequenceLooping tests this bit, and Interpolate uses the answer to decide whether the cycle
// interpolator wraps.
constexpr int32_t kSequenceLooping = 0x1;
// Controller types that rotate (x, y and z rotation); their values wrap.
constexpr int32_t kControllerRotationTypes = 0x38;
// m_iEFlags bit: the model has attachments.
constexpr int32_t kEFlagHasAttachments = 0x40000;

}  // namespace

// ===========================================================================
// Lifetime

C_BaseAnimating::C_BaseAnimating() {
    m_mouth.ClearMouth();
    // Interpolator sizes come from the member initialisers (24, 4, 1).
    AddVar(m_flEncodedController, &m_iv_flEncodedController, LATCH_ANIMATION_VAR);
    AddVar(m_flPoseParameter, &m_iv_flPoseParameter, LATCH_ANIMATION_VAR);
    // The client owns the cycle of a client-animated entity, so that variable is registered but
    // left out of automatic interpolation. UpdateRelevantInterpolatedVars makes the same choice
    // again whenever it re-registers the variables.
    AddVar(&m_flCycle, &m_iv_flCycle,
           m_bClientSideAnimation ? LATCH_ANIMATION_VAR | EXCLUDE_AUTO_INTERPOLATE : LATCH_ANIMATION_VAR);
    m_hLightingOrigin = EHandle();
    m_hLightingOriginRelative = EHandle();
}

C_BaseAnimating::~C_BaseAnimating() {
    // Leaves the per-frame list and releases the ropes first, while the members freed below are
    // still intact.
    LeaveClientSideList();
    ReleaseModelRopes();
    // The physics ragdoll belongs to whoever is released through
    // NetworkRelease, which clears it; the pose record is this entity's.
    delete m_pRagdollInfo;
    m_pRagdollInfo = nullptr;
    delete m_pIk;
    m_pIk = nullptr;
    ReleaseBoneCaches();
    delete m_pStudioHdr;
    m_pStudioHdr = nullptr;
    // Variables are removed by the address of the value they drive, the same key AddVar was given
    // in the constructor.
    RemoveVar(m_flEncodedController);
    RemoveVar(m_flPoseParameter);
    RemoveVar(&m_flCycle);
}

// The factory held by the class record below. The caller gets either an entity that owns its slot
// or null; a refused entity is deleted here, so nothing is left for the caller to clean up.
IClientNetworkable* C_BaseAnimating::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_BaseAnimating* entity = new C_BaseAnimating;
    if (!entity) return nullptr;
    // A slot the list refuses gets no entity.
    if (!entity->InitNetworked(entityIndex, serial)) {
        delete entity;
        return nullptr;
    }
    return entity;
}

namespace {
// Ties the network name "CBaseAnimating" to the factory above and to the receive table defined
// near the end.
NetClassEntry g_BaseAnimatingClass("CBaseAnimating", &C_BaseAnimating::CreateNetworked, nullptr,
                                   &DT_BaseAnimating::g_RecvTable);
}

NetClassEntry* C_BaseAnimating::GetNetClassEntry() { return &g_BaseAnimatingClass; }

void C_BaseAnimating::ResetState() {
    m_mouth.ClearMouth();
    C_BaseEntity::ResetState();
}

// ===========================================================================
// Model

CStudioHeader* C_BaseAnimating::GetStudioHeader() {
    // Null covers no model, no model interface and a header that is not valid, so callers need a
    // single check. The header object is made on first use and a stale one is refilled in place,
    // which keeps its address. OnNewModel deletes it, so a pointer kept across a model change
    // dangles.
    const model_t* model = GetModel();
    if (!model || !g_pModelInfo) return nullptr;
    if (!m_pStudioHdr) {
        m_pStudioHdr = new CStudioHeader(g_pMDLCache);
        if (!m_pStudioHdr) return nullptr;
    }
    if (m_pStudioHdr->IsStale()) m_pStudioHdr->Init(g_pModelInfo->GetStudioModel(model), g_pMDLCache);
    return m_pStudioHdr->IsValid() ? m_pStudioHdr : nullptr;
}

// Rebinds what depends on the model: header, bone matrices, IK, attachments, interpolator widths,
// ropes and the eye attachment. Without a usable header it returns null early, and the arrays
// sized for the previous model keep their contents.
CStudioHeader* C_BaseAnimating::OnNewModel() {
    delete m_pStudioHdr;
    m_pStudioHdr = nullptr;
    m_SequenceTransitioner.RemoveAll();
    // Set ahead of the early returns, so losing the model also counts as a change when
    // OnDataChanged reads the flag.
    m_bModelChangedSinceUpdate = 1;

    const model_t* model = GetModel();
    if (!model || !g_pModelInfo) return nullptr;
    m_pStudioHdr = new CStudioHeader(g_pMDLCache);
    if (m_pStudioHdr) m_pStudioHdr->Init(g_pModelInfo->GetStudioModel(model), g_pMDLCache);

    // Placed before the validity check below, so a header that is not valid takes the three
    // animation variables out of interpolation instead of leaving them registered.
    UpdateRelevantInterpolatedVars();

    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return nullptr;

    InvalidateBoneCache();
    ReleaseBoneCaches();

    const int32_t bones = hdr->BoneCount();
    // Only a different bone count rebuilds the array with identity matrices. With an equal count
    // the previous matrices stay in place.
    if (bones != m_CachedBoneData.Count()) {
        m_CachedBoneData.RemoveAll();
        Matrix3x4 identity;
        identity[0][0] = identity[1][1] = identity[2][2] = 1.0f;
        for (int32_t i = 0; i < bones; ++i) m_CachedBoneData.Append(identity);
    }
    m_BoneAccessor.m_pAnimating = this;
    // Appending can move the array, so the accessor takes the base pointer only once the size is
    // final. Any later code that resizes m_CachedBoneData has to refresh this pointer too.
    m_BoneAccessor.m_pBones = m_CachedBoneData.Base();

    delete m_pIk;
    m_pIk = nullptr;

    const int32_t attachments = hdr->AttachmentCount();
    if (attachments != m_Attachments.Count()) {
        m_Attachments.RemoveAll();
        for (int32_t i = 0; i < attachments; ++i) m_Attachments.Append(AttachmentData{});
    }

    // The networked array holds 24 values; a model with more pose
    // parameters gets the first 24.
    int32_t poses = hdr->PoseParameterCount();
    if (poses > kPoseParameters) poses = kPoseParameters;
    m_iv_flPoseParameter.SetElementCount(poses);
    for (int32_t i = 0; i < poses; ++i) {
        const StudioPoseParamDesc p = hdr->PoseParameter(i);
        // A parameter with a non-zero loop range wraps, so its interpolator must be told to cross
        // the seam rather than sweep back through the whole range.
        m_iv_flPoseParameter.SetLooping(p.IsValid() && p.Loop() != 0.0f, i);
        // An entity with index -1 starts every parameter at 0, given in the parameter's own units.
        // Other entities keep the encoded values they already hold, which may have come from the
        // network.
        if (index == -1) SetPoseParameter(i, 0.0f);
    }

    int32_t controllers = hdr->Header().NumBoneControllers();
    if (controllers > kBoneControllers) controllers = kBoneControllers;
    // The count comes from model data and drives both the interpolator width and the loop, so it
    // is bounded at both ends.
    if (controllers < 0) controllers = 0;
    m_iv_flEncodedController.SetElementCount(controllers);
    for (int32_t i = 0; i < controllers; ++i) {
        const StudioBoneController c = hdr->Header().BoneController(i);
        // Any one of the bits 8, 16 or 32 is enough: type 0x10 gives 0x10 & 0x38 = 0x10 and loops,
        // while type 0x1 gives 0 and does not.
        m_iv_flEncodedController.SetLooping(c.IsValid() && (c.Type() & kControllerRotationTypes) != 0, i);
        // Unlike the pose parameters above, controllers go back to 0 whatever the entity's index
        // is.
        SetBoneControllerValue(i, 0.0f);
    }

    CreateModelRopes();

    m_iEyeAttachment = FindAttachment("eyes");

    if (NeedsInterpolation()) AddToInterpolationList();

    if (attachments > 0) m_iEFlags |= kEFlagHasAttachments;
    return hdr;
}

// Makes a rope for each child of the "Cables" section in the model's key-value text, replacing the
// ropes of the previous model. A model without text or without that section ends up with none, and
// an entry that yields no rope is skipped.
void C_BaseAnimating::CreateModelRopes() {
    ReleaseModelRopes();
    const model_t* model = GetModel();
    const char* text = model && g_pModelInfo ? g_pModelInfo->GetModelKeyValueText(model) : nullptr;
    if (!text) return;
    KeyValues* tree = new KeyValues("");
    if (!tree) return;
    if (tree->LoadFromText(g_pModelInfo->GetModelName(model), text)) {
        // The text's first section becomes the tree's root.
        KeyValues* cables = V_CompareNoCase(tree->GetName(), "Cables") == 0 ? tree : tree->FindKey("Cables");
        if (cables) {
            for (KeyValues* c = cables->GetFirstChild(); c; c = c->GetNextSibling()) {
                if (C_RopeKeyframe* rope = C_RopeKeyframe::CreateFromKeyValues(this, c)) m_Ropes.Append(rope);
            }
        }
    }
    // The parsed tree lives only for this call, so a rope must copy what it needs from its section
    // and not keep the pointer.
    tree->Destroy();
}

void C_BaseAnimating::ReleaseModelRopes() {
    // CreateModelRopes appends C_RopeKeyframe pointers, which is what makes the cast valid. The
    // nodes are cleared after the walk because Next still needs them.
    for (uint16_t i = m_Ropes.Head(); i != m_Ropes.InvalidIndex(); i = m_Ropes.Next(i))
        static_cast<C_RopeKeyframe*>(m_Ropes[i])->ReleaseRope();
    m_Ropes.ClearAllNodes();
}

// ===========================================================================
// Sequences

void C_BaseAnimating::ChangeSequence(int32_t sequence) {
    // Setting the current sequence again is a no-op, so it does not throw away bone work. The
    // number is not range-checked here; readers go through IsValidSequence.
    if (sequence == m_nSequence) return;
    m_nSequence = sequence;
    InvalidateTransformsRecursive(ANIMATION_CHANGED);
    if (m_bClientSideAnimation) RefreshClientSideEntry();
}

void C_BaseAnimating::ResetSequenceTiming() {
    // An entity with no sequence yet falls back to sequence 0, so the timing below has something
    // to measure.
    if (m_nSequence == -1) ChangeSequence(0);
    const float duration = SequenceDuration(m_nSequence);
    // Units per second: a sequence that moves 120 units in 1.5 seconds gives 80. An out-of-range
    // sequence has move distance 0 and so speed 0.
    m_flGroundSpeed = duration > 0.0f ? SequenceMoveDistance(m_nSequence) / duration : 0.0f;
    // The parities are three-bit counters that wrap from 7 to 0. Readers compare them for
    // inequality, so starting the same sequence again is noticed even though m_nSequence stays the
    // same.
    m_nResetEventsParity = (m_nResetEventsParity + 1) & 7;
    m_flPlaybackRate = 1.0f;
    m_bSequenceFinished = 0;
    m_nReservedTiming = 0;
    m_nNewSequenceParity = (m_nNewSequenceParity + 1) & 7;
    CStudioHeader* hdr = GetStudioHeader();
    if (hdr && m_nSequence >= 0 && m_nSequence < hdr->SequenceCount())
        Sequence_ResolveEvents(hdr->Sequence(m_nSequence));
}

void C_BaseAnimating::ChangeCycle(float cycle) {
    // An unchanged cycle leaves the bones and child transforms valid, which avoids a needless
    // rebuild.
    if (cycle == m_flCycle) return;
    m_flCycle = cycle;
    InvalidateTransformsRecursive(ANIMATION_CHANGED);
}

bool C_BaseAnimating::IsValidSequence(CStudioHeader* hdr, int32_t sequence) {
    return hdr && sequence >= 0 && sequence < hdr->SequenceCount();
}

int32_t C_BaseAnimating::SelectWeightedSequence(int32_t activity) {
    CStudioHeader* hdr = GetStudioHeader();
    return hdr ? Studio_SelectWeightedSequence(hdr, activity, -1) : -1;
}

int32_t C_BaseAnimating::FindTransitionSequence(int32_t current, int32_t goal, int32_t* direction) {
    // Used as the direction when the caller passes null.
    int32_t forward = 1;
    return Sequence_FindTransition(GetStudioHeader(), current, goal, direction ? *direction : forward);
}

int32_t C_BaseAnimating::FindSequence(const char* label) {
    CStudioHeader* hdr = GetStudioHeader();
    return hdr && label ? Studio_LookupSequence(hdr, label) : -1;
}

int32_t C_BaseAnimating::ActivityOfSequence(int32_t sequence) {
    CStudioHeader* hdr = GetStudioHeader();
    if (sequence == -1 || !IsValidSequence(hdr, sequence)) return -1;
    return Sequence_GetActivity(hdr, sequence);
}

bool C_BaseAnimating::IsSequenceLooping(int32_t sequence) {
    return (Sequence_GetFlags(GetStudioHeader(), sequence) & kSequenceLooping) != 0;
}

// The search ends at the first sequence with the activity, whatever its weight. If sequences 3 and
// 5 share it with weights 2 and 1, a caller passing `weight` gets 3 and a weight of 2, while a
// caller passing null gets -1. When nothing matches, `weight` is left unwritten.
int32_t C_BaseAnimating::FindActivitySequence(int32_t activity, int32_t* weight) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return -1;
    for (int32_t i = 0; i < hdr->SequenceCount(); ++i) {
        int32_t w = 0;
        if (Sequence_GetActivity(hdr, i, &w) != activity) continue;
        if (weight) {
            *weight = w;
            return i;
        }
        return w == 1 ? i : -1;
    }
    return -1;
}

// The fallback is a positive 0.1 rather than 0, so code that divides by the duration still gets a
// finite result. The real length depends on the current pose parameters, because a blend can mix
// animations of different lengths.
float C_BaseAnimating::SequenceDuration(int32_t sequence) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return 0.1f;
    if (!IsValidSequence(hdr, sequence)) {
        DevWarning(2, "C_BaseAnimating::SequenceDuration( %d ) out of range\n", sequence);
        return 0.1f;
    }
    float poses[kPoseParameters];
    CopyPoseParameters(poses);
    return Studio_SequenceDuration(hdr, sequence, poses);
}

float C_BaseAnimating::SequenceMoveDistance(int32_t sequence) {
    CStudioHeader* hdr = GetStudioHeader();
    // IsValidSequence also rejects a null header, so no separate check is needed.
    if (!IsValidSequence(hdr, sequence)) return 0.0f;
    float poses[kPoseParameters];
    CopyPoseParameters(poses);
    Vector motion;
    GetSequenceLinearMotion(hdr, sequence, poses, &motion);
    // Distance from the origin is the length of the motion vector, so direction is lost and the
    // speeds derived from it are not negative.
    return motion.DistanceFrom(Vector());
}

float C_BaseAnimating::SequenceGroundSpeed(int32_t sequence) {
    const float duration = SequenceDuration(sequence);
    return duration > 0.0f ? SequenceMoveDistance(sequence) / duration : 0.0f;
}

float C_BaseAnimating::SequenceCycleRate(int32_t sequence) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!IsValidSequence(hdr, sequence)) return 0.0f;
    float poses[kPoseParameters];
    CopyPoseParameters(poses);
    return Studio_CyclesPerSecond(hdr, hdr->Sequence(sequence), sequence, poses);
}

// ===========================================================================
// Poses and controllers

int32_t C_BaseAnimating::FindPoseParameter(const char* name) {
    CStudioHeader* hdr = GetStudioHeader();
    // With no header the result is 0, which looks like a found parameter. A caller that must tell
    // the two apart checks the header as well, as OnDataChanged does for "mouth".
    if (!hdr) return 0;
    if (!name) return -1;
    for (int32_t i = 0; i < hdr->PoseParameterCount(); ++i) {
        const StudioPoseParamDesc p = hdr->PoseParameter(i);
        if (p.IsValid() && V_CompareNoCase(p.Name(), name) == 0) return i;
    }
    return -1;
}

float C_BaseAnimating::SetPoseParameter(int32_t parameter, float value) {
    CStudioHeader* hdr = GetStudioHeader();
    // The networked array has 24 slots whatever the model declares.
    if (!hdr || parameter < 0 || parameter >= kPoseParameters) return value;
    // Starts from the stored value, so if the encoder does not write it, the slot keeps what it
    // had. The slot holds the encoded form, while the return value is what the encoder reports as
    // set.
    float encoded = m_flPoseParameter[parameter];
    const float set = Studio_EncodePoseParameter(hdr, parameter, value, encoded);
    m_flPoseParameter[parameter] = encoded;
    return set;
}

float C_BaseAnimating::SetPoseParameter(const char* name, float value) {
    // An unknown name gives -1, which the indexed overload rejects by handing `value` back and
    // storing nothing.
    return SetPoseParameter(FindPoseParameter(name), value);
}

bool C_BaseAnimating::PoseParameterLimits(int32_t parameter, float& start, float& end) {
    // The outputs are set before any check, so a caller that ignores a false result still reads
    // the range 0 to 1.
    start = 0.0f;
    end = 1.0f;
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || parameter < 0 || parameter >= hdr->PoseParameterCount()) return false;
    const StudioPoseParamDesc p = hdr->PoseParameter(parameter);
    if (!p.IsValid()) return false;
    start = p.Start();
    end = p.End();
    return true;
}

int32_t C_BaseAnimating::FlexControllerCount() {
    CStudioHeader* hdr = GetStudioHeader();
    return hdr ? hdr->Header().NumFlexControllers() : 0;
}

const char* C_BaseAnimating::FlexControllerName(int32_t controller) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || controller < 0 || controller >= hdr->Header().NumFlexControllers()) return nullptr;
    return hdr->Header().FlexController(controller).Name();
}

// The buffer must hold kPoseParameters floats, since every slot is written. A model with 3
// parameters fills slots 0 to 2 from the entity and zeroes 3 to 23; with no header all 24 are
// zero.
void C_BaseAnimating::CopyPoseParameters(float* poseParameters) {
    CStudioHeader* hdr = GetStudioHeader();
    int32_t n = hdr ? hdr->PoseParameterCount() : 0;
    if (n > kPoseParameters) n = kPoseParameters;
    // Values arrive from the network: anything but a number in 0..1 is
    // read as the nearest one that is.
    for (int32_t i = 0; i < n; ++i) poseParameters[i] = Clamp01NonFiniteToZero(m_flPoseParameter[i]);
    for (int32_t i = n; i < kPoseParameters; ++i) poseParameters[i] = 0.0f;
}

void C_BaseAnimating::CopyBoneControllers(float* controllers) {
    // Needs no header: every networked slot is cleaned and copied, whether or not the model has
    // that controller.
    for (int32_t i = 0; i < kBoneControllers; ++i) controllers[i] = Clamp01NonFiniteToZero(m_flEncodedController[i]);
}

float C_BaseAnimating::SetBoneControllerValue(int32_t controller, float value) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || controller < 0 || controller >= kBoneControllers) return value;
    // Works like SetPoseParameter: the stored value goes in first, so an encoder that leaves it
    // alone changes nothing.
    float encoded = m_flEncodedController[controller];
    const float set = Studio_EncodeController(hdr, controller, value, encoded);
    m_flEncodedController[controller] = encoded;
    return set;
}

// Attachment numbers are one above the model's own index, so index 0 is reported as 1. Code that
// goes back to the model's table has to subtract 1. A missing header gives -1.
int32_t C_BaseAnimating::FindAttachment(const char* name) {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) return -1;
    return Studio_FindAttachmentByName(hdr, name) + 1;
}

int32_t C_BaseAnimating::FindBone(const char* name) { return Studio_FindBoneByName(GetStudioHeader(), name); }

StudioHitboxSet C_BaseAnimating::HitboxSetInUse() {
    CStudioHeader* hdr = GetStudioHeader();
    // m_nHitboxSet arrives from the network, so it is checked against the model before use. A bad
    // value yields a default-constructed set, not a null pointer.
    if (!hdr || m_nHitboxSet < 0 || m_nHitboxSet >= hdr->Header().NumHitboxSets()) return StudioHitboxSet();
    return hdr->Header().HitboxSet(m_nHitboxSet);
}

// ===========================================================================
// Update hooks

void C_BaseAnimating::PreDataUpdate(int32_t updateType) {
    // Taken before the received fields overwrite the entity. PostDataUpdate compares against both
    // values and puts the cycle back for client-animated entities.
    m_flOldCycle = m_flCycle;
    m_nOldSequence = m_nSequence;
    C_BaseEntity::BeforeDataUpdate(updateType);
}

void C_BaseAnimating::SaveBeforeDataChange(int32_t updateType) {
    C_BaseEntity::OnBeforeDataChange(updateType);
    // Keeps the value from before the update, so that OnDataChanged can see whether it flipped.
    m_bLastClientSideFrameReset = m_bClientSideFrameReset;
}

void C_BaseAnimating::OnTransmitStateChanged(int32_t state) {
    C_BaseEntity::OnTransmitStateChanged(state);
    if (state == 0) {
        // On state 0 the current parities and sequence are recorded as already seen, so changes
        // that arrived earlier do not look new afterwards.
        m_nOldMuzzleFlashParity = m_nMuzzleFlashParity;
        m_nPrevResetEventsParity = m_nResetEventsParity;
        m_nEventSequence = m_nSequence;
    }
}

void C_BaseAnimating::PostDataUpdate(int32_t updateType) {
    C_BaseEntity::PostDataUpdate(updateType);

    if (m_bClientSideAnimation) {
        // The client owns the cycle: whatever the server sent is dropped.
        if (m_flCycle != m_flOldCycle) {
            // With the old cycle restored, the comparison further down is decided by the sequence
            // alone for these entities.
            m_flCycle = m_flOldCycle;
            InvalidateTransformsRecursive(ANIMATION_CHANGED);
        }
        JoinClientSideList();
    } else {
        LeaveClientSideList();
    }

    if (m_flCycle != m_flOldCycle || m_nSequence != m_nOldSequence) {
        InvalidateTransformsRecursive(ANIMATION_CHANGED);
        if (m_bClientSideAnimation) RefreshClientSideEntry();
    }

    // A new parity means a sequence was started, possibly the same one again. The stored cycle
    // samples belong to the previous run, and blending from 0.9 to a fresh 0.1 would play the
    // animation backwards.
    if (m_nNewSequenceParity != m_nPrevNewSequenceParity) {
        CModelCacheLock lock;
        CStudioHeader* hdr = GetStudioHeader();
        // The history is also dropped when there is no header; only a model flagged as a static
        // prop keeps it.
        if (!hdr || (hdr->Header().Flags() & kStudioFlagStaticProp) == 0) m_iv_flCycle.ResetHistory();
    }
}

void C_BaseAnimating::OnDataChanged(int32_t updateType) {
    if (m_pRagdoll) {
        // While a ragdoll exists the pose must not follow the server: a newly received sequence is
        // undone and playback is stopped.
        if (m_nSequence != m_nPrevSequence) {
            ChangeSequence(m_nPrevSequence);
            m_flPlaybackRate = 0.0f;
        }
    } else if (m_nRestoreSequence != -1) {
        // A sequence waiting to be restored is applied once the ragdoll is gone, and -1 then marks
        // it as used.
        ChangeSequence(m_nRestoreSequence);
        m_nRestoreSequence = -1;
    }

    const bool created = updateType == DATA_UPDATE_CREATED;
    if (created) {
        // -1 differs from any real sequence, so the comparison below treats a created entity's
        // first sequence as a change.
        m_nPrevSequence = -1;
        m_nRestoreSequence = -1;
    }

    // The model index was applied by the base's post-update; OnNewModel
    // notes when that brought a new model.
    const bool modelChanged = m_bModelChangedSinceUpdate != 0;
    // Cleared before the base call, so a model bound during that call is kept for the next update.
    m_bModelChangedSinceUpdate = 0;
    C_BaseEntity::OnDataChanged(updateType);
    UpdateRagdollState();

    if (created || modelChanged) {
        // Samples from before creation or from another model do not describe this one, so
        // interpolation restarts here.
        ResetLatched();
        if (FindPoseParameter("mouth") >= 0 && GetStudioHeader()) m_mouth.m_nFlags |= 1;
        if (modelChanged || m_nSequence != m_nPrevSequence) {
            InvalidateTransformsRecursive(ANIMATION_CHANGED);
            m_nPrevSequence = m_nSequence;
        }
    } else if (m_nSequence != m_nPrevSequence) {
        InvalidateTransformsRecursive(ANIMATION_CHANGED);
        m_nPrevSequence = m_nSequence;
    }

    // A flip of the bit, not its being set, asks for a restart, so two restarts in a row are sent
    // as 0 to 1 and then 1 to 0. A cycle already at 0 needs no work.
    if (m_bClientSideAnimation && m_bClientSideFrameReset != m_bLastClientSideFrameReset &&
        m_flCycle != 0.0f) {
        m_flCycle = 0.0f;
        InvalidateTransformsRecursive(ANIMATION_CHANGED);
    }
}

void C_BaseAnimating::NetworkRelease() {
    // The ragdoll is cleared while the entity is still whole; nothing of this object is touched
    // after the base call.
    ClearRagdoll();
    C_BaseEntity::NetworkRelease();
}

// ===========================================================================
// Interpolation

void C_BaseAnimating::UpdateRelevantInterpolatedVars() {
    // Reads the stored header instead of calling GetStudioHeader, so it neither creates nor
    // refreshes one.
    CStudioHeader* hdr = m_pStudioHdr && m_pStudioHdr->IsValid() ? m_pStudioHdr : nullptr;
    if (!IsPredictedEntity() && !IsPredictionCreated() && hdr) {
        // The constructor has already registered these addresses, so this path normally repeats a
        // registration. It matters after a removal, and for choosing the cycle's flags from the
        // current m_bClientSideAnimation.
        AddVar(m_flEncodedController, &m_iv_flEncodedController, LATCH_ANIMATION_VAR);
        AddVar(m_flPoseParameter, &m_iv_flPoseParameter, LATCH_ANIMATION_VAR);
        AddVar(&m_flCycle, &m_iv_flCycle,
               m_bClientSideAnimation ? LATCH_ANIMATION_VAR | EXCLUDE_AUTO_INTERPOLATE : LATCH_ANIMATION_VAR);
    } else {
        // Predicted entities, and those without a valid header, must not have these values
        // overwritten by interpolation.
        RemoveVar(m_flEncodedController);
        RemoveVar(m_flPoseParameter);
        RemoveVar(&m_flCycle);
    }
}

void C_BaseAnimating::SetPredictedState(bool predicted) {
    C_BaseEntity::SetPredictedState(predicted);
    // Prediction is one of the conditions for registering the variables, so the choice is made
    // again after the base has stored the new state.
    UpdateRelevantInterpolatedVars();
}

bool C_BaseAnimating::Interpolate(float currentTime) {
    if (m_pRagdoll) return true;
    // A looping sequence wraps at 1: from 0.95 to 0.05 the interpolator moves forward by 0.1
    // instead of back by 0.9. Set on each call because the sequence can change between frames.
    if (!m_bClientSideAnimation) m_iv_flCycle.SetLooping(IsSequenceLooping(m_nSequence));
    const float oldCycle = m_flCycle;
    // The base applies the position and angle bits that really changed and
    // leaves the interpolation list when nothing further is pending.
    C_BaseEntity::InterpolateToTime(currentTime);
    // Bones depend on the cycle, so they are invalidated only when interpolation actually moved
    // it.
    if (m_flCycle != oldCycle) InvalidateTransformsRecursive(ANIMATION_CHANGED);
    return true;
}

void C_BaseAnimating::ResetLatched() {
    // The IK state is built up from earlier poses, so it is discarded together with the
    // interpolation history.
    delete m_pIk;
    m_pIk = nullptr;
    C_BaseEntity::ResetInterpolation();
}

void C_BaseAnimating::ApplyNoInterpolation() {
    if (m_fEffects & EF_NOINTERP) ResetLatched();
    if (index != -1) SpawnLightEffects();
}

bool C_BaseAnimating::AnimationDrivenLocally() {
    if (m_bClientSideAnimation) return true;
    // Read as a signed byte, so a stored 200 becomes -56 and counts as local through the last
    // test. Types 0 and 2 to 5 give false.
    const int8_t moveType = static_cast<int8_t>(m_MoveType);
    return moveType == 1 || moveType >= 6 || moveType < 0;
}

void C_BaseAnimating::StepSimulation() {
    // With a frame time of 0 no time has passed, so animation events are not run.
    if (g_pGlobals && g_pGlobals->frametime != 0.0f) RunAnimationEvents(GetStudioHeader());
    UpdateLightEffects();
    // The ragdoll is dropped once the render effect no longer asks for it.
    if (m_nSequence != -1 && m_pRagdoll && m_nRenderFX != kRenderFxRagdoll) ClearRagdoll();
}

// ===========================================================================
// Overrides: sound, tools, fade, the client-side list

bool C_BaseAnimating::GetSoundSpatialInfo(SpatializationInfo_t& info) {
    // The base call may need bone matrices, so access is opened around exactly that call and
    // closed before the result is examined. That keeps push and pop paired on every path.
    PushBoneAccess(true, false, "C_BaseAnimating::GetSoundSpatialInfo");
    const bool ok = C_BaseEntity::GetSoundSpatialInfo(info);
    PopBoneAccess("C_BaseAnimating::GetSoundSpatialInfo");
    if (ok && info.pOrigin && IsAiCharacter() && m_pIk && GetModel() && g_pModelInfo) {
        Vector mins, maxs;
        // Moves the sound from the origin to the middle of the model's bounds: heights from 0 to
        // 72 put it 36 above the origin. The offset is added in world axes, without the entity's
        // rotation.
        g_pModelInfo->GetModelBounds(GetModel(), mins, maxs);
        *info.pOrigin = GetWorldPosition() + (mins + maxs) * 0.5f;
    }
    return ok;
}

void C_BaseAnimating::GetToolRecordingState(KeyValues* record) {
    PROFILE_SCOPE("C_BaseAnimating::GetToolRecordingState", BUDGETGROUP_TOOLS);
    // Must come before RecordBones, which reads the cached world matrices this call brings up to
    // date.
    SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engineglobals::Now());
    C_BaseEntity::GetToolRecordingState(record);
    // One static instance serves all entities, and the record stores only its address. The
    // contents therefore last until the next entity records, and have to be consumed before then.
    static BaseAnimatingRecordingState_t s_State;
    s_State.m_nSkin = m_nSkin;
    s_State.m_nBody = m_nBody;
    s_State.m_nSequence = m_nSequence;
    s_State.m_pBoneList = RecordBones(GetStudioHeader());
    record->SetPtr("baseanimating", &s_State);
    record->SetInt("viewmodel", IsViewModelEntity() ? 1 : 0);
}

void C_BaseAnimating::ReleaseToolRecordingState(KeyValues* record) {
    if (record) {
        auto* state = static_cast<BaseAnimatingRecordingState_t*>(record->GetPtr("baseanimating"));
        // The record is shared by every entity: the list goes with this
        // frame's record and no later one may see it.
        if (state && state->m_pBoneList) {
            state->m_pBoneList->Release();
            state->m_pBoneList = nullptr;
        }
    }
    C_BaseEntity::FinishToolRecord(record);
}

// Turns world matrices into parent-relative positions and rotations. The caller owns the returned
// list and must Release it, which ReleaseToolRecordingState does; null means none could be
// allocated.
CBoneList* C_BaseAnimating::RecordBones(CStudioHeader* hdr) {
    PROFILE_SCOPE("C_BaseAnimating::RecordBones", BUDGETGROUP_TOOLS);
    CBoneList* list = CBoneList::Alloc();
    if (!list) return nullptr;
    int32_t bones = hdr && hdr->IsValid() ? hdr->BoneCount() : 0;
    // The count is the smallest of the model's bones, the cached matrices and the list's capacity,
    // so none of the three arrays is overrun.
    if (bones > m_CachedBoneData.Count()) bones = m_CachedBoneData.Count();
    if (bones > CBoneList::kMaxBones) bones = CBoneList::kMaxBones;
    list->m_nBones = bones;
    m_BoneAccessor.m_ReadableBones = BONE_USED_BY_ANYTHING;

    const Matrix3x4& render = GetDrawTransform();
    for (int32_t i = 0; i < bones; ++i) {
        const StudioBone bone = hdr->Bone(i);
        if (!(bone.Flags() & BONE_USED_BY_ANYTHING)) {
            // A bone nothing uses has no matrix worth reading. It still gets an identity entry, so
            // list indices stay equal to the model's bone indices.
            list->m_vecPos[i] = Vector();
            list->m_quatRot[i] = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        // The model checks keep parents before their children; anything else
        // is taken as a root.
        const int32_t parent = bone.Parent();
        Matrix3x4 worldToParent;
        // Roots are expressed relative to the draw transform, other bones relative to their
        // parent. Without rotation, a parent at x = 10 and a bone at x = 13 give a local x of 3.
        Matrix3x4_InvertOrthonormal(parent >= 0 && parent < i ? m_CachedBoneData[parent] : render,
                                    worldToParent);
        Matrix3x4 local;
        Matrix3x4_Concat(worldToParent, m_CachedBoneData[i], local);
        Matrix3x4_ToQuaternionAndOrigin(local, list->m_quatRot[i], list->m_vecPos[i]);
    }
    return list;
}

uint8_t C_BaseAnimating::GetAlphaOverride() {
    return Compute_RenderFadeAlpha(this, m_fadeMinDist, m_fadeMaxDist, m_flFadeScale);
}

// ===========================================================================
// Networking and prediction

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ANIM_FIELD(field) static_cast<int32_t>(offsetof(C_BaseAnimating, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_ServerAnimationData)
    NetProp_Float("m_flCycle", ANIM_FIELD(m_flCycle)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BaseAnimating)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_nSequence", ANIM_FIELD(m_nSequence), 4),
    NetProp_Int("m_nForceBone", ANIM_FIELD(m_nForceBone), 4),
    NetProp_Vector("m_vecForce", ANIM_FIELD(m_vecForce)),
    NetProp_Int("m_nSkin", ANIM_FIELD(m_nSkin), 4),
    NetProp_Int("m_nBody", ANIM_FIELD(m_nBody), 4),
    NetProp_Int("m_nHitboxSet", ANIM_FIELD(m_nHitboxSet), 4),
    NetProp_Float("m_flModelWidthScale", ANIM_FIELD(m_flModelWidthScale)),
    NetProp_Float("m_flPoseParameter[0]", ANIM_FIELD(m_flPoseParameter)),
    NetProp_Array(C_BaseAnimating::kPoseParameters, 4, "m_flPoseParameter"),
    NetProp_Float("m_flPlaybackRate", ANIM_FIELD(m_flPlaybackRate)),
    NetProp_Float("m_flEncodedController[0]", ANIM_FIELD(m_flEncodedController)),
    NetProp_Array(C_BaseAnimating::kBoneControllers, 4, "m_flEncodedController"),
    NetProp_Int("m_bClientSideAnimation", ANIM_FIELD(m_bClientSideAnimation), 1),
    NetProp_Int("m_bClientSideFrameReset", ANIM_FIELD(m_bClientSideFrameReset), 1),
    NetProp_Int("m_nNewSequenceParity", ANIM_FIELD(m_nNewSequenceParity), 4),
    NetProp_Int("m_nResetEventsParity", ANIM_FIELD(m_nResetEventsParity), 4),
    NetProp_Int("m_nMuzzleFlashParity", ANIM_FIELD(m_nMuzzleFlashParity), 1),
    NetProp_Int("m_hLightingOrigin", ANIM_FIELD(m_hLightingOrigin), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_hLightingOriginRelative", ANIM_FIELD(m_hLightingOriginRelative), 4, 0, NetProxy_EntityHandle),
    NetProp_DataTable("serveranimdata", 0, 0, &DT_ServerAnimationData::g_RecvTable),
    NetProp_Float("m_fadeMinDist", ANIM_FIELD(m_fadeMinDist)),
    NetProp_Float("m_fadeMaxDist", ANIM_FIELD(m_fadeMaxDist)),
    NetProp_Float("m_flFadeScale", ANIM_FIELD(m_flFadeScale)),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseAnimating::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    // For fields that are networked and predicted but whose mismatches are not counted as
    // prediction errors, such as the cycle and the sequence parities.
    constexpr uint16_t kNetUnchecked = FIELDDESC_INSENDTABLE | FIELDDESC_NOERRORCHECK;
    // Function-local statics are built once, so the returned pointer stays valid. The controllers
    // carry a tolerance of 0.02, so smaller differences are not treated as errors.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "m_nSkin", ANIM_FIELD(m_nSkin), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nBody", ANIM_FIELD(m_nBody), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nSequence", ANIM_FIELD(m_nSequence), 1, kNetUnchecked),
        DataDesc_Field(FIELD_FLOAT, "m_flPlaybackRate", ANIM_FIELD(m_flPlaybackRate), 1, kNetUnchecked),
        DataDesc_Field(FIELD_FLOAT, "m_flCycle", ANIM_FIELD(m_flCycle), 1, kNetUnchecked),
        DataDesc_Field(FIELD_FLOAT, "m_flEncodedController", ANIM_FIELD(m_flEncodedController),
                       kBoneControllers, kNet, 0.02f),
        DataDesc_Field(FIELD_INTEGER, "m_nPrevSequence", ANIM_FIELD(m_nPrevSequence), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_nNewSequenceParity", ANIM_FIELD(m_nNewSequenceParity), 1,
                       kNetUnchecked),
        DataDesc_Field(FIELD_INTEGER, "m_nResetEventsParity", ANIM_FIELD(m_nResetEventsParity), 1,
                       kNetUnchecked),
        DataDesc_Field(FIELD_CHARACTER, "m_nMuzzleFlashParity", ANIM_FIELD(m_nMuzzleFlashParity), 1, kNet),
    };
    // Chains to the base class's description, so the inherited fields are covered without being
    // listed again.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BaseAnimating", C_BaseEntity::GetPredictionFieldList());
    return &s_Desc;
}

#undef ANIM_FIELD
#pragma GCC diagnostic pop

void C_BaseAnimating::ReleaseBoneCaches() {
    // Both members are reset after release and handle 0 means no cache, so a second call does
    // nothing. OnNewModel and the destructor both rely on that.
    delete m_pBoneMergeCache;
    m_pBoneMergeCache = nullptr;
    if (m_hitboxBoneCacheHandle != 0) BoneCache_Destroy(m_hitboxBoneCacheHandle);
    m_hitboxBoneCacheHandle = 0;
}
