// Animated entities, as far as the frame stages reach them: who may build
// bones this frame, the bone-cache generation and the client-side animation
// pass.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

class C_BaseAnimating : public C_BaseEntity {
public:
    // Sets both bone-access flags and forgets any saved ones.
    static void SetBoneAccessFlags(bool normalModels, bool viewModels);
    static bool NormalModelBonesAllowed();
    static bool ViewModelBonesAllowed();
    // Every animated entity rebuilds its bones on next use.
    static void AdvanceBoneGeneration();
    static uint32_t BoneGeneration();
    // Steps the client-side animation of every entity on the client-side
    // animation list; the list fills as animated entities arrive with
    // their own code.
    static void UpdateClientSideAnimations();
};
