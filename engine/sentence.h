// The sentence data of a spoken line: timed phonemes and emphasis samples.
// The engine owns the record and its arrays and hands it to the client for a
// playing voice sound; the client reads it in place and never frees it.
#pragma once
#include <cstdint>

struct SentencePhoneme {
    float startTime;  // seconds from the start of the line
    float endTime;    // seconds
    int32_t phonemeCode;
};

// 12 bytes, as the engine lays the samples out.
struct SentenceEmphasisSample {
    float time;        // seconds, samples in time order
    float value;       // 0 .. 1, 0.5 neutral
    int32_t selected;  // editor state, not read by the client
};
static_assert(sizeof(SentenceEmphasisSample) == 12);

struct SentenceData {
    SentencePhoneme** runtimePhonemes;  // runtimePhonemeCount pointers
    int32_t runtimePhonemeCount;
    SentenceEmphasisSample* emphasisSamples;  // emphasisSampleCount records
    int32_t emphasisSampleCount;

    // The i-th phoneme; callers stay within the phoneme count.
    SentencePhoneme* GetRuntimePhoneme(int32_t i) const;
    // The stress of the line at `time` (seconds) for a line `sentenceLength`
    // seconds long: 0 .. 1, 0.5 without samples.
    float GetEmphasisIntensity(float time, float sentenceLength) const;
};
