/*
 * Fills a table of two-row vibration waveforms at load, and keeps the playback channels and the
 * screen-shake value beside it in one global. Small shape writers each fill one row, and the fades
 * then scale a row in place, so a fade has to follow the shape it works on. A static initialiser
 * runs the build; the stop and screen-shake calls later touch the same global but leave the
 * waveforms alone.
 */
#include "frame/rumble.h"

#include <cmath>

#include "engine/inputsystem.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"

RumbleEffects g_RumbleEffects;

// The player's rumble settings; no operation of this client reads them.
ConVar cl_rumblescale("cl_rumblescale", "1.0", 0x1000080, "Scale sensitivity of rumble effects (0 to 1.0)");
ConVar cl_debugrumble("cl_debugrumble", "0", 0x80, "Turn on rumble debugging spew");

namespace {

// How one row of one waveform is shaped.
struct RumbleWaveShape {
    float rate;       // cycles over the thirty samples (sine, square); teeth for the saw
    float amplitude;  // sine only
    bool firstRow;    // true: first row, false: second row
    // The sine is clamped between low and high, the square alternates between them and the saw
    // climbs from low to high. A flat row reads high alone.
    float high;
    float low;
};

// The waveform number is not checked, so callers must pass 0 to 22.
float* Row(int32_t waveform, bool firstRow) {
    RumbleWaveform& w = g_RumbleEffects.waveforms[waveform];
    return firstRow ? w.firstRow : w.secondRow;
}

void RumbleWave_Flat(int32_t waveform, const RumbleWaveShape& shape) {
    float* row = Row(waveform, shape.firstRow);
    for (int32_t i = 0; i < RUMBLE_SAMPLES; ++i) row[i] = shape.high;
}

void RumbleWave_Sine(int32_t waveform, const RumbleWaveShape& shape) {
    float* row = Row(waveform, shape.firstRow);
    // Each sample advances rate * 6 degrees, and the absolute value makes one hump of every 180.
    // Rate 6 steps 36 degrees, so every fifth sample lands on a multiple of 180 and is close to 0.
    const float step = shape.rate * 0.5f * 360.0f / static_cast<float>(RUMBLE_SAMPLES);
    constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
    float angle = 180.0f + step;
    for (int32_t i = 0; i < RUMBLE_SAMPLES; ++i) {
        float value = std::fabs(std::sin(angle * kRadiansPerDegree)) * shape.amplitude;
        if (value < shape.low) value = shape.low;
        if (value > shape.high) value = shape.high;
        row[i] = value;
        angle += step;
    }
}

void RumbleWave_Square(int32_t waveform, const RumbleWaveShape& shape) {
    float* row = Row(waveform, shape.firstRow);
    // The half period is cut to whole samples: rate 6 gives 30 / 12 = 2.5, so 2, and the row
    // repeats low, low, high, high.
    const int32_t half = static_cast<int32_t>(static_cast<float>(RUMBLE_SAMPLES) / (shape.rate * 2.0f));
    if (half <= 0) return;  // faster than one sample per half period: no square to draw
    int32_t i = 0;
    while (i < RUMBLE_SAMPLES) {
        for (int32_t n = 0; n < half && i < RUMBLE_SAMPLES; ++n) row[i++] = shape.low;
        for (int32_t n = 0; n < half && i < RUMBLE_SAMPLES; ++n) row[i++] = shape.high;
    }
}

void RumbleWave_Saw(int32_t waveform, const RumbleWaveShape& shape) {
    float* row = Row(waveform, shape.firstRow);
    const int32_t samplesPerTooth = static_cast<int32_t>(static_cast<float>(RUMBLE_SAMPLES) / shape.rate);
    if (samplesPerTooth <= 0) return;
    const float step = (shape.high - shape.low) / static_cast<float>(samplesPerTooth);
    float value = shape.low;
    for (int32_t i = 0; i < RUMBLE_SAMPLES; ++i) {
        row[i] = value;
        value += step;
        // The value drops back only after passing high, so high itself is written: from 0 to 0.5
        // at rate 12 the step is 0.25 and the row repeats 0, 0.25, 0.5.
        if (value > shape.high) value = shape.low;
    }
}

// The effect swells over its first five samples.
void RumbleWave_FadeIn(int32_t waveform, bool firstRow) {
    static const float kRamp[5] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f};
    float* row = Row(waveform, firstRow);
    for (int32_t i = 0; i < 5; ++i) row[i] *= kRamp[i];
}

// The effect dies away to nothing by its last sample.
void RumbleWave_FadeOut(int32_t waveform, bool firstRow) {
    float* row = Row(waveform, firstRow);
    // The factor runs from 29/30 down to 0 over the whole row, whatever the waveform's sample
    // count.
    for (int32_t i = 0; i < RUMBLE_SAMPLES; ++i)
        row[i] *= static_cast<float>(RUMBLE_SAMPLES - 1 - i) / static_cast<float>(RUMBLE_SAMPLES);
}

// Sets amplitude 1 and low 0. The default rate of 0 suits flat rows only, since the square and the
// saw divide by it.
RumbleWaveShape Shape(bool firstRow, float high, float rate = 0.0f) {
    return {rate, 1.0f, firstRow, high, 0.0f};
}

constexpr bool kFirst = true;
constexpr bool kSecond = false;

void Flat(int32_t waveform, bool firstRow, float high) { RumbleWave_Flat(waveform, Shape(firstRow, high)); }

void SetCount(int32_t waveform, int32_t count) { g_RumbleEffects.waveforms[waveform].sampleCount = count; }

// Built before the engine's first call, so the table is ready whenever
// playback asks for it.
const bool s_rumbleBuilt = (RumbleEffects_Build(), true);

}  // namespace

// Every row is zeroed first, so a second run does not fade a row twice. Waveforms not filled below
// stay silent at thirty samples, and screenShake is not touched.
void RumbleEffects_Build() {
    g_RumbleEffects.initialised = true;
    for (RumbleChannel& channel : g_RumbleEffects.channels) channel = RumbleChannel{0, false};
    for (RumbleWaveform& w : g_RumbleEffects.waveforms) {
        w = RumbleWaveform{};
        w.sampleCount = RUMBLE_SAMPLES;
    }

    Flat(11, kSecond, 0.15f);

    Flat(1, kSecond, 0.5f);
    SetCount(1, 3);

    Flat(3, kFirst, 0.2f);
    Flat(3, kSecond, 0.4f);
    SetCount(3, 3);

    Flat(4, kFirst, 0.5f);
    Flat(4, kSecond, 0.3f);
    SetCount(4, 3);

    Flat(7, kFirst, 0.5f);
    RumbleWave_FadeIn(7, kFirst);
    Flat(7, kSecond, 0.7f);
    RumbleWave_FadeIn(7, kSecond);
    SetCount(7, 7);

    Flat(2, kFirst, 0.75f);
    Flat(2, kSecond, 0.75f);
    SetCount(2, 2);

    Flat(5, kFirst, 0.8f);
    Flat(5, kSecond, 0.8f);
    SetCount(5, 3);

    Flat(6, kFirst, 1.0f);
    Flat(6, kSecond, 1.0f);
    SetCount(6, 3);

    Flat(8, kSecond, 0.3f);
    RumbleWave_FadeOut(8, kSecond);
    SetCount(8, 6);

    Flat(18, kFirst, 0.1f);
    RumbleWave_Sine(18, Shape(kSecond, 0.12f, 6.0f));

    Flat(20, kFirst, 0.2f);
    RumbleWave_Square(20, Shape(kSecond, 0.25f, 6.0f));

    Flat(9, kSecond, 0.35f);
    RumbleWave_FadeOut(9, kSecond);
    SetCount(9, 4);

    RumbleWave_Saw(10, Shape(kFirst, 0.5f, 12.0f));
    Flat(10, kSecond, 0.4f);

    Flat(12, kFirst, 1.0f);

    Flat(13, kSecond, 1.0f);

    Flat(14, kFirst, 1.0f);
    Flat(14, kSecond, 1.0f);
}

void RumbleEffects_StopAll() {
    for (RumbleChannel& channel : g_RumbleEffects.channels) channel.inUse = false;
    g_RumbleEffects.screenShake = 0.0f;
    // A level end stops the controllers even when no channel played: the
    // engine may have rumble of its own running.
    if (g_pEngineInputSystem) g_pEngineInputSystem->StopRumble();
}

void RumbleEffects_SetScreenShake(float intensity) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    // Without a living local player the last intensity stays as it was instead of dropping to 0.
    if (!player || !player->IsLiving()) return;
    g_RumbleEffects.screenShake = g_RumbleEffects.initialised ? intensity : 0.0f;
}
