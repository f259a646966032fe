#include "animation/ikposesolver.h"

#include <cmath>

#include "animation/studio_pose.h"

using namespace studio;

namespace {

// A bone shares a bit with the mask through its used-by flags.
bool BoneInMask(CStudioHeader* hdr, int32_t bone, int32_t mask) {
    return bone >= 0 && bone < hdr->BoneCount() && (hdr->Bone(bone).Flags() & mask) != 0;
}

// The chain's end bone (its third link); -1 for a chain outside the model.
int32_t ChainEndBone(CStudioHeader* hdr, int32_t chain) {
    if (chain < 0 || chain >= hdr->Header().NumIKChains() || chain >= ikrule::kMaxChains) return -1;
    return hdr->Header().IKChain(chain).Link(ikchain::kLinks - 1).Bone();
}

}  // namespace

void CIKPoseSolver::BeginFrame(CStudioHeader* hdr, const QAngle& angles, const Vector& origin, float time,
                               int32_t frameCounter, int32_t boneMask) {
    m_pStudioHdr = hdr;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, m_root);
    m_flTime = time;
    m_iFrameCounter = frameCounter;
    m_iBoneMask = boneMask;
    // Lists keep their memory from frame to frame.
    for (CUtlVector<IKActiveRule>& rules : m_chainRules) rules.RemoveAll();
    m_lockRules.RemoveAll();
}

const CUtlVector<IKActiveRule>& CIKPoseSolver::ChainRules(int32_t chain) const {
    static const CUtlVector<IKActiveRule> s_none;
    return chain >= 0 && chain < ikrule::kMaxChains ? m_chainRules[chain] : s_none;
}

void CIKPoseSolver::CollectSequenceRules(const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                                         const float* poseParameters, float weight) {
    CStudioHeader* hdr = m_pStudioHdr;
    if (!hdr || seqdesc.NumIKRules() <= 0) return;
    const float commit = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);

    if (seqdesc.Flags() & seq::kRealtime) {
        const float cycles = Studio_CyclesPerSecond(hdr, seqdesc, sequence, poseParameters) * m_flTime;
        cycle = cycles - std::trunc(cycles);
    } else if (cycle < 0.0f || cycle >= 1.0f) {
        if (seqdesc.Flags() & seq::kLooping)
            cycle -= std::floor(cycle);
        else
            cycle = cycle < 0.0f ? 0.0f : 0.9999f;
    }

    StudioAnimDesc animations[4];
    float weights[4];
    Studio_SequenceAnimations(hdr, seqdesc, sequence, poseParameters, animations, weights);

    for (int32_t r = 0; r < seqdesc.NumIKRules(); ++r) {
        IKActiveRule rule;
        if (!Studio_BuildIKRule(hdr, seqdesc, sequence, cycle, r, poseParameters, animations, weights, rule))
            continue;
        // A rule of an included model may name a chain this model lacks.
        if (!BoneInMask(hdr, ChainEndBone(hdr, rule.chain), m_iBoneMask)) continue;
        if (rule.bone != -1 && !BoneInMask(hdr, rule.bone, m_iBoneMask)) continue;

        if (m_targets.Count() == 0) CreateTargets();

        rule.commit = commit;
        CUtlVector<IKActiveRule>& list = m_chainRules[rule.chain];
        if (rule.weight * rule.commit > 0.999f && rule.type != ikrule::kUnlatch) {
            // A rule at full strength overrides whatever earlier sequences
            // asked of the chain; a full release leaves it free.
            list.RemoveAll();
            if (rule.type == ikrule::kRelease) continue;
        }
        list.Append(rule);
    }
}

void CIKPoseSolver::RecordLocks(const StudioSequenceDesc* seqdesc, const Vector* pos, const Quaternion* q) {
    CStudioHeader* hdr = m_pStudioHdr;
    if (!hdr) return;
    const int32_t count = seqdesc ? seqdesc->NumIKLocks() : hdr->IKLockCount();
    if (count <= 0) return;
    Matrix3x4 world[kMaxBones];
    StudioBoneBits computed;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = m_lockRules.Append(IKActiveRule{});
        const StudioIKLock lock = seqdesc ? seqdesc->IKLock(i) : hdr->IKLock(i);
        if (!lock.IsValid()) continue;
        const int32_t chain = lock.Chain();
        const int32_t endBone = ChainEndBone(hdr, chain);
        if (!BoneInMask(hdr, endBone, m_iBoneMask)) continue;

        Studio_BoneChainToWorld(hdr, m_root, pos, q, endBone, world, computed);
        IKActiveRule& rule = m_lockRules[at];
        rule.type = ikrule::kLock;
        rule.chain = chain;
        rule.slot = i;
        Matrix3x4_ToQuaternionAndOrigin(world[endBone], rule.q, rule.pos);

        const StudioIKChain desc = hdr->Header().IKChain(chain);
        const Vector bend = desc.Link(0).IdealBendingDirection();
        if (bend.x != 0.0f || bend.y != 0.0f || bend.z != 0.0f) {
            // Model data does not promise the hip and knee lie on the end
            // bone's parent path, so their matrices are built on their own.
            Studio_BoneChainToWorld(hdr, m_root, pos, q, desc.Link(0).Bone(), world, computed);
            Studio_BoneChainToWorld(hdr, m_root, pos, q, desc.Link(1).Bone(), world, computed);
            Matrix3x4_RotateVector(bend, world[desc.Link(0).Bone()], rule.kneeDir);
            Matrix3x4_GetColumn(world[desc.Link(1).Bone()], 3, rule.kneePos);
        }
    }
}

void CIKPoseSolver::RecordModelLocks(const Vector* pos, const Quaternion* q) { RecordLocks(nullptr, pos, q); }
void CIKPoseSolver::RecordSequenceLocks(const StudioSequenceDesc& seqdesc, const Vector* pos,
                                        const Quaternion* q) {
    RecordLocks(&seqdesc, pos, q);
}
void CIKPoseSolver::ApplyModelLocks(Vector*, Quaternion*) {}
void CIKPoseSolver::ApplySequenceLocks(const StudioSequenceDesc&, Vector*, Quaternion*) {}
void CIKPoseSolver::CreateTargets() {
    m_targets.RemoveAll();
    m_targets.InsertRunBefore(0, ikrule::kMaxTargets);
    ResetTargetHistory();
}
void CIKPoseSolver::ResetTargetHistory() {
    for (IKTargetState& t : m_targets) t.prevFrameCounter = -9999;
}
void CIKPoseSolver::RefreshTargets(const Vector*, const Quaternion*, Matrix3x4*, StudioBoneBits&) {}
void CIKPoseSolver::SolveChains(Vector*, Quaternion*, Matrix3x4*, StudioBoneBits&) {}
void CIKPoseSolver::AutoIKRelease() {}
void CIKPoseSolver::ApplyLocks(const StudioSequenceDesc*, Vector*, Quaternion*) {}

void IKTargetState::BindOwner(int32_t, const Vector&, const QAngle&) {}
void IKTargetState::UnbindOwner() {}
void IKTargetState::FollowOwner(const Vector&, const QAngle&) {}
void IKTargetState::PlaceAt(const Vector&) {}
void IKTargetState::OrientByAngles(const QAngle&) {}
void IKTargetState::OrientToNormal(const Vector&) {}
void IKTargetState::PlaceOnGround(const Vector&, const Vector&) {}
void IKTargetState::DropLatch() {}
