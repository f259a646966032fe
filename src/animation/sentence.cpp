// The two reads the client makes of the engine's sentence data.
#include "engine/sentence.h"

#include "math/mathlib.h"
#include "math/spline.h"
#include "math/vector.h"
#include "plinth/dbg.h"

namespace {

// The samples that frame every line: neutral stress at its start and end.
constexpr float kNeutralEmphasis = 0.5f;
// Bounds of the time step between the two inner control points: a zero-length
// step would divide by zero, a long gap would stretch the curve's parameter.
constexpr float kMinSegmentSeconds = 0.01f;
constexpr float kMaxSegmentSeconds = 1.0f;

// Sample i with the pseudo samples at both ends: below 0 the start, at or
// beyond the count the end (at the line's length).
Vector SamplePoint(const SentenceData& data, int32_t i, float sentenceLength) {
    if (i < 0) return Vector(0.0f, kNeutralEmphasis, 0.0f);
    if (i >= data.emphasisSampleCount) return Vector(sentenceLength, kNeutralEmphasis, 0.0f);
    const SentenceEmphasisSample& s = data.emphasisSamples[i];
    return Vector(s.time, s.value, 0.0f);
}

}  // namespace

SentencePhoneme* SentenceData::GetRuntimePhoneme(int32_t i) const {
    Assert(i >= 0 && i < runtimePhonemeCount);
    return runtimePhonemes[i];
}

float SentenceData::GetEmphasisIntensity(float time, float sentenceLength) const {
    const int32_t count = emphasisSamples ? emphasisSampleCount : 0;
    if (count <= 0) return kNeutralEmphasis;

    int32_t i = -1;
    for (; i < count; ++i) {
        const float t0 = SamplePoint(*this, i, sentenceLength).x;
        const float t1 = SamplePoint(*this, i + 1, sentenceLength).x;
        if (t0 <= time && time <= t1) break;
    }

    const Vector p1 = SamplePoint(*this, i - 1 > -1 ? i - 1 : -1, sentenceLength);
    const Vector p2 = SamplePoint(*this, i > -1 ? i : -1, sentenceLength);
    const Vector p3 = SamplePoint(*this, i + 1 < count ? i + 1 : count, sentenceLength);
    const Vector p4 = SamplePoint(*this, i + 2 < count ? i + 2 : count, sentenceLength);

    const float dt = ClampNaNPasses(p3.x - p2.x, kMinSegmentSeconds, kMaxSegmentSeconds);
    const float s = ClampNaNPasses((time - p2.x) / dt, 0.0f, 1.0f);

    Vector out;
    Spline_CatmullRom(p1, p2, p3, p4, s, out);
    return ClampNaNPasses(out.y, 0.0f, 1.0f);
}
