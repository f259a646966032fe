/*
 * Makes one animated entity share the bones of the entity it follows. Rematch finds the move
 * parent and MatchModels pairs bones of equal name, redoing the work only when an entity or model
 * header changes. SetupFollowedBones then brings the followed matrices up to date, after which
 * they are either copied onto the owner's bones or used to work out where the owner must stand.
 * The order matters: the pairs decide which bones the followed entity is asked to set up.
 */
#include "animation/bonemerge.h"

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "animation/studio_anim.h"
#include "frame/engineinterfaces.h"
#include "plinth/dbg.h"

// ============================================================================
// CFollowBoneMap
// ============================================================================

void CFollowBoneMap::Attach(C_BaseAnimating* owner) {
    // The pair lists are not emptied here. Clearing m_pOwnerHdr keeps them from being used, and
    // the next match that has an owner header rebuilds them.
    m_pOwner = owner;
    m_pFollowed = nullptr;
    m_pFollowedHdr = nullptr;
    m_pOwnerHdr = nullptr;
    m_followedBoneMask = 0;
}

void CFollowBoneMap::MatchModels(C_BaseAnimating* followed, CStudioHeader* followedHdr,
                                 CStudioHeader* ownerHdr) {
    // Compared by pointer, which makes calling this before each copy cheap.
    if (followed == m_pFollowed && followedHdr == m_pFollowedHdr && ownerHdr == m_pOwnerHdr) return;

    m_mergedBones.RemoveAll();
    m_mergedBits.RemoveAll();
    if (!followed || !followedHdr || !ownerHdr) {
        m_pFollowed = nullptr;
        m_pFollowedHdr = nullptr;
        m_pOwnerHdr = nullptr;
        m_followedBoneMask = 0;
        return;
    }

    m_pFollowed = followed;
    m_pFollowedHdr = followedHdr;
    m_pOwnerHdr = ownerHdr;
    // An invalid header counts as having no bones, so the match comes out empty rather than
    // reading its data.
    const int32_t ownerBones = ownerHdr->IsValid() ? ownerHdr->BoneCount() : 0;
    const int32_t followedBones = followedHdr->IsValid() ? followedHdr->BoneCount() : 0;
    // One bit per owner bone, in whole bytes with room to spare: 20 bones take 3 bytes, and so do
    // 16.
    for (int32_t i = 0; i < ownerBones / 8 + 1; ++i) m_mergedBits.Append(0);
    m_followedBoneMask = studio::bone::kUsedByBoneMerge;

    // A stale followed header may no longer point at model bytes: match
    // nothing until it is bound again.
    for (int32_t i = 0; i < ownerBones && followedBones > 0; ++i) {
        const int32_t j = Studio_FindBoneByName(followedHdr, ownerHdr->Bone(i).Name());
        if (j < 0 || j >= followedBones) continue;
        m_mergedBones.Append(MergedBone{static_cast<int16_t>(i), static_cast<int16_t>(j)});
        // Owner bone 10 sets bit 2 of byte 1.
        m_mergedBits[i >> 3] = static_cast<uint8_t>(m_mergedBits[i >> 3] | (1u << (i & 7)));
        const StudioBone followedBone = followedHdr->Bone(j);
        if (!(followedBone.Flags() & studio::bone::kUsedByBoneMerge)) {
            // The merge bit alone would not cover this bone, so one unmarked match widens the
            // request to every used bone. That costs the followed entity more setup work, hence
            // the warning.
            m_followedBoneMask = studio::bone::kUsedByAnything;
            // The names are data: passed as arguments, never as the format.
            Warning(
                "Performance warning: Mark bone '%s' in model '%s' as being used by bone merge in the .qc!\n",
                followedBone.Name(), followedHdr->Header().Name());
        }
    }
    if (m_mergedBones.Count() == 0) m_followedBoneMask = 0;
}

void CFollowBoneMap::CopyMatchedBonesFrom(const Matrix3x4* followedBones, int32_t followedCount,
                                          Matrix3x4* ownerBones, int32_t ownerCount, int32_t boneMask) const {
    if (!followedBones || !ownerBones || !m_pOwnerHdr) return;
    for (int32_t k = 0; k < m_mergedBones.Count(); ++k) {
        const MergedBone& pair = m_mergedBones[k];
        // The arrays passed in may be shorter than the models that were matched, so each pair is
        // checked against both counts.
        if (pair.ownerBone >= ownerCount || pair.followedBone >= followedCount) continue;
        // The mask is tested against the owner's bone flags, not the followed bone's; bones
        // outside it keep their matrix.
        if (!(m_pOwnerHdr->Bone(pair.ownerBone).Flags() & boneMask)) continue;
        // The matrix is copied whole, so the owner's bone lands exactly on the followed one,
        // whatever pose the owner was in.
        ownerBones[pair.ownerBone] = followedBones[pair.followedBone];
    }
}

// Solves world x local = followedFirst for the owner's placement, where local is the first matched
// bone at frame 0 of the sequence. Without rotation, a followed bone at (10, 0, 64) and a local
// offset of (0, 0, 60) put the origin at (10, 0, 4).
bool CFollowBoneMap::PlacementFrom(const Matrix3x4& followedFirst, int32_t ownerSequence, Vector& origin,
                                   QAngle& angles) const {
    if (!m_pOwnerHdr || m_mergedBones.Count() == 0) return false;
    Matrix3x4 local;
    Studio_BoneLocalAtFirstFrame(m_pOwnerHdr, ownerSequence, 0, m_mergedBones[0].ownerBone, local);
    Matrix3x4 inverse;
    // This short inverse holds only for a matrix without scale, which is what a unit rotation and
    // a position give.
    Matrix3x4_InvertOrthonormal(local, inverse);
    Matrix3x4 world;
    Matrix3x4_Concat(followedFirst, inverse, world);
    Matrix3x4_ToAngles(world, angles);
    Matrix3x4_GetColumn(world, 3, origin);
    return true;
}

void CFollowBoneMap::Rematch() {
    if (!m_pOwner) return;
    CStudioHeader* ownerHdr = m_pOwner->GetStudioHeader();
    if (!ownerHdr) return;
    // The followed entity is the move parent, when it is animated and has a
    // studio model.
    C_BaseEntity* parent = m_pOwner->GetHierarchyParent();
    C_BaseAnimating* followed = parent ? parent->AsAnimating() : nullptr;
    CStudioHeader* followedHdr = followed ? followed->GetStudioHeader() : nullptr;
    // With no animated parent, `followed` is null and the earlier match is dropped.
    MatchModels(followed, followedHdr, ownerHdr);
}

bool CFollowBoneMap::SetupFollowedBones() {
    if (!m_pFollowed) return false;
    // No output array is passed; callers read the result from the followed entity's
    // m_CachedBoneData.
    m_pFollowed->SetupBones(nullptr, -1, m_followedBoneMask, g_pGlobals ? g_pGlobals->curtime : 0.0f);
    return true;
}

void CFollowBoneMap::CopyMatchedBones(int32_t boneMask) {
    Rematch();
    // Rematch has to run first, since it sets the header, the pairs and the bone mask that these
    // tests and the setup rely on.
    if (!m_pOwnerHdr || !HasMergedBones() || !SetupFollowedBones()) return;
    CopyMatchedBonesFrom(m_pFollowed->m_CachedBoneData.Base(), m_pFollowed->m_CachedBoneData.Count(),
                         m_pOwner->m_CachedBoneData.Base(), m_pOwner->m_CachedBoneData.Count(), boneMask);
}

bool CFollowBoneMap::PlacementFromFirstMatch(Vector& origin, QAngle& angles) {
    Rematch();
    if (!m_pOwnerHdr || !HasMergedBones() || !SetupFollowedBones()) return false;
    // PlacementFrom uses the owner bone of this same first pair, so both sides describe one joint.
    const int32_t j = m_mergedBones[0].followedBone;
    // The followed entity's bone array follows its current model, which
    // need not be the one the match was made on.
    if (j >= m_pFollowed->m_CachedBoneData.Count()) return false;
    return PlacementFrom(m_pFollowed->m_CachedBoneData[j], m_pOwner->m_nSequence, origin, angles);
}

// ============================================================================
// Studio_BoneLocalAtFirstFrame
// ============================================================================

void Studio_BoneLocalAtFirstFrame(CStudioHeader* hdr, int32_t sequence, int32_t frame, int32_t bone,
                                  Matrix3x4& out) {
    // Set first, so each early return below still leaves a usable matrix.
    Matrix3x4_SetIdentity(out);
    // The sequence number comes from the network and the bone from a name
    // match: neither may index past the model.
    if (!hdr || !hdr->IsValid() || bone < 0 || bone >= hdr->BoneCount()) return;
    if (sequence < 0 || sequence >= hdr->SequenceCount()) return;
    const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
    const StudioBone boneRec = hdr->Bone(bone);
    // The grid holds an index local to the sequence's model; it is taken as
    // the model's own animation index, as the followed bones were matched on
    // this model's bone numbers.
    const StudioAnimDesc anim = hdr->Animation(seqdesc.Anim(0, 0));
    const bool delta = (anim.Flags() & studio::anim::kDelta) != 0;

    // A delta animation stores differences, so its base is no rotation and no offset; other
    // animations start from the bone's default pose. This base is also the result when the
    // animation has no record for the bone.
    Quaternion q = delta ? Quaternion(0.0f, 0.0f, 0.0f, 1.0f) : boneRec.Quat();
    Vector pos = delta ? Vector(0.0f, 0.0f, 0.0f) : boneRec.Pos();
    if (frame < 0) frame = 0;

    const StudioModelHeader seqModel = hdr->GroupHeaderOfSequence(sequence);
    // The bone is checked against the sequence's own model before its weight is read, as that
    // model may have fewer bones. A weight of zero leaves the base pose.
    const bool weighted = seqModel.IsValid() && bone < seqModel.NumBones() && seqdesc.Weight(bone) > 0.0f;
    const uint8_t* record = weighted && anim.IsValid() ? hdr->AnimData(anim) : nullptr;
    while (record && record[studio::boneanim::kBone] != studio::boneanim::kEndOfList) {
        const StudioBoneAnim boneAnim(record);
        // Relies on records being in increasing bone order. Looking for bone 5 among 2, 4 and 7,
        // the walk ends at 7 and the base pose stays.
        if (boneAnim.Bone() > bone) break;
        if (boneAnim.Bone() == bone) {
            // The fraction of 0 asks for the frame itself, with no blend towards the next one.
            Studio_DecodeBoneRotation(frame, 0.0f, boneRec, boneAnim, q);
            Studio_DecodeBonePosition(frame, 0.0f, boneRec, boneAnim, pos);
            break;
        }
        record = boneAnim.Next();
    }
    Quaternion_ToMatrix3x4WithOrigin(q, pos, out);
}
