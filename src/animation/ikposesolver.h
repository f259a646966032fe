// The inverse-kinematics state of one animated entity. Pose accumulation
// hands it rules and locks: rules are kept per chain, locks in one list.
// Turning them into targets and solving the chains is not built yet, so the
// apply operations leave the pose as it is.
#pragma once
#include <cstdint>

#include "animation/studio.h"
#include "animation/studio_ikrules.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"

class CIKPoseSolver {
public:
    CIKPoseSolver() = default;

    // Binds the model for one frame: its root transform from angles and
    // origin, the time, the frame counter and the bones to work on.
    void BeginFrame(CStudioHeader* hdr, const QAngle& angles, const Vector& origin, float time,
                    int32_t frameCounter, int32_t boneMask);

    // Gathers a sequence's IK rules at a cycle and weight into the chains'
    // lists: a rule at full weight replaces what the chain held.
    void CollectSequenceRules(const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                              const float* poseParameters, float weight);
    // Notes where the locked chains' end bones stand in the running pose.
    void RecordModelLocks(const Vector* pos, const Quaternion* q);
    void RecordSequenceLocks(const StudioSequenceDesc& seqdesc, const Vector* pos, const Quaternion* q);
    // Puts the locked chains' end bones back where they were recorded.
    void ApplyModelLocks(Vector* pos, Quaternion* q);
    void ApplySequenceLocks(const StudioSequenceDesc& seqdesc, Vector* pos, Quaternion* q);

    // Rules collected for a chain (empty for a chain outside the model).
    const CUtlVector<IKActiveRule>& ChainRules(int32_t chain) const;
    const CUtlVector<IKActiveRule>& LockRules() const { return m_lockRules; }
    // Target slots; created (all empty) with the first collected rule.
    int32_t TargetCount() const { return m_targetCount; }

private:
    // Lock rules from the pose with the context's root transform: the
    // sequence's locks, or the model's when `seqdesc` is null.
    void RecordLocks(const StudioSequenceDesc* seqdesc, const Vector* pos, const Quaternion* q);

    CStudioHeader* m_pStudioHdr = nullptr;
    Matrix3x4 m_root;
    int32_t m_iFrameCounter = -1;
    float m_flTime = -1.0f;
    int32_t m_iBoneMask = 0;
    int32_t m_targetCount = 0;
    CUtlVector<IKActiveRule> m_chainRules[studio::ikrule::kMaxChains];
    CUtlVector<IKActiveRule> m_lockRules;
};
