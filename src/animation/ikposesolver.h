// The inverse-kinematics state of one animated entity.
//
// Each bone setup binds the model for the frame (BeginFrame), lets pose
// accumulation hand it rules per chain, turns the rules into targets
// (RefreshTargets), leaves the entity to move targets onto the world, and
// solves the chains (SolveChains). Targets keep a latch across frames: a
// planted foot stays where it was planted while its rule says so, and is
// let go smoothly. Locks (of the model and of sequences) pin a chain's end
// bone where the running pose had it before a sequence was mixed in.
#pragma once
#include <cstdint>

#include "animation/studio.h"
#include "animation/studio_ikrules.h"
#include "animation/studio_pose.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"

// One IK target: what the rules of this frame ask of one target slot, where
// the reference is to be, and the latch carried from frame to frame. The
// "reference" is the point a rule measures its end bone from (the ground
// contact, an attachment); the end bone sits at reference x offset.
struct IKTargetState {
    // The rule that drives the target.
    int32_t chain = -1;                // -1 until a rule drives the target
    int32_t type = 0;                  // studio::ikrule::kGround or kAttachmentRule
    const char* attachment = nullptr;  // attachment rules: a name inside the model; null otherwise

    // End bone relative to the reference.
    Vector offsetPos;
    Quaternion offsetQ{0.0f, 0.0f, 0.0f, 1.0f};

    // The reference's world transform implied by the animated pose.
    Vector idealPos;
    Quaternion idealQ{0.0f, 0.0f, 0.0f, 1.0f};

    float latchAmount = 0.0f;  // 1 fully latched, 0 .. 1 while letting go
    float releaseRamp = 0.0f;  // 0 before the rule's tail, 1 at its end
    float height = 0.0f;       // units the ground is searched above and below
    float floor = 0.0f;        // units of the reference above the ground
    float radius = 0.0f;       // units of the foot's footprint
    float reserved = 0.0f;     // read by nothing
    float weight = 0.0f;       // the target is active above 0

    // Where the reference is to be this frame.
    Vector pos;
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};

    // World points between which ground is searched for.
    Vector closest;
    Vector farthest;
    Vector lowest;

    bool needsLatch = false;
    bool hasLatch = false;
    float prevLatchAmount = 0.0f;
    int32_t prevFrameCounter = 0;  // -9999 after ResetTargetHistory

    // A moving platform the target stands on.
    int32_t ownerIndex = -1;  // entity index; -1 none
    Vector ownerOrigin;
    QAngle ownerAngles;

    // The planted reference in world space, and how far it lies from where
    // the animation puts the reference (kept while letting go).
    Vector latchedPos;
    Quaternion latchedQ{0.0f, 0.0f, 0.0f, 1.0f};
    Vector latchOffsetPos;
    Quaternion latchOffsetQ{0.0f, 0.0f, 0.0f, 1.0f};

    // Seconds (the context's clock) the target was last found out of the
    // leg's reach or over-twisted; a release rule is ramped in from then.
    // Starts far in the past: a target never found so asks for no release,
    // whatever the clock reads at level start.
    static constexpr float kNeverUnreachable = -1000.0f;
    float unreachableTime = kNeverUnreachable;
    float releaseUpdateTime = 0.0f;
    float autoRelease = 0.0f;  // 0 .. 1
    bool autoReleaseActive = false;

    // Setters of the entity's ground and attachment placement.
    void BindOwner(int32_t index, const Vector& origin, const QAngle& angles);
    void UnbindOwner();
    // Carries the latch along with the owner moving from the bound transform
    // to this one.
    void FollowOwner(const Vector& origin, const QAngle& angles);
    void PlaceAt(const Vector& position);
    void OrientByAngles(const QAngle& angles);
    // Tilts the current rotation onto the ground plane of normal `n`.
    void OrientToNormal(const Vector& n);
    // Sets the position on the ground and lowers the height on a slope so the
    // footprint's downhill edge still reaches it.
    void PlaceOnGround(const Vector& position, const Vector& n);
    bool HasWeight() const { return weight > 0.0f; }
    // Lets the limb follow the animation again.
    void DropLatch();
};

class CIKPoseSolver {
public:
    CIKPoseSolver() = default;
    CIKPoseSolver(const CIKPoseSolver&) = delete;
    CIKPoseSolver& operator=(const CIKPoseSolver&) = delete;

    // Binds the model for one frame: its root transform from angles and
    // origin, the time, the frame counter and the bones to work on. Empties
    // the chains' rule lists; the first frame of a model with chains creates
    // the targets. Locks are left alone.
    void BeginFrame(CStudioHeader* hdr, const QAngle& angles, const Vector& origin, float time,
                    int32_t frameCounter, int32_t boneMask);
    // The same with the entity's transform already built, as bone setup has it.
    void BeginFrame(CStudioHeader* hdr, const Matrix3x4& root, float time, int32_t frameCounter,
                    int32_t boneMask);
    // Forgets every target's last update, which drops its latch next frame.
    void ResetTargetHistory();

    // Gathers a sequence's IK rules at a cycle and weight into the chains'
    // lists: a rule at full weight replaces what the chain held.
    void CollectSequenceRules(const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                              const float* poseParameters, float weight);

    // Turns the collected rules into targets against the pose (`pos`, `q`),
    // building the bones it reads into `boneToWorld` and marking them in
    // `computed`.
    void RefreshTargets(const Vector* pos, const Quaternion* q, Matrix3x4* boneToWorld,
                        StudioBoneBits& computed);
    // Solves every chain a rule or target pulls on; rewrites the three
    // bones' world matrices and local transforms of each solved chain.
    // Bone setup builds its matrices from the solved world transforms and
    // never reads the solved bones' locals again; it passes false and the
    // locals of hip, knee and end bone are left as they were.
    void SolveChains(Vector* pos, Quaternion* q, Matrix3x4* boneToWorld, StudioBoneBits& computed,
                     bool writeLocals = true);

    // Notes where the locked chains' end bones stand in the running pose.
    // Each record is undone by the matching apply: records nest (a sequence
    // mixed inside another's layers), applies come back in reverse order.
    void RecordModelLocks(const Vector* pos, const Quaternion* q);
    void RecordSequenceLocks(const StudioSequenceDesc& seqdesc, const Vector* pos, const Quaternion* q);
    // Puts the locked chains' end bones back where they were recorded.
    void ApplyModelLocks(Vector* pos, Quaternion* q);
    void ApplySequenceLocks(const StudioSequenceDesc& seqdesc, Vector* pos, Quaternion* q);

    // Rules collected for a chain (empty for a chain outside the model).
    const CUtlVector<IKActiveRule>& ChainRules(int32_t chain) const;
    const CUtlVector<IKActiveRule>& LockRules() const { return m_lockRules; }
    // Target slots: none, or studio::ikrule::kMaxTargets once a model with
    // chains was bound.
    int32_t TargetCount() const { return m_targets.Count(); }
    // The leading slots a rule has named or a caller was handed for writing
    // since the targets were made; the slots past them carry no weight.
    int32_t UsedTargetCount() const { return m_usedTargets; }
    // A slot handed out for writing counts as used from then on.
    IKTargetState& Target(int32_t i) {
        if (i >= m_usedTargets) m_usedTargets = i + 1;
        return m_targets[i];
    }
    const IKTargetState& Target(int32_t i) const { return m_targets[i]; }

    CStudioHeader* StudioHeader() const { return m_pStudioHdr; }
    const Matrix3x4& RootTransform() const { return m_root; }
    int32_t FrameCounter() const { return m_iFrameCounter; }
    float Time() const { return m_flTime; }
    int32_t BoneMask() const { return m_iBoneMask; }

private:
    // What the solve reads of one chain every frame, read from the model once.
    struct ChainLinks {
        int32_t bones[studio::ikchain::kLinks];  // hip, knee, end bone
        Vector bend;                             // the hip link's ideal bending direction
        int32_t endFlags;                        // the end bone's used-by flags; 0 outside the model
        bool valid;                              // all three bones lie inside the model
    };

    void CreateTargets();
    void NoteTargetUse(int32_t slot) {
        if (slot >= m_usedTargets && slot < m_targets.Count()) m_usedTargets = slot + 1;
    }
    // The bound model's chains, read again only when another model (or the
    // same one after the model cache moved on) is bound.
    const ChainLinks* Links() {
        const CStudioHeader* hdr = m_pStudioHdr;
        if (hdr->Header().Base() == m_linksModel && hdr->BoundSerial() == m_linksSerial &&
            hdr->BoneCount() == m_linksBones && m_chainCount == m_linksChains)
            return m_links;
        return ReadLinks();
    }
    const ChainLinks* ReadLinks();
    // The chain's end bone shares a bit with the frame's bone mask.
    bool ChainInMask(const ChainLinks* links, int32_t chain) const {
        return chain >= 0 && chain < m_chainCount && (links[chain].endFlags & m_iBoneMask) != 0;
    }
    // Adds a release rule for each target recently found out of reach.
    void AutoIKRelease();
    // Lock rules from the pose with the context's root transform: the
    // sequence's locks, or the model's when `seqdesc` is null.
    void RecordLocks(const StudioSequenceDesc* seqdesc, const Vector* pos, const Quaternion* q);
    void ApplyLocks(const StudioSequenceDesc* seqdesc, Vector* pos, Quaternion* q);

    CUtlVector<IKTargetState> m_targets;
    CStudioHeader* m_pStudioHdr = nullptr;  // borrowed for the frame
    // One list per chain; kept allocated from frame to frame.
    CUtlVector<IKActiveRule> m_chainRules[studio::ikrule::kMaxChains];
    CUtlVector<IKActiveRule> m_lockRules;
    Matrix3x4 m_root;
    int32_t m_iFrameCounter = -1;
    float m_flTime = -1.0f;  // seconds
    int32_t m_iBoneMask = 0;
    int32_t m_chainCount = 0;  // chains of the bound model, at most kMaxChains
    int32_t m_usedTargets = 0;
    // Made and not refreshed yet: every slot still takes its first reset.
    bool m_targetsPristine = false;

    ChainLinks m_links[studio::ikrule::kMaxChains];
    // The model the links were read from: its bytes, the serial it was bound
    // under, its bone and chain counts.
    const uint8_t* m_linksModel = nullptr;
    uint32_t m_linksSerial = 0;
    int32_t m_linksBones = -1;
    int32_t m_linksChains = -1;
};
