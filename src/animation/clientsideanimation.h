// The module-wide list of entities whose cycle the client advances itself,
// and its once-a-frame update.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"

class C_BaseAnimating;

// Entry flag: advance this entity's cycle in the frame's update.
constexpr int32_t FCLIENTANIM_SEQUENCE_CYCLE = 0x1;

struct ClientSideAnimationEntry {
    C_BaseAnimating* entity = nullptr;  // not owned; leaves the list before it dies
    int32_t flags = 0;
};

// Order carries no meaning: a removal moves the last entry into the hole.
CUtlVector<ClientSideAnimationEntry>& ClientSideAnimationList();

// Runs the client-side animation of every entry flagged for it, in list
// order. Called once a frame at render begin, inside the model-cache lock.
void UpdateClientSideAnimations();
