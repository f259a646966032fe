// Emphasis of a spoken line over time: the neutral pseudo samples at both
// ends, the spline through the samples, the clamps on its step and result.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/sentence.h"

namespace {

// The engine's record over samples the test owns.
struct Line {
    std::vector<SentenceEmphasisSample> samples;
    SentenceData data{};

    explicit Line(std::vector<SentenceEmphasisSample> s) : samples(std::move(s)) {
        data.emphasisSamples = samples.empty() ? nullptr : samples.data();
        data.emphasisSampleCount = static_cast<int32_t>(samples.size());
    }
};

TEST(SentenceEmphasis, WithoutSamplesTheLineIsNeutralAtAnyTime) {
    Line line({});
    for (float t : {-1.0f, 0.0f, 0.7f, 3.0f, 100.0f})
        EXPECT_EQ(line.data.GetEmphasisIntensity(t, 3.0f), 0.5f) << t;
}

// One sample (1 s, 1) in a 2 s line: the curve runs through (0, 0.5),
// (1, 1) and (2, 0.5). Between the first two points the spline's value at
// the middle is 0.5 × (2·0.5 + 0.5·0.5 + 2·0.25 − 1.5·0.125) = 0.78125.
TEST(SentenceEmphasis, OneSampleIsReachedAndTheEndsAreNeutral) {
    Line line({{1.0f, 1.0f, 0}});
    const struct {
        float t;
        float value;
    } cases[] = {{0.0f, 0.5f}, {0.5f, 0.78125f}, {1.0f, 1.0f}, {1.5f, 0.78125f}, {2.0f, 0.5f}};
    for (const auto& c : cases) EXPECT_NEAR(line.data.GetEmphasisIntensity(c.t, 2.0f), c.value, 1e-5f) << c.t;

    // Smooth through the sample: no jump on either side, rising then falling.
    EXPECT_NEAR(line.data.GetEmphasisIntensity(0.999f, 2.0f), line.data.GetEmphasisIntensity(1.001f, 2.0f),
                1e-3f);
    float previous = 0.0f;
    for (int k = 0; k <= 10; ++k) {
        const float v = line.data.GetEmphasisIntensity(0.1f * static_cast<float>(k), 2.0f);
        EXPECT_GE(v, previous - 1e-6f) << k;
        previous = v;
    }
}

TEST(SentenceEmphasis, TimesBeyondTheLineUseTheLastSegmentAtItsEnd) {
    Line line({{0.5f, 0.9f, 0}, {1.0f, 0.2f, 0}});
    for (float t : {2.0f, 2.5f, 50.0f})
        EXPECT_NEAR(line.data.GetEmphasisIntensity(t, 2.0f), 0.5f, 1e-6f) << t;
}

TEST(SentenceEmphasis, TheStepIsClampedToOneSecondAndTheValueToTheUnitRange) {
    // A 9.5 s gap before the end counts as one second: 1.5 s after the
    // sample the curve has already arrived at the end sample.
    Line gap({{0.5f, 1.0f, 0}});
    EXPECT_NEAR(gap.data.GetEmphasisIntensity(2.0f, 10.0f), 0.5f, 1e-6f);

    // Two full samples between neutral neighbours overshoot 1 (1.0625 in
    // the middle); the result stays at 1.
    Line flat({{1.0f, 1.0f, 0}, {1.5f, 1.0f, 0}});
    EXPECT_EQ(flat.data.GetEmphasisIntensity(1.25f, 3.0f), 1.0f);

    // Two samples at the same time: the step is held at 0.01 s, no division
    // by zero.
    Line same({{1.0f, 0.0f, 0}, {1.0f, 1.0f, 0}});
    const float v = same.data.GetEmphasisIntensity(1.0f, 2.0f);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
}

TEST(SentenceEmphasis, PhonemesAreTheEnginesRecordsReadInPlace) {
    SentencePhoneme a{0.0f, 0.1f, 'a'}, b{0.1f, 0.3f, 'b'};
    SentencePhoneme* list[] = {&a, &b};
    SentenceData data{};
    data.runtimePhonemes = list;
    data.runtimePhonemeCount = 2;
    EXPECT_EQ(data.GetRuntimePhoneme(0), &a);
    EXPECT_EQ(data.GetRuntimePhoneme(1), &b);
    EXPECT_EQ(data.GetRuntimePhoneme(1)->phonemeCode, 'b');
}

}  // namespace
