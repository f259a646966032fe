// Engine-side sound: the engine's own sound output and the sound-script
// module `sonnet` the engine loads for the client.
#pragma once
#include <cstdint>

#include "math/vector.h"

#define IENGINESOUND_CLIENT_INTERFACE_VERSION "IEngineSoundClient003"
#define SOUNDEMITTERSYSTEM_INTERFACE_VERSION "VSoundEmitter002"

class IRecipientFilter;
template <class T>
class CUtlVector;

// One sound-script entry resolved for playing: the emitter picks the wave
// and the pitch within the script's range.
struct SoundParams_t {
    int32_t channel = 0;
    float volume = 1.0f;
    int32_t pitch = 100;
    int32_t pitchlow = 100;
    int32_t pitchhigh = 100;
    int32_t soundlevel = 75;  // decibels
    bool play_to_owner_only = false;
    int32_t delay_msec = 0;    // added to "now" when a request gives no start time
    char soundname[128] = {};  // the wave
};

// What the engine asks of an entity to place its sound. The out pointers
// are optional: null ones are not written.
struct SpatializationInfo_t {
    int32_t type;  // the engine's kind of query
    Vector* pOrigin;
    QAngle* pAngles;
    float* pRadius;
    // What is sounding: 2 for speech, which comes from the mouth.
    int32_t soundChannel = 0;
    // Where the listener the engine places the sound for stands.
    Vector listenerOrigin = Vector();
};

// The script entry behind a sound-script index, as the emitter module keeps
// it; the module owns it. The waves are symbols that GetWaveName turns into
// paths.
struct CSoundParametersInternal {
    int32_t channel = 0;
    const uint16_t* waves = nullptr;
    int32_t waveCount = 0;
};

// The engine's sound output. Slot layout: the engine calls by position, so
// each operation the client knows by number sits at that number with
// placeholders in the gaps; operations of unknown position follow.
class IEngineSound {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    // 3: the wave's length in seconds; 0 when unknown.
    virtual float GetSoundDuration(const char* sample) = 0;
    // 4: starts one sound for the filter's players. A null origin places it
    // at the entity; a start time of 0 starts it now. Flags 0x1 and 0x2 change
    // the volume and pitch of the entity's sound already playing on the
    // channel instead of starting another.
    virtual void EmitSound(IRecipientFilter& filter, int32_t entityIndex, int32_t channel, const char* sample,
                           float volume, int32_t soundLevel, int32_t flags, int32_t pitch,
                           const Vector* origin, const Vector* direction, const CUtlVector<Vector>* origins,
                           bool updatePositions, float startTime, int32_t speakerEntity) = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    // 7: stops what the entity plays of the sample on the channel.
    virtual void StopSound(int32_t entityIndex, int32_t channel, const char* sample) = 0;

    // Position unknown.
    // Sets the sound effect applied to what a player hears; immediate
    // skips the cross-fade.
    virtual void SetPlayerSoundEffect(int32_t playerIndex, int32_t effect, bool immediate) = 0;
    // ---- Ambient sound and DSP (appended) ----
    // A sound heard everywhere, not placed in the world. Flags: 0 starts it,
    // 1 changes the volume of the one already playing under that name, 4
    // stops it. The delay is seconds from now.
    virtual void EmitAmbientSound(const char* sample, float volume, int32_t pitch, int32_t flags,
                                  float delay) = 0;
    // The room's DSP preset for the filter's players.
    virtual void SetRoomType(IRecipientFilter& filter, int32_t roomType) = 0;
    // The players' own DSP preset; a fast reset skips the fade to it.
    virtual void SetPlayerDSP(IRecipientFilter& filter, int32_t dspType, bool fastReset) = 0;

protected:
    ~IEngineSound() = default;
};

// The sound-script module. Slot layout as for the engine's sound; every
// operation the client uses has a known number.
class ISoundEmitterSystem {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    // 5: reads the sound scripts; false makes client start-up fail.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;  // 6
    // 7: the sound-script index of a name, which also precaches it; -1 when
    // the name is unknown.
    virtual int32_t GetSoundIndex(const char* soundName) = 0;
    virtual void Reserved8() = 0;
    virtual int32_t GetSoundCount() = 0;                  // 9
    virtual const char* GetSoundName(int32_t index) = 0;  // 10: null outside the table
    // 11: resolves a script entry by name; false when the name is unknown.
    // Being-emitted lets the module advance its own wave rotation.
    virtual bool GetParametersForSound(const char* soundName, SoundParams_t& params, int32_t gender,
                                       bool isBeingEmitted) = 0;
    virtual const char* GetWaveName(uint16_t wave) = 0;  // 12: null for an unknown symbol
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    // 15: the wave that speaks a caption token; null when none does.
    virtual const char* GetWavFileForToken(const char* token) = 0;
    virtual void Reserved16() = 0;
    virtual void Reserved17() = 0;
    virtual void Reserved18() = 0;
    virtual void Reserved19() = 0;
    virtual void Reserved20() = 0;
    virtual void Reserved21() = 0;
    // 22: the entry behind an index; null outside the table.
    virtual CSoundParametersInternal* InternalParametersForSound(int32_t index) = 0;
    virtual void Reserved23() = 0;
    virtual void Reserved24() = 0;
    virtual void Reserved25() = 0;
    virtual void Reserved26() = 0;
    virtual void Reserved27() = 0;
    virtual void Reserved28() = 0;
    virtual void Reserved29() = 0;
    virtual void Reserved30() = 0;
    virtual void Reserved31() = 0;
    virtual void Reserved32() = 0;
    virtual void Reserved33() = 0;
    // 34: the gender code of an actor's model name; 0 for none or null.
    virtual int32_t GetActorGender(const char* actorModel) = 0;
    virtual void Reserved35() = 0;
    virtual void Reserved36() = 0;
    virtual void Reserved37() = 0;
    virtual void Reserved38() = 0;
    // 39: reads a sound-script file whose entries replace those of their
    // names until ClearSoundOverrides.
    virtual void AddSoundOverrides(const char* scriptFile) = 0;
    virtual void ClearSoundOverrides() = 0;  // 40
    // 41: as 11 through an index already found; -1 is resolved from the name
    // first and written back.
    virtual bool GetParametersForSoundEx(const char* soundName, int32_t& handle, SoundParams_t& params,
                                         int32_t gender, bool isBeingEmitted) = 0;

protected:
    ~ISoundEmitterSystem() = default;
};
