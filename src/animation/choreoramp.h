// Pieces shared by every sampled curve of a scene: the ramp sample, the
// edges that stand in before the first and after the last sample, a ramp
// (samples plus edges), the accessor through which ramps are evaluated, the
// owned text the scene records keep, and the caps that bound what one scene
// file can make the client allocate.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"

// ---- Caps -----------------------------------------------------------------
// Scene files are outside data. Sorting is quadratic and every item
// allocates, so each list has a cap far above any authored scene (editors
// write at most a few hundred events and a few dozen samples or tags per
// list). Past a cap the owner reports once and skips the rest; the scene
// stays usable.
constexpr int32_t kMaxSceneEvents = 4096;         // events per scene, global ones included
constexpr int32_t kMaxRampSamples = 4096;         // samples per ramp or track list
constexpr int32_t kMaxEventTags = 512;            // tags per tag list of one event
constexpr int32_t kMaxEventTracks = 1024;         // flex tracks per event
constexpr int32_t kMaxSceneScaleSettings = 4096;  // scale-setting keys per scene
// Fixed-size names hold at most 127 characters; scale-setting keys 255.
constexpr int32_t kSceneNameBytes = 128;
constexpr int32_t kSceneKeyBytes = 256;

// Reports a cap's first hit (`reported` remembers it); true while there is room.
bool Scene_CapAllows(int32_t count, int32_t cap, bool& reported, const char* what);

// ---- Owned text -----------------------------------------------------------
// A heap copy of a text on the module's allocator; "" when empty.
class CSceneString {
public:
    CSceneString() = default;
    ~CSceneString();
    CSceneString(const CSceneString&) = delete;
    CSceneString& operator=(const CSceneString&) = delete;

    // Null sets "". A maxChars >= 0 keeps at most that many characters.
    void Set(const char* text, int32_t maxChars = -1);
    const char* Get() const { return m_text ? m_text : ""; }
    bool IsEmpty() const { return !m_text || !m_text[0]; }
    int32_t Length() const;

private:
    char* m_text = nullptr;
};

// ---- Samples and edges ----------------------------------------------------
struct SceneRampSample {
    float value = 0.0f;  // 0..1
    float time = 0.0f;   // seconds from the owner's start
    // Bit 0: editor selection. Bits 1-15: curve type, 0 = owner's default.
    uint16_t bits = 0;

    int32_t CurveType() const { return bits >> 1; }
    void SetCurveType(int32_t type) { bits = static_cast<uint16_t>((bits & 1) | ((type & 0x7FFF) << 1)); }
    bool IsSelected() const { return (bits & 1) != 0; }
    void SetSelected(bool on) { bits = static_cast<uint16_t>((bits & ~1) | (on ? 1 : 0)); }
};

// The curve before the first sample (left) or after the last (right).
struct SceneCurveEdge {
    uint8_t active = 0;
    uint16_t curveType = 0;
    float zeroValue = 0.0f;
};

struct SceneRamp {
    CUtlVector<SceneRampSample> samples;
    SceneCurveEdge left, right;
    bool capReported = false;

    // Appends with curve type 0; null past kMaxRampSamples.
    SceneRampSample* Add(float time, float value);
    // Exchange sort by time, then drops samples below 0 or above
    // duration + tolerance.
    void SortAndTrim(float duration, float tolerance);
};

// Sorts by time with the scenes' exchange sort (see choreoramp.cpp).
void Scene_SortSamples(CUtlVector<SceneRampSample>& samples);

// ---- Accessor ---------------------------------------------------------------
// What ramp evaluation reads of an owner, in this slot order.
class ICurveDataAccessor {
public:
    virtual bool CurveHasDuration() const = 0;
    virtual int32_t CurveSampleCount() const = 0;
    // index < 0: the left edge pseudo-sample; index >= count: the right one
    // (isEdge set for both). A pseudo-sample lives in static storage until
    // the next call.
    virtual const SceneRampSample* CurveSample(int32_t index, bool& isEdge) const = 0;
    virtual int32_t CurveDefaultType() const = 0;

protected:
    ~ICurveDataAccessor() = default;
};

// The accessor's ramp at time t (relative to its owner's start), 0..1: 0
// without duration, 1 without samples.
float RampValue(const ICurveDataAccessor& accessor, float t);

// Fills a pseudo-sample from an edge: value and curve when active, else 0.
void Scene_EdgeSample(const SceneCurveEdge& edge, float time, SceneRampSample& out);
