#include "animation/ikposesolver.h"

void CIKPoseSolver::BeginFrame(const CStudioHeader* hdr, const QAngle&, const Vector&, float time,
                               int32_t frameCounter, int32_t boneMask) {
    m_pStudioHdr = hdr;
    m_flTime = time;
    m_iFrameCounter = frameCounter;
    m_iBoneMask = boneMask;
}

void CIKPoseSolver::CollectSequenceRules(const StudioSequenceDesc&, int32_t, float, const float*, float) {}
void CIKPoseSolver::RecordModelLocks(const Vector*, const Quaternion*) {}
void CIKPoseSolver::RecordSequenceLocks(const StudioSequenceDesc&, const Vector*, const Quaternion*) {}
void CIKPoseSolver::ApplyModelLocks(Vector*, Quaternion*) {}
void CIKPoseSolver::ApplySequenceLocks(const StudioSequenceDesc&, Vector*, Quaternion*) {}
