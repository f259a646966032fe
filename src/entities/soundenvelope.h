// Looping and long-running sounds of entities (engines, hums, alarms) as
// sound patches: a patch remembers what it plays, where and to whom, changes
// its volume and pitch smoothly over time, fades out, runs timed commands and
// comes back from a saved game. The envelope controller owns the live
// patches and a time-ordered queue of pending commands and updates both once
// a frame; every play, change and stop goes through the sound emitter system.
#pragma once
#include <cstdint>

#include "entities/copyrecipientfilter.h"
#include "entities/ehandle.h"
#include "frame/gamesystem.h"
#include "frame/saverestore.h"
#include "lattice/utlvector.h"

class C_BasePlayer;
class ConVar;
struct EmitSoundParams_t;
struct datadesc_t;

extern ConVar soundpatch_captionlength;

// A value moving towards a target at a rate (units per second).
struct CSoundEnvelope {
    float m_current = 0.0f;
    float m_target = 0.0f;
    float m_rate = 0.0f;
    bool m_forceupdate = false;

    // Towards the value over the duration, at no less than 0.1 a second; a
    // duration of 0 (or the value already current) jumps at once and asks
    // for one update when anything changed.
    void SetTarget(float value, float duration);
    // Whether the next update must advance and report the value.
    bool ShouldUpdate();
    // Moves at most rate x dt towards the target.
    void Advance(float dt);

    static datadesc_t* GetDataDesc();
};

// Bits of a patch's pending changes; the same bits as the change flags of a
// sound request.
constexpr int32_t kSoundPatchVolumeChanged = 0x1;
constexpr int32_t kSoundPatchPitchChanged = 0x2;

class CSoundPatch {
public:
    CSoundEnvelope m_pitch;
    CSoundEnvelope m_volume;
    int32_t m_soundlevel = 0;
    float m_shutdownTime = 0.0f;  // 0: none
    float m_flLastTime = 0.0f;
    const char* m_iszSoundName = nullptr;        // pooled: the wave or name actually played
    const char* m_iszSoundScriptName = nullptr;  // pooled: the name it was made with (its caption)
    EHandle m_hEnt;                              // the emitting entity; none for -1
    int32_t m_entityChannel = 0;
    int32_t m_flags = 0;      // pending changes (kSoundPatch*Changed)
    int32_t m_baseFlags = 0;  // flags sent with every play: 0 or 0x80
    int32_t m_isPlaying = 0;
    float m_flScriptVolume = 1.0f;
    CCopyRecipientFilter m_Filter;
    float m_flCloseCaptionDuration = 0.0f;

    // The emitting entity's index: its network index, or the list slot of a
    // client-only one; -1 when the handle no longer resolves.
    int32_t EntityIndex() const;
    bool IsPlaying() const { return m_isPlaying != 0; }

    static datadesc_t* GetDataDesc();
};

// One timed command. Codes: 0 change volume, 1 change pitch, 2 stop,
// 3 destroy.
struct SoundCommand_t {
    CSoundPatch* m_pPatch = nullptr;  // not saved
    float m_time = 0.0f;              // when it runs
    float m_deltaTime = 0.0f;         // duration of the change, seconds
    int32_t m_command = 0;
    float m_value = 0.0f;

    static datadesc_t* GetDataDesc();
};

enum soundcommands_t : int32_t {
    SOUNDCTRL_CHANGE_VOLUME = 0,
    SOUNDCTRL_CHANGE_PITCH = 1,
    SOUNDCTRL_STOP = 2,
    SOUNDCTRL_DESTROY = 3,
};

// One point of an envelope: a value and a duration, each picked at random
// between its bounds; -1 and -1 keep the previous one.
struct envelopePoint_t {
    float amplitudeMin;
    float amplitudeMax;
    float durationMin;
    float durationMax;
};

struct envelopeDescription_t {
    envelopePoint_t* pEnvelope;
    int32_t nNumPoints;
};

// The controller, in its slot order.
class CSoundEnvelopeController {
public:
    virtual void ResetAll() = 0;
    virtual void Tick() = 0;
    virtual void Play(CSoundPatch* patch, float volume, float pitch, float startTime = 0.0f) = 0;
    virtual void QueueCommand(CSoundPatch* patch, float delay, int32_t command, float deltaTime,
                              float value) = 0;
    virtual void ClearCommands(CSoundPatch* patch) = 0;
    virtual void Stop(CSoundPatch* patch) = 0;
    virtual CSoundPatch* CreatePatch(IRecipientFilter& filter, int32_t entityIndex,
                                     const EmitSoundParams_t& params) = 0;
    virtual CSoundPatch* CreatePatchWithLevel(IRecipientFilter& filter, int32_t entityIndex, int32_t channel,
                                              const char* soundName, int32_t soundLevel) = 0;
    virtual CSoundPatch* CreatePatchWithAttenuation(IRecipientFilter& filter, int32_t entityIndex,
                                                    int32_t channel, const char* soundName,
                                                    float attenuation) = 0;
    virtual CSoundPatch* CreatePatchByName(IRecipientFilter& filter, int32_t entityIndex,
                                           const char* soundName) = 0;
    virtual void DestroyPatch(CSoundPatch* patch) = 0;
    virtual void ChangePitch(CSoundPatch* patch, float pitch, float deltaTime) = 0;
    virtual void ChangeVolume(CSoundPatch* patch, float volume, float deltaTime) = 0;
    virtual void FadeOut(CSoundPatch* patch, float deltaTime, bool destroyOnFadeout) = 0;
    virtual float GetPitch(CSoundPatch* patch) = 0;
    virtual float GetVolume(CSoundPatch* patch) = 0;
    virtual float PlayEnvelopeDescription(CSoundPatch* patch, int32_t command,
                                          envelopeDescription_t* description) = 0;
    virtual float PlayEnvelope(CSoundPatch* patch, int32_t command, envelopePoint_t* points,
                               int32_t count) = 0;
    virtual void AddPlayerToPatches(C_BasePlayer* player) = 0;
    virtual const char* GetSoundName(CSoundPatch* patch) = 0;
    virtual void SetCaptionDuration(CSoundPatch* patch, float seconds) = 0;

    static CSoundEnvelopeController& GetController();

protected:
    ~CSoundEnvelopeController() = default;
};

class CSoundControllerImp final : public CSoundEnvelopeController, public CAutoGameSystemPerFrame {
public:
    CSoundControllerImp() : CAutoGameSystemPerFrame("CSoundControllerImp") {}
    ~CSoundControllerImp() override;

    // ---- Game system ----
    const char* Name() override { return "CSoundControllerImp"; }
    // Gives back the list, the queue and, with no patch left alive, the
    // pools' memory.
    void Shutdown() override;
    void LevelShutdownBeforeEntities() override { ResetAll(); }
    // Plays again every playing patch that came back from a saved game.
    void OnGameRestored() override;
    void Update(float) override { Tick(); }

    // ---- CSoundEnvelopeController ----
    void ResetAll() override;
    void Tick() override;
    void Play(CSoundPatch* patch, float volume, float pitch, float startTime = 0.0f) override;
    void QueueCommand(CSoundPatch* patch, float delay, int32_t command, float deltaTime,
                      float value) override;
    void ClearCommands(CSoundPatch* patch) override;
    void Stop(CSoundPatch* patch) override;
    CSoundPatch* CreatePatch(IRecipientFilter& filter, int32_t entityIndex,
                             const EmitSoundParams_t& params) override;
    CSoundPatch* CreatePatchWithLevel(IRecipientFilter& filter, int32_t entityIndex, int32_t channel,
                                      const char* soundName, int32_t soundLevel) override;
    CSoundPatch* CreatePatchWithAttenuation(IRecipientFilter& filter, int32_t entityIndex, int32_t channel,
                                            const char* soundName, float attenuation) override;
    CSoundPatch* CreatePatchByName(IRecipientFilter& filter, int32_t entityIndex,
                                   const char* soundName) override;
    void DestroyPatch(CSoundPatch* patch) override;
    void ChangePitch(CSoundPatch* patch, float pitch, float deltaTime) override;
    void ChangeVolume(CSoundPatch* patch, float volume, float deltaTime) override;
    void FadeOut(CSoundPatch* patch, float deltaTime, bool destroyOnFadeout) override;
    float GetPitch(CSoundPatch* patch) override;
    float GetVolume(CSoundPatch* patch) override;
    float PlayEnvelopeDescription(CSoundPatch* patch, int32_t command,
                                  envelopeDescription_t* description) override;
    float PlayEnvelope(CSoundPatch* patch, int32_t command, envelopePoint_t* points, int32_t count) override;
    void AddPlayerToPatches(C_BasePlayer* player) override;
    const char* GetSoundName(CSoundPatch* patch) override;
    void SetCaptionDuration(CSoundPatch* patch, float seconds) override;

    // ---- Saved games ----
    // A patch from the pool for a restored field; counted live.
    CSoundPatch* AllocRestoredPatch();
    // Takes a restored playing patch into the sound list.
    void AddToSoundList(CSoundPatch* patch);
    // A zeroed command of the patch, into the queue.
    void AddRestoredCommand(CSoundPatch* patch, const SoundCommand_t& saved);
    // Queued commands of a patch, from the back of the queue's storage.
    int32_t CommandCount(const CSoundPatch* patch) const;
    const SoundCommand_t* CommandAt(int32_t storageIndex) const;
    int32_t QueueStorageCount() const { return m_commands.Count(); }

    // ---- Queries ----
    int32_t SoundListCount() const { return m_soundList.Count(); }
    bool InSoundList(const CSoundPatch* patch) const;
    static int32_t LivePatchCount();

private:
    CSoundPatch* AllocPatch();
    void FreePatch(CSoundPatch* patch);
    void InitPatch(CSoundPatch* patch, IRecipientFilter& filter, int32_t entityIndex, int32_t channel,
                   const char* soundName, int32_t soundLevel);
    void PushCommand(SoundCommand_t* command);
    SoundCommand_t* PopCommand();
    void FreeCommand(SoundCommand_t* command);
    void RemoveFromSoundList(CSoundPatch* patch);
    void ExecuteCommand(SoundCommand_t* command);
    // The patch's per-frame update; false when it leaves the list.
    bool UpdatePatch(CSoundPatch* patch, float now, float dt);
    void StopPatchSound(CSoundPatch* patch);
    // Plays the patch to the filter with the given flags.
    void EmitPatch(CSoundPatch* patch, IRecipientFilter& filter, int32_t flags, float startTime,
                   bool caption);

    CUtlVector<CSoundPatch*> m_soundList;
    CUtlVector<SoundCommand_t*> m_commands;  // a heap: the smallest m_time first
    float m_flLastTime = 0.0f;
};

// Operations of a field of pointers to objects the field's owner keeps:
// empty when every pointer is null.
class CClassPtrSaveRestoreOps : public CDefSaveRestoreOps {
public:
    bool IsEmpty(const SaveRestoreFieldInfo& fieldInfo) override;
    void MakeEmpty(const SaveRestoreFieldInfo& fieldInfo) override;
};

// The save/restore operations of a field of patch pointers: each element is
// saved as the patch's fields and its queued commands, and restored as a
// new patch with the same queue.
class CSoundPatchSaveRestoreOps : public CClassPtrSaveRestoreOps {
public:
    void Save(const SaveRestoreFieldInfo& fieldInfo, ISave* save) override;
    void Restore(const SaveRestoreFieldInfo& fieldInfo, IRestore* restore) override;
};

ISaveRestoreOps* Get_SoundPatchSaveRestoreOps();

// The decibel level of a level name; 75 for null or an unknown name (with a
// developer message).
int32_t TextToSoundLevel(const char* name);
// The same under the name the soundscapes use.
int32_t SoundLevel_FromText(const char* name);
