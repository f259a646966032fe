// Ramp samples, their sort and trim, and ramp evaluation through an
// accessor.
#include "animation/choreoramp.h"

#include <cstring>

#include "animation/interpolationcurves.h"
#include "plinth/dbg.h"

// The test is count < cap, so a list stops at exactly cap items. The warning goes out only while
// reported is false; the caller owns that flag, so each list that passes its own flag gets its own
// single message.
bool Scene_CapAllows(int32_t count, int32_t cap, bool& reported, const char* what) {
    if (count < cap) return true;
    if (!reported) {
        Warning("Scene holds more than %d %s; the rest are skipped\n", cap, what);
        reported = true;
    }
    return false;
}

// ---- Owned text ---------------------------------------------------------------

CSceneString::~CSceneString() { delete[] m_text; }

// Text of length zero stores a null pointer, which Get turns back into "". A negative maxChars
// means no limit: "hello" with 3 keeps "hel" in 4 bytes, and with 0 it ends up empty.
void CSceneString::Set(const char* text, int32_t maxChars) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (maxChars >= 0 && n > static_cast<size_t>(maxChars)) n = static_cast<size_t>(maxChars);
    // The source may be this string's own text: copy before freeing.
    char* copy = nullptr;
    if (n > 0) {
        copy = new char[n + 1];
        std::memcpy(copy, text, n);
        copy[n] = 0;
    }
    delete[] m_text;
    m_text = copy;
}

int32_t CSceneString::Length() const { return m_text ? static_cast<int32_t>(std::strlen(m_text)) : 0; }

// ---- Samples --------------------------------------------------------------------

SceneRampSample* SceneRamp::Add(float time, float value) {
    // The cap is tested before anything is appended, so a refused sample leaves the list
    // unchanged. The returned pointer aims into the list's own storage, so use it before the next
    // Add, which may move the samples.
    if (!Scene_CapAllows(samples.Count(), kMaxRampSamples, capReported, "ramp samples in one list"))
        return nullptr;
    SceneRampSample s;
    s.time = time;
    s.value = value;
    return &samples[samples.Append(s)];
}

void Scene_SortSamples(CUtlVector<SceneRampSample>& samples) {
    // Each later entry with a smaller key is swapped in at once. Files keep
    // their samples nearly sorted, and the order this leaves equal times in is
    // the one saved scenes were authored against.
    const int32_t n = samples.Count();
    // Equal times can change order: 2(a), 2(b), 1 becomes 1, 2(b), 2(a), because the swap throws a
    // behind b. A stable sort would keep a first and so change the curve.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (samples[j].time < samples[i].time) {
                const SceneRampSample t = samples[i];
                samples[i] = samples[j];
                samples[j] = t;
            }
        }
    }
}

void SceneRamp::SortAndTrim(float duration, float tolerance) {
    Scene_SortSamples(samples);
    // Going from the end down means a removal shifts only entries already checked. Both limits are
    // inclusive: with duration 2 and tolerance 0.01, a sample at 2.005 stays and one at 2.02 goes.
    for (int32_t i = samples.Count() - 1; i >= 0; --i) {
        const float t = samples[i].time;
        if (t < 0.0f || t > duration + tolerance) samples.RemoveAt(i);
    }
}

void Scene_EdgeSample(const SceneCurveEdge& edge, float time, SceneRampSample& out) {
    // The slot is reused between calls, so it is reset first; otherwise an inactive edge would
    // show the previous edge's value and curve. The time is set either way, because the search in
    // RampValue needs it as a boundary.
    out = SceneRampSample();
    out.time = time;
    if (edge.active) {
        out.value = edge.zeroValue;
        out.SetCurveType(edge.curveType);
    }
}

// ---- Evaluation -----------------------------------------------------------------

float RampValue(const ICurveDataAccessor& accessor, float t) {
    // This test comes first, so an owner with neither duration nor samples gives 0, not 1.
    if (!accessor.CurveHasDuration()) return 0.0f;
    const int32_t count = accessor.CurveSampleCount();
    if (count <= 0) return 1.0f;

    // Samples are copied out at once: the accessor's pseudo-samples share one
    // static slot.
    bool edge = false;
    auto sample = [&](int32_t i) { return *accessor.CurveSample(i, edge); };

    // The search starts in the middle and halves its step down to 1. With 8 samples it starts at c
    // = 4, then moves by 2, then by 1, until t lies between samples c and c + 1.
    int32_t c = count / 2 > 1 ? count / 2 : 1;
    int32_t step = c;
    SceneRampSample a, b;
    while (c < count + 1) {
        a = sample(c);
        b = sample(c + 1);
        step = step / 2 > 1 ? step / 2 : 1;
        if (t < a.time)
            c -= step;
        else if (t > b.time)
            c += step;
        else
            break;
        // At c = -1 the pair is the left edge and sample 0. A t before the edge moves c to -2, and
        // the loop ends with that pair still in a and b.
        if (c < -1) break;
    }

    bool p0Edge = false, p3Edge = false;
    SceneRampSample s0 = *accessor.CurveSample(c - 1, p0Edge);
    SceneRampSample s3 = *accessor.CurveSample(c + 2 < count ? c + 2 : count, p3Edge);
    // An edge used as an outer control point takes the time of its neighbour in the segment, so
    // only its value shapes the curve.
    if (p0Edge) s0.time = a.time;
    if (p3Edge) s3.time = b.time;

    const Vector p0(s0.time, s0.value, 0.0f), p1(a.time, a.value, 0.0f), p2(b.time, b.value, 0.0f),
        p3(s3.time, s3.value, 0.0f);

    float f = 0.0f;
    // When both ends share one time, f stays 0, which avoids a division by zero.
    if (b.time > a.time) {
        f = (t - a.time) / (b.time - a.time);
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    }

    int32_t typeA = a.CurveType(), typeB = b.CurveType();
    if (typeA == 0) typeA = accessor.CurveDefaultType();
    if (typeB == 0) typeB = accessor.CurveDefaultType();
    const float value = EvaluateCurveSegment(typeA, typeB, p0, p1, p2, p3, f);
    // A curve can overshoot its control points, so the result is clamped again.
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
