/*
 * Walks one table of surfaces and ties two stores together: the surface table gets the step-sound
 * names, and the emitter gets scripts under those same names. A footstep resolves only while the
 * two strings match, so both are built once and passed to both sides.
 */
#include "footstepsurfaces.h"

#include <string>

#include "fakephysics.h"
#include "host/fakesound.h"

namespace host {

namespace {

struct StepSurface {
    const char* name;    // surface-property name
    const char* script;  // script prefix
    uint16_t material;
    bool climbable;
    // The result field this row fills, so the loop needs no branch per surface.
    int32_t FootstepSurfaces::*slot;
};

const StepSurface kStepSurfaces[] = {
    {"concrete", "Concrete", 'C', false, &FootstepSurfaces::concrete},
    {"ladder", "Ladder", 'W', true, &FootstepSurfaces::ladder},
    {"wade", "Wade", 'S', false, &FootstepSurfaces::wade},
    {"water", "Water", 'S', false, &FootstepSurfaces::water},
    {"dirt", "Dirt", 'D', false, &FootstepSurfaces::dirt},
    {"metalvent", "MetalVent", 'V', false, &FootstepSurfaces::vent},
};

// Sets just the name and one wave; channel, volume, pitch and level stay at the entry's defaults.
void AddStepScript(FakeSoundEmitter& emitter, const std::string& scriptName, const std::string& wave) {
    SoundScriptEntry entry;
    entry.name = scriptName;
    entry.waves.push_back(wave);
    emitter.AddScript(entry);
}

}  // namespace

FootstepSurfaces AddFootstepSurfaces(FakePhysicsSurfaceProps& surfaces, FakeSoundEmitter& emitter) {
    FootstepSurfaces out;
    for (const StepSurface& step : kStepSurfaces) {
        int32_t index = surfaces.GetSurfaceIndex(step.name);
        // A negative index means the name is new. A surface already present keeps its friction and
        // material, but its step sounds are still replaced below.
        if (index < 0) {
            PhysSurfaceRecord record{};
            record.friction = 0.8f;
            record.gameMaterial = step.material;
            SurfaceMoveFactors factors;
            factors.climbable = step.climbable;
            index = surfaces.AddSurface(step.name, record, factors);
        }
        const std::string left = std::string(step.script) + ".StepLeft";
        const std::string right = std::string(step.script) + ".StepRight";
        surfaces.SetStepSounds(index, left, right);
        // The wave uses the lower-case name: "metalvent" gives MetalVent.StepLeft the wave
        // "player/footsteps/metalvent1.wav".
        const std::string wave = std::string("player/footsteps/") + step.name;
        AddStepScript(emitter, left, wave + "1.wav");
        AddStepScript(emitter, right, wave + "2.wav");
        out.*step.slot = index;
    }
    return out;
}

}  // namespace host
