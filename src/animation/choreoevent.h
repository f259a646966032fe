// One event of a choreographed scene: what an actor does on one channel
// between a start and an (optional) end time, with its intensity ramp, its
// three kinds of tags, its flex tracks and its caption grouping. All times
// are seconds; an end time of -1 marks a point event.
#pragma once
#include <cstdint>

#include "animation/choreoramp.h"
#include "lattice/utlvector.h"

class CChoreoActor;
class CChoreoChannel;
class CChoreoEvent;
class CChoreoScene;
class CFlexAnimationTrack;

// ---- Type tables ------------------------------------------------------------
struct ChoreoNameRow {
    int32_t value;
    const char* name;
};
// Event types by value (NUM_TYPES rows) and caption types (NUM_CC_TYPES rows).
extern const ChoreoNameRow g_NameMap[];
extern const ChoreoNameRow g_CCNameMap[];
// Row checks that module load runs over both tables; a bad row is fatal
// (Error). `table` picks the messages: 0 the event types, 1 the captions.
void Choreo_CheckNameTable(const ChoreoNameRow* rows, int32_t count, int32_t table);

// ---- Tags -------------------------------------------------------------------
// A named point within the owner's span, as a fraction of its duration.
class CEventRelativeTag {
public:
    CEventRelativeTag(CChoreoEvent* owner, const char* name, float fraction);
    virtual const char* GetClassName() const;
    virtual ~CEventRelativeTag() = default;

    const char* GetName() const { return m_name; }
    float GetPercentage() const { return m_fraction; }
    void SetPercentage(float fraction) { m_fraction = fraction; }
    CChoreoEvent* GetOwner() const { return m_owner; }
    // Owner start + fraction × owner duration (the start for a point event).
    float GetStartTime() const;

private:
    char m_name[kSceneNameBytes] = {};
    float m_fraction = 0.0f;  // 0..1 of the owner's duration
    CChoreoEvent* m_owner = nullptr;
};

class CFlexTimingTag : public CEventRelativeTag {
public:
    CFlexTimingTag(CChoreoEvent* owner, const char* name, float fraction, bool locked);
    const char* GetClassName() const override;

    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

private:
    bool m_locked = false;
};

class CEventAbsoluteTag {
public:
    enum Flags : uint8_t {
        kEntry = 1 << 2,  // the gesture's entry tag
        kExit = 1 << 3,   // the gesture's exit tag
    };
    CEventAbsoluteTag(CChoreoEvent* owner, const char* name, float fraction);

    const char* GetName() const { return m_name; }
    float GetPercentage() const { return m_fraction; }
    void SetPercentage(float fraction) { m_fraction = fraction; }
    CChoreoEvent* GetOwner() const { return m_owner; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags & 0x0F; }
    bool IsEntry() const { return (m_flags & kEntry) != 0; }
    bool IsExit() const { return (m_flags & kExit) != 0; }
    // Same formula as a relative tag's time.
    float GetAbsoluteTime() const;
    // Stores (t − owner start) / owner duration.
    void SetAbsoluteTime(float t);

private:
    char m_name[kSceneNameBytes] = {};
    float m_fraction = 0.0f;
    uint8_t m_flags = 0;  // four bits
    CChoreoEvent* m_owner = nullptr;
};

// ---- Event --------------------------------------------------------------------
class CChoreoEvent final : public ICurveDataAccessor {
public:
    enum EventType : int32_t {
        UNSPECIFIED = 0,
        SECTION,
        EXPRESSION,
        LOOKAT,
        MOVETO,
        SPEAK,
        GESTURE,
        SEQUENCE,
        FACE,
        FIRETRIGGER,
        FLEXANIMATION,
        SUBSCENE,
        LOOP,
        INTERRUPT,
        STOPPOINT,
        PERMIT_RESPONSES,
        GENERIC,
        NUM_TYPES
    };
    enum CaptionType : int32_t { CC_MASTER = 0, CC_SLAVE, CC_DISABLED, NUM_CC_TYPES };
    enum AbsTagType : int32_t { PLAYBACK = 0, SHIFTED, NUM_ABS_TAG_TYPES };

    // Flag bits of the first flag byte, then of the second.
    enum Flags1 : uint8_t {
        kFixedLength = 1 << 0,
        kResumeCondition = 1 << 1,
        kUsesRelativeTag = 1 << 2,
        kTracksResolved = 1 << 3,  // facial flex has cached its controller indexes
        kActive = 1 << 4,          // playback
        kLockBodyFacing = 1 << 5,
        kCaptionCombinedFile = 1 << 7,
    };
    enum Flags2 : uint8_t {
        kCaptionGender = 1 << 1,
        kCaptionNoAttenuate = 1 << 2,
        kForceShortMovement = 1 << 3,
        kSyncToFollowingGesture = 1 << 4,
    };

    // Takes the next id of the module-wide counter (the first is 1).
    explicit CChoreoEvent(CChoreoScene* scene);
    ~CChoreoEvent();
    CChoreoEvent(const CChoreoEvent&) = delete;
    CChoreoEvent& operator=(const CChoreoEvent&) = delete;

    // Case-insensitive; an unknown name gives 0.
    static int32_t TypeForName(const char* name);
    // "unspecified" for any value outside the table.
    static const char* NameForType(int32_t type);
    static int32_t CCTypeForName(const char* name);
    static const char* NameForCCType(int32_t type);

    // ICurveDataAccessor: the event ramp.
    bool CurveHasDuration() const override;
    int32_t CurveSampleCount() const override;
    const SceneRampSample* CurveSample(int32_t index, bool& isEdge) const override;
    int32_t CurveDefaultType() const override;

    int32_t GetId() const { return m_id; }

    // Also sets the fixed-length flag for SPEAK and SUBSCENE, clears it otherwise.
    void SetType(int32_t type);
    int32_t GetType() const { return m_type; }
    void SetCloseCaptionType(int32_t type) { m_ccType = static_cast<uint8_t>(type); }
    int32_t GetCloseCaptionType() const { return m_ccType; }

    void SetName(const char* name) { m_name.Set(name); }
    const char* GetName() const { return m_name.Get(); }
    void SetParameters(const char* text) { m_parameters.Set(text); }
    const char* GetParameters() const { return m_parameters.Get(); }
    void SetParameters2(const char* text) { m_parameters2.Set(text); }
    const char* GetParameters2() const { return m_parameters2.Get(); }

    void SetStartTime(float t);
    void SetEndTime(float t);
    float GetStartTime() const { return m_startTime; }
    float GetEndTime() const { return m_endTime; }
    bool HasEndTime() const { return m_endTime != -1.0f; }
    float GetDuration() const;
    void OffsetTime(float dt);

    void SetGestureSequenceDuration(float d) { m_gestureSequenceDuration = d; }
    float GetGestureSequenceDuration() const { return m_gestureSequenceDuration; }

    // Never below -1.
    void SetLoopCount(int32_t count) { m_loopCount = count < -1 ? -1 : count; }
    int32_t GetLoopCount() const { return m_loopCount; }
    void SetNumLoopsRemaining(int32_t n) { m_loopsRemaining = n; }
    int32_t GetNumLoopsRemaining() const { return m_loopsRemaining; }

    // Ramp.
    SceneRamp& GetRamp() { return m_ramp; }
    const SceneRamp& GetRamp() const { return m_ramp; }
    // Appends with curve type 0; null past the cap.
    SceneRampSample* AddRampSample(float time, float value);
    // Sorts by time, drops samples outside 0 .. duration + 0.01.
    void ResortRamp();
    // Own ramp at t − start times the scene ramp at t (1 without scene).
    float Intensity(float t) const;

    // Relative-tag binding (see the post-parse passes).
    void SetUsingRelativeTag(bool on, const char* tagName = nullptr, const char* wavName = nullptr);
    bool IsUsingRelativeTag() const { return (m_flags1 & kUsesRelativeTag) != 0; }
    const char* GetRelativeTagName() const { return m_relativeTagName; }
    const char* GetRelativeWavName() const { return m_relativeWavName; }

    void SetActor(CChoreoActor* actor) { m_actor = actor; }
    CChoreoActor* GetActor() const { return m_actor; }
    void SetChannel(CChoreoChannel* channel) { m_channel = channel; }
    CChoreoChannel* GetChannel() const { return m_channel; }
    void SetScene(CChoreoScene* scene) { m_scene = scene; }
    CChoreoScene* GetScene() const { return m_scene; }

    // Relative tags, in the order added; null past the cap.
    CEventRelativeTag* AddRelativeTag(const char* name, float fraction);
    int32_t GetNumRelativeTags() const { return m_relativeTags.Count(); }
    CEventRelativeTag* GetRelativeTag(int32_t i) const;
    CEventRelativeTag* FindRelativeTag(const char* name) const;

    // Timing tags, kept sorted by fraction; null past the cap.
    CFlexTimingTag* AddTimingTag(const char* name, float fraction, bool locked);
    int32_t GetNumTimingTags() const { return m_timingTags.Count(); }
    CFlexTimingTag* GetTimingTag(int32_t i) const;

    // Absolute tags of a kind, kept sorted by fraction; null past the cap or
    // for a kind outside PLAYBACK..SHIFTED.
    CEventAbsoluteTag* AddAbsoluteTag(int32_t kind, const char* name, float fraction);
    int32_t GetNumAbsoluteTags(int32_t kind) const;
    CEventAbsoluteTag* GetAbsoluteTag(int32_t kind, int32_t i) const;

    // Flex tracks, owned; null past the cap.
    CFlexAnimationTrack* AddTrack(const char* controllerName);
    void RemoveAllTracks();
    int32_t GetNumTracks() const { return m_tracks.Count(); }
    CFlexAnimationTrack* GetTrack(int32_t i) const;

    // Owned; a new one replaces (and destroys) the old.
    void SetSubScene(CChoreoScene* scene);
    CChoreoScene* GetSubScene() const { return m_subScene; }

    void SetPitch(int32_t pitch) { m_pitch = pitch; }
    int32_t GetPitch() const { return m_pitch; }
    void SetYaw(int32_t yaw) { m_yaw = yaw; }
    int32_t GetYaw() const { return m_yaw; }
    void SetDistanceToTarget(float d) { m_distanceToTarget = d; }
    float GetDistanceToTarget() const { return m_distanceToTarget; }

    // Captions.
    void SetCloseCaptionToken(const char* token) { m_ccToken.Set(token); }
    const char* GetCloseCaptionToken() const { return m_ccToken.Get(); }
    void SetCloseCaptionMaster(CChoreoEvent* master) { m_ccMaster = master; }
    CChoreoEvent* GetCloseCaptionMaster() const { return m_ccMaster; }
    void SetNumSlaves(int32_t n) { m_ccSlaves = n; }
    int32_t GetNumSlaves() const { return m_ccSlaves; }
    void SetLastSlaveEndTime(float t) { m_ccLastSlaveEnd = t; }
    float GetLastSlaveEndTime() const { return m_ccLastSlaveEnd; }

    // Flags.
    uint8_t GetFlags1() const { return m_flags1; }
    uint8_t GetFlags2() const { return m_flags2; }
    void SetFlag1(uint8_t bit, bool on) {
        m_flags1 = static_cast<uint8_t>(on ? m_flags1 | bit : m_flags1 & ~bit);
    }
    void SetFlag2(uint8_t bit, bool on) {
        m_flags2 = static_cast<uint8_t>(on ? m_flags2 | bit : m_flags2 & ~bit);
    }
    bool IsFixedLength() const { return (m_flags1 & kFixedLength) != 0; }
    void SetFixedLength(bool on) { SetFlag1(kFixedLength, on); }
    bool IsResumeCondition() const { return (m_flags1 & kResumeCondition) != 0; }
    void SetResumeCondition(bool on) { SetFlag1(kResumeCondition, on); }
    bool GetTrackLookupSet() const { return (m_flags1 & kTracksResolved) != 0; }
    void SetTrackLookupSet(bool on) { SetFlag1(kTracksResolved, on); }
    bool IsActive() const { return (m_flags1 & kActive) != 0; }
    void SetActive(bool on) { SetFlag1(kActive, on); }
    bool IsLockBodyFacing() const { return (m_flags1 & kLockBodyFacing) != 0; }
    void SetLockBodyFacing(bool on) { SetFlag1(kLockBodyFacing, on); }
    bool IsUsingCombinedFile() const { return (m_flags1 & kCaptionCombinedFile) != 0; }
    void SetUsingCombinedFile(bool on) { SetFlag1(kCaptionCombinedFile, on); }
    bool IsCombinedUsingGender() const { return (m_flags2 & kCaptionGender) != 0; }
    void SetCombinedUsingGender(bool on) { SetFlag2(kCaptionGender, on); }
    bool IsSuppressingCaptionAttenuation() const { return (m_flags2 & kCaptionNoAttenuate) != 0; }
    void SetSuppressingCaptionAttenuation(bool on) { SetFlag2(kCaptionNoAttenuate, on); }
    bool IsForceShortMovement() const { return (m_flags2 & kForceShortMovement) != 0; }
    void SetForceShortMovement(bool on) { SetFlag2(kForceShortMovement, on); }
    bool IsSyncToFollowingGesture() const { return (m_flags2 & kSyncToFollowingGesture) != 0; }
    void SetSyncToFollowingGesture(bool on) { SetFlag2(kSyncToFollowingGesture, on); }

    // One static 256-byte buffer, overwritten by the next call: copy at once.
    // Single-threaded use only.
    const char* Describe() const;

private:
    uint8_t m_type = UNSPECIFIED;
    uint8_t m_ccType = CC_MASTER;
    CSceneString m_name;
    CSceneString m_parameters;
    CSceneString m_parameters2;
    float m_startTime = 0.0f;
    float m_endTime = -1.0f;
    float m_gestureSequenceDuration = 0.0f;
    int32_t m_loopCount = -1;
    int32_t m_loopsRemaining = 0;
    SceneRamp m_ramp;
    char m_relativeTagName[kSceneNameBytes] = {};
    char m_relativeWavName[kSceneNameBytes] = {};
    CChoreoActor* m_actor = nullptr;
    CChoreoChannel* m_channel = nullptr;
    CUtlVector<CEventRelativeTag*> m_relativeTags;                     // owned
    CUtlVector<CFlexTimingTag*> m_timingTags;                          // owned, sorted by fraction
    CUtlVector<CEventAbsoluteTag*> m_absoluteTags[NUM_ABS_TAG_TYPES];  // owned, sorted by fraction
    CUtlVector<CFlexAnimationTrack*> m_tracks;                         // owned
    CChoreoScene* m_subScene = nullptr;                                // owned
    CChoreoScene* m_scene = nullptr;
    int32_t m_pitch = 0;
    int32_t m_yaw = 0;
    float m_distanceToTarget = 0.0f;
    int32_t m_id = 0;
    CSceneString m_ccToken;
    CChoreoEvent* m_ccMaster = nullptr;
    int32_t m_ccSlaves = 0;
    float m_ccLastSlaveEnd = 0.0f;
    uint8_t m_flags1 = 0;
    uint8_t m_flags2 = 0;
    // Caps hit so far (each reported once): tags, tracks.
    bool m_tagCapReported = false;
    bool m_trackCapReported = false;
};
