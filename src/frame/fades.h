// How far renderables fade out with distance and with their size on the
// screen, in alpha steps 0 (gone) .. 255 (opaque).
#pragma once
#include <cstdint>

class C_BaseEntity;

// Opaque within the minimum distance, gone beyond the maximum, a falloff
// over the squared distance between. A minimum below 0 means "400 units
// short of the maximum". Both at most 0: no fade.
uint8_t Compute_DistanceFadeAlpha(C_BaseEntity* entity, float minDistance, float maxDistance);
// The weakest of the distance fade and the engine's level and view
// screen-size fades.
uint8_t Compute_RenderFadeAlpha(C_BaseEntity* entity, float minDistance, float maxDistance, float fadeScale);
