// Engine-side sound: the engine's own sound output and the sound-script
// module `sonnet` the engine loads for the client.
#pragma once

#define IENGINESOUND_CLIENT_INTERFACE_VERSION "IEngineSoundClient003"
#define SOUNDEMITTERSYSTEM_INTERFACE_VERSION "VSoundEmitter002"

class IEngineSound {
protected:
    ~IEngineSound() = default;
};

class ISoundEmitterSystem {
protected:
    ~ISoundEmitterSystem() = default;
};
