// Bone setup of animated entities: who may build bones, the counter that
// starts each period, and the build itself.
#include "animation/c_baseanimating.h"

#include "plinth/profile.h"

namespace {

struct BoneAccess {
    bool normalModels;
    bool viewModels;
    const char* tag;
};

BoneAccess g_BoneAccess = {false, false, "static"};
constexpr int32_t kBoneAccessStackDepth = 32;
BoneAccess g_BoneAccessStack[kBoneAccessStackDepth];
int32_t g_BoneAccessDepth = 0;
uint32_t g_BoneSetupCounter = 0;

}  // namespace

void C_BaseAnimating::SetBoneAccess(bool normalModels, bool viewModels) {
    g_BoneAccess.normalModels = normalModels;
    g_BoneAccess.viewModels = viewModels;
}

void C_BaseAnimating::PushBoneAccess(bool normalModels, bool viewModels, const char* tag) {
    if (g_BoneAccessDepth >= kBoneAccessStackDepth) return;
    g_BoneAccessStack[g_BoneAccessDepth++] = g_BoneAccess;
    g_BoneAccess = BoneAccess{normalModels, viewModels, tag};
}

void C_BaseAnimating::PopBoneAccess(const char*) {
    if (g_BoneAccessDepth <= 0) return;
    g_BoneAccess = g_BoneAccessStack[--g_BoneAccessDepth];
}

bool C_BaseAnimating::NormalModelBonesAllowed() { return g_BoneAccess.normalModels; }
bool C_BaseAnimating::ViewModelBonesAllowed() { return g_BoneAccess.viewModels; }
int32_t C_BaseAnimating::BoneAccessDepth() { return g_BoneAccessDepth; }

void C_BaseAnimating::BumpBoneSetupCounter() { ++g_BoneSetupCounter; }
uint32_t C_BaseAnimating::BoneSetupCounter() { return g_BoneSetupCounter; }

void C_BaseAnimating::InvalidateBoneCache() {
    m_iMostRecentModelBoneCounter = static_cast<int32_t>(g_BoneSetupCounter) - 1;
}

bool C_BaseAnimating::SetupBones(Matrix3x4*, int32_t, int32_t, float) { return false; }

void C_BaseAnimating::BlendPose(CStudioHeader*, Vector*, Quaternion*, float, int32_t) {}

void C_BaseAnimating::BuildTransformations(CStudioHeader*, Vector*, Quaternion*, const Matrix3x4&, int32_t,
                                           uint8_t*) {}

void C_BaseAnimating::ApplyRootBoneEffects(Matrix3x4&) {}

void C_BaseAnimating::ApplyMouthPose(CStudioHeader*) {}

bool C_BaseAnimating::SetupAttachmentBones() { return false; }

bool C_BaseAnimating::GetAttachmentMatrix(int32_t, Matrix3x4&) { return false; }

bool C_BaseAnimating::GetAttachmentTransform(int32_t, Vector& origin, QAngle& angles) {
    origin = GetWorldPosition();
    angles = GetWorldRotation();
    return false;
}

bool C_BaseAnimating::AttachmentLocalMatrix(int32_t, Matrix3x4&) { return false; }

bool C_BaseAnimating::GetAttachmentOriginAngles(int32_t, Vector&, QAngle&) { return false; }

bool C_BaseAnimating::SetAttachment(int32_t index, const Vector& origin, const QAngle& angles) {
    if (index < 1 || index > m_Attachments.Count()) return false;
    m_Attachments[index - 1].origin = origin;
    m_Attachments[index - 1].angles = angles;
    return true;
}

bool C_BaseAnimating::BonesAtTime(Matrix3x4*, float) { return false; }

bool C_BaseAnimating::BonesAtTimeKeepCache(Matrix3x4*, float) { return false; }

CBoneCache* C_BaseAnimating::GetBoneCache(CStudioHeader*) { return nullptr; }

void C_BaseAnimating::GetBoneTransform(int32_t, Vector& origin, QAngle& angles) {
    origin = GetWorldPosition();
    angles = GetWorldRotation();
}

void C_BaseAnimating::SetBoneMatrix(int32_t bone, const Matrix3x4& matrix) {
    if (bone < 0 || bone >= m_CachedBoneData.Count()) return;
    m_CachedBoneData[bone] = matrix;
}
