// Animated entities, as far as the frame stages and the entity base reach
// them: who may build bones this frame, the bone-setup counter and the
// client-side animation pass.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

class C_BaseAnimating : public C_BaseEntity {
public:
    C_BaseAnimating* AsAnimating() override { return this; }

    // Sets both bone-access flags.
    static void SetBoneAccess(bool normalModels, bool viewModels);
    // Saves the current flags and sets new ones for a stretch of work that
    // needs bones; the pop restores the saved ones. The tag names the
    // caller. A full stack ignores the push, an empty one the pop.
    static void PushBoneAccess(bool normalModels, bool viewModels, const char* tag);
    static void PopBoneAccess(const char* tag);
    // The names the save code knows the same stack by.
    static void PushBoneAccessFlags(bool normalModels, bool viewModels, const char* tag);
    static void PopBoneAccessFlags(const char* tag);
    static bool NormalModelBonesAllowed();
    static bool ViewModelBonesAllowed();
    // Every animated entity rebuilds its bones on next use.
    static void BumpBoneSetupCounter();
    static uint32_t BoneSetupCounter();
    static int32_t BoneAccessDepth();

    // The frame stages' older names for the two above.
    static void SetBoneAccessFlags(bool normalModels, bool viewModels) {
        SetBoneAccess(normalModels, viewModels);
    }
    static void AdvanceBoneGeneration() { BumpBoneSetupCounter(); }
    static uint32_t BoneGeneration() { return BoneSetupCounter(); }

    // Steps the client-side animation of every entity on the client-side
    // animation list; the list fills as animated entities arrive with
    // their own code.
    static void UpdateClientSideAnimations();
};
