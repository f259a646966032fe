// One facial controller's curve over a "flexanimation" event. A combo track
// has a second list, the left/right balance, and drives a right and a left
// controller.
#pragma once
#include <cstdint>

#include "animation/choreoramp.h"
#include "lattice/utlvector.h"

class CChoreoEvent;

class CFlexAnimationTrack {
public:
    // List 0 holds the intensity, list 1 the balance (combo tracks only).
    static constexpr int32_t kNumLists = 2;

    explicit CFlexAnimationTrack(CChoreoEvent* owner);
    virtual ~CFlexAnimationTrack();
    CFlexAnimationTrack(const CFlexAnimationTrack&) = delete;
    CFlexAnimationTrack& operator=(const CFlexAnimationTrack&) = delete;

    void SetFlexControllerName(const char* name) { m_name.Set(name); }
    const char* GetFlexControllerName() const { return m_name.Get(); }

    void SetMin(float v) { m_min = v; }
    void SetMax(float v) { m_max = v; }
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }

    bool IsTrackActive() const { return (m_flags & kFlagActive) != 0; }
    void SetTrackActive(bool on);
    bool IsComboType() const { return (m_flags & kFlagCombo) != 0; }
    void SetComboType(bool on);

    SceneCurveEdge& LeftEdge() { return m_left; }
    SceneCurveEdge& RightEdge() { return m_right; }
    const SceneCurveEdge& LeftEdge() const { return m_left; }
    const SceneCurveEdge& RightEdge() const { return m_right; }

    CChoreoEvent* GetEvent() const { return m_owner; }
    void SetEvent(CChoreoEvent* owner) { m_owner = owner; }

    // Appended with curve type 0 and no selection; null past the cap or for
    // a list outside 0..1.
    SceneRampSample* AddSample(float time, float value, int32_t list = 0);
    int32_t GetNumSamples(int32_t list = 0) const;
    SceneRampSample* GetSample(int32_t index, int32_t list = 0);
    void RemoveAllSamples(int32_t list);
    // Sorts the list by time, then trims both lists to 0 .. owner duration.
    void SortSamples(int32_t list);

    // The stored sample, or a pseudo-sample (isEdge set) at time 0 below the
    // list and at the owner's duration past it. Pseudo-samples live in
    // static storage until the next call.
    const SceneRampSample* TrackSample(int32_t index, int32_t list, bool& isEdge) const;
    // Value of the list before the first (left) or after the last sample.
    float ZeroValue(int32_t list, bool leftSide) const;

    // Curve value 0..1 at time r from the owner's start.
    float TrackValue(int32_t list, float r) const;
    // Scene time t; list 0 comes back mapped into min..max.
    float TrackIntensity(float t, int32_t list = 0) const;
    float Balance(float t) const;
    float SideIntensity(float t, int32_t side) const;

    int32_t ControllerNumber(int32_t side = 0) const;
    void SetControllerNumber(int32_t number, int32_t side = 0);

private:
    enum : uint8_t { kFlagActive = 1 << 0, kFlagCombo = 1 << 1 };

    float OwnerDuration() const;

    CSceneString m_name;
    float m_min = 0.0f;
    float m_max = 0.0f;
    CUtlVector<SceneRampSample> m_samples[kNumLists];
    int32_t m_controller[kNumLists] = {-1, -1};
    SceneCurveEdge m_left, m_right;
    CChoreoEvent* m_owner = nullptr;
    uint8_t m_flags = 0;
    bool m_capReported = false;
};
