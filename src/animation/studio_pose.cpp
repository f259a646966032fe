/*
 * Builds the pose of a sequence and mixes it, with its layers, into a running pose of
 * parent-relative positions and rotations. Pose parameters pick a cell of the sequence's animation
 * grid, up to four animations are sampled and blended there, and the result is mixed in bone by
 * bone: as a replacement, as an added delta or in world space. Layers take the same path
 * recursively, and IK locks are recorded before a sequence is mixed and applied after its layers.
 * The scratch arrays and the layer depth counter are shared between calls, so two threads must not
 * mix at once.
 */
#include "animation/studio_pose.h"

#include <cmath>

#include "animation/ikposesolver.h"
#include "animation/studio_anim.h"
#include "animation/studio_packed.h"
#include "math/mathlib.h"

namespace {

// Blend fractions outside these two limits count as exactly 0 or 1, so the neighbour that would
// barely show is not sampled.
constexpr float kBlendLow = 0.001f;
constexpr float kBlendHigh = 0.999f;
// A non-looping sequence stops just short of its end so the last frame's
// fraction stays inside the animation.
constexpr float kCycleMax = 0.9999f;

// Scratch for blending; one thread only.
Vector s_ScratchPos[2][studio::kMaxBones];
Quaternion s_ScratchQ[2][studio::kMaxBones];
// World matrices of the running pose and of the sequence's pose. An entry is meaningful only once
// its bit is set in the current mix's StudioBoneBits; the others are left over from earlier mixes.
Matrix3x4 s_WorldRunning[studio::kMaxBones];
Matrix3x4 s_WorldSequence[studio::kMaxBones];

// Fractional part with the integer part truncated toward zero.
inline float Frac(float x) { return x - std::trunc(x); }

// Weight of a master bone in a sequence: through the sequence's group when
// the model has includes; a bone missing there, or outside the group's
// model, weighs nothing.
class SequenceWeights {
public:
    // The group's bone count is read once here because the operator runs for each bone of a mix.
    // Without includes it stays 0 and is not consulted.
    SequenceWeights(CStudioHeader* hdr, const StudioSequenceDesc& seqdesc, int32_t sequence)
        : m_hdr(hdr), m_seqdesc(seqdesc), m_sequence(sequence), m_included(hdr->VirtualModel() != nullptr) {
        if (m_included) m_groupBones = hdr->GroupHeaderOfSequence(sequence).NumBones();
    }
    float operator()(int32_t bone) const {
        if (!m_included) return m_seqdesc.Weight(bone);
        // Weights are stored under the group model's own bone numbers, so the master bone is
        // translated before the lookup.
        const int32_t local = m_hdr->GroupBoneOfSequence(m_sequence, bone);
        return local < 0 || local >= m_groupBones ? 0.0f : m_seqdesc.Weight(local);
    }

private:
    CStudioHeader* m_hdr;
    StudioSequenceDesc m_seqdesc;
    int32_t m_sequence;
    bool m_included;
    int32_t m_groupBones = 0;
};

// Grid entry (i, j), each clamped to the last column or row: the local index
// the grid stores, and the master index it maps to.
int32_t GridLocalAnimation(const StudioSequenceDesc& seqdesc, int32_t i, int32_t j) {
    // Callers ask for column i + 1 or row j + 1 without testing for the edge. In a grid with one
    // column both neighbours therefore resolve to the same animation.
    const int32_t n0 = seqdesc.GroupSize(0), n1 = seqdesc.GroupSize(1);
    return seqdesc.Anim(i < n0 ? i : n0 - 1, j < n1 ? j : n1 - 1);
}

int32_t GridAnimation(CStudioHeader* hdr, const StudioSequenceDesc& seqdesc, int32_t sequence, int32_t i,
                      int32_t j) {
    return hdr->MasterAnimationOfSequence(sequence, GridLocalAnimation(seqdesc, i, j));
}

}  // namespace

// Finds where a pose parameter falls on one axis of the grid: `index` is the lower column or row,
// `fraction` the way from there to index + 1. The incoming value is a share of the parameter's
// full range, while the sequence may span only part of that range, so the two are brought to a
// common scale first.
void Studio_BlendGridIndex(CStudioHeader* hdr, const float* poseParameters, const StudioSequenceDesc& seqdesc,
                           int32_t sequence, int32_t axis, float& fraction, int32_t& index) {
    const int32_t param = hdr->MasterPoseOfSequence(sequence, seqdesc.ParamIndex(axis));
    // No master parameter drives this axis, so its first column or row is used alone.
    if (param == -1) {
        fraction = 0.0f;
        index = 0;
        return;
    }
    const StudioPoseParamDesc pose = hdr->PoseParameter(param);
    const float start = pose.Start(), end = pose.End(), loop = pose.Loop();
    float v = poseParameters[param];
    if (loop != 0.0f) v = v - loop * std::floor((v + (loop - (start + end)) / 2.0f) / loop);
    const int32_t groupSize = seqdesc.GroupSize(axis);
    if (seqdesc.HasPoseKeys()) {
        const float real = start + v * (end - start);
        index = 0;
        auto key = [&](int32_t i) { return seqdesc.PoseKey(axis, i); };
        fraction = (real - key(0)) / (key(1) - key(0));
        // Steps to the pair of keys around the value. With keys 0, 50 and 200 and a value of 80,
        // the first pair gives 1.6, so index moves to 1 and the fraction becomes 30 / 150 = 0.2.
        // Stopping at groupSize - 2 keeps key(index + 1) inside the list; values past the last key
        // are clamped afterwards.
        while (index < groupSize - 2 && fraction > 1.0f) {
            ++index;
            fraction = (real - key(index)) / (key(index + 1) - key(index));
        }
        fraction = Clamp01NaNToZero(fraction);
        return;
    }
    // The sequence's own limits as shares of the parameter's range. For a parameter of -180..180
    // and a sequence covering -90..90, a is 0.25 and b is 0.75, so a stored value of 0.6 gives a
    // fraction of 0.7.
    const float a = (seqdesc.ParamStart(axis) - start) / (end - start);
    const float b = (seqdesc.ParamEnd(axis) - start) / (end - start);
    fraction = Clamp01NaNToZero((v - a) / (b - a));
    index = 0;
    if (groupSize >= 3) {
        // Spreads the fraction over the gaps between columns: with 5 columns, 0.6 becomes 2.4,
        // which is index 2 and fraction 0.4.
        const float scaled = static_cast<float>(groupSize - 1) * fraction;
        index = static_cast<int32_t>(scaled);
        // At the very end the index would have no right-hand neighbour, so the last gap is used
        // with fraction 1: 5 columns at 1.0 give index 3, not 4.
        if (index + 1 == groupSize) index = groupSize - 2;
        fraction = scaled - static_cast<float>(index);
    }
}

// Slots 0 and 1 are the two columns of the lower row, 2 and 3 those of the next. On the early
// return the weights are zero and `animations` is not written, so callers have to test a slot's
// weight before reading it.
void Studio_SequenceAnimations(CStudioHeader* hdr, const StudioSequenceDesc& seqdesc, int32_t sequence,
                               const float* poseParameters, StudioAnimDesc animations[4], float weights[4],
                               bool weightedOnly) {
    for (int i = 0; i < 4; ++i) weights[i] = 0.0f;
    if (!hdr || sequence >= hdr->SequenceCount()) return;
    float s0, s1;
    int32_t i0, i1;
    Studio_BlendGridIndex(hdr, poseParameters, seqdesc, sequence, 0, s0, i0);
    Studio_BlendGridIndex(hdr, poseParameters, seqdesc, sequence, 1, s1, i1);
    if (i0 > seqdesc.GroupSize(0) - 1) i0 = seqdesc.GroupSize(0) - 1;
    if (i1 > seqdesc.GroupSize(1) - 1) i1 = seqdesc.GroupSize(1) - 1;
    // Bilinear weights, which sum to 1: s0 = 0.25 and s1 = 0.5 give 0.375, 0.125, 0.375 and 0.125.
    weights[0] = (1.0f - s0) * (1.0f - s1);
    weights[1] = s0 * (1.0f - s1);
    weights[2] = (1.0f - s0) * s1;
    weights[3] = s0 * s1;
    for (int i = 0; i < 4; ++i) {
        // Slot 0 is looked up even at zero weight, so it is filled from the grid whatever the
        // blend.
        if (weightedOnly && i > 0 && weights[i] == 0.0f) {
            animations[i] = StudioAnimDesc();
            continue;
        }
        animations[i] = hdr->Animation(GridAnimation(hdr, seqdesc, sequence, i0 + (i & 1), i1 + (i >> 1)));
    }
}

// Blends rates, not lengths. An animation of 31 frames spans 30 intervals, so at 30 frames a
// second it adds its weight times 1 cycle per second. Single-frame animations add nothing, and
// when no other animation has weight the result is 0.
float Studio_CyclesPerSecond(CStudioHeader* hdr, const StudioSequenceDesc& seqdesc, int32_t sequence,
                             const float* poseParameters) {
    StudioAnimDesc animations[4];
    float weights[4];
    Studio_SequenceAnimations(hdr, seqdesc, sequence, poseParameters, animations, weights);
    float cps = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (weights[i] > 0.0f && animations[i].NumFrames() > 1)
            cps += weights[i] * animations[i].Fps() / static_cast<float>(animations[i].NumFrames() - 1);
    }
    return cps;
}

// Writes the sequence's own pose, not mixed with anything, to `pos` and `q`. False means the one
// animation selected is flagged as all zeros: the outputs are then not written and the caller must
// not mix them.
bool Studio_CalcSequencePose(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                             const StudioSequenceDesc& seqdescIn, int32_t sequence, float cycle,
                             const float* poseParameters, int32_t boneMask, float time) {
    StudioSequenceDesc seqdesc = seqdescIn;
    // Falls back to the first sequence; the descriptor has to change together with the index,
    // since both are used below.
    if (sequence >= hdr->SequenceCount()) {
        sequence = 0;
        seqdesc = hdr->Sequence(0);
    }
    float s0, s1;
    int32_t i0, i1;
    Studio_BlendGridIndex(hdr, poseParameters, seqdesc, sequence, 0, s0, i0);
    Studio_BlendGridIndex(hdr, poseParameters, seqdesc, sequence, 1, s1, i1);

    const int32_t flags = seqdesc.Flags();
    if (flags & studio::seq::kRealtime) {
        // Realtime sequences ignore the caller's cycle and follow the clock alone.
        cycle = Frac(Studio_CyclesPerSecond(hdr, seqdesc, sequence, poseParameters) * time);
    } else if (flags & studio::seq::kLooping) {
        // Brings any cycle into one loop: 1.25 becomes 0.25, and -0.25 stays negative after Frac,
        // so adding 1 makes it 0.75.
        if (cycle < 0.0f || cycle >= 1.0f) {
            cycle = Frac(cycle);
            if (cycle < 0.0f) cycle += 1.0f;
        }
    } else if (cycle < 0.0f) {
        cycle = 0.0f;
    } else if (cycle >= kCycleMax) {
        cycle = kCycleMax;
    }

    const bool lo0 = s0 < kBlendLow;
    const bool hi0 = s0 > kBlendHigh;
    const bool lo1 = s1 < kBlendLow;
    const bool hi1 = s1 > kBlendHigh;
    auto sample = [&](Vector* p, Quaternion* r, int32_t i, int32_t j) {
        Studio_SampleAnimation(hdr, p, r, seqdesc, sequence, GridLocalAnimation(seqdesc, i, j), cycle,
                               boneMask);
    };
    auto allZeros = [&](int32_t i, int32_t j) {
        return (hdr->Animation(GridAnimation(hdr, seqdesc, sequence, i, j)).Flags() &
                studio::anim::kAllZeros) != 0;
    };
    Vector* pos2 = s_ScratchPos[0];
    Quaternion* q2 = s_ScratchQ[0];
    // Overwrites the first scratch pose on each call, so whatever it held must already have been
    // blended into its destination.
    auto blendWith = [&](int32_t i, int32_t j, float s) {
        sample(pos2, q2, i, j);
        Studio_BlendPoseToward(hdr, q, pos, seqdesc, sequence, q2, pos2, s, boneMask);
    };

    if (lo0 || hi0) {
        // One column is enough here: 0.9995 lies above the upper limit, so column i0 + 1 stands
        // for the whole blend across.
        const int32_t col = lo0 ? i0 : i0 + 1;
        if (lo1) {
            if (allZeros(col, i1)) return false;
            sample(pos, q, col, i1);
        } else if (hi1) {
            sample(pos, q, col, i1 + 1);
        } else {
            sample(pos, q, col, i1);
            blendWith(col, i1 + 1, s1);
        }
    } else if (lo1) {
        // Blending with an all-zeros animation equals shrinking the other one towards identity, so
        // only one animation is sampled. With s0 = 0.3 and the right column all zeros, the left
        // pose keeps 0.7 of itself; in the mirrored case the right one keeps 0.3.
        if (allZeros(i0 + 1, i1)) {
            sample(pos, q, i0, i1);
            Studio_FadePoseToIdentity(hdr, q, pos, sequence, 1.0f - s0, boneMask);
        } else if (allZeros(i0, i1)) {
            sample(pos, q, i0 + 1, i1);
            Studio_FadePoseToIdentity(hdr, q, pos, sequence, s0, boneMask);
        } else {
            sample(pos, q, i0, i1);
            blendWith(i0 + 1, i1, s0);
        }
    } else if (hi1) {
        sample(pos, q, i0, i1 + 1);
        blendWith(i0 + 1, i1 + 1, s0);
    } else {
        sample(pos, q, i0, i1);
        blendWith(i0 + 1, i1, s0);
        // The second row in the other scratch pose, then the rows by s1.
        Vector* pos3 = s_ScratchPos[1];
        // The first scratch pose is free again, since the lower row has already been blended into
        // the output. It now holds the second row's right column, while this one gathers that
        // row's result.
        Quaternion* q3 = s_ScratchQ[1];
        sample(pos3, q3, i0, i1 + 1);
        sample(pos2, q2, i0 + 1, i1 + 1);
        Studio_BlendPoseToward(hdr, q3, pos3, seqdesc, sequence, q2, pos2, s0, boneMask);
        Studio_BlendPoseToward(hdr, q, pos, seqdesc, sequence, q3, pos3, s1, boneMask);
    }
    return true;
}

// Moves pose 1 towards pose 2 by s, in place. The bone weight is only a gate here: a bone weighted
// 0.2 is blended by the full s, because both poses belong to one sequence and the weight is
// applied later, when that sequence is mixed into the running pose.
void Studio_BlendPoseToward(CStudioHeader* hdr, Quaternion* q1, Vector* pos1,
                            const StudioSequenceDesc& seqdesc, int32_t sequence, const Quaternion* q2,
                            const Vector* pos2, float s, int32_t boneMask) {
    if (s <= 0.0f) return;
    const int32_t bones = hdr->BoneCount();
    const SequenceWeights weight(hdr, seqdesc, sequence);
    // At full share the bones are copied, which keeps pose 2's values exact.
    if (s >= 1.0f) {
        for (int32_t i = 0; i < bones; ++i) {
            const StudioBone bone = hdr->Bone(i);
            if (!(bone.Flags() & boneMask) || !(weight(i) > 0.0f)) continue;
            q1[i] = q2[i];
            pos1[i] = pos2[i];
        }
        return;
    }
    // The calls below go from pose 2 towards pose 1, so they take pose 1's share: s = 0.25 passes
    // 0.75.
    const float s1 = 1.0f - s;
    for (int32_t i = 0; i < bones; ++i) {
        const StudioBone bone = hdr->Bone(i);
        if (!(bone.Flags() & boneMask) || !(weight(i) > 0.0f)) continue;
        if (bone.Flags() & studio::bone::kFixedAlignment)
            Quaternion_BlendUnaligned(q2[i], q1[i], s1, q1[i]);
        else
            Quaternion_Blend(q2[i], q1[i], s1, q1[i]);
        pos1[i] = pos1[i] * s1 + pos2[i] * s;
    }
}

void Studio_FadePoseToIdentity(CStudioHeader* hdr, Quaternion* q, Vector* pos, int32_t sequence, float s,
                               int32_t boneMask) {
    const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
    const int32_t bones = hdr->BoneCount();
    const SequenceWeights weight(hdr, seqdesc, sequence);
    for (int32_t i = 0; i < bones; ++i) {
        if (!(hdr->Bone(i).Flags() & boneMask) || !(weight(i) > 0.0f)) continue;
        Quaternion_BlendTowardIdentity(q[i], 1.0f - s, q[i]);
        pos[i] = pos[i] * s;
    }
}

// Builds the bone's world matrix and those of its missing ancestors. `computed` belongs to `world`
// and to this pose: a set bit means the matrix is used as it stands, even if the bone's local
// transform has changed since.
void Studio_BoneChainToWorld(CStudioHeader* hdr, const Matrix3x4& root, const Vector* pos,
                             const Quaternion* q, int32_t bone, Matrix3x4* world, StudioBoneBits& computed) {
    if (computed.Test(bone)) return;
    // Up to the first built ancestor or past the root, then built downward.
    // The model checks keep each parent before its child, so the walk ends
    // within the model's bones.
    int32_t path[studio::kMaxBones];
    int32_t count = 0;
    int32_t parent = bone;
    // For a chain 0, 3, 7 with nothing built, bone 7 records 7, 3, 0 and the second loop builds 0,
    // 3, 7. Afterwards `parent` is the nearest built ancestor, or negative when the chain starts
    // from `root`.
    do {
        path[count++] = parent;
        parent = hdr->Bone(parent).Parent();
    } while (parent >= 0 && !computed.Test(parent) && count < studio::kMaxBones);
    for (int32_t i = count - 1; i >= 0; --i) {
        const int32_t b = path[i];
        Matrix3x4 local;
        Quaternion_ToMatrix3x4WithOrigin(q[b], pos[b], local);
        Matrix3x4_Concat(parent < 0 ? root : world[parent], local, world[b]);
        computed.Set(b);
        parent = b;
    }
}

// Mixes rotations as the bones stand in model space, so a bone heads for the sequence's
// orientation even where its ancestors differ between the two poses. Bones are visited in index
// order, parents first, because each local rotation is worked out against the parent's already
// mixed one.
void Studio_MixPoseInWorldSpace(CStudioHeader* hdr, Quaternion* q1, Vector* pos1,
                                const StudioSequenceDesc& seqdesc, int32_t sequence, const Quaternion* q2,
                                const Vector* pos2, float w, int32_t boneMask) {
    Matrix3x4 root;
    Matrix3x4_SetIdentity(root);
    StudioBoneBits runningBits, sequenceBits;
    const int32_t bones = hdr->BoneCount();
    const SequenceWeights weight(hdr, seqdesc, sequence);
    for (int32_t i = 0; i < bones; ++i) {
        const StudioBone bone = hdr->Bone(i);
        if (!(bone.Flags() & boneMask)) continue;
        const int32_t parent = bone.Parent();
        const float s = w * weight(i);
        const float sp = parent >= 0 ? w * weight(parent) : 0.0f;
        // With bone and parent both fully taken over, the sequence's local transform can be
        // copied. No world matrix is built here; if a child needs one later, it is made from the
        // values just written. A root has sp 0 and so takes the longer path.
        if (s == 1.0f && sp == 1.0f) {
            q1[i] = q2[i];
            pos1[i] = pos2[i];
            continue;
        }
        if (!(s > 0.0f)) continue;
        // Stops at ancestors already built in this pass, so their blended matrices are used and
        // not the ones they had before mixing.
        Studio_BoneChainToWorld(hdr, root, pos1, q1, i, s_WorldRunning, runningBits);
        Studio_BoneChainToWorld(hdr, root, pos2, q2, i, s_WorldSequence, sequenceBits);
        Quaternion running, target, blended;
        Vector origin, unused;
        Matrix3x4_ToQuaternionAndOrigin(s_WorldRunning[i], running, origin);
        Matrix3x4_ToQuaternionAndOrigin(s_WorldSequence[i], target, unused);
        // Here s is the sequence's share, as the blend starts from the running rotation. The
        // origin stays that of the running pose.
        Quaternion_Slerp(running, target, s, blended);
        EulerRadians angles;
        Quaternion_ToEulerRadians(blended, angles);
        // Children built later in this pass stand on this bone's new transform.
        EulerRadians_ToMatrix3x4WithOrigin(angles, origin, s_WorldRunning[i]);
        if (parent < 0) {
            // A root has no parent to convert back to, so its blended rotation is stored directly
            // and its position keeps the running value.
            q1[i] = blended;
        } else {
            Matrix3x4 parentInverse, local;
            // The parent's matrix is sure to exist: building bone i above either built its
            // ancestors or found them built.
            Matrix3x4_InvertOrthonormal(s_WorldRunning[parent], parentInverse);
            Matrix3x4_Concat(parentInverse, s_WorldRunning[i], local);
            Matrix3x4_ToQuaternionAndOrigin(local, q1[i], unused);
            // Positions are mixed in parent space, which is why the origin taken from `local` is
            // discarded.
            pos1[i] = pos1[i] * (1.0f - s) + pos2[i] * s;
        }
    }
}

// Mixes a finished sequence pose into the running pose. Unlike Studio_BlendPoseToward, the bone
// weight scales the share: w = 0.5 on a bone weighted 0.5 gives 0.25, leaving three quarters of
// the running pose.
void Studio_MixPose(CStudioHeader* hdr, Quaternion* q1, Vector* pos1, const StudioSequenceDesc& seqdesc,
                    int32_t sequence, const Quaternion* q2, const Vector* pos2, float w, int32_t boneMask) {
    if (w > 1.0f) w = 1.0f;
    // Written as a negated test so that a NaN weight also leaves the pose alone.
    if (!(w > 0.0f)) return;
    const int32_t flags = seqdesc.Flags();
    // Tested ahead of the delta flag, so a sequence carrying both is mixed in world space.
    if (flags & studio::seq::kWorldSpace) {
        Studio_MixPoseInWorldSpace(hdr, q1, pos1, seqdesc, sequence, q2, pos2, w, boneMask);
        return;
    }
    const int32_t bones = hdr->BoneCount();
    const SequenceWeights weight(hdr, seqdesc, sequence);
    if (flags & studio::seq::kDelta) {
        // Multiplication order matters for rotations: post deltas go to the right of the running
        // rotation, others to the left. Positions are simply added in both cases.
        const bool post = (flags & studio::seq::kPost) != 0;
        for (int32_t i = 0; i < bones; ++i) {
            if (!(hdr->Bone(i).Flags() & boneMask)) continue;
            const float s = w * weight(i);
            if (!(s > 0.0f)) continue;
            if (post)
                Quaternion_MultiplyScaled(q1[i], s, q2[i], q1[i]);
            else
                Quaternion_ScaleMultiply(s, q2[i], q1[i], q1[i]);
            pos1[i] = pos1[i] + pos2[i] * s;
        }
        return;
    }
    for (int32_t i = 0; i < bones; ++i) {
        const StudioBone bone = hdr->Bone(i);
        if (!(bone.Flags() & boneMask)) continue;
        const float s = w * weight(i);
        if (!(s > 0.0f)) continue;
        if (bone.Flags() & studio::bone::kFixedAlignment)
            Quaternion_SlerpUnaligned(q2[i], q1[i], 1.0f - s, q1[i]);
        else
            Quaternion_Slerp(q2[i], q1[i], 1.0f - s, q1[i]);
        pos1[i] = pos1[i] * (1.0f - s) + pos2[i] * s;
    }
}

// Fills every bone without regard to a mask or weight, so the arrays hold defined values
// throughout.
void Studio_DefaultPose(CStudioHeader* hdr, Vector* pos, Quaternion* q) {
    const int32_t bones = hdr->BoneCount();
    for (int32_t i = 0; i < bones; ++i) {
        const StudioBone bone = hdr->Bone(i);
        pos[i] = bone.Pos();
        q[i] = bone.Quat();
    }
}

namespace {

// Nested layers recurse through MixSequence. The model checks refuse a
// layer that reaches its own sequence; this bound keeps any chain that slips
// past them from exhausting the stack.
int32_t s_LayerDepth = 0;

// Sequence locks mixed without an entity's context (autoplay sequences of a
// model shown without IK, tools) record and apply through this one, so no
// mix allocates a context of its own. Records nest, so one serves every
// nesting level; kept for the module's life.
CIKPoseSolver& LockScratch() {
    static CIKPoseSolver s_scratch;
    return s_scratch;
}

void MixSequence(CStudioHeader* hdr, CIKPoseSolver* rules, CIKPoseSolver* locks, Vector* pos, Quaternion* q,
                 int32_t sequence, float cycle, const float* poseParameters, int32_t boneMask, float w,
                 float time);

// Works out a layer's weight and cycle from its window and mixes the layer's sequence. With start
// 0.2, peak 0.4, tail 0.6 and end 0.8, a cycle of 0.3 gives a ramp of 0.5 and a layer cycle of
// about 0.17. Outside the window nothing is mixed; at the end itself the layer is already off.
void MixAutoLayer(CStudioHeader* hdr, CIKPoseSolver* rules, CIKPoseSolver* locks, Vector* pos, Quaternion* q,
                  int32_t sequence, const StudioAutoLayer& layer, float cycle, const float* poseParameters,
                  int32_t boneMask, float w, float time, bool local) {
    const float start = layer.Start(), peak = layer.Peak(), tail = layer.Tail(), end = layer.End();
    const int32_t flags = layer.Flags();
    float layerCycle = cycle;
    float layerWeight = w;
    // Equal start and end mean no window: the layer then runs with its parent's cycle and weight
    // throughout.
    if (start != end) {
        // Local layers follow the cycle even when flagged as pose driven.
        const bool poseDriven = !local && (flags & studio::autolayer::kPoseDriven) != 0;
        float x = cycle;
        if (poseDriven) {
            const int32_t param = hdr->MasterPoseOfSequence(sequence, layer.Pose());
            if (param == -1) {
                x = 0.0f;
            } else {
                const StudioPoseParamDesc pose = hdr->PoseParameter(param);
                // The window of a pose-driven layer is given in the parameter's own units, so the
                // stored share is expanded to the real value before the comparison.
                x = pose.Start() + poseParameters[param] * (pose.End() - pose.Start());
            }
        }
        if (x < start || x >= end) return;
        float ramp;
        if (x < peak && start != peak)
            ramp = (x - start) / (peak - start);
        else if (x > tail)
            ramp = end == tail ? 1.0f : (end - x) / (end - tail);
        else
            ramp = 1.0f;
        // Eases the ramp in and out while leaving 0, 0.5 and 1 where they are: 0.25 becomes about
        // 0.156.
        if (flags & studio::autolayer::kSpline) ramp = 3.0f * ramp * ramp - 2.0f * ramp * ramp * ramp;
        if ((flags & studio::autolayer::kXFade) && x > tail) {
            // On the way out the weight is set against what the parent leaves uncovered: w = 0.5
            // and a ramp of 0.5 give 0.25 / 0.75, a third. At w = 1 the quotient stays 1 until the
            // ramp reaches 0.
            const float denom = ramp * w + (1.0f - w);
            // A layer whose ramp has reached 0 at full weight would divide 0 by 0.
            layerWeight = denom > 0.0f ? ramp * w / denom : 0.0f;
        } else if (flags & studio::autolayer::kNoBlend) {
            // The ramp alone decides, so the layer does not fade along with its parent.
            layerWeight = ramp;
        } else {
            layerWeight = ramp * w;
        }
        // A pose-driven layer keeps the parent's cycle, since its window says nothing about time.
        if (!poseDriven) layerCycle = (cycle - start) / (end - start);
    }
    // The layer names its sequence in the group's numbering, so it is mapped to the master index
    // first; a negative result ends at the top of MixSequence.
    MixSequence(hdr, rules, locks, pos, q, hdr->MasterSequenceOfSequence(sequence, layer.Sequence()),
                layerCycle, poseParameters, boneMask, layerWeight, time);
}

void MixAutoLayers(CStudioHeader* hdr, CIKPoseSolver* rules, CIKPoseSolver* locks, Vector* pos, Quaternion* q,
                   const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                   const float* poseParameters, int32_t boneMask, float w, float time, bool local) {
    // The two passes split the layers between them by the local flag, so a layer is not mixed
    // twice. Without the sequence flag, the local pass does nothing.
    if (local && !(seqdesc.Flags() & studio::seq::kLocalLayers)) return;
    const int32_t count = seqdesc.NumAutoLayers();
    for (int32_t i = 0; i < count; ++i) {
        const StudioAutoLayer layer = seqdesc.AutoLayer(i);
        if (((layer.Flags() & studio::autolayer::kLocal) != 0) != local) continue;
        MixAutoLayer(hdr, rules, locks, pos, q, sequence, layer, cycle, poseParameters, boneMask, w, time,
                     local);
    }
}

// `rules` collects the sequence's IK rules (null: none are collected);
// `locks` records and applies its IK locks (null, or a context bound to
// another model: the scratch context).
void MixSequence(CStudioHeader* hdr, CIKPoseSolver* rules, CIKPoseSolver* locks, Vector* pos, Quaternion* q,
                 int32_t sequence, float cycle, const float* poseParameters, int32_t boneMask, float w,
                 float time) {
    if (sequence < 0) return;
    // Both early returns come before the counter is raised. A return added further down would have
    // to lower it again, or later mixes would run out of depth.
    if (s_LayerDepth >= studio::kMaxLayerDepth) return;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
    ++s_LayerDepth;

    const bool hasLocks = seqdesc.NumIKLocks() > 0;
    if (hasLocks) {
        if (!locks || locks->StudioHeader() != hdr) {
            // The reassigned pointer is also what the layers below receive, so nested sequences
            // with locks find a matching header and do not begin the context again halfway
            // through.
            locks = &LockScratch();
            locks->BeginFrame(hdr, QAngle(), Vector(), 0.0f, 0, boneMask);
        }
        // Has to precede the mixing below: the locks are taken from the pose as it was before this
        // sequence changed it.
        locks->RecordSequenceLocks(seqdesc, pos, q);
    }
    // Each nesting level has its own pose: layers mix into it while it is built.
    Vector pos2[studio::kMaxBones];
    Quaternion q2[studio::kMaxBones];
    // Local layers blend with whatever this pose holds, so bones start from the model's default
    // instead of uninitialised stack memory.
    if (seqdesc.Flags() & studio::seq::kLocalLayers) Studio_DefaultPose(hdr, pos2, q2);
    // When the sequence has no pose of its own, its local layers are skipped too, but its rules
    // and remaining layers still run.
    if (Studio_CalcSequencePose(hdr, pos2, q2, seqdesc, sequence, cycle, poseParameters, boneMask, time)) {
        // Full weight here, because w is applied once, when the finished pose is mixed in on the
        // next step.
        MixAutoLayers(hdr, rules, locks, pos2, q2, seqdesc, sequence, cycle, poseParameters, boneMask, 1.0f,
                      time, true);
        Studio_MixPose(hdr, q, pos, seqdesc, sequence, q2, pos2, w, boneMask);
    }
    if (rules) rules->CollectSequenceRules(seqdesc, sequence, cycle, poseParameters, w);
    // These layers go straight into the running pose, on top of the sequence, and so carry w
    // themselves.
    MixAutoLayers(hdr, rules, locks, pos, q, seqdesc, sequence, cycle, poseParameters, boneMask, w, time,
                  false);
    // Comes after the layers so that the locks also cover what those changed.
    if (hasLocks) locks->ApplySequenceLocks(seqdesc, pos, q);
    --s_LayerDepth;
}

}  // namespace

// One context serves for both rules and locks; null collects no rules and leaves locks to the
// scratch context.
void Studio_MixAutoLayers(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                          const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                          const float* poseParameters, int32_t boneMask, float w, float time) {
    MixAutoLayers(hdr, ik, ik, pos, q, seqdesc, sequence, cycle, poseParameters, boneMask, w, time, false);
}

// `pos` and `q` should be the sequence's own pose before it is mixed into anything, as MixSequence
// does with its private arrays.
void Studio_MixLocalAutoLayers(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                               const StudioSequenceDesc& seqdesc, int32_t sequence, float cycle,
                               const float* poseParameters, int32_t boneMask, float w, float time) {
    MixAutoLayers(hdr, ik, ik, pos, q, seqdesc, sequence, cycle, poseParameters, boneMask, w, time, true);
}

void Studio_MixSequenceIntoPose(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                                int32_t sequence, float cycle, const float* poseParameters, int32_t boneMask,
                                float w, float time) {
    MixSequence(hdr, ik, ik, pos, q, sequence, cycle, poseParameters, boneMask, w, time);
}

void Studio_MixAutoplaySequences(CStudioHeader* hdr, CIKPoseSolver* ik, Vector* pos, Quaternion* q,
                                 const float* poseParameters, int32_t boneMask, float time) {
    // Model locks bracket the whole list: recorded before the first autoplay sequence and applied
    // once after the last.
    if (ik) ik->RecordModelLocks(pos, q);
    const uint16_t* list = nullptr;
    const int32_t count = hdr->AutoplaySequences(&list);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t sequence = list[i];
        const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
        if (!(seqdesc.Flags() & studio::seq::kAutoplay)) continue;
        // Autoplay sequences have no cycle of their own; it follows from the time, so 1.5 cycles a
        // second at 3.5 s gives 5.25, or 0.25.
        const float cycle = Frac(Studio_CyclesPerSecond(hdr, seqdesc, sequence, poseParameters) * time);
        // Autoplay sequences bring no rules; their locks use the context.
        MixSequence(hdr, nullptr, ik, pos, q, sequence, cycle, poseParameters, boneMask, 1.0f, time);
    }
    if (ik) ik->ApplyModelLocks(pos, q);
}

// The scaled rotation goes on the left. Studio_MixPose passes the same quaternion as `q` and
// `out`, so the scaling works in a temporary and Quaternion_Multiply has to accept an output that
// is also an operand.
void Quaternion_ScaleMultiply(float s, const Quaternion& p, const Quaternion& q, Quaternion& out) {
    Quaternion scaled;
    Quaternion_Scale(p, s, scaled);
    Quaternion_Multiply(scaled, q, out);
    Quaternion_Normalize(out);
}

// The counterpart with the scaled rotation on the right; here `p` and `out` may be the same
// quaternion.
void Quaternion_MultiplyScaled(const Quaternion& p, float s, const Quaternion& q, Quaternion& out) {
    Quaternion scaled;
    Quaternion_Scale(q, s, scaled);
    Quaternion_Multiply(p, scaled, out);
    Quaternion_Normalize(out);
}

void Quaternion_AddAligned(const Quaternion& p, float s, const Quaternion& q, Quaternion& out) {
    Quaternion aligned;
    Quaternion_Align(p, q, aligned);
    out = Quaternion(p.x + s * aligned.x, p.y + s * aligned.y, p.z + s * aligned.z, p.w + s * aligned.w);
}
