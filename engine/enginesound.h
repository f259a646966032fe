// Engine-side sound: the engine's own sound output and the sound-script
// module `sonnet` the engine loads for the client.
#pragma once
#include <cstdint>

#define IENGINESOUND_CLIENT_INTERFACE_VERSION "IEngineSoundClient003"
#define SOUNDEMITTERSYSTEM_INTERFACE_VERSION "VSoundEmitter002"

struct Vector;
struct QAngle;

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
};

class IEngineSound {
public:
    // Sets the sound effect applied to what a player hears; immediate
    // skips the cross-fade.
    virtual void SetPlayerSoundEffect(int32_t playerIndex, int32_t effect, bool immediate) = 0;
    // Added for movement sounds: starts one sound for the listed players
    // (entity indexes); a null origin places it at the entity. A start time
    // of 0 starts it now; the sound emitter system added the start time.
    virtual void EmitSound(const int32_t* recipients, int32_t recipientCount, int32_t entityIndex,
                           int32_t channel, const char* sample, float volume, int32_t soundLevel,
                           int32_t flags, int32_t pitch, const Vector* origin, float startTime) = 0;
    // Added for the sound emitter system: stops what the entity plays of the
    // sample on the channel.
    virtual void StopSound(int32_t entityIndex, int32_t channel, const char* sample) = 0;
    // Added for the sound emitter system: the wave's length in seconds; 0
    // when unknown.
    virtual float GetSoundDuration(const char* sample) = 0;

protected:
    ~IEngineSound() = default;
};

class ISoundEmitterSystem {
public:
    // Added for movement sounds: the sound-script index of a name, which
    // also precaches it; -1 when the name is unknown.
    virtual int32_t GetSoundIndex(const char* soundName) = 0;

    // ---- Added for the sound emitter system ----
    // The gender code of an actor's model name; 0 for none or null.
    virtual int32_t GetActorGender(const char* actorModel) = 0;
    // Resolves a script entry by name; false when the name is unknown.
    // Being-emitted lets the emitter advance its own wave rotation.
    virtual bool GetParametersForSound(const char* soundName, SoundParams_t& params, int32_t gender,
                                       bool isBeingEmitted) = 0;
    // The same through a script index already found; an index of -1 is
    // resolved from the name first and written back.
    virtual bool GetParametersForSoundByHandle(const char* soundName, int32_t& handle, SoundParams_t& params,
                                               int32_t gender, bool isBeingEmitted) = 0;
    // The channel of the entry at an index; -1 when there is no such entry.
    virtual int32_t GetEntryChannel(int32_t index) = 0;
    // The waves of the entry at an index; 0 and null outside the entry.
    virtual int32_t GetEntryWaveCount(int32_t index) = 0;
    virtual const char* GetEntryWaveName(int32_t index, int32_t wave) = 0;

protected:
    ~ISoundEmitterSystem() = default;
};
