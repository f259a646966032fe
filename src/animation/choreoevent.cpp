// Scene events, their tags and the event-type tables.
#include "animation/choreoevent.h"

#include <cstring>

#include "animation/choreoactor.h"
#include "animation/choreochannel.h"
#include "animation/choreoscene.h"
#include "animation/flexanimationtrack.h"
#include "animation/interpolationcurves.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

// ---- Type tables ----------------------------------------------------------------

const ChoreoNameRow g_NameMap[CChoreoEvent::NUM_TYPES] = {
    {CChoreoEvent::UNSPECIFIED, "unspecified"},
    {CChoreoEvent::SECTION, "section"},
    {CChoreoEvent::EXPRESSION, "expression"},
    {CChoreoEvent::LOOKAT, "lookat"},
    {CChoreoEvent::MOVETO, "moveto"},
    {CChoreoEvent::SPEAK, "speak"},
    {CChoreoEvent::GESTURE, "gesture"},
    {CChoreoEvent::SEQUENCE, "sequence"},
    {CChoreoEvent::FACE, "face"},
    {CChoreoEvent::FIRETRIGGER, "firetrigger"},
    {CChoreoEvent::FLEXANIMATION, "flexanimation"},
    {CChoreoEvent::SUBSCENE, "subscene"},
    {CChoreoEvent::LOOP, "loop"},
    {CChoreoEvent::INTERRUPT, "interrupt"},
    {CChoreoEvent::STOPPOINT, "stoppoint"},
    {CChoreoEvent::PERMIT_RESPONSES, "permitresponses"},
    {CChoreoEvent::GENERIC, "generic"},
};

// Row 0 doubles as the fallback for unknown names and out-of-range values, so CC_MASTER has to
// stay first.
const ChoreoNameRow g_CCNameMap[CChoreoEvent::NUM_CC_TYPES] = {
    {CChoreoEvent::CC_MASTER, "cc_master"},
    {CChoreoEvent::CC_SLAVE, "cc_slave"},
    {CChoreoEvent::CC_DISABLED, "cc_disabled"},
};

// Checks that each row's value equals its index and that its name is set. The table argument only
// picks the message: 0 for the event types, anything else for the CC types.
void Choreo_CheckNameTable(const ChoreoNameRow* rows, int32_t count, int32_t table) {
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i].value != i) {
            if (table == 0)
                Error("g_NameMap:  Event type at %i has wrong value (%i)!", i, rows[i].value);
            else
                Error("g_CCNameMap:  Event type at %i has wrong value (%i)!", i, rows[i].value);
        }
        if (!rows[i].name) {
            if (table == 0)
                Error("g_NameMap:  Event type at %i has NULL name string!", i);
            else
                Error("g_NameMap:  CC type at %i has NULL name string!", i);
        }
    }
}

namespace {

// Lookups index the tables by value, so a table edited out of order must
// stop the module before any scene is read.
struct NameTableCheck {
    // Runs during static initialization. Both tables are defined earlier in this same source file,
    // so they are ready by then.
    NameTableCheck() {
        Choreo_CheckNameTable(g_NameMap, CChoreoEvent::NUM_TYPES, 0);
        Choreo_CheckNameTable(g_CCNameMap, CChoreoEvent::NUM_CC_TYPES, 1);
    }
} s_nameTableCheck;

// Taken and incremented by the event constructor, so the first event gets 1.
int32_t s_nextEventId = 1;

// Describe's one buffer: valid until the next call.
constexpr int32_t kDescribeBytes = 256;
// Two descriptions in one print call would both show the later text; copy the first if both are
// needed.
char s_describe[kDescribeBytes];

// The scenes' exchange sort over owned tag pointers, by fraction.
template <class Tag>
void SortTagsByFraction(CUtlVector<Tag*>& tags) {
    // Not stable: tags with equal fractions can change places. With a and b at 0.5 and c at 0.2,
    // the first pass swaps a with c and leaves c, b, a.
    const int32_t n = tags.Count();
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (tags[j]->GetPercentage() < tags[i]->GetPercentage()) {
                Tag* t = tags[i];
                tags[i] = tags[j];
                tags[j] = t;
            }
        }
    }
}

// Maps a fraction of the owner's span to scene time: start 2, duration 4 and fraction 0.25 give 2
// + 0.25 * 4 = 3. For an owner without an end time the duration is 0, so any finite fraction lands
// on the start.
float OwnerTime(const CChoreoEvent* owner, float fraction) {
    if (!owner) return 0.0f;
    return owner->GetStartTime() + fraction * owner->GetDuration();
}

}  // namespace

// ---- Tags ---------------------------------------------------------------------------

CEventRelativeTag::CEventRelativeTag(CChoreoEvent* owner, const char* name, float fraction)
    : m_fraction(fraction), m_owner(owner) {
    // A null name is stored as empty text, which lets later name comparisons work without a null
    // test.
    V_CopyN(m_name, name ? name : "", sizeof(m_name));
}

const char* CEventRelativeTag::GetClassName() const { return "CEventRelativeTag"; }

// Worked out on each call rather than stored, so a tag follows its event when that is moved or
// resized.
float CEventRelativeTag::GetStartTime() const { return OwnerTime(m_owner, m_fraction); }

CFlexTimingTag::CFlexTimingTag(CChoreoEvent* owner, const char* name, float fraction, bool locked)
    : CEventRelativeTag(owner, name, fraction), m_locked(locked) {}

const char* CFlexTimingTag::GetClassName() const { return "CFlexTimingTag"; }

CEventAbsoluteTag::CEventAbsoluteTag(CChoreoEvent* owner, const char* name, float fraction)
    : m_fraction(fraction), m_owner(owner) {
    V_CopyN(m_name, name ? name : "", sizeof(m_name));
}

float CEventAbsoluteTag::GetAbsoluteTime() const { return OwnerTime(m_owner, m_fraction); }

// The inverse of GetAbsoluteTime for an owner with a positive duration. The result is not clamped:
// with start 2 and duration 4, a time of 7 stores 1.25. The owner's tag list is not re-sorted
// here.
void CEventAbsoluteTag::SetAbsoluteTime(float t) {
    if (!m_owner) return;
    const float duration = m_owner->GetDuration();
    // A point event has no span to place a fraction in; a division by its
    // zero duration would store a NaN that every later sort mishandles.
    m_fraction = duration > 0.0f ? (t - m_owner->GetStartTime()) / duration : 0.0f;
}

// ---- Event ----------------------------------------------------------------------

CChoreoEvent::CChoreoEvent(CChoreoScene* scene) : m_scene(scene), m_id(s_nextEventId++) {}

// The event owns its tags, tracks and sub-scene and frees them here. The scene, actor and channel
// it points to belong elsewhere and are left alone.
CChoreoEvent::~CChoreoEvent() {
    for (CEventRelativeTag* tag : m_relativeTags) delete tag;
    for (CFlexTimingTag* tag : m_timingTags) delete tag;
    for (auto& list : m_absoluteTags)
        for (CEventAbsoluteTag* tag : list) delete tag;
    RemoveAllTracks();
    delete m_subScene;
}

// Case does not matter, so "LookAt" gives LOOKAT. A null or unknown name gives UNSPECIFIED, which
// callers cannot tell apart from a literal "unspecified".
int32_t CChoreoEvent::TypeForName(const char* name) {
    if (!name) return UNSPECIFIED;
    for (int32_t i = 0; i < NUM_TYPES; ++i)
        if (V_CompareNoCase(g_NameMap[i].name, name) == 0) return g_NameMap[i].value;
    return UNSPECIFIED;
}

// The range test guards the direct indexing, which works only because each row sits at the index
// of its value.
const char* CChoreoEvent::NameForType(int32_t type) {
    if (type < 0 || type >= NUM_TYPES) return g_NameMap[UNSPECIFIED].name;
    return g_NameMap[type].name;
}

// Unlike the event types, a null or unknown name here falls back to a working value, CC_MASTER.
int32_t CChoreoEvent::CCTypeForName(const char* name) {
    if (!name) return CC_MASTER;
    for (int32_t i = 0; i < NUM_CC_TYPES; ++i)
        if (V_CompareNoCase(g_CCNameMap[i].name, name) == 0) return g_CCNameMap[i].value;
    return CC_MASTER;
}

const char* CChoreoEvent::NameForCCType(int32_t type) {
    if (type < 0 || type >= NUM_CC_TYPES) return g_CCNameMap[CC_MASTER].name;
    return g_CCNameMap[type].name;
}

bool CChoreoEvent::CurveHasDuration() const { return HasEndTime(); }

int32_t CChoreoEvent::CurveSampleCount() const { return m_ramp.samples.Count(); }

// Indexes past either end produce the ramp's edges: with 3 samples, -1 is the left edge at time 0,
// 0 to 2 are the stored samples and 3 is the right edge at the duration. Both edges share one
// static sample, so an edge pointer is good only until the next edge is asked for, on any event.
const SceneRampSample* CChoreoEvent::CurveSample(int32_t index, bool& isEdge) const {
    static SceneRampSample s_edge;
    if (index < 0) {
        Scene_EdgeSample(m_ramp.left, 0.0f, s_edge);
        isEdge = true;
        return &s_edge;
    }
    if (index < m_ramp.samples.Count()) {
        isEdge = false;
        return &m_ramp.samples[index];
    }
    Scene_EdgeSample(m_ramp.right, GetDuration(), s_edge);
    isEdge = true;
    return &s_edge;
}

int32_t CChoreoEvent::CurveDefaultType() const { return kDefaultCurveType; }

// Also rewrites the fixed-length flag, so a caller that sets the flag by hand has to do so after
// the type. The type is kept in one byte.
void CChoreoEvent::SetType(int32_t type) {
    m_type = static_cast<uint8_t>(type);
    SetFixedLength(type == SPEAK || type == SUBSCENE);
}

void CChoreoEvent::SetStartTime(float t) {
    m_startTime = t;
    // An end of -1 means none and is left alone. Otherwise a start moved past the end drags the
    // end along: end 3 with a new start of 5 becomes 5, so the duration never turns negative here.
    if (m_endTime != -1.0f && m_endTime < t) m_endTime = t;
}

void CChoreoEvent::SetEndTime(float t) {
    const float old = m_endTime;
    m_endTime = t;
    // An end before the start is pulled up to it, so start 2 with end 1 gives a zero-length event.
    // The value -1 skips this, since it removes the end.
    if (t != -1.0f && m_endTime < m_startTime) m_endTime = m_startTime;
    // Compared after the clamping, so setting an end that comes out the same does not re-sort the
    // tracks.
    if (m_endTime != old)
        for (CFlexAnimationTrack* track : m_tracks) track->SortSamples(0);
}

float CChoreoEvent::GetDuration() const { return HasEndTime() ? m_endTime - m_startTime : 0.0f; }

void CChoreoEvent::OffsetTime(float dt) {
    m_startTime += dt;
    // Shifting the marker would invent an end: -1 moved by 2 would read as 1. With a real end,
    // both times move together and the duration is kept apart from rounding.
    if (m_endTime != -1.0f) m_endTime += dt;
}

SceneRampSample* CChoreoEvent::AddRampSample(float time, float value) { return m_ramp.Add(time, value); }

// Uses the duration at the time of the call, so call it once the start and end times are settled.
void CChoreoEvent::ResortRamp() { m_ramp.SortAndTrim(GetDuration(), 0.01f); }

float CChoreoEvent::Intensity(float t) const {
    const float own = RampValue(*this, t - m_startTime);
    return m_scene ? own * m_scene->SceneRampIntensity(t) : own;
}

// Switching the flag off also wipes both names, so no stale tag or wav name is left behind.
void CChoreoEvent::SetUsingRelativeTag(bool on, const char* tagName, const char* wavName) {
    SetFlag1(kUsesRelativeTag, on);
    V_CopyN(m_relativeTagName, on && tagName ? tagName : "", sizeof(m_relativeTagName));
    V_CopyN(m_relativeWavName, on && wavName ? wavName : "", sizeof(m_relativeWavName));
}

CEventRelativeTag* CChoreoEvent::AddRelativeTag(const char* name, float fraction) {
    // Callers have to expect null once the list is full. The relative, timing and absolute lists
    // each have their own count but share one reported flag.
    if (!Scene_CapAllows(m_relativeTags.Count(), kMaxEventTags, m_tagCapReported, "tags in one event list"))
        return nullptr;
    CEventRelativeTag* tag = new CEventRelativeTag(this, name, fraction);
    // Kept in the order added; only the timing and absolute lists are sorted.
    m_relativeTags.Append(tag);
    return tag;
}

CEventRelativeTag* CChoreoEvent::GetRelativeTag(int32_t i) const {
    return m_relativeTags.IsValidIndex(i) ? m_relativeTags[i] : nullptr;
}

CEventRelativeTag* CChoreoEvent::FindRelativeTag(const char* name) const {
    if (!name) return nullptr;
    // With duplicate names, the one added first wins.
    for (CEventRelativeTag* tag : m_relativeTags)
        if (V_CompareNoCase(tag->GetName(), name) == 0) return tag;
    return nullptr;
}

CFlexTimingTag* CChoreoEvent::AddTimingTag(const char* name, float fraction, bool locked) {
    if (!Scene_CapAllows(m_timingTags.Count(), kMaxEventTags, m_tagCapReported, "tags in one event list"))
        return nullptr;
    CFlexTimingTag* tag = new CFlexTimingTag(this, name, fraction, locked);
    m_timingTags.Append(tag);
    // Sorting after each append means an index can refer to a different tag after the next add.
    // The returned pointer stays good, as only the pointers change places.
    SortTagsByFraction(m_timingTags);
    return tag;
}

CFlexTimingTag* CChoreoEvent::GetTimingTag(int32_t i) const {
    return m_timingTags.IsValidIndex(i) ? m_timingTags[i] : nullptr;
}

CEventAbsoluteTag* CChoreoEvent::AddAbsoluteTag(int32_t kind, const char* name, float fraction) {
    // The kind indexes an array of lists, so a bad one is refused before the reference below is
    // formed.
    if (kind < 0 || kind >= NUM_ABS_TAG_TYPES) return nullptr;
    CUtlVector<CEventAbsoluteTag*>& list = m_absoluteTags[kind];
    if (!Scene_CapAllows(list.Count(), kMaxEventTags, m_tagCapReported, "tags in one event list"))
        return nullptr;
    CEventAbsoluteTag* tag = new CEventAbsoluteTag(this, name, fraction);
    list.Append(tag);
    SortTagsByFraction(list);
    return tag;
}

int32_t CChoreoEvent::GetNumAbsoluteTags(int32_t kind) const {
    return (kind >= 0 && kind < NUM_ABS_TAG_TYPES) ? m_absoluteTags[kind].Count() : 0;
}

CEventAbsoluteTag* CChoreoEvent::GetAbsoluteTag(int32_t kind, int32_t i) const {
    // The kind is tested first; the short circuit keeps a bad kind from indexing the array in the
    // last test.
    if (kind < 0 || kind >= NUM_ABS_TAG_TYPES || !m_absoluteTags[kind].IsValidIndex(i)) return nullptr;
    return m_absoluteTags[kind][i];
}

CFlexAnimationTrack* CChoreoEvent::AddTrack(const char* controllerName) {
    if (!Scene_CapAllows(m_tracks.Count(), kMaxEventTracks, m_trackCapReported, "flex tracks in one event"))
        return nullptr;
    CFlexAnimationTrack* track = new CFlexAnimationTrack(this);
    track->SetFlexControllerName(controllerName);
    // The event owns the track from here on; RemoveAllTracks deletes it.
    m_tracks.Append(track);
    return track;
}

void CChoreoEvent::RemoveAllTracks() {
    for (CFlexAnimationTrack* track : m_tracks) delete track;
    m_tracks.RemoveAll();
    // Cached controller indexes belonged to the old tracks.
    SetTrackLookupSet(false);
}

CFlexAnimationTrack* CChoreoEvent::GetTrack(int32_t i) const {
    return m_tracks.IsValidIndex(i) ? m_tracks[i] : nullptr;
}

void CChoreoEvent::SetSubScene(CChoreoScene* scene) {
    // Setting the same scene again must do nothing; otherwise the delete below would free the
    // scene that is then stored.
    if (scene == m_subScene) return;
    delete m_subScene;
    m_subScene = scene;
}

// Builds the log text used by the scene entity. Without an actor it is "global" and the event's
// name; otherwise it is actor : channel : event -- type "parameters", with a missing channel shown
// as empty.
const char* CChoreoEvent::Describe() const {
    if (!m_actor) {
        V_FormatN(s_describe, kDescribeBytes, "global %s", GetName());
        return s_describe;
    }
    V_FormatN(s_describe, kDescribeBytes, "%s : %s : %s -- %s \"%s\"", m_actor->GetName(),
              m_channel ? m_channel->GetName() : "", GetName(), NameForType(m_type), GetParameters());
    if (m_type == EXPRESSION) {
        // Appends at the terminator of the first part and passes only the space left, so text that
        // already fills the buffer gains nothing more.
        const int32_t used = static_cast<int32_t>(std::strlen(s_describe));
        V_FormatN(s_describe + used, kDescribeBytes - used, " \"%s\"", GetParameters2());
    }
    return s_describe;
}
