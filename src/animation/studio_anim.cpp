/*
 * Turns one animation at a point in its cycle into a position and rotation per bone, written to
 * arrays indexed by the header's bones. Studio_SampleAnimation picks one of two samplers,
 * depending on whether the header has a virtual model. Each sampler turns the cycle into a frame
 * and fraction, then decodes per-bone records through the two Studio_Decode functions or, when
 * there is no animation data, lays a saved first frame over default values. Bones outside the mask
 * are not written, so the caller's earlier values stay in their slots.
 */
#include "animation/studio_anim.h"

namespace {

const Quaternion kIdentityQuat(0.0f, 0.0f, 0.0f, 1.0f);

// A delta animation holds offsets, so "no change" is zero and identity; otherwise a bone without
// data rests in the model's own pose.
inline void SetDefault(const StudioBone& bone, bool delta, Vector& pos, Quaternion& q) {
    if (delta) {
        q = kIdentityQuat;
        pos = Vector(0.0f, 0.0f, 0.0f);
    } else {
        q = bone.Quat();
        pos = bone.Pos();
    }
}

inline bool TakesPart(float weight, int32_t boneFlags, int32_t mask) {
    return weight > 0.0f && (boneFlags & mask) != 0;
}

// Frame and fraction of a cycle. Frame counts below 1 are refused by the
// model checks; a cycle outside 0..1 (or NaN) would index past the streams'
// frames, so it is held to the ends.
inline void FrameOfCycle(const StudioAnimDesc& anim, float cycle, int32_t& frame, float& s) {
    // The negated test also catches NaN, which fails every comparison and would pass through a
    // plain `cycle < 0` check.
    if (!(cycle > 0.0f)) cycle = 0.0f;
    if (cycle > 1.0f) cycle = 1.0f;
    const int32_t frames = anim.NumFrames() > 1 ? anim.NumFrames() : 1;
    // With 31 frames and cycle 0.25, f is 7.5, giving frame 7 and s 0.5. At cycle 1 it gives frame
    // 30 and s 0, so the last frame is used with no weight on the one after it.
    const float f = static_cast<float>(frames - 1) * cycle;
    frame = static_cast<int32_t>(f);
    s = f - static_cast<float>(frame);
}

// Reads a saved first frame over `model`'s bones in order; `write` gets the
// model's bone and says where (if anywhere) its values go.
template <typename Target>
void ReadFirstFrame(const StudioModelHeader& model, const uint8_t* data, bool delta, Target target) {
    const int32_t bones = model.NumBones();
    // The record ends at the model's end at the latest: a saved value that
    // would run past it is not read (and neither is any after it).
    const uint8_t* end = model.Base() + model.Length();
    for (int32_t b = 0; b < bones; ++b) {
        const int32_t flags = model.Bone(b).Flags();
        // Reset for each bone, because a target that leaves them null is how a bone is declined.
        Vector* pos = nullptr;
        Quaternion* q = nullptr;
        target(b, pos, q);
        if (flags & studio::bone::kHasSavedPos) {
            if (end - data < 6) return;
            if (pos) Studio_DecodePackedVec48(data, *pos);
            // Advances even when the bone was declined. The data carries no bone numbers, so each
            // value's place depends on the flags of all bones before it.
            data += 6;
        }
        // Delta animations save no rotations here: a bone with both flags takes 12 bytes normally
        // but 6 in a delta. Reading a rotation anyway would shift everything after it.
        if (!delta && (flags & studio::bone::kHasSavedRot)) {
            if (end - data < 6) return;
            if (q) Studio_DecodePackedQuat48Coarse(data, *q);
            data += 6;
        }
    }
}

// Here bone numbers are the same for the header, the sequence weights and the animation records,
// so no remapping is needed.
void SampleOwnModel(CStudioHeader* hdr, Vector* pos, Quaternion* q, const StudioSequenceDesc& seqdesc,
                    int32_t animation, float cycle, int32_t boneMask) {
    const StudioAnimDesc anim = hdr->Animation(animation);
    int32_t frame;
    float s;
    FrameOfCycle(anim, cycle, frame, s);
    const bool delta = (anim.Flags() & studio::anim::kDelta) != 0;
    const int32_t bones = hdr->BoneCount();

    const uint8_t* data = hdr->AnimData(anim);
    if (data) {
        const uint8_t* record = data;
        // Walks bones and records in step, which relies on records being in ascending bone order.
        // With records for bones 0 and 2, bone 1 gets its default while the record for 2 waits.
        for (int32_t b = 0; b < bones; ++b) {
            const StudioBone boneRec = hdr->Bone(b);
            const bool takesPart = TakesPart(seqdesc.Weight(b), boneRec.Flags(), boneMask);
            if (record && record[studio::boneanim::kBone] == b) {
                const StudioBoneAnim boneAnim(record);
                if (takesPart) {
                    Studio_DecodeBoneRotation(frame, s, boneRec, boneAnim, q[b]);
                    Studio_DecodeBonePosition(frame, s, boneRec, boneAnim, pos[b]);
                }
                // Moves on even if the bone takes no part; otherwise this record would block every
                // later one from matching.
                record = boneAnim.Next();
            } else if (takesPart) {
                SetDefault(boneRec, delta, pos[b], q[b]);
            }
        }
        return;
    }

    // Defaults go in first because the saved frame covers only flagged bones and may stop early.
    for (int32_t b = 0; b < bones; ++b) {
        const StudioBone boneRec = hdr->Bone(b);
        if (TakesPart(seqdesc.Weight(b), boneRec.Flags(), boneMask)) SetDefault(boneRec, delta, pos[b], q[b]);
    }
    const uint8_t* first = hdr->Header().FirstFrame(animation);
    if (!first) return;
    ReadFirstFrame(hdr->Header(), first, delta, [&](int32_t b, Vector*& p, Quaternion*& r) {
        if (TakesPart(seqdesc.Weight(b), hdr->Bone(b).Flags(), boneMask)) {
            p = &pos[b];
            r = &q[b];
        }
    });
}

// Three bone numberings meet here: the output and mask use master bones, weights and defaults use
// the sequence group's bones, and records and scales use the animation group's bones.
void SampleIncluded(CStudioHeader* hdr, Vector* pos, Quaternion* q, const StudioSequenceDesc& seqdesc,
                    int32_t sequence, int32_t localAnimation, float cycle, int32_t boneMask) {
    const int32_t animation = hdr->MasterAnimationOfSequence(sequence, localAnimation);
    const StudioAnimDesc anim = hdr->Animation(animation);
    const StudioModelHeader seqHeader = hdr->GroupHeaderOfSequence(sequence);
    const StudioModelHeader animHeader = hdr->GroupHeaderOfAnimation(animation);
    // Leaves before anything is written, so the output stays as the caller had it.
    if (!anim.IsValid() || !seqHeader.IsValid() || !animHeader.IsValid()) return;
    int32_t frame;
    float s;
    FrameOfCycle(anim, cycle, frame, s);
    const bool delta = (anim.Flags() & studio::anim::kDelta) != 0;
    const int32_t bones = hdr->BoneCount();

    // Weight of a master bone through the sequence's group; -1 bone: none.
    // The remap tables are the engine's: a bone outside the group's model
    // counts as absent.
    const int32_t seqBones = seqHeader.NumBones();
    auto groupBoneOf = [&](int32_t masterBone) {
        const int32_t groupBone = hdr->GroupBoneOfSequence(sequence, masterBone);
        return groupBone < seqBones ? groupBone : -1;
    };
    auto weightOf = [&](int32_t masterBone) {
        const int32_t groupBone = groupBoneOf(masterBone);
        return groupBone < 0 ? 0.0f : seqdesc.Weight(groupBone);
    };

    // Defaults are set for all participating bones up front, since records follow the animation
    // group's order and cannot be walked in step with master bones.
    for (int32_t b = 0; b < bones; ++b) {
        if (!(hdr->Bone(b).Flags() & boneMask)) continue;
        const int32_t groupBone = groupBoneOf(b);
        if (groupBone < 0 || !(seqdesc.Weight(groupBone) > 0.0f)) continue;
        SetDefault(seqHeader.Bone(groupBone), delta, pos[b], q[b]);
    }

    const uint8_t* data = hdr->AnimData(anim);
    if (data) {
        const uint8_t* record = data;
        while (record && record[studio::boneanim::kBone] != studio::boneanim::kEndOfList) {
            const StudioBoneAnim boneAnim(record);
            const int32_t animBone = boneAnim.Bone();
            const int32_t master = hdr->MasterBoneOfAnimation(animation, animBone);
            // The range test must come first, as `master` then indexes both the header's bones and
            // the output arrays.
            if (master >= 0 && master < bones && (hdr->Bone(master).Flags() & boneMask) &&
                weightOf(master) > 0.0f) {
                const StudioBone boneRec = animHeader.Bone(animBone);
                Studio_DecodeBoneRotation(frame, s, boneRec, boneAnim, q[master]);
                Studio_DecodeBonePosition(frame, s, boneRec, boneAnim, pos[master]);
            }
            record = boneAnim.Next();
        }
        return;
    }

    // The group's header knows the animation by its local number, not the master one.
    const uint8_t* first = animHeader.FirstFrame(hdr->LocalAnimationIndex(animation));
    if (!first) return;
    ReadFirstFrame(animHeader, first, delta, [&](int32_t b, Vector*& p, Quaternion*& r) {
        const int32_t master = hdr->MasterBoneOfAnimation(animation, b);
        if (master >= 0 && master < bones && (hdr->Bone(master).Flags() & boneMask)) {
            p = &pos[master];
            r = &q[master];
        }
    });
}

}  // namespace

// Stored forms are tried in order: a raw rotation, which ignores frame and fraction, then animated
// streams, then the default. The delta choice comes from the record's own flags, not from the
// animation's.
void Studio_DecodeBoneRotation(int32_t frame, float s, const StudioBone& bone, const StudioBoneAnim& anim,
                               Quaternion& out) {
    const uint8_t flags = anim.Flags();
    if (flags & studio::boneanim::kRawRot) {
        Studio_DecodePackedQuat48(anim.RotationData(), out);
        return;
    }
    if (flags & studio::boneanim::kAnimRot) {
        const Vector scale = bone.RotScale();
        float a[3], b[3];
        for (int axis = 0; axis < 3; ++axis)
            Studio_ReadAnimStream(frame, anim.RotationStream(axis), scale[axis], a[axis], b[axis]);
        const bool delta = (flags & studio::boneanim::kDelta) != 0;
        if (!delta) {
            const EulerRadians base = bone.Rot();
            // Stream values are offsets from the rest angles, so they are added as Euler angles
            // before conversion to quaternions.
            a[0] += base.x, a[1] += base.y, a[2] += base.z;
            b[0] += base.x, b[1] += base.y, b[2] += base.z;
        }
        const EulerRadians ea(a[0], a[1], a[2]);
        // Equal keys need no blend, which saves a second conversion.
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
            Quaternion qa, qb;
            Quaternion_FromEulerRadians(ea, qa);
            Quaternion_FromEulerRadians(EulerRadians(b[0], b[1], b[2]), qb);
            Quaternion_Blend(qa, qb, s, out);
        } else {
            Quaternion_FromEulerRadians(ea, out);
        }
        if (!delta && (bone.Flags() & studio::bone::kFixedAlignment))
            Quaternion_Align(bone.Alignment(), out, out);
        return;
    }
    if (flags & studio::boneanim::kDelta) {
        out = kIdentityQuat;
        return;
    }
    out = bone.Quat();
}

// Follows the same order as the rotation decoder, but blends each axis linearly: keys 2 and 4 with
// s 0.25 give 2.5.
void Studio_DecodeBonePosition(int32_t frame, float s, const StudioBone& bone, const StudioBoneAnim& anim,
                               Vector& out) {
    const uint8_t flags = anim.Flags();
    if (flags & studio::boneanim::kRawPos) {
        Studio_DecodePackedVec48(anim.PositionData(), out);
        return;
    }
    if (flags & studio::boneanim::kAnimPos) {
        const Vector scale = bone.PosScale();
        for (int axis = 0; axis < 3; ++axis) {
            float p, q;
            Studio_ReadAnimStream(frame, anim.PositionStream(axis), scale[axis], p, q);
            out[axis] = p * (1.0f - s) + q * s;
        }
        // Adding the rest position once after the blend equals adding it to both keys, since the
        // two weights sum to 1.
        if (!(flags & studio::boneanim::kDelta)) out = out + bone.Pos();
        return;
    }
    if (flags & studio::boneanim::kDelta) {
        out = Vector(0.0f, 0.0f, 0.0f);
        return;
    }
    out = bone.Pos();
}

// With a virtual model, `animation` is local to the sequence and gets mapped to a master index;
// otherwise it indexes the header's animations directly. A null header or invalid sequence writes
// nothing, while `pos` and `q` are not checked and must have room for every bone of the header.
void Studio_SampleAnimation(CStudioHeader* hdr, Vector* pos, Quaternion* q, const StudioSequenceDesc& seqdesc,
                            int32_t sequence, int32_t animation, float cycle, int32_t boneMask) {
    if (!hdr || !seqdesc.IsValid()) return;
    if (hdr->VirtualModel())
        SampleIncluded(hdr, pos, q, seqdesc, sequence, animation, cycle, boneMask);
    else
        SampleOwnModel(hdr, pos, q, seqdesc, animation, cycle, boneMask);
}
