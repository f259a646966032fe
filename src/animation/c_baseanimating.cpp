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

void C_BaseAnimating::PushBoneAccessFlags(bool normalModels, bool viewModels, const char* tag) {
    PushBoneAccess(normalModels, viewModels, tag);
}

void C_BaseAnimating::PopBoneAccessFlags(const char* tag) { PopBoneAccess(tag); }

bool C_BaseAnimating::NormalModelBonesAllowed() { return g_BoneAccess.normalModels; }
bool C_BaseAnimating::ViewModelBonesAllowed() { return g_BoneAccess.viewModels; }
int32_t C_BaseAnimating::BoneAccessDepth() { return g_BoneAccessDepth; }

void C_BaseAnimating::BumpBoneSetupCounter() { ++g_BoneSetupCounter; }
uint32_t C_BaseAnimating::BoneSetupCounter() { return g_BoneSetupCounter; }

void C_BaseAnimating::UpdateClientSideAnimations() {
    PROFILE_SCOPE("UpdateClientSideAnimations", BUDGETGROUP_CLIENT_ANIMATION);
}
