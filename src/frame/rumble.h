// Controller rumble: the force-feedback waveform table for a controller with
// two motors, its playback channels and the last screen-shake intensity.
// No operation of this client plays an effect or reads the table: it is
// built at load and stopped at level end, and that is all.
#pragma once
#include <cstdint>

// Samples per waveform row: each effect lasts thirty samples at most.
constexpr int32_t RUMBLE_SAMPLES = 30;
// Effects in the table, numbered 0 to 22.
constexpr int32_t RUMBLE_WAVEFORMS = 23;
constexpr int32_t RUMBLE_CHANNELS = 3;

struct RumbleChannel {
    int32_t value;  // 0 when built
    bool inUse;     // cleared by every stop
};

// Intensities 0..1; the first row drives one motor, the second the other.
struct RumbleWaveform {
    float firstRow[RUMBLE_SAMPLES];
    float secondRow[RUMBLE_SAMPLES];
    int32_t sampleCount;  // samples of each row an effect plays; 30 unless shorter
};

struct RumbleEffects {
    RumbleChannel channels[RUMBLE_CHANNELS];
    RumbleWaveform waveforms[RUMBLE_WAVEFORMS];
    float screenShake;  // last intensity the view effects handed over; 0 after a stop
    bool initialised;   // the table has been built
};

// The module's one table, built by a static initialiser before the engine
// starts the client.
extern RumbleEffects g_RumbleEffects;

// Clears the channels and rebuilds every waveform (what the load does).
void RumbleEffects_Build();
// Stops the three playback channels and every rumble on the controllers.
void RumbleEffects_StopAll();
// Stores the view effects' screen-shake intensity; only while a living local
// player exists.
void RumbleEffects_SetScreenShake(float intensity);
