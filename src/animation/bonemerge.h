// Bone merging: an entity that follows another (a weapon in a hand, a hat on
// a head) takes the world matrices of its bones that share a name with the
// followed model's bones from the followed entity instead of animating them.
// CFollowBoneMap caches that name match and the bone mask the followed
// entity has to set up to provide the matrices. The match is rebuilt only
// when the followed entity or either model changes, so a normal frame
// compares three pointers.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "math/matrix.h"

class C_BaseAnimating;
class CStudioHeader;

class CFollowBoneMap {
public:
    struct MergedBone {
        int16_t ownerBone;
        int16_t followedBone;
    };

    CFollowBoneMap() = default;
    CFollowBoneMap(const CFollowBoneMap&) = delete;
    CFollowBoneMap& operator=(const CFollowBoneMap&) = delete;

    // Binds the map to its owner and forgets any match.
    void Attach(C_BaseAnimating* owner);
    // Rebuilds the match when the followed entity or either header changed.
    void Rematch();
    // Copies the followed entity's matrices over the owner's matrices of
    // the merged bones that share a bit with `boneMask`.
    void CopyMatchedBones(int32_t boneMask);
    // The owner's world placement implied by its first merged bone; false
    // when nothing is merged.
    bool PlacementFromFirstMatch(Vector& origin, QAngle& angles);

    // Whether owner bone `bone` takes its matrix from the followed entity.
    // Bone setup asks only while OwnerHeader() is set.
    bool IsBoneMerged(int32_t bone) const {
        if (bone < 0 || (bone >> 3) >= m_mergedBits.Count()) return false;
        return (m_mergedBits[bone >> 3] & (1u << (bone & 7))) != 0;
    }
    bool HasMergedBones() const { return m_mergedBones.Count() > 0; }

    C_BaseAnimating* Owner() const { return m_pOwner; }
    C_BaseAnimating* Followed() const { return m_pFollowed; }
    CStudioHeader* FollowedHeader() const { return m_pFollowedHdr; }
    CStudioHeader* OwnerHeader() const { return m_pOwnerHdr; }
    // 0x40000 normally, 0x7ff00 when a matched followed bone lacks the
    // bone-merge flag, 0 when nothing matched.
    int32_t FollowedBoneMask() const { return m_followedBoneMask; }
    const CUtlVector<MergedBone>& MergedBones() const { return m_mergedBones; }
    const CUtlVector<uint8_t>& MergedBits() const { return m_mergedBits; }

    // The steps of the operations above once the entity side is resolved:
    // the match against a followed entity and both headers (kept when all
    // three are the stored ones), the copy between two bone-to-world arrays
    // of the given lengths, and the placement from the followed entity's
    // matrix of the first merged bone.
    void MatchModels(C_BaseAnimating* followed, CStudioHeader* followedHdr, CStudioHeader* ownerHdr);
    void CopyMatchedBonesFrom(const Matrix3x4* followedBones, int32_t followedCount, Matrix3x4* ownerBones,
                              int32_t ownerCount, int32_t boneMask) const;
    bool PlacementFrom(const Matrix3x4& followedFirst, int32_t ownerSequence, Vector& origin,
                       QAngle& angles) const;

private:
    // Sets the followed entity's bones up for the followed mask; false when
    // there is nothing to copy from.
    bool SetupFollowedBones();

    C_BaseAnimating* m_pOwner = nullptr;
    C_BaseAnimating* m_pFollowed = nullptr;
    CStudioHeader* m_pFollowedHdr = nullptr;
    CStudioHeader* m_pOwnerHdr = nullptr;
    int32_t m_followedBoneMask = 0;
    // In increasing owner-bone order.
    CUtlVector<MergedBone> m_mergedBones;
    // One bit per owner bone: bone i at byte i / 8, bit i % 8.
    CUtlVector<uint8_t> m_mergedBits;
};

// Local transform (relative to its parent) of `bone` in the first animation
// of `sequence`'s blend grid at `frame`. Bones the animation does not carry,
// or that weigh nothing in the sequence, take the bone's default pose (the
// identity for a delta animation).
void Studio_BoneLocalAtFirstFrame(CStudioHeader* hdr, int32_t sequence, int32_t frame, int32_t bone,
                                  Matrix3x4& out);
