// Flex animation tracks: sampled controller curves over an event.
#include "animation/flexanimationtrack.h"

#include "animation/choreoevent.h"
#include "animation/interpolationcurves.h"
#include "math/mathlib.h"

namespace {

bool ValidList(int32_t list) { return list >= 0 && list < CFlexAnimationTrack::kNumLists; }

// A balance of 0.5 favours neither side.
constexpr float kBalanceCentre = 0.5f;

}  // namespace

CFlexAnimationTrack::CFlexAnimationTrack(CChoreoEvent* owner) : m_owner(owner) {}

CFlexAnimationTrack::~CFlexAnimationTrack() = default;

void CFlexAnimationTrack::SetTrackActive(bool on) {
    // Integer promotion makes both branches int, so the cast brings the result back to the flag
    // byte. The combo bit is left as it was.
    m_flags = static_cast<uint8_t>(on ? m_flags | kFlagActive : m_flags & ~kFlagActive);
}

void CFlexAnimationTrack::SetComboType(bool on) {
    m_flags = static_cast<uint8_t>(on ? m_flags | kFlagCombo : m_flags & ~kFlagCombo);
}

// Samples are appended in call order, not time order, so SortSamples has to run before TrackValue
// searches the list. The returned pointer refers to a slot of the list itself: sorting or removing
// samples changes what it points at.
SceneRampSample* CFlexAnimationTrack::AddSample(float time, float value, int32_t list) {
    if (!ValidList(list)) return nullptr;
    CUtlVector<SceneRampSample>& samples = m_samples[list];
    if (!Scene_CapAllows(samples.Count(), kMaxRampSamples, m_capReported, "samples in one flex track list"))
        return nullptr;
    SceneRampSample s;
    s.time = time;
    s.value = value;
    return &samples[samples.Append(s)];
}

int32_t CFlexAnimationTrack::GetNumSamples(int32_t list) const {
    return ValidList(list) ? m_samples[list].Count() : 0;
}

SceneRampSample* CFlexAnimationTrack::GetSample(int32_t index, int32_t list) {
    if (!ValidList(list) || !m_samples[list].IsValidIndex(index)) return nullptr;
    return &m_samples[list][index];
}

void CFlexAnimationTrack::RemoveAllSamples(int32_t list) {
    if (ValidList(list)) m_samples[list].RemoveAll();
}

float CFlexAnimationTrack::OwnerDuration() const { return m_owner ? m_owner->GetDuration() : 0.0f; }

void CFlexAnimationTrack::SortSamples(int32_t list) {
    if (!ValidList(list)) return;
    Scene_SortSamples(m_samples[list]);
    // Without an owner the duration is 0, so the trim below keeps just the samples at time 0.
    const float duration = OwnerDuration();
    for (CUtlVector<SceneRampSample>& samples : m_samples) {
        // Going backwards keeps the indexes still to be visited correct after RemoveAt. With a
        // duration of 2, samples at -0.1, 0, 2 and 2.5 leave those at 0 and 2.
        for (int32_t i = samples.Count() - 1; i >= 0; --i) {
            const float t = samples[i].time;
            if (t < 0.0f || t > duration) samples.RemoveAt(i);
        }
    }
}

float CFlexAnimationTrack::ZeroValue(int32_t list, bool leftSide) const {
    if (list != 0) return kBalanceCentre;
    const SceneCurveEdge& edge = leftSide ? m_left : m_right;
    if (edge.active) return edge.zeroValue;
    // Equal ends would divide by zero below. Otherwise the result is the curve value that maps
    // back to intensity 0: min -1 and max 3 give 0.25, and -1 + 0.25 * 4 is 0.
    if (m_min == m_max) return 0.0f;
    return -m_min / (m_max - m_min);
}

const SceneRampSample* CFlexAnimationTrack::TrackSample(int32_t index, int32_t list, bool& isEdge) const {
    static SceneRampSample s_edge;
    if (!ValidList(list)) list = 0;
    const CUtlVector<SceneRampSample>& samples = m_samples[list];
    if (index >= 0 && index < samples.Count()) {
        isEdge = false;
        return &samples[index];
    }
    isEdge = true;
    const bool left = index < 0;
    const SceneCurveEdge& edge = left ? m_left : m_right;
    s_edge = SceneRampSample();
    s_edge.time = left ? 0.0f : OwnerDuration();
    s_edge.value = ZeroValue(list, left);
    // Balance edges and inactive edges keep the default curve type of a fresh sample.
    if (list == 0 && edge.active) s_edge.SetCurveType(edge.curveType);
    return &s_edge;
}

float CFlexAnimationTrack::TrackValue(int32_t list, float r) const {
    if (!ValidList(list)) return 0.0f;
    const float fallback = ZeroValue(list, true);
    if (!m_owner || !m_owner->HasEndTime()) return fallback;
    const int32_t count = m_samples[list].Count();
    if (count == 0) return fallback;

    // Copied out at once: pseudo-samples share one static slot.
    bool edge = false;
    auto sample = [&](int32_t i) { return *TrackSample(i, list, edge); };

    // A halving search for the segment c..c+1 that holds r, which relies on ascending times. The
    // step never drops below 1, so it ends as a walk to the neighbour. With samples at 1, 2, 3, 4
    // and r 1.5, c goes 2, 1, 0. Segment -1 runs from the left edge to the first sample. Since
    // count is at least 1 the loop body runs at least once, so a and b are always filled.
    int32_t c = count / 2 > 1 ? count / 2 : 1;
    int32_t step = c;
    SceneRampSample a, b;
    while (c < count + 1) {
        a = sample(c);
        b = sample(c + 1);
        step = step / 2 > 1 ? step / 2 : 1;
        if (r < a.time) {
            c -= step;
        } else if (r > b.time) {
            c += step;
        } else {
            // Exactly on a sample: the segment that starts there decides.
            if (r == b.time) {
                ++c;
                a = sample(c);
                b = sample(c + 1);
            }
            break;
        }
        if (c < -1) break;
    }

    // The outer neighbours shape the curve; past either end of the list TrackSample supplies the
    // edge pseudo-sample.
    const SceneRampSample s0 = sample(c - 1);
    const SceneRampSample s3 = sample(c + 2 < count ? c + 2 : count);
    const Vector p0(s0.time, s0.value, 0.0f), p1(a.time, a.value, 0.0f), p2(b.time, b.value, 0.0f),
        p3(s3.time, s3.value, 0.0f);

    // The fraction stays 0 when both ends share a time, as with a last sample at the owner's
    // duration, and this also avoids dividing by zero. Times 1 and 3 with r 1.5 give 0.25.
    float f = 0.0f;
    if (b.time > a.time) f = Clamp01((r - a.time) / (b.time - a.time));

    return Clamp01(EvaluateCurveSegment(a.CurveType(), b.CurveType(), p0, p1, p2, p3, f));
}

float CFlexAnimationTrack::TrackIntensity(float t, int32_t list) const {
    if (!ValidList(list)) return 0.0f;
    float value;
    if (!m_owner || !m_owner->HasEndTime() || t < m_owner->GetStartTime()) {
        if (list == 1) return kBalanceCentre;
        // List 1 has already returned here, so this is the intensity list's left edge value.
        value = ZeroValue(0, true);
    } else if (t > m_owner->GetEndTime()) {
        value = ZeroValue(list, false);
    } else {
        value = TrackValue(list, t - m_owner->GetStartTime());
    }
    // Balance stays in curve units, and an empty min..max range leaves the value unscaled. With
    // min -1 and max 3, a value of 0.75 becomes 2.
    if (list == 1 || m_min == m_max) return value;
    return m_min + value * (m_max - m_min);
}

float CFlexAnimationTrack::Balance(float t) const {
    if (!IsComboType()) return 1.0f;
    if (!m_owner || !m_owner->HasEndTime() || t < m_owner->GetStartTime() || t > m_owner->GetEndTime())
        return kBalanceCentre;
    return TrackValue(1, t - m_owner->GetStartTime());
}

float CFlexAnimationTrack::SideIntensity(float t, int32_t side) const {
    const float v = TrackIntensity(t, 0);
    if (!IsComboType()) return v;
    const float b = Balance(t);
    // The balance only ever weakens one side; the other keeps the full intensity. With v 0.8 and b
    // 0.75, side 0 gets 0.8 * 0.25 * 2 = 0.4 and side 1 gets 0.8. At 0.5 both get 0.8.
    if (side == 0 && b > kBalanceCentre) return v * (1.0f - b) * 2.0f;
    if (side == 1 && b < kBalanceCentre) return v * b * 2.0f;
    return v;
}

int32_t CFlexAnimationTrack::ControllerNumber(int32_t side) const {
    // A track that is not a combo ignores the side and answers with its one controller.
    if (!IsComboType()) return m_controller[0];
    return ValidList(side) ? m_controller[side] : -1;
}

void CFlexAnimationTrack::SetControllerNumber(int32_t number, int32_t side) {
    if (ValidList(side)) m_controller[side] = number;
}
