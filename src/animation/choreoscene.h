// A choreographed scene: actors, their channels and events, global events,
// the scene's intensity ramp and editor settings, and its playback clock.
//
// Source files: choreoscene.cpp (the model and printing),
// choreoscene_parse.cpp (reading a scene file), choreoscene_passes.cpp (the
// passes that run after reading), choreoscene_playback.cpp (playback).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "animation/choreoactor.h"
#include "animation/choreochannel.h"
#include "animation/choreoevent.h"
#include "animation/choreoramp.h"
#include "animation/flexanimationtrack.h"
#include "lattice/utlmap.h"
#include "lattice/utlvector.h"
#include "plinth/platform.h"

class CChoreoScene;
class ISceneTokenProcessor;

// What playback reports, in this slot order; each call gets the scene's
// time before the step.
class IChoreoEventCallback {
public:
    virtual void StartEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) = 0;
    virtual void EndEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) = 0;
    virtual void ProcessEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) = 0;
    // Not called by playback.
    virtual bool CheckEvent(float currentTime, CChoreoScene* scene, CChoreoEvent* event) = 0;

protected:
    ~IChoreoEventCallback() = default;
};

using ScenePrintFunc = void (*)(const char* text);

// Action codes of one playback step.
enum SceneEventAction : int32_t {
    kSceneActionNone = 0,
    kSceneActionStart = 1,
    kSceneActionStartResume = 2,  // start of an event with a resume condition
    kSceneActionProcess = 3,
    kSceneActionEnd = 4,
};

class CChoreoScene final : public ICurveDataAccessor {
public:
    static constexpr int32_t kDefaultFrameRate = 60;
    static constexpr int32_t kMinFrameRate = 10;
    static constexpr int32_t kMaxFrameRate = 240;

    explicit CChoreoScene(IChoreoEventCallback* callback = nullptr);
    ~CChoreoScene();
    CChoreoScene(const CChoreoScene&) = delete;
    CChoreoScene& operator=(const CChoreoScene&) = delete;

    // ICurveDataAccessor: the scene ramp.
    bool CurveHasDuration() const override { return true; }
    int32_t CurveSampleCount() const override;
    const SceneRampSample* CurveSample(int32_t index, bool& isEdge) const override;
    int32_t CurveDefaultType() const override;

    // ---- Building (the parser) ----
    // Each creates a record the scene owns and appends it to the scene's
    // list at once. AllocEvent gives null past kMaxSceneEvents.
    CChoreoEvent* AllocEvent();
    CChoreoActor* AllocActor();
    CChoreoChannel* AllocChannel();

    // ---- Reading (scenetokens / choreoscene_parse.cpp) ----
    // Stores the file name (127 characters), reads the text through the
    // tokenizer, runs the post-parse passes; always true.
    bool Parse(const char* fileName, ISceneTokenProcessor* tokenizer);
    ISceneTokenProcessor* GetTokenizer() const { return m_tokenizer; }
    void SetTokenizer(ISceneTokenProcessor* tokenizer) { m_tokenizer = tokenizer; }

    // ---- Post-parse passes (choreoscene_passes.cpp), in run order ----
    void ResolveRelativeTags();
    void SyncGestures();
    void GroupCaptions();
    void BuildEventTypeMask();

    // ---- Playback (choreoscene_playback.cpp) ----
    void ResetPlayback(bool forward);
    void AdvanceTime(float t);
    int32_t DecideEventAction(CChoreoEvent* event, float oldTime, float newTime, bool forward);
    // Deletes every event whose type is not one of the `count` types.
    void KeepOnlyEventTypes(const int32_t* types, int32_t count);
    // Out of the section list and the event list (every occurrence), then destroyed.
    void DeleteEvent(CChoreoEvent* event);

    // ---- Lists ----
    int32_t GetNumEvents() const { return m_events.Count(); }
    CChoreoEvent* GetEvent(int32_t i) const;
    int32_t GetNumActors() const { return m_actors.Count(); }
    CChoreoActor* GetActor(int32_t i) const;
    int32_t FindActorIndex(const CChoreoActor* actor) const;
    int32_t GetNumChannels() const { return m_channels.Count(); }
    CChoreoChannel* GetChannel(int32_t i) const;
    int32_t GetNumSectionEvents() const { return m_sectionEvents.Count(); }
    CChoreoEvent* GetSectionEvent(int32_t i) const;
    CUtlVector<CChoreoEvent*>& SectionEvents() { return m_sectionEvents; }
    // Removes every occurrence from the event list without destroying it.
    void RemoveEventFromList(CChoreoEvent* event);

    // ---- Times ----
    float GetTime() const { return m_currentTime; }
    void SetTime(float t) { m_currentTime = t; }
    float SceneDuration() const;
    float EarliestEventTime() const;
    float LatestEventTime() const;

    // ---- Settings ----
    void SetPrintFunc(ScenePrintFunc func) { m_printFunc = func; }
    ScenePrintFunc GetPrintFunc() const { return m_printFunc; }
    void SetEventCallback(IChoreoEventCallback* callback) { m_callback = callback; }
    IChoreoEventCallback* GetEventCallback() const { return m_callback; }
    void SetMapName(const char* name);
    const char* GetMapName() const { return m_mapName; }
    void SetFileName(const char* name);
    const char* GetFileName() const { return m_fileName; }
    void SetSnap(bool on) { m_snap = on; }
    bool IsSnapEnabled() const { return m_snap; }
    // Clamped to kMinFrameRate..kMaxFrameRate.
    void SetFrameRate(int32_t fps);
    int32_t GetFrameRate() const { return m_frameRate; }

    SceneRamp& GetSceneRamp() { return m_sceneRamp; }
    const SceneRamp& GetSceneRamp() const { return m_sceneRamp; }
    // Sorts by time, drops samples outside 0 .. scene duration + 0.01.
    void ResortSceneRamp();
    // The scene ramp at scene time t.
    float SceneRampIntensity(float t) const;

    // Keys cut to 255 characters and compared without case; a new key is
    // copied, an existing one takes the new value. Past the cap: reported
    // once, skipped.
    void SetScaleSetting(const char* key, int32_t value);
    // False when the key is absent.
    bool FindScaleSetting(const char* key, int32_t& value) const;
    int32_t GetNumScaleSettings() const { return m_scaleSettings.Count(); }

    uint32_t GetEventTypeMask() const { return m_eventTypeMask; }
    void SetEventTypeMask(uint32_t mask) { m_eventTypeMask = mask; }
    bool HasEventsOfType(int32_t type) const;

    // 0 means computed on demand.
    void SetCachedDuration(float d) { m_cachedDuration = d; }

    // ---- Printing ----
    // Two blanks per level, then the text; each piece to the print function
    // or standard output, and to the console.
    void PrintIndented(int32_t level, const char* format, ...) QM_PRINTF_FORMAT(3, 4);
    // To the print function, or the console without one.
    void Print(const char* format, ...) QM_PRINTF_FORMAT(2, 3);

    // Playback's per-step buffer of decided events: kept between steps so
    // that a steady step allocates nothing.
    struct PendingAction {
        CChoreoEvent* event;
        int32_t action;
        int32_t sceneOrder;
    };
    CUtlVector<PendingAction>& PendingActions() { return m_pendingActions; }

private:
    CUtlVector<CChoreoEvent*> m_events;      // owned, file order
    CUtlVector<CChoreoActor*> m_actors;      // owned
    CUtlVector<CChoreoChannel*> m_channels;  // owned
    CUtlVector<CChoreoEvent*> m_sectionEvents;
    float m_currentTime = 0.0f;
    ScenePrintFunc m_printFunc = nullptr;
    IChoreoEventCallback* m_callback = nullptr;
    ISceneTokenProcessor* m_tokenizer = nullptr;
    char m_mapName[kSceneNameBytes] = {};
    bool m_snap = false;
    int32_t m_frameRate = kDefaultFrameRate;
    SceneRamp m_sceneRamp;
    CUtlMap<const char*, int32_t> m_scaleSettings;  // keys owned
    char m_fileName[kSceneNameBytes] = {};
    uint32_t m_eventTypeMask = 0;
    float m_cachedDuration = 0.0f;
    CUtlVector<PendingAction> m_pendingActions;
    bool m_eventCapReported = false;
    bool m_scaleCapReported = false;
};

// Allocates a scene with the callback (may be null), parses the text the
// tokenizer reads and sets the print function. Null only when allocation
// fails.
CChoreoScene* LoadSceneFromBuffer(const char* fileName, IChoreoEventCallback* callback,
                                  ISceneTokenProcessor* tokenizer, ScenePrintFunc printFunc);
