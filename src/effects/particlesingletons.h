// The particle system's shared singleton emitters: one per kind for the
// normal views and one per kind for the 3-D sky box.
#pragma once
#include <cstdint>

// Draws the singletons of a set: 0 the normal views, 1 the 3-D sky box.
void DrawParticleSingletons(int32_t set);
