#include "animation/ikposesolver.h"

#include <cmath>

#include "animation/studio_iksolve.h"
#include "animation/studio_pose.h"
#include "plinth/dbg.h"

namespace {

// A bone shares a bit with the mask through its used-by flags.
bool BoneInMask(CStudioHeader* hdr, int32_t bone, int32_t mask) {
    return bone >= 0 && bone < hdr->BoneCount() && (hdr->Bone(bone).Flags() & mask) != 0;
}

// The chain's end bone (its third link); -1 for a chain outside the model.
int32_t ChainEndBone(CStudioHeader* hdr, int32_t chain) {
    if (chain < 0 || chain >= hdr->Header().NumIKChains() || chain >= studio::ikrule::kMaxChains) return -1;
    return hdr->Header().IKChain(chain).Link(studio::ikchain::kLinks - 1).Bone();
}

// What ResetTargetHistory leaves as a target's last update: far enough back
// that the next update sees a gap.
constexpr int32_t kNoPreviousUpdate = -9999;
// Seconds a release rule takes to ramp fully in (and out again).
constexpr float kAutoReleaseRampRate = 4.0f;
// An unreachable target keeps its release ramping in this long...
constexpr float kAutoReleaseHold = 0.25f;
// ...and a release starts only this soon after the target was found so.
constexpr float kAutoReleaseStart = 0.5f;
// A latch held more strongly than this is checked for reach and twist.
constexpr float kReachCheckLatch = 0.2f;
// A planted foot further than this share of the leg's length from the hip
// is out of reach.
constexpr float kReachShare = 0.95f;
// A latch offset whose rotation gives 2|w| - 1 below this twists the
// foot too far from the animation.
constexpr float kMaxTwist = 0.707f;
// Cross products shorter than this give no axis.
constexpr float kMinAxisLength = 1e-4f;
// Ground steeper than this (normal z, cos 45 degrees) is treated as a
// 45-degree slope.
constexpr float kSlopeLimit = 0.707f;
// Ground search points: the near end stays a little off the folded leg, the
// far end a little short of the straight one.
constexpr float kClosestScale = 1.01f;
constexpr float kFarthestScale = 0.99f;

Quaternion Conjugate(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, q.w); }

float Smoothstep(float r) { return 3.0f * r * r - 2.0f * r * r * r; }

// A rotation of zero length turns nothing, as its matrix would.
Quaternion UnitOrIdentity(const Quaternion& q) {
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return lengthSq > 0.0f ? q : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

// v turned by the unit rotation q, without building its matrix.
Vector Rotate(const Quaternion& q, const Vector& v) {
    const Vector u(q.x, q.y, q.z);
    Vector t;
    Vector_Cross(u, v, t);
    t = t * 2.0f;
    Vector ut;
    Vector_Cross(u, t, ut);
    return v + t * q.w + ut;
}

// a x b for transforms given as (rotation, position) pairs. Worked on the
// quaternions directly: the solve does this for every target every frame.
void ConcatTransforms(const Quaternion& qa, const Vector& pa, const Quaternion& qb, const Vector& pb,
                      Quaternion& q, Vector& p) {
    const Quaternion a = UnitOrIdentity(qa);
    p = pa + Rotate(a, pb);
    Quaternion_Multiply(a, UnitOrIdentity(qb), q);
}

void Lerp(float& value, float to, float t) { value += (to - value) * t; }
void Lerp(Vector& value, const Vector& to, float t) { value = value + (to - value) * t; }

// The chain's three bones, each checked against the model; false when any
// lies outside it.
bool ChainBones(CStudioHeader* hdr, int32_t chain, int32_t bones[3]) {
    if (chain < 0 || chain >= hdr->Header().NumIKChains() || chain >= studio::ikrule::kMaxChains)
        return false;
    const StudioIKChain desc = hdr->Header().IKChain(chain);
    for (int32_t i = 0; i < studio::ikchain::kLinks; ++i) {
        bones[i] = desc.Link(i).Bone();
        if (bones[i] < 0 || bones[i] >= hdr->BoneCount()) return false;
    }
    return true;
}

// World matrices of the chain's three bones from the pose. Model data does
// not promise the hip and knee lie on the end bone's parent path, so each is
// built on its own; usually they already are.
void BuildChain(CStudioHeader* hdr, const Matrix3x4& root, const Vector* pos, const Quaternion* q,
                const int32_t bones[3], Matrix3x4* world, StudioBoneBits& computed) {
    for (int32_t i = studio::ikchain::kLinks - 1; i >= 0; --i)
        if (!computed.Test(bones[i])) Studio_BoneChainToWorld(hdr, root, pos, q, bones[i], world, computed);
}

// The local transforms of end bone, knee and hip from their world matrices.
void ChainLocalsFromWorld(CStudioHeader* hdr, const int32_t bones[3], const Matrix3x4* world, Vector* pos,
                          Quaternion* q) {
    for (int32_t i = studio::ikchain::kLinks - 1; i >= 0; --i)
        Studio_LocalFromWorld(hdr, bones[i], world, pos, q);
}

// One chain's goal while the chains are solved. The scratch is shared: only
// the bound model's chains are reset each solve, not all 32.
struct ChainResult {
    Vector pos;
    Quaternion q;
    float weight;
    bool active;  // the end bone is built this frame
    // The goal starts as the end bone's own transform. A rule or target at
    // full weight replaces it unread, so it is read only when one with a
    // partial weight (or a release) needs it; until a rule or target moves
    // it, pos and q hold nothing.
    bool moved;
    bool haveEnd;
    Vector endPos;
    Quaternion endQ;
    const int32_t* bones;  // the chain's hip, knee and end bone
};
ChainResult s_chainResults[studio::ikrule::kMaxChains];

// The end bone's transform as built before any chain is solved.
void ReadEnd(ChainResult& r, const Matrix3x4* boneToWorld) {
    if (r.haveEnd) return;
    Matrix3x4_ToQuaternionAndOrigin(boneToWorld[r.bones[studio::ikchain::kLinks - 1]], r.endQ, r.endPos);
    r.haveEnd = true;
}

// Moves a chain's goal toward a transform by t; at full weight it simply
// takes it (the slerp's trigonometry would give the same rotation).
void MoveToward(ChainResult& r, const Matrix3x4* boneToWorld, const Vector& toPos, const Quaternion& toQ,
                float t) {
    if (t == 1.0f) {
        r.pos = toPos;
        r.q = toQ;
        r.moved = true;
        return;
    }
    if (!r.moved) {
        ReadEnd(r, boneToWorld);
        r.pos = r.endPos;
        r.q = r.endQ;
        r.moved = true;
    }
    r.pos = r.pos + (toPos - r.pos) * t;
    Quaternion_Slerp(r.q, toQ, t, r.q);
}

}  // namespace

// ---- frame -------------------------------------------------------------------

void CIKPoseSolver::BeginFrame(CStudioHeader* hdr, const QAngle& angles, const Vector& origin, float time,
                               int32_t frameCounter, int32_t boneMask) {
    Matrix3x4 root;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, root);
    BeginFrame(hdr, root, time, frameCounter, boneMask);
}

void CIKPoseSolver::BeginFrame(CStudioHeader* hdr, const Matrix3x4& root, float time, int32_t frameCounter,
                               int32_t boneMask) {
    m_pStudioHdr = hdr;
    // Lists keep their memory from frame to frame; rules only ever go to the
    // bound model's chains, so the lists past them are empty already.
    for (int32_t c = 0; c < m_chainCount; ++c) m_chainRules[c].RemoveAll();
    const int32_t chains = hdr ? hdr->Header().NumIKChains() : 0;
    m_chainCount =
        chains < 0 ? 0 : (chains > studio::ikrule::kMaxChains ? studio::ikrule::kMaxChains : chains);
    if (m_chainCount > 0 && m_targets.Count() == 0) CreateTargets();
    m_root = root;
    m_iFrameCounter = frameCounter;
    m_flTime = time;
    m_iBoneMask = boneMask;
}

void CIKPoseSolver::CreateTargets() {
    m_targets.RemoveAll();
    m_targets.InsertRunBefore(0, studio::ikrule::kMaxTargets);
    m_usedTargets = 0;
    m_targetsPristine = true;
    ResetTargetHistory();
}

const CIKPoseSolver::ChainLinks* CIKPoseSolver::ReadLinks() {
    CStudioHeader* hdr = m_pStudioHdr;
    const uint8_t* model = hdr->Header().Base();
    const int32_t bones = hdr->BoneCount();
    for (int32_t c = 0; c < m_chainCount; ++c) {
        const StudioIKChain desc = hdr->Header().IKChain(c);
        ChainLinks& links = m_links[c];
        links.valid = true;
        for (int32_t i = 0; i < studio::ikchain::kLinks; ++i) {
            links.bones[i] = desc.Link(i).Bone();
            if (links.bones[i] < 0 || links.bones[i] >= bones) links.valid = false;
        }
        links.bend = desc.Link(0).IdealBendingDirection();
        const int32_t end = links.bones[studio::ikchain::kLinks - 1];
        links.endFlags = end >= 0 && end < bones ? hdr->Bone(end).Flags() : 0;
    }
    m_linksModel = model;
    m_linksSerial = hdr->BoundSerial();
    m_linksBones = bones;
    m_linksChains = m_chainCount;
    return m_links;
}

void CIKPoseSolver::ResetTargetHistory() {
    for (IKTargetState& t : m_targets) t.prevFrameCounter = kNoPreviousUpdate;
}

const CUtlVector<IKActiveRule>& CIKPoseSolver::ChainRules(int32_t chain) const {
    static const CUtlVector<IKActiveRule> s_none;
    return chain >= 0 && chain < studio::ikrule::kMaxChains ? m_chainRules[chain] : s_none;
}

void CIKPoseSolver::CollectSequenceRules(const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                                         const float* poseParameters, float weight) {
    CStudioHeader* hdr = m_pStudioHdr;
    if (!hdr || seqdesc.NumIKRules() <= 0) return;
    const float commit = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);

    if (seqdesc.Flags() & studio::seq::kRealtime) {
        const float cycles = Studio_CyclesPerSecond(hdr, seqdesc, sequence, poseParameters) * m_flTime;
        cycle = cycles - std::trunc(cycles);
    } else if (cycle < 0.0f || cycle >= 1.0f) {
        if (seqdesc.Flags() & studio::seq::kLooping)
            cycle -= std::floor(cycle);
        else
            cycle = cycle < 0.0f ? 0.0f : 0.9999f;
    }

    // Rules are read from the animations with a weight (and the first's
    // count), so the others are not looked up.
    StudioAnimDesc animations[4];
    float weights[4];
    Studio_SequenceAnimations(hdr, seqdesc, sequence, poseParameters, animations, weights, true);

    // The sequence's rule count is the file's word; a rule past the first
    // animation's own builds nothing, so the walk stops there.
    int32_t ruleCount = seqdesc.NumIKRules();
    const int32_t animationRules = animations[0].IsValid() ? animations[0].NumIKRules() : 0;
    if (ruleCount > animationRules) ruleCount = animationRules;
    const ChainLinks* links = ruleCount > 0 ? Links() : nullptr;
    IKActiveRule rule;  // each build starts from a cleared rule
    for (int32_t r = 0; r < ruleCount; ++r) {
        if (!Studio_BuildIKRule(hdr, seqdesc, sequence, cycle, r, poseParameters, animations, weights, rule))
            continue;
        // A rule of an included model may name a chain this model lacks.
        if (!ChainInMask(links, rule.chain)) continue;
        if (rule.bone != -1 && !BoneInMask(hdr, rule.bone, m_iBoneMask)) continue;

        if (m_targets.Count() == 0) CreateTargets();

        rule.commit = commit;
        CUtlVector<IKActiveRule>& list = m_chainRules[rule.chain];
        if (rule.weight * rule.commit > 0.999f && rule.type != studio::ikrule::kUnlatch) {
            // A rule at full strength overrides whatever earlier sequences
            // asked of the chain; a full release leaves it free.
            list.RemoveAll();
            if (rule.type == studio::ikrule::kRelease) continue;
        }
        list.Append(rule);
        NoteTargetUse(rule.slot);
    }
}

void CIKPoseSolver::RecordLocks(const StudioSequenceDesc* seqdesc, const Vector* pos, const Quaternion* q) {
    CStudioHeader* hdr = m_pStudioHdr;
    if (!hdr) return;
    const int32_t count = seqdesc ? seqdesc->NumIKLocks() : hdr->IKLockCount();
    if (count <= 0) return;
    Matrix3x4 world[studio::kMaxBones];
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
        rule.type = studio::ikrule::kLock;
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
void CIKPoseSolver::ApplyModelLocks(Vector* pos, Quaternion* q) { ApplyLocks(nullptr, pos, q); }
void CIKPoseSolver::ApplySequenceLocks(const StudioSequenceDesc& seqdesc, Vector* pos, Quaternion* q) {
    ApplyLocks(&seqdesc, pos, q);
}

void CIKPoseSolver::ApplyLocks(const StudioSequenceDesc* seqdesc, Vector* pos, Quaternion* q) {
    CStudioHeader* hdr = m_pStudioHdr;
    if (!hdr) return;
    const int32_t count = seqdesc ? seqdesc->NumIKLocks() : hdr->IKLockCount();
    // The matching record pushed one rule per lock on the list's end.
    if (count <= 0 || count > m_lockRules.Count()) return;
    const int32_t base = m_lockRules.Count() - count;

    Matrix3x4 world[studio::kMaxBones];
    StudioBoneBits computed;
    for (int32_t i = 0; i < count; ++i) {
        const StudioIKLock lock = seqdesc ? seqdesc->IKLock(i) : hdr->IKLock(i);
        if (!lock.IsValid()) continue;
        int32_t bones[studio::ikchain::kLinks];
        if (!ChainBones(hdr, lock.Chain(), bones) || !BoneInMask(hdr, bones[2], m_iBoneMask)) continue;
        const IKActiveRule& rule = m_lockRules[base + i];
        BuildChain(hdr, m_root, pos, q, bones, world, computed);

        const float w = lock.PosWeight();
        const Vector target = rule.pos * w + Matrix3x4_GetOrigin(world[bones[2]]) * (1.0f - w);
        if (rule.kneeDir.x != 0.0f || rule.kneeDir.y != 0.0f || rule.kneeDir.z != 0.0f)
            Studio_SolveLimbWithKnee(bones[0], bones[1], bones[2], target, rule.kneePos, rule.kneeDir, world);
        else
            Studio_SolveLimbChain(hdr->Header().IKChain(lock.Chain()), target, world);

        // An unsolved limb still takes the recorded rotation at its own place.
        Quaternion_ToMatrix3x4WithOrigin(rule.q, Matrix3x4_GetOrigin(world[bones[2]]), world[bones[2]]);
        const Quaternion old = q[bones[2]];
        Studio_LocalFromWorld(hdr, bones[2], world, pos, q);
        Quaternion_Slerp(q[bones[2]], old, lock.LocalQWeight(), q[bones[2]]);
        Studio_LocalFromWorld(hdr, bones[1], world, pos, q);
        Studio_LocalFromWorld(hdr, bones[0], world, pos, q);
    }
    m_lockRules.RemoveRunAt(base, count);
}

// ---- targets -----------------------------------------------------------------

void CIKPoseSolver::RefreshTargets(const Vector* pos, const Quaternion* q, Matrix3x4* boneToWorld,
                                   StudioBoneBits& computed) {
    CStudioHeader* hdr = m_pStudioHdr;
    if (!hdr) return;
    const int32_t targets = m_targets.Count();

    // Slots past the used ones already hold what this would give them, from
    // the first refresh after they were made.
    const int32_t reset = m_targetsPristine ? targets : m_usedTargets;
    m_targetsPristine = false;
    for (int32_t i = 0; i < reset; ++i) {
        IKTargetState& t = m_targets[i];
        t.weight = 0.0f;
        t.latchAmount = 1.0f;
        t.releaseRamp = 1.0f;
        t.height = t.floor = t.radius = 0.0f;
        t.offsetPos = Vector();
        t.offsetQ = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }

    AutoIKRelease();

    for (int32_t c = 0; c < m_chainCount; ++c) {
        for (const IKActiveRule& rule : m_chainRules[c]) {
            if (rule.slot < 0 || rule.slot >= targets) continue;
            IKTargetState& t = m_targets[rule.slot];
            switch (rule.type) {
                case studio::ikrule::kRelease:
                case studio::ikrule::kUnlatch: {
                    if (rule.latched > 0.0f) {
                        t.latchAmount = 0.0f;
                    } else {
                        const float keep = 1.0f - rule.weight;
                        if (keep < t.latchAmount) t.latchAmount = keep;
                    }
                    if (rule.type == studio::ikrule::kRelease) t.weight *= 1.0f - rule.commit * rule.weight;
                    break;
                }
                case studio::ikrule::kGround:
                case studio::ikrule::kAttachmentRule: {
                    t.chain = rule.chain;
                    t.type = rule.type;
                    t.attachment = rule.type == studio::ikrule::kAttachmentRule ? rule.attachment : nullptr;
                    if (rule.commit == 1.0f || t.weight == 0.0f) {
                        t.offsetQ = rule.q;
                        t.offsetPos = rule.pos;
                        t.height = rule.height;
                        t.floor = rule.floor;
                        t.radius = rule.radius;
                        t.latchAmount = rule.latched * rule.commit;
                        t.releaseRamp = rule.release;
                        t.weight = rule.weight * rule.commit;
                    } else {
                        const float k = rule.commit;
                        Quaternion_Slerp(t.offsetQ, rule.q, k, t.offsetQ);
                        Lerp(t.offsetPos, rule.pos, k);
                        Lerp(t.height, rule.height, k);
                        Lerp(t.floor, rule.floor, k);
                        Lerp(t.radius, rule.radius, k);
                        Lerp(t.releaseRamp, rule.release, k);
                        if (rule.latched < t.latchAmount) t.latchAmount = rule.latched;
                        t.weight += (rule.weight - t.weight) * k;
                    }
                    if (rule.type == studio::ikrule::kGround) {
                        t.latchOffsetPos.z = 0.0f;
                        t.pos.z = m_root[2][3] + t.floor;
                    }
                    break;
                }
                default:
                    break;
            }
        }
    }

    const ChainLinks* links = m_chainCount > 0 ? Links() : nullptr;
    for (int32_t i = 0; i < m_usedTargets; ++i) {
        IKTargetState& t = m_targets[i];
        if (!(t.weight > 0.0f)) continue;
        // Rules are checked against the model; a target cannot name a
        // chain outside it, but a weight on such a target moves nothing.
        if (t.chain < 0 || t.chain >= m_chainCount || !links[t.chain].valid) {
            t.weight = 0.0f;
            continue;
        }
        const int32_t* bones = links[t.chain].bones;
        BuildChain(hdr, m_root, pos, q, bones, boneToWorld, computed);

        // The end bone's transform with the rule's offset taken back out.
        Quaternion footQ;
        Vector footPos;
        Matrix3x4_ToQuaternionAndOrigin(boneToWorld[bones[2]], footQ, footPos);
        Quaternion_Multiply(footQ, Conjugate(UnitOrIdentity(t.offsetQ)), t.idealQ);
        t.idealPos = footPos - Rotate(t.idealQ, t.offsetPos);
        t.needsLatch = t.latchAmount == 1.0f;

        if (m_iFrameCounter < 0 || t.prevFrameCounter < m_iFrameCounter - 1 ||
            t.prevFrameCounter > m_iFrameCounter) {
            t.hasLatch = false;
            t.prevLatchAmount = 0.0f;
        }
        t.prevFrameCounter = m_iFrameCounter;

        t.pos = t.idealPos;
        t.q = t.idealQ;

        if (t.hasLatch) {
            if (t.latchAmount == 1.0f) {
                t.latchOffsetPos = t.latchedPos - t.pos;
                Quaternion_Multiply(Conjugate(t.q), t.latchedQ, t.latchOffsetQ);
                Quaternion_Normalize(t.latchOffsetQ);
                t.pos = t.latchedPos;
                t.q = t.latchedQ;
            } else if (t.latchAmount > 0.0f) {
                if (t.prevLatchAmount > 0.0f && t.latchAmount < t.prevLatchAmount) {
                    // The offset shrinks as the latch does, so the limb
                    // drifts back to the animation as the rule lets go.
                    const float keep = 1.0f - (t.prevLatchAmount - t.latchAmount) / t.prevLatchAmount;
                    t.latchOffsetPos = t.latchOffsetPos * keep;
                    Quaternion_Scale(t.latchOffsetQ, keep, t.latchOffsetQ);
                }
                t.pos = t.pos + t.latchOffsetPos;
                Quaternion current;
                Quaternion_Multiply(t.q, t.latchOffsetQ, current);
                Quaternion_Normalize(current);
                t.q = current;
                t.latchedPos = t.pos;
                t.latchedQ = t.q;
            } else {
                t.hasLatch = false;
                t.latchedPos = t.pos;
                t.latchedQ = t.q;
                t.latchOffsetPos = Vector();
                t.latchOffsetQ = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
            }
            t.prevLatchAmount = t.latchAmount;
        }

        const Vector hip = Matrix3x4_GetOrigin(boneToWorld[bones[0]]);
        const Vector knee = Matrix3x4_GetOrigin(boneToWorld[bones[1]]);
        const Vector foot = Matrix3x4_GetOrigin(boneToWorld[bones[2]]);
        const float upper = Studio_IKLength(knee - hip);
        const float lower = Studio_IKLength(foot - knee);
        const float folded = std::fabs(upper - lower);
        if (t.hasLatch && t.latchAmount > kReachCheckLatch) {
            const float reach = Studio_IKLength(foot + t.latchOffsetPos - hip);
            if (reach < folded || upper + lower < kReachShare * reach) t.unreachableTime = m_flTime;
            if (2.0f * std::fabs(t.latchOffsetQ.w) - 1.0f < kMaxTwist) t.unreachableTime = m_flTime;
        }

        Vector dir = t.pos - hip;
        const float length = Studio_IKLength(dir);
        // A reference on the hip gives no direction: search straight there.
        dir = length > 0.0f && std::isfinite(length) ? dir / length : Vector();
        t.closest = hip + dir * (folded * kClosestScale);
        t.farthest = hip + dir * ((upper + lower) * kFarthestScale);
        t.lowest = hip + Vector(0.0f, 0.0f, -(upper + lower));
    }
}

void CIKPoseSolver::AutoIKRelease() {
    CStudioHeader* hdr = m_pStudioHdr;
    const float now = m_flTime;
    // Slots past the used ones were never found out of reach: they start a
    // release only on a clock this close to the initial time, and are in use
    // from then on.
    if (now - IKTargetState::kNeverUnreachable < kAutoReleaseStart) m_usedTargets = m_targets.Count();
    for (int32_t i = 0; i < m_usedTargets; ++i) {
        IKTargetState& t = m_targets[i];
        const float sinceUnreachable = now - t.unreachableTime;
        if (!t.autoReleaseActive) {
            if (!(sinceUnreachable < kAutoReleaseStart)) continue;
            t.autoRelease = 0.0f;
            t.releaseUpdateTime = t.unreachableTime;
            t.autoReleaseActive = true;
        }

        const float step = (now - t.releaseUpdateTime) * kAutoReleaseRampRate;
        const bool holding = sinceUnreachable < kAutoReleaseHold;
        if (holding) {
            t.autoRelease += step;
            if (t.autoRelease > 1.0f) t.autoRelease = 1.0f;
        } else {
            t.autoRelease -= step;
            if (t.autoRelease < 0.0f) t.autoRelease = 0.0f;
        }
        if (!(t.autoRelease > 0.0f)) {
            t.autoReleaseActive = false;
            t.releaseUpdateTime = now;
            continue;
        }

        IKActiveRule rule;
        rule.type = studio::ikrule::kRelease;
        rule.chain = t.chain;
        rule.slot = i;
        rule.weight = Smoothstep(t.autoRelease);
        rule.commit = 1.0f;
        rule.latched = holding ? 0.0f : rule.weight;

        if (rule.chain < 0 || rule.chain >= m_chainCount) {
            DevWarning(1, "AutoIKRelease (%s) got an out of range chain %d (%d)\n", hdr->Header().Name(),
                       static_cast<int>(rule.chain), static_cast<int>(m_chainCount));
            t.releaseUpdateTime = now;
            continue;
        }
        const int32_t endBone = ChainEndBone(hdr, rule.chain);
        if (endBone < 0 || endBone >= hdr->BoneCount()) {
            DevWarning(1, "AutoIKRelease (%s) got an out of range bone %d (%d)\n", hdr->Header().Name(),
                       static_cast<int>(endBone), static_cast<int>(hdr->BoneCount()));
            t.releaseUpdateTime = now;
            continue;
        }
        if (hdr->Bone(endBone).Flags() & m_iBoneMask) {
            m_chainRules[rule.chain].Append(rule);
            t.releaseUpdateTime = now;
        } else {
            t.autoReleaseActive = false;
        }
    }
}

// ---- solve -------------------------------------------------------------------

void CIKPoseSolver::SolveChains(Vector* pos, Quaternion* q, Matrix3x4* boneToWorld, StudioBoneBits& computed,
                                bool writeLocals) {
    CStudioHeader* hdr = m_pStudioHdr;
    if (!hdr || m_chainCount == 0) return;

    const ChainLinks* links = Links();
    ChainResult* results = s_chainResults;
    for (int32_t c = 0; c < m_chainCount; ++c) {
        ChainResult& r = results[c];
        r.weight = 0.0f;
        r.active = false;
        r.moved = false;
        r.haveEnd = false;
        r.bones = links[c].bones;
        if (!links[c].valid || !ChainInMask(links, c)) continue;
        BuildChain(hdr, m_root, pos, q, r.bones, boneToWorld, computed);
        r.active = true;
    }

    // Until the solves below, nothing writes an end bone's matrix: each
    // goal reads its end bone's transform as the first loop left it.
    for (int32_t c = 0; c < m_chainCount; ++c) {
        ChainResult& r = results[c];
        if (!r.active) continue;
        for (const IKActiveRule& rule : m_chainRules[c]) {
            const float k = rule.commit * rule.weight;
            Quaternion worldQ;
            Vector worldPos;
            if (rule.type == studio::ikrule::kBoneRelative) {
                if (rule.bone == -1) {
                    Matrix3x4 local, world;
                    Quaternion_ToMatrix3x4WithOrigin(rule.q, rule.pos, local);
                    Matrix3x4_Concat(m_root, local, world);
                    Matrix3x4_ToQuaternionAndOrigin(world, worldQ, worldPos);
                } else if (rule.bone >= 0 && rule.bone < hdr->BoneCount()) {
                    Studio_BoneChainToWorld(hdr, m_root, pos, q, rule.bone, boneToWorld, computed);
                    Quaternion boneQ;
                    Vector bonePos;
                    Matrix3x4_ToQuaternionAndOrigin(boneToWorld[rule.bone], boneQ, bonePos);
                    ConcatTransforms(boneQ, bonePos, rule.q, rule.pos, worldQ, worldPos);
                } else {
                    continue;
                }
                r.weight = k + (1.0f - k) * r.weight;
            } else if (rule.type == studio::ikrule::kRelease) {
                ReadEnd(r, boneToWorld);
                worldQ = r.endQ;
                worldPos = r.endPos;
            } else {
                continue;
            }
            MoveToward(r, boneToWorld, worldPos, worldQ, k);
        }
    }

    for (int32_t i = 0; i < m_usedTargets; ++i) {
        IKTargetState& t = m_targets[i];
        const float w = t.weight;
        if (w > 0.0f && t.chain >= 0 && t.chain < m_chainCount && results[t.chain].active) {
            ChainResult& r = results[t.chain];
            Quaternion worldQ;
            Vector worldPos;
            ConcatTransforms(t.q, t.pos, t.offsetQ, t.offsetPos, worldQ, worldPos);
            r.weight = w;
            MoveToward(r, boneToWorld, worldPos, worldQ, w);
        }
        if (t.needsLatch) {
            t.latchedPos = t.pos;
            t.latchedQ = t.q;
            t.hasLatch = true;
        }
    }

    for (int32_t c = 0; c < m_chainCount; ++c) {
        ChainResult& r = results[c];
        // A weight comes only with a rule or target that moved the goal.
        if (!r.active || !(r.weight > 0.0f)) continue;
        const ChainLinks& chain = links[c];
        if (!Studio_SolveLimbBending(chain.bones[0], chain.bones[1], chain.bones[2], chain.bend, r.pos,
                                     boneToWorld))
            continue;
        Quaternion_ToMatrix3x4WithOrigin(r.q, Matrix3x4_GetOrigin(boneToWorld[r.bones[2]]),
                                         boneToWorld[r.bones[2]]);
        if (writeLocals) ChainLocalsFromWorld(hdr, r.bones, boneToWorld, pos, q);
    }
}

// ---- target setters ------------------------------------------------------------

void IKTargetState::BindOwner(int32_t index, const Vector& origin, const QAngle& angles) {
    ownerIndex = index;
    ownerOrigin = origin;
    ownerAngles = angles;
}

void IKTargetState::UnbindOwner() { ownerIndex = -1; }

void IKTargetState::FollowOwner(const Vector& origin, const QAngle& angles) {
    if (origin == ownerOrigin && angles == ownerAngles) return;
    Matrix3x4 now, bound, inverseBound, delta, latched, moved;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, now);
    QAngle_ToMatrix3x4WithOrigin(ownerAngles, ownerOrigin, bound);
    Matrix3x4_InvertOrthonormal(bound, inverseBound);
    Matrix3x4_Concat(now, inverseBound, delta);
    Quaternion_ToMatrix3x4WithOrigin(latchedQ, latchedPos, latched);
    Matrix3x4_Concat(delta, latched, moved);
    Matrix3x4_ToQuaternionAndOrigin(moved, latchedQ, latchedPos);
}

void IKTargetState::PlaceAt(const Vector& position) { pos = position; }

void IKTargetState::OrientByAngles(const QAngle& angles) { Quaternion_FromQAngle(angles, q); }

void IKTargetState::OrientToNormal(const Vector& n) {
    Matrix3x4 m;
    Quaternion_ToMatrix3x4(q, m);
    Vector y, x, y2;
    Matrix3x4_GetColumn(m, 1, y);
    Vector_Cross(y, n, x);
    // A Y axis along the normal leaves no plane to turn the foot in.
    const float length = Vector_Length(x);
    if (!(length > kMinAxisLength) || !std::isfinite(length)) return;
    x = x / length;
    Vector_Cross(n, x, y2);
    Matrix3x4_FromAxes(m, Vector(), x, y2, n);
    Matrix3x4_ToQuaternionAndOrigin(m, q, y);
}

void IKTargetState::PlaceOnGround(const Vector& position, const Vector& n) {
    pos = position;
    if (n.z > 0.9999f) return;
    // On a slope only the downhill edge of the footprint touches the ground.
    if (n.z > kSlopeLimit)
        height -= radius * std::sqrt(1.0f - n.z * n.z) / n.z;
    else
        height -= radius;
}

void IKTargetState::DropLatch() {
    latchedPos = idealPos;
    latchedQ = idealQ;
    latchOffsetPos = Vector();
    latchOffsetQ = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    latchAmount = 0.0f;
    weight = 0.0f;
}
