#include "animation/bonemerge.h"

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "animation/studio_anim.h"

// ============================================================================
// CFollowBoneMap
// ============================================================================

void CFollowBoneMap::Attach(C_BaseAnimating* owner) {
    m_pOwner = owner;
    m_pFollowed = nullptr;
    m_pFollowedHdr = nullptr;
    m_pOwnerHdr = nullptr;
    m_followedBoneMask = 0;
}

void CFollowBoneMap::Rematch() {}

bool CFollowBoneMap::SetupFollowedBones() { return false; }

void CFollowBoneMap::CopyMatchedBones(int32_t boneMask) { (void)boneMask; }

bool CFollowBoneMap::PlacementFromFirstMatch(Vector& origin, QAngle& angles) {
    (void)origin;
    (void)angles;
    return false;
}

// ============================================================================
// Studio_BoneLocalAtFirstFrame
// ============================================================================

void Studio_BoneLocalAtFirstFrame(CStudioHeader* hdr, int32_t sequence, int32_t frame, int32_t bone,
                                  Matrix3x4& out) {
    (void)hdr;
    (void)sequence;
    (void)frame;
    (void)bone;
    Matrix3x4_SetIdentity(out);
}
