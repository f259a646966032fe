// The inverse-kinematics state of one animated entity. Pose accumulation
// hands it rules and locks through the operations below; solving them is
// not built yet, so every operation leaves the pose as it is.
#pragma once
#include <cstdint>

#include "math/matrix.h"

class CStudioHeader;
class StudioSequenceDesc;

class CIKPoseSolver {
public:
    CIKPoseSolver() = default;

    // Binds the model for one frame: its root transform from angles and
    // origin, the time, the frame counter and the bones to work on.
    void BeginFrame(const CStudioHeader* hdr, const QAngle& angles, const Vector& origin, float time,
                    int32_t frameCounter, int32_t boneMask);

    // Gathers a sequence's IK rules at a cycle and weight.
    void CollectSequenceRules(const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                              const float* poseParameters, float weight);
    // Notes where the locked chains' end bones stand in the running pose.
    void RecordModelLocks(const Vector* pos, const Quaternion* q);
    void RecordSequenceLocks(const StudioSequenceDesc& seqdesc, const Vector* pos, const Quaternion* q);
    // Puts the locked chains' end bones back where they were recorded.
    void ApplyModelLocks(Vector* pos, Quaternion* q);
    void ApplySequenceLocks(const StudioSequenceDesc& seqdesc, Vector* pos, Quaternion* q);

private:
    const CStudioHeader* m_pStudioHdr = nullptr;
    int32_t m_iFrameCounter = -1;
    float m_flTime = -1.0f;
    int32_t m_iBoneMask = 0;
};
