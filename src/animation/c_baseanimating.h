// The client entity that shows a studio model: it plays a sequence at a
// cycle and playback rate, carries 24 pose parameters and 4 bone
// controllers, keeps the model's bone matrices and attachments and builds
// them on demand (c_baseanimating_bones.cpp).
//
// Sections:
//   records          CMouthInfo, CBoneAccessor
//   C_BaseAnimating  the base-class overrides, main slots 136-168 in their
//                    fixed order, the non-virtual operations, the
//                    module-wide bone access, the fields in their fixed
//                    order
//
// The main table continues C_BaseEntity's; derived classes (the weapon, the
// view model, the flex entity) continue this one, so nothing may be
// inserted between slots 136 and 168.
#pragma once
#include <cstdint>

#include "animation/sequencetransition.h"
#include "animation/studio.h"
#include "entities/c_baseentity.h"
#include "entities/interpolatedvar.h"
#include "frame/recvprops.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"

class CStudioHeader;
class CIKPoseSolver;
class CFollowBoneMap;
class CBoneCache;
class CBoneList;
class CRagdoll;
struct RagdollInfo_t;

DECLARE_NET_RECV_TABLE(DT_BaseAnimating)
DECLARE_NET_RECV_TABLE(DT_ServerAnimationData)

// Bone masks: the bones' used-by bits.
constexpr int32_t BONE_USED_BY_HITBOX = 0x100;
constexpr int32_t BONE_USED_BY_ATTACHMENT = 0x200;
constexpr int32_t BONE_USED_BY_ANYTHING = 0x7ff00;
// Poses, computed-bone sets and callers' bone arrays hold this many bones.
constexpr int32_t MAXSTUDIOBONES = 128;

// The mouth the voice system opens. The flag is set when the model has a
// "mouth" pose parameter to show it with. The voice system also lists the
// voice sounds running on the entity, which facial animation reads the
// sentences of.
class CMouthInfo {
public:
    static constexpr int32_t kMaxVoiceSources = 4;
    struct VoiceSource {
        float elapsed = 0.0f;     // seconds since the sound started
        int32_t soundHandle = 0;  // the engine's handle of the playing sound
    };

    void ClearMouth() {
        mouthopen = 0;
        m_nFlags = 0;
        m_nVoiceSources = 0;
    }
    // The sounds the reader may trust: the count the voice system wrote,
    // kept within the array.
    int32_t VoiceSourceCount() const {
        return m_nVoiceSources < 0
                   ? 0
                   : (m_nVoiceSources > kMaxVoiceSources ? kMaxVoiceSources : m_nVoiceSources);
    }
    uint8_t mouthopen = 0;  // 0..255
    uint16_t m_nFlags = 0;  // 1: the model has a "mouth" pose parameter
    int32_t m_nVoiceSources = 0;
    VoiceSource m_VoiceSources[kMaxVoiceSources];
};

// View of an entity's cached bone matrices: which of them bone setup has
// written this counter period (readable) and may write (writable).
struct CBoneAccessor {
    const C_BaseEntity* m_pAnimating = nullptr;  // not owned
    Matrix3x4* m_pBones = nullptr;               // the entity's cached bones, not owned
    int32_t m_ReadableBones = 0;                 // bone mask
    int32_t m_WritableBones = 0;                 // bone mask
};

// What an animated entity hands the tools each recorded frame, under the
// key "baseanimating". One static record is refilled for every entity.
struct BaseAnimatingRecordingState_t {
    int32_t m_nSkin = 0;
    int32_t m_nBody = 0;
    int32_t m_nSequence = 0;
    CBoneList* m_pBoneList = nullptr;  // made by RecordBones, released with the record
};

class C_BaseAnimating : public C_BaseEntity {
public:
    static constexpr int32_t kPoseParameters = 24;
    static constexpr int32_t kBoneControllers = 4;

    C_BaseAnimating();
    ~C_BaseAnimating() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Overrides of the entity's tables ----
    CMouthInfo* GetMouthPart() override { return MouthRecord(); }                             // 11
    bool GetSoundSpatialInfo(SpatializationInfo_t& info) override;                            // 12
    const char* GetClassTypeName() const override { return "C_BaseAnimating"; }               // 13
    const char* GetTypeLabel() const override { return "C_BaseAnimating"; }                   // 16
    datadesc_t* GetPredictionFieldList() override;                                            // 17
    C_BaseAnimating* AsAnimating() override { return this; }                                  // 37
    void UpdateLightEffects() override { ApplyNoInterpolation(); }                            // 55
    void StepFrame() override { StepSimulation(); }                                           // 74
    void GetToolRecordingState(KeyValues* record) override;                                   // 79
    void FinishToolRecord(KeyValues* record) override { ReleaseToolRecordingState(record); }  // 80
    bool ReservedSlot83() override { return AnimationDrivenLocally(); }                       // 83
    void OnModelChanged() override { OnNewModel(); }                                          // 85
    void ResetInterpolation() override { ResetLatched(); }                                    // 86
    bool InterpolateToTime(float time) override { return Interpolate(time); }                 // 87
    void ResetState() override;                                                               // 90
    void SetPredictedState(bool predicted) override;                                          // 102
    uint8_t GetAlphaOverride() override;                                                      // 128

    // Renderable part.
    int32_t GetBodyIndex() override { return m_nBody; }  // 10
    int32_t GetSkinIndex() override { return m_nSkin; }  // 38
    // What the model information says of the model (c_baseanimating_draw.cpp).
    bool NeedsFrameTexture() override;  // 5
    // Draws the studio model unless "r_drawothermodels" is 0; a bone-merged
    // entity draws only once the entity it follows has drawn.
    int32_t DrawModel(int32_t flags) override;  // 9
    bool SetupBones(Matrix3x4* boneToWorld, int32_t maxBones, int32_t boneMask, float currentTime) override;
    int32_t FindAttachment(const char* name) override;
    bool GetAttachmentMatrix(int32_t index, Matrix3x4& matrix) override;
    bool GetAttachmentPose(int32_t index, Vector& origin, QAngle& angles) override {
        return GetAttachmentTransform(index, origin, angles);
    }

    // Networkable part, in the order the update runs them.
    void BeforeDataUpdate(int32_t updateType) override { PreDataUpdate(updateType); }           // 6
    void OnBeforeDataChange(int32_t updateType) override { SaveBeforeDataChange(updateType); }  // 4
    void PostDataUpdate(int32_t updateType) override;                                           // 7
    void OnDataChanged(int32_t updateType) override;                                            // 5
    void OnTransmitStateChanged(int32_t state) override;                                        // 3
    void NetworkRelease() override;                                                             // 1
    NetClassEntry* GetNetClassEntry() override;

    int32_t GetDecalBody() override { return m_nBody; }  // 134

    // Bounds and shadows the renderer and shadow manager ask for.
    void GetDrawBounds(Vector& mins, Vector& maxs) override { GetRenderBounds(mins, maxs); }
    ShadowType_t GetShadowKind() override { return ShadowKind(); }
    bool TraceAgainstShape(const RaySweep& ray, uint32_t mask, TraceResult& trace) override {  // 39
        return TestCollision(ray, mask, trace);
    }
    bool TraceAgainstHitboxes(const RaySweep& ray, uint32_t mask, TraceResult& trace) override {  // 40
        return TestHitboxes(ray, mask, trace);
    }
    // Where a bone-merged entity sits on the entity it follows.
    void GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) override;  // 76

    // ---- Main table, slots 136-168, in this order ----
    virtual void CopyBoneControllers(float* controllers);                   // 136
    virtual float SetBoneControllerValue(int32_t controller, float value);  // 137
    virtual void CopyPoseParameters(float* poseParameters);                 // 138
    virtual void BuildTransformations(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                                      const Matrix3x4& parentTransform, int32_t boneMask,
                                      uint8_t* computedBones);  // 139
    virtual void ApplyRootBoneEffects(Matrix3x4& rootBone);     // 140
    // Ground targets standing on a pusher move with it since the last frame
    // (c_baseanimating_ik.cpp).
    virtual void RefreshIKTargetOwners(float time);  // 141
    // Traces ground targets onto what is below them and snaps attachment
    // targets to nearby entities' attachments (c_baseanimating_ik.cpp).
    virtual void PlaceIKTargets(float time);          // 142
    virtual int32_t DrawStudioModel(int32_t flags);   // 143
    virtual void ApplyMouthPose(CStudioHeader* hdr);  // 144
    using C_BaseEntity::RunAnimationEvents;
    // Fires the client events the cycle passed since the last pass
    // (c_baseanimating_events.cpp).
    virtual void RunAnimationEvents(CStudioHeader* hdr);  // 145
    // Fires one event by id; ids it does not know do nothing.
    virtual void HandleAnimEvent(const Vector& origin, const QAngle& angles, int32_t event,
                                 const char* options);  // 146
    // "<kind word> <attachment name>": an attached muzzle flash; false when
    // the attachment is not found.
    virtual bool MuzzleFlashFromOptions(const char* options, bool firstPerson);  // 147
    virtual void BlendPose(CStudioHeader* hdr, Vector* pos, Quaternion* q, float currentTime,
                           int32_t boneMask);  // 148
    virtual void BlendLayers(CStudioHeader* hdr, Vector* pos, Quaternion* q, const float* poseParameters,
                             float currentTime, int32_t boneMask) {}  // 149
    // A new client ragdoll made from this entity's last two poses, which
    // hides meanwhile; null when none can be made (c_baseanimating_ragdoll.cpp).
    virtual C_BaseAnimating* TurnIntoClientRagdoll(bool copyEntity);  // 150
    // Keeps the pose of `boneCount` bone-to-world matrices relative to each
    // bone's parent (`parentTransform` for root bones).
    virtual void StoreRagdollPose(int32_t boneCount, const Matrix3x4& parentTransform,
                                  const CBoneAccessor& bones);  // 151
    virtual bool FetchRagdollPose() { return false; }           // 152
    // The cycle of a server-animated entity moved on by the time since its
    // animation time, at most 0.2 s a step (clientsideanimation.cpp).
    virtual void AdvanceCycleByTime();  // 153
    // Moves the cycle on by interval seconds (0: since the animation time)
    // and returns the interval used; the first advance only stamps the time.
    virtual float AdvanceCycle(float interval);                                                      // 154
    virtual float SequenceCycleRate(int32_t sequence);                                               // 155
    virtual void RunClientSideAnimation();                                                           // 156
    virtual bool WantsClientSideUpdate() { return true; }                                            // 157
    virtual bool SequenceHasFinished() const { return m_bSequenceFinished != 0; }                    // 158
    virtual void AdjustRenderPosition(Vector& position) {}                                           // 159
    virtual void BumpMuzzleFlashParity() { m_nMuzzleFlashParity = (m_nMuzzleFlashParity + 1) & 3; }  // 160
    // A short dynamic light at attachment 1 (c_baseanimating_events.cpp).
    virtual void MuzzleFlashLight();                                                      // 161
    virtual void StoreCycleLatch(float cycle) {}                                          // 162
    virtual float CycleLatch() { return -1.0f; }                                          // 163
    virtual bool BonesAtTime(Matrix3x4* out, float time);                                 // 164
    virtual bool BonesAtTimeKeepCache(Matrix3x4* out, float time);                        // 165
    virtual void AdjustAttachment(int32_t attachment, Vector& origin, QAngle& angles) {}  // 166
    virtual bool IsViewModelEntity() { return false; }                                    // 167
    virtual bool SetupAttachmentBones();                                                  // 168

    // ---- Client-side animation (clientsideanimation.cpp) ----
    // The client advances this entity's cycle from now on.
    void UseClientSideAnimation();
    // The list entry's flags and the sequence fade follow a sequence change.
    void RefreshClientSideEntry();
    void LeaveClientSideList();

    // ---- Model and header ----
    CStudioHeader* GetStudioHeader();
    CStudioHeader* OnNewModel();
    CMouthInfo* MouthRecord() { return &m_mouth; }

    // ---- Sequences ----
    int32_t GetSequence() const { return m_nSequence; }
    float GetCycle() const { return m_flCycle; }
    void ChangeSequence(int32_t sequence);
    void ResetSequenceTiming();
    void ChangeCycle(float cycle);
    int32_t SelectWeightedSequence(int32_t activity);
    // The sequence that bridges `current` to `goal` in the model's
    // transition graph: `goal` itself when none is needed or none exists.
    // `direction` (in/out, optional) is negative when the bridge plays
    // backwards.
    int32_t FindTransitionSequence(int32_t current, int32_t goal, int32_t* direction = nullptr);
    int32_t FindSequence(const char* label);
    int32_t ActivityOfSequence(int32_t sequence);
    bool IsSequenceLooping(int32_t sequence);
    int32_t FindActivitySequence(int32_t activity, int32_t* weight = nullptr);
    // Seconds for one cycle; 0.1 for a sequence the model lacks.
    virtual float SequenceDuration(int32_t sequence);
    float SequenceMoveDistance(int32_t sequence);
    float SequenceGroundSpeed(int32_t sequence);

    // ---- Pose parameters and controllers ----
    int32_t FindPoseParameter(const char* name);
    float SetPoseParameter(int32_t parameter, float value);
    float SetPoseParameter(const char* name, float value);
    bool PoseParameterLimits(int32_t parameter, float& start, float& end);
    int32_t FlexControllerCount();
    const char* FlexControllerName(int32_t controller);

    // The step sound of the surface under the "LeftFoot" or "RightFoot"
    // attachment, at a volume 0..1.
    void SurfaceFootstep(bool left, float volume);

    // ---- Attachments and bones ----
    int32_t FindBone(const char* name);
    bool GetAttachmentTransform(int32_t index, Vector& origin, QAngle& angles);
    bool AttachmentLocalMatrix(int32_t index, Matrix3x4& local);
    bool GetAttachmentOriginAngles(int32_t index, Vector& origin, QAngle& angles);
    bool SetAttachment(int32_t index, const Vector& origin, const QAngle& angles);
    CBoneCache* GetBoneCache(CStudioHeader* hdr);
    void GetBoneTransform(int32_t bone, Vector& origin, QAngle& angles);
    void SetBoneMatrix(int32_t bone, const Matrix3x4& matrix);
    void InvalidateBoneCache();
    int32_t GetEyeAttachment() const { return m_iEyeAttachment; }
    // The hitbox set m_nHitboxSet names; a null view (no hitboxes) when the
    // model has no such set.
    StudioHitboxSet HitboxSetInUse();

    // ---- Bounds, shadows and hitboxes ----
    // The model's view box (its hull box when the view box is all zero)
    // widened by the playing sequence's box; zero without a model, a usable
    // header or a sequence.
    // Virtual: entities with animation layers widen the bounds by the
    // layers' sequences.
    virtual void GetRenderBounds(Vector& mins, Vector& maxs);
    // 0 no shadow, 2 a fixed-shape shadow, 3 one rendered from the pose.
    ShadowType_t ShadowKind();
    // Points `out[bone]` at each cached bone matrix of the hitbox bone cache
    // (null for bones not cached). `out` holds at least the model's bone
    // count; the matrices are only 2-byte aligned, so read them with
    // CBoneCache::ReadMatrix. False without a model or hitboxes.
    bool GetHitboxBoneMatrices(const uint8_t** out);
    // Box around every hitbox of the set in use, in world space; false
    // (outputs untouched) without a header or hitboxes, or when no hitbox's
    // bone could be placed.
    bool HitboxWorldBox(Vector& mins, Vector& maxs);
    // The same in the entity's own frame.
    bool HitboxEntityBox(Vector& mins, Vector& maxs);
    // A line against the hitboxes for entities with the custom ray test; a
    // box sweep for those with the custom box test, which always counts as
    // handled. False when the entity leaves the trace to its bounding box.
    bool TestCollision(const RaySweep& ray, uint32_t mask, TraceResult& trace);
    // False without hitboxes or for a box sweep; otherwise true, with the
    // trace filled when a hitbox was hit.
    bool TestHitboxes(const RaySweep& ray, uint32_t mask, TraceResult& trace);

    // ---- Data change hooks ----
    void PreDataUpdate(int32_t updateType);
    void SaveBeforeDataChange(int32_t updateType);

    // ---- Interpolation ----
    bool Interpolate(float currentTime);
    void ResetLatched();
    void ApplyNoInterpolation();
    bool AnimationDrivenLocally();
    void StepSimulation();

    // ---- Tools and ropes ----
    void ReleaseToolRecordingState(KeyValues* record);
    CBoneList* RecordBones(CStudioHeader* hdr);
    void CreateModelRopes();
    void ReleaseModelRopes();
    int32_t RopeCount() const { return m_Ropes.Count(); }

    // ---- Ragdolls (c_baseanimating_ragdoll.cpp) ----
    // Deletes the ragdoll and puts the collision box from before it back.
    void ClearRagdoll();
    bool IsShowingRagdoll() const { return m_pRagdoll && m_nRenderFX == kRenderFxRagdoll; }
    // Place, rotation and collision box follow the simulated ragdoll.
    void SyncToRagdoll();
    // The pose of a server ragdoll that goes away, for this entity (same
    // model) to blend back into animation from.
    void CaptureServerRagdollPose(C_BaseAnimating* serverRagdoll);
    // The last step of BlendPose: animation takes over from a stored
    // ragdoll pose over kRagdollBlendSeconds.
    void BlendFromRagdollPose(CStudioHeader* hdr, Vector* pos, Quaternion* q, float currentTime);
    // Render effect 23 starts and ends the client ragdoll (OnDataChanged).
    void UpdateRagdollState();

    // Showing a ragdoll, the entity draws and collides where it lies.
    const Vector& GetRenderPosition() override;
    const QAngle& GetRenderRotation() override;
    void DravixUpdate(IPhysicsObject* object) override;                           // 53
    int32_t DravixListObjects(IPhysicsObject** list, int32_t capacity) override;  // 54
    int32_t GetCollisionResponse() override;                                      // 82

    // Forwards to the module's UpdateClientSideAnimations.
    static void UpdateClientSideAnimations();

    // ---- Module-wide bone access and counter ----
    // Sets both flags and empties the stack.
    static void SetBoneAccess(bool normalModels, bool viewModels);
    // Saves the current flags and sets new ones for a stretch of work that
    // needs bones; the pop restores the saved ones. The tag names the
    // caller. A full stack ignores the push, an empty one the pop.
    static void PushBoneAccess(bool normalModels, bool viewModels, const char* tag);
    static void PopBoneAccess(const char* tag);
    static void PushBoneAccessFlags(bool normalModels, bool viewModels, const char* tag) {
        PushBoneAccess(normalModels, viewModels, tag);
    }
    static void PopBoneAccessFlags(const char* tag) { PopBoneAccess(tag); }
    static bool NormalModelBonesAllowed();
    static bool ViewModelBonesAllowed();
    static int32_t BoneAccessDepth();
    // Every animated entity rebuilds its bones on next use.
    static void BumpBoneSetupCounter();
    static uint32_t BoneSetupCounter();
    // The frame stages' older names.
    static void SetBoneAccessFlags(bool normalModels, bool viewModels) {
        SetBoneAccess(normalModels, viewModels);
    }
    static void AdvanceBoneGeneration() { BumpBoneSetupCounter(); }
    static uint32_t BoneGeneration() { return BoneSetupCounter(); }

    // ---- Fields, in this order ----
    CRagdoll* m_pRagdoll = nullptr;  // owned
    int32_t m_nSkin = 0;
    int32_t m_nBody = 0;
    int32_t m_nHitboxSet = 0;
    SequenceTransitionList m_SequenceTransitioner;
    CIKPoseSolver* m_pIk = nullptr;  // owned; created by bone setup
    int32_t m_iEyeAttachment = 0;    // 1-based, 0 when the model has no "eyes"
    float m_flPlaybackRate = 1.0f;
    uint8_t m_bFetchingRagdollPose = 0;
    RagdollInfo_t* m_pRagdollInfo = nullptr;  // owned
    int32_t m_iMostRecentModelBoneCounter = -1;
    int32_t m_iPrevBoneMask = 0;         // bones asked in the previous counter period
    int32_t m_iAccumulatedBoneMask = 0;  // bones asked in this one
    CBoneAccessor m_BoneAccessor;
    int32_t m_ClientSideAnimationListHandle = -1;  // index in the client-side list; -1 when absent
    uint8_t m_bClientSideFrameReset = 0;
    float m_fadeMinDist = 0.0f;
    float m_fadeMaxDist = 0.0f;
    float m_flFadeScale = 0.0f;
    float m_flGroundSpeed = 0.0f;  // units/s of the sequence's linear motion
    int32_t m_nReservedTiming = 0;
    uint8_t m_bSequenceFinished = 0;  // the cycle wrapped or clamped
    Vector m_vecForce;
    int32_t m_nForceBone = 0;
    CMouthInfo m_mouth;
    float m_flModelWidthScale = 1.0f;
    float m_flPoseParameter[kPoseParameters] = {};  // encoded 0..1
    CInterpolatedVarArray<float, kPoseParameters> m_iv_flPoseParameter{
        "C_BaseAnimating::m_iv_flPoseParameter"};
    int32_t m_nPrevSequence = -1;
    int32_t m_nRestoreSequence = -1;
    CUtlLinkedList<C_BaseEntity*, uint16_t> m_Ropes;  // not owned; released, not deleted
    float m_flPrevEventCycle = 0.0f;
    int32_t m_nEventSequence = -1;
    float m_flEncodedController[kBoneControllers] = {};  // encoded 0..1
    CInterpolatedVarArray<float, kBoneControllers> m_iv_flEncodedController{
        "C_BaseAnimating::m_iv_flEncodedController"};
    uint8_t m_bClientSideAnimation = 0;
    uint8_t m_bLastClientSideFrameReset = 0;
    int32_t m_nNewSequenceParity = 0;  // 3 bits
    int32_t m_nResetEventsParity = 0;  // 3 bits
    int32_t m_nPrevNewSequenceParity = -1;
    int32_t m_nPrevResetEventsParity = -1;
    uint8_t m_builtRagdoll = 0;
    Vector m_vecPreRagdollMins;
    Vector m_vecPreRagdollMaxs;
    int32_t m_nSequence = 0;
    float m_flCycle = 0.0f;  // 0..1 through the sequence
    CInterpolatedVar<float> m_iv_flCycle{"C_BaseAnimating::m_iv_flCycle"};
    float m_flOldCycle = 0.0f;
    int32_t m_nOldSequence = 0;
    CFollowBoneMap* m_pBoneMergeCache = nullptr;  // owned; while EF_BONEMERGE is set
    CUtlVector<Matrix3x4> m_CachedBoneData;       // one bone-to-world matrix per model bone
    uint32_t m_hitboxBoneCacheHandle = 0;         // bone cache store handle; 0: none
    struct AttachmentData {
        Vector origin;
        QAngle angles;
    };
    CUtlVector<AttachmentData> m_Attachments;
    EHandle m_hLightingOrigin;
    EHandle m_hLightingOriginRelative;
    uint8_t m_nMuzzleFlashParity = 0;  // 2 bits
    uint8_t m_nOldMuzzleFlashParity = 0;
    CStudioHeader* m_pStudioHdr = nullptr;  // owned

    // Set by OnNewModel, read and cleared by OnDataChanged: the model the
    // update's index named differs from the one drawn before.
    uint8_t m_bModelChangedSinceUpdate = 0;
    // The shown ragdoll's origin, kept for the render position's reference.
    Vector m_vecRagdollRenderOrigin;

protected:
    static bool IsValidSequence(CStudioHeader* hdr, int32_t sequence);
    // Lists the entity (flags 0, then refreshed) unless it already is.
    void JoinClientSideList();
    // Frees the bone merge cache and the bone cache entry.
    void ReleaseBoneCaches();
    // Registers the three interpolated fields again, or removes them, as
    // prediction and the model allow.
    void UpdateRelevantInterpolatedVars();
};

// The footstep sound-script format ("%s.FootstepLeft" and so on) for a
// horizontal velocity: running above 150 units/s.
const char* FootstepSoundFormat(bool left, const Vector& velocity);

// The muzzle-flash kind a word names (letter case ignored); 0 for others.
int32_t MuzzleFlashKindOfWord(const char* word);

// "PrecacheBaseAnimating": the fire sprite client effects draw with
// ("sprites/fire"), referenced from precache to release; an error material
// is not held.
void PrecacheBaseAnimating_Precache();
void PrecacheBaseAnimating_Release();
bool PrecacheBaseAnimating_Held();
