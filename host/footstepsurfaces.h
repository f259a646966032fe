// The surfaces a walking player sounds on, each with its two step-sound
// script names and the scripts themselves, so that footsteps resolve
// through the same tables the engine would hand the client.
#pragma once
#include <cstdint>

namespace host {

class FakePhysicsSurfaceProps;
class FakeSoundEmitter;

// Surface indexes as the surface table knows them.
struct FootstepSurfaces {
    int32_t concrete = -1;  // 'C'
    int32_t ladder = -1;    // 'W', climbable
    int32_t wade = -1;      // knee-deep water
    int32_t water = -1;     // ankle-deep water
    int32_t dirt = -1;      // 'D'
    int32_t vent = -1;      // 'V'
};

// Adds "concrete", "ladder", "wade", "water", "dirt" and "metalvent" (a
// name already in the table keeps its index and record) and gives each its
// step sounds "<Name>.StepLeft" and "<Name>.StepRight", scripted in the
// emitter on channel 0 with the wave "player/footsteps/<name><1|2>.wav",
// volume 1, pitch 100 and level 75.
FootstepSurfaces AddFootstepSurfaces(FakePhysicsSurfaceProps& surfaces, FakeSoundEmitter& emitter);

}  // namespace host
