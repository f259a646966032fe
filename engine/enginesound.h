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

protected:
    ~IEngineSound() = default;
};

class ISoundEmitterSystem {
protected:
    ~ISoundEmitterSystem() = default;
};
