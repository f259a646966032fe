// The scene model: actors, channels, the scene's own lists and settings,
// its ramp, and printing. Reading, the post-parse passes and playback live
// in the choreoscene_*.cpp files.
#include "animation/choreoscene.h"

#include <cstdio>
#include <cstring>

#include "animation/interpolationcurves.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace {

// Keys that differ only in case count as the same setting, for both lookup and insertion.
bool ScaleKeyLess(const char* const& a, const char* const& b) { return V_CompareNoCase(a, b) < 0; }

// Formatting buffer of the two print operations.
constexpr int32_t kPrintBytes = 2048;
// Scene ramp samples may sit this far past the scene's end and still count.
constexpr float kSceneRampTolerance = 0.01f;

}  // namespace

// ---- Actor and channel ----------------------------------------------------------

void CChoreoActor::SetName(const char* name) { V_CopyN(m_name, name ? name : "", sizeof(m_name)); }

void CChoreoActor::SetFaceModelName(const char* name) {
    V_CopyN(m_faceModel, name ? name : "", sizeof(m_faceModel));
}

// Takes out every occurrence of the pointer but does not delete the channel, which stays with the
// scene's own list until the scene is destroyed.
void CChoreoActor::RemoveChannel(CChoreoChannel* channel) {
    for (int32_t i = m_channels.Count() - 1; i >= 0; --i)
        if (m_channels[i] == channel) m_channels.RemoveAt(i);
}

CChoreoChannel* CChoreoActor::GetChannel(int32_t i) const {
    return m_channels.IsValidIndex(i) ? m_channels[i] : nullptr;
}

int32_t CChoreoActor::FindChannelIndex(const CChoreoChannel* channel) const {
    for (int32_t i = 0; i < m_channels.Count(); ++i)
        if (m_channels[i] == channel) return i;
    return -1;
}

void CChoreoChannel::SetName(const char* name) { V_CopyN(m_name, name ? name : "", sizeof(m_name)); }

// Only unlinks the event from this channel; the scene's event list still owns it.
void CChoreoChannel::RemoveEvent(CChoreoEvent* event) {
    for (int32_t i = m_events.Count() - 1; i >= 0; --i)
        if (m_events[i] == event) m_events.RemoveAt(i);
}

CChoreoEvent* CChoreoChannel::GetEvent(int32_t i) const {
    return m_events.IsValidIndex(i) ? m_events[i] : nullptr;
}

// ---- Scene: lifetime and lists -----------------------------------------------

CChoreoScene::CChoreoScene(IChoreoEventCallback* callback)
    : m_callback(callback), m_scaleSettings(ScaleKeyLess) {}

// The scene's flat lists own the actors, events and channels, while actors and channels only point
// at each other's items. Each object must therefore appear once in its flat list, or it would be
// deleted twice.
CChoreoScene::~CChoreoScene() {
    for (CChoreoActor* actor : m_actors) delete actor;
    for (CChoreoEvent* event : m_events) delete event;
    for (CChoreoChannel* channel : m_channels) delete channel;
    // The map holds bare pointers to the key copies made in SetScaleSetting, so they are freed
    // here by hand.
    for (uint16_t i = m_scaleSettings.LeftmostNode(); i != m_scaleSettings.InvalidIndex();
         i = m_scaleSettings.SuccessorOf(i))
        delete[] m_scaleSettings.Key(i);
}

CChoreoEvent* CChoreoScene::AllocEvent() {
    // The cap is checked before the allocation, so a null return leaves nothing to clean up.
    // Callers must handle null once the scene holds 4096 events.
    if (!Scene_CapAllows(m_events.Count(), kMaxSceneEvents, m_eventCapReported, "events")) return nullptr;
    CChoreoEvent* event = new CChoreoEvent(this);
    // The scene owns the event from here on; the returned pointer is for filling it in, not for
    // deleting.
    m_events.Append(event);
    return event;
}

CChoreoActor* CChoreoScene::AllocActor() {
    CChoreoActor* actor = new CChoreoActor();
    m_actors.Append(actor);
    return actor;
}

CChoreoChannel* CChoreoScene::AllocChannel() {
    CChoreoChannel* channel = new CChoreoChannel();
    m_channels.Append(channel);
    return channel;
}

CChoreoEvent* CChoreoScene::GetEvent(int32_t i) const {
    return m_events.IsValidIndex(i) ? m_events[i] : nullptr;
}

CChoreoActor* CChoreoScene::GetActor(int32_t i) const {
    return m_actors.IsValidIndex(i) ? m_actors[i] : nullptr;
}

int32_t CChoreoScene::FindActorIndex(const CChoreoActor* actor) const {
    for (int32_t i = 0; i < m_actors.Count(); ++i)
        if (m_actors[i] == actor) return i;
    return -1;
}

CChoreoChannel* CChoreoScene::GetChannel(int32_t i) const {
    return m_channels.IsValidIndex(i) ? m_channels[i] : nullptr;
}

CChoreoEvent* CChoreoScene::GetSectionEvent(int32_t i) const {
    return m_sectionEvents.IsValidIndex(i) ? m_sectionEvents[i] : nullptr;
}

// The event is not deleted. Once it is off this list the destructor no longer reaches it, so
// whoever removes it becomes responsible for it.
void CChoreoScene::RemoveEventFromList(CChoreoEvent* event) {
    for (int32_t i = m_events.Count() - 1; i >= 0; --i)
        if (m_events[i] == event) m_events.RemoveAt(i);
}

// ---- Times ----------------------------------------------------------------------

float CChoreoScene::SceneDuration() const {
    // Zero means no duration is cached. The scan below does not store its result, so without a
    // cached value each call walks all events again.
    if (m_cachedDuration != 0.0f) return m_cachedDuration;
    float latest = 0.0f;
    for (const CChoreoEvent* e : m_events) {
        // A point event has end time -1, so its start stands in for its end. A span from 2 to 5
        // and a point event at 7 give 7.
        const float end = e->HasEndTime() ? e->GetEndTime() : e->GetStartTime();
        if (end > latest) latest = end;
    }
    return latest;
}

float CChoreoScene::EarliestEventTime() const {
    // Starting from 0 keeps the result at or below 0: starts of 2 and 5 give 0, while -1.5 and 3
    // give -1.5.
    float earliest = 0.0f;
    for (const CChoreoEvent* e : m_events)
        if (e->GetStartTime() < earliest) earliest = e->GetStartTime();
    return earliest;
}

// Unlike SceneDuration, this ignores the cached duration and measures the events as they are now.
// Without events, or with all ends negative, it gives 0.
float CChoreoScene::LatestEventTime() const {
    float latest = 0.0f;
    for (const CChoreoEvent* e : m_events) {
        const float end = e->HasEndTime() ? e->GetEndTime() : e->GetStartTime();
        if (end > latest) latest = end;
    }
    return latest;
}

// ---- Settings -------------------------------------------------------------------

void CChoreoScene::SetMapName(const char* name) { V_CopyN(m_mapName, name ? name : "", sizeof(m_mapName)); }

void CChoreoScene::SetFileName(const char* name) {
    V_CopyN(m_fileName, name ? name : "", sizeof(m_fileName));
}

// Values outside kMinFrameRate to kMaxFrameRate are pulled to the nearer limit, not rejected.
void CChoreoScene::SetFrameRate(int32_t fps) {
    m_frameRate = fps < kMinFrameRate ? kMinFrameRate : (fps > kMaxFrameRate ? kMaxFrameRate : fps);
}

void CChoreoScene::SetScaleSetting(const char* key, int32_t value) {
    char cut[kSceneKeyBytes];
    // The key is cut before the lookup, so a long key set twice is compared in the same cut form
    // it was stored in and updates its entry.
    V_CopyN(cut, key ? key : "", sizeof(cut));
    const uint16_t found = m_scaleSettings.Find(cut);
    // An existing key is updated before the cap is tested, so settings already present can still
    // change when the map is full.
    if (found != m_scaleSettings.InvalidIndex()) {
        m_scaleSettings[found] = value;
        return;
    }
    if (!Scene_CapAllows(m_scaleSettings.Count(), kMaxSceneScaleSettings, m_scaleCapReported,
                         "scale settings"))
        return;
    const size_t n = std::strlen(cut);
    // The map stores only the pointer and cut is a local buffer, so the key needs its own heap
    // copy; the destructor frees it.
    char* copy = new char[n + 1];
    std::memcpy(copy, cut, n + 1);
    m_scaleSettings.Insert(copy, value);
}

// On failure value is left untouched, so a caller can preload it with a default.
bool CChoreoScene::FindScaleSetting(const char* key, int32_t& value) const {
    if (!key) return false;
    const uint16_t found = m_scaleSettings.Find(key);
    if (found == m_scaleSettings.InvalidIndex()) return false;
    value = m_scaleSettings[found];
    return true;
}

bool CChoreoScene::HasEventsOfType(int32_t type) const {
    // The mask has 32 bits, and shifting by a negative count or by 32 or more is undefined. Type 5
    // tests bit 0x20.
    if (type < 0 || type >= 32) return false;
    return (m_eventTypeMask & (1u << type)) != 0;
}

// ---- Scene ramp -----------------------------------------------------------------

int32_t CChoreoScene::CurveSampleCount() const { return m_sceneRamp.samples.Count(); }

const SceneRampSample* CChoreoScene::CurveSample(int32_t index, bool& isEdge) const {
    // Both edges share this slot, so a caller that needs two pseudo-samples must copy the first
    // before asking for the second, as RampValue does.
    static SceneRampSample s_edge;
    if (index < 0) {
        Scene_EdgeSample(m_sceneRamp.left, 0.0f, s_edge);
        isEdge = true;
        return &s_edge;
    }
    if (index < m_sceneRamp.samples.Count()) {
        isEdge = false;
        return &m_sceneRamp.samples[index];
    }
    // The right edge sits at the scene's end, so its time follows SceneDuration and can move when
    // events change.
    Scene_EdgeSample(m_sceneRamp.right, SceneDuration(), s_edge);
    isEdge = true;
    return &s_edge;
}

int32_t CChoreoScene::CurveDefaultType() const { return kDefaultCurveType; }

// The trim depends on the events' times, so run it after they are set; on a scene whose duration
// is still 0, samples later than 0.01 would be dropped.
void CChoreoScene::ResortSceneRamp() { m_sceneRamp.SortAndTrim(SceneDuration(), kSceneRampTolerance); }

// The scene acts as its own accessor: RampValue reads samples, edges and default curve back
// through the Curve methods above.
float CChoreoScene::SceneRampIntensity(float t) const { return RampValue(*this, t); }

// ---- Printing -------------------------------------------------------------------

void CChoreoScene::PrintIndented(int32_t level, const char* format, ...) {
    char text[kPrintBytes];
    va_list args;
    va_start(args, format);
    V_FormatNList(text, sizeof(text), format, args);
    va_end(args);

    // Scene text only ever travels as an argument, never as a format.
    auto emit = [this](const char* piece) {
        // The print function replaces stdout here, while Msg below receives every piece in either
        // case.
        if (m_printFunc)
            m_printFunc(piece);
        else
            std::fputs(piece, stdout);
        Msg("%s", piece);
    };
    // Each level is a separate two-space piece, so level 3 makes four calls to the print function:
    // three indents, then the text.
    for (int32_t i = 0; i < level; ++i) emit("  ");
    emit(text);
}

void CChoreoScene::Print(const char* format, ...) {
    char text[kPrintBytes];
    va_list args;
    va_start(args, format);
    V_FormatNList(text, sizeof(text), format, args);
    va_end(args);
    // Here the text goes to one place only: the print function if set, otherwise Msg.
    if (m_printFunc)
        m_printFunc(text);
    else
        Msg("%s", text);
}
