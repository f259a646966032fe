// A periodic waveform with offset, amplitude, frequency and phase,
// optionally limited to a duration after which it stops itself. A plain
// record: owners embed it by value and test `waveform` to see it runs.
#pragma once
#include <cstdint>

enum OscillatorWave : int32_t {
    kWaveNone = 0,
    kWaveCosine = 1,
    kWaveSine = 2,
    kWaveTriangle = 3,  // -1 to +1 and back within a cycle
    kWaveSquare = 4,    // +1 for the first half cycle, -1 for the second
    kWaveSaw = 5,       // 0 rising to 1
    kWaveInverseSaw = 6,  // 1 falling to 0
};

struct oscillator {
    // The clock value that means "fed absolute times".
    static constexpr float kAbsoluteTime = -1.0f;
    // The remaining value that means "runs until stopped".
    static constexpr float kEndless = -1.0f;

    int32_t waveform = kWaveNone;  // 0 while inactive
    float offset = 0.0f;           // added to the wave
    float amplitude = 0.0f;        // factor of the wave
    float frequency = 0.0f;        // cycles per second
    float phase = 0.0f;            // cycles added to the position
    float clock = kAbsoluteTime;   // own clock: the sum of the steps fed
    float remaining = kEndless;    // seconds before it stops itself
    float last = 0.0f;             // time value of the previous evaluation

    // true: the owner feeds time steps; false: absolute game times.
    void set_own_clock(bool own);
    // duration -1 runs until stop.
    void start(int32_t wave, float wave_offset, float wave_amplitude, float wave_frequency, float wave_phase,
               float duration);
    void stop();
    // One evaluation at an absolute time, or after a time step when the
    // oscillator keeps its own clock. The call that uses up the duration
    // answers 0 and leaves the oscillator inactive.
    float value(float time);
};
