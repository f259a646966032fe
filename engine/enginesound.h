// Engine-side sound: the engine's own sound output and the sound-script
// module `sonnet` the engine loads for the client.
#pragma once
#include <cstdint>

#define IENGINESOUND_CLIENT_INTERFACE_VERSION "IEngineSoundClient003"
#define SOUNDEMITTERSYSTEM_INTERFACE_VERSION "VSoundEmitter002"

struct Vector;
struct QAngle;

// What the engine asks of an entity to place its sound. The out pointers
// are optional: null ones are not written.
struct SpatializationInfo_t {
    int32_t type;  // the engine's kind of query
    Vector* pOrigin;
    QAngle* pAngles;
    float* pRadius;
};

class IEngineSound {
public:
    // Sets the sound effect applied to what a player hears; immediate
    // skips the cross-fade.
    virtual void SetPlayerSoundEffect(int32_t playerIndex, int32_t effect, bool immediate) = 0;
    // Added for movement sounds: starts one sound for the listed players
    // (entity indexes); a null origin places it at the entity.
    virtual void EmitSound(const int32_t* recipients, int32_t recipientCount, int32_t entityIndex, int32_t channel,
                           const char* sample, float volume, int32_t soundLevel, int32_t flags, int32_t pitch,
                           const Vector* origin) = 0;

protected:
    ~IEngineSound() = default;
};

class ISoundEmitterSystem {
public:
    // Added for movement sounds: the sound-script index of a name, which
    // also precaches it; -1 when the name is unknown.
    virtual int32_t GetSoundIndex(const char* soundName) = 0;

protected:
    ~ISoundEmitterSystem() = default;
};
