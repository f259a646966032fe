// The sound scripts of bullets passing close to the listener, so that near
// misses resolve through the same script table the engine would hand the
// client.
#pragma once
#include <cstdint>

namespace host {

class FakeSoundEmitter;

struct NearMissScript {
    const char* name;
    const char* wave;
    int32_t soundLevel;  // decibels
};

// The four scripts, in the order AddNearMissSounds adds them.
constexpr NearMissScript kNearMissScripts[] = {
    {"Bullets.DefaultNearmiss", "weapons/fx/nearmiss/bulletltor03.wav", 75},
    {"Bullets.GunshipNearmiss", "weapons/fx/nearmiss/bulletltor07.wav", 90},
    {"Bullets.StriderNearmiss", "weapons/fx/nearmiss/bulletltor10.wav", 90},
    // Quieter than 51 dB: the whiz then falls off at its steepest.
    {"Underwater.BulletImpact", "ambient/water/water_splash1.wav", 45},
};

// Adds (or replaces) the scripts on channel 0 at volume 1 and pitch 100.
void AddNearMissSounds(FakeSoundEmitter& emitter);

}  // namespace host
