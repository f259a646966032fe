// Sound as far as the host follows it: every sound the client starts, with
// its recipients, and the sound-script names it looks up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginesound.h"
#include "math/vector.h"

namespace host {

struct EmittedSound {
    std::vector<int32_t> recipients;  // entity indexes of the players who hear it
    int32_t entityIndex = 0;
    int32_t channel = 0;
    std::string sample;
    float volume = 0.0f;
    int32_t soundLevel = 0;
    int32_t flags = 0;
    int32_t pitch = 0;
    bool hasOrigin = false;
    Vector origin;
};

// The sound-script module: any name is known; each new name gets the next
// index, which also counts as its precache.
class FakeSoundEmitter final : public ISoundEmitterSystem {
public:
    int32_t GetSoundIndex(const char* soundName) override;

    // Names in the order they were first looked up.
    const std::vector<std::string>& Precached() const { return m_names; }
    int32_t Lookups() const { return m_lookups; }

private:
    std::vector<std::string> m_names;
    int32_t m_lookups = 0;
};

}  // namespace host
