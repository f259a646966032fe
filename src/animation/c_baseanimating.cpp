#include "animation/c_baseanimating.h"

#include "plinth/profile.h"

namespace {
bool g_bNormalModelBones = false;
bool g_bViewModelBones = false;
uint32_t g_BoneGeneration = 0;
}  // namespace

void C_BaseAnimating::SetBoneAccessFlags(bool normalModels, bool viewModels) {
    g_bNormalModelBones = normalModels;
    g_bViewModelBones = viewModels;
}

bool C_BaseAnimating::NormalModelBonesAllowed() { return g_bNormalModelBones; }
bool C_BaseAnimating::ViewModelBonesAllowed() { return g_bViewModelBones; }

void C_BaseAnimating::AdvanceBoneGeneration() { ++g_BoneGeneration; }
uint32_t C_BaseAnimating::BoneGeneration() { return g_BoneGeneration; }

void C_BaseAnimating::UpdateClientSideAnimations() {
    PROFILE_SCOPE("UpdateClientSideAnimations", BUDGETGROUP_CLIENT_ANIMATION);
}
