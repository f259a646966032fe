/*
 * Evaluates a waveform from absolute game times or from summed time steps, with the sign of clock
 * telling the two apart. Choose the mode with set_own_clock before start, which reads it to set
 * the reference time for the duration. Evaluation changes state, so in step mode each call moves
 * the wave on.
 */
#include "game/oscillator.h"

#include <cmath>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"

namespace {

constexpr float kTwoPi = 6.283185f;

}  // namespace

void oscillator::set_own_clock(bool own) { clock = own ? 0.0f : kAbsoluteTime; }

void oscillator::start(int32_t wave, float wave_offset, float wave_amplitude, float wave_frequency, float wave_phase,
                       float duration) {
    waveform = wave;
    offset = wave_offset;
    amplitude = wave_amplitude;
    frequency = wave_frequency;
    phase = wave_phase;
    last = clock == kAbsoluteTime ? (g_pGlobals ? g_pGlobals->curtime : 0.0f) : 0.0f;
    remaining = duration;
    // A restarted oscillator fed time steps begins its wave at time 0.
    if (clock > 0.0f) clock = 0.0f;
}

void oscillator::stop() {
    waveform = kWaveNone;
    offset = 0.0f;
    amplitude = 0.0f;
    frequency = 0.0f;
    phase = 0.0f;
    last = 0.0f;
    remaining = kEndless;
    if (clock > 0.0f) clock = 0.0f;
}

float oscillator::value(float time) {
    float x = time;
    if (remaining != kEndless) {
        // Started at 10 for 2 seconds, a call at 11 leaves 1; a call at 12.5 leaves -0.5, which
        // pulls x back to 12.
        remaining -= clock == kAbsoluteTime ? x - last : x;
        if (remaining <= 0.0f) {
            // The last evaluation lands on the end of the duration.
            x += remaining;
            remaining = kEndless;
            waveform = kWaveNone;
        }
    }
    if (clock != kAbsoluteTime) {
        clock += x;
        x = clock;
    }
    last = x;
    float g = x * frequency + phase;
    // Keeps the fraction of a cycle in 0 to 1, also for negative positions: -0.25 becomes 0.75.
    g -= std::floor(g);

    switch (waveform) {
        case kWaveNone:
            return 0.0f;
        case kWaveCosine:
            return offset + amplitude * std::cos(kTwoPi * g);
        case kWaveSine:
            return offset + amplitude * std::sin(kTwoPi * g);
        case kWaveTriangle:
            return offset + amplitude * (g < 0.5f ? 4.0f * g - 1.0f : 3.0f - 4.0f * g);
        case kWaveSquare:
            return offset + (g < 0.5f ? amplitude : -amplitude);
        case kWaveSaw:
            return offset + amplitude * g;
        case kWaveInverseSaw:
            return offset + amplitude * (1.0f - g);
        default:
            return offset;
    }
}
