// Sound as far as the host follows it: every sound the client starts and
// stops, with its recipients, and the sound-script names it looks up.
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
    float startTime = 0.0f;  // 0: now
};

struct StoppedSound {
    int32_t entityIndex = 0;
    int32_t channel = 0;
    std::string sample;
};

// A script entry the host's sound-script module knows.
struct SoundScriptEntry {
    std::string name;
    std::vector<std::string> waves;  // resolution plays the first
    int32_t channel = 0;
    float volume = 1.0f;
    int32_t pitch = 100;
    int32_t soundLevel = 75;
    bool playToOwnerOnly = false;
    int32_t delayMsec = 0;
};

// The sound-script module. Each new name looked up by index gets the next
// index, which also counts as its precache. Names without an entry of
// their own resolve, unless strict, to themselves as the single wave on
// channel 0 with the default volume, pitch and level, so movement's script
// names play as given.
class FakeSoundEmitter final : public ISoundEmitterSystem {
public:
    int32_t GetSoundIndex(const char* soundName) override;
    int32_t GetActorGender(const char* actorModel) override;
    bool GetParametersForSound(const char* soundName, SoundParams_t& params, int32_t gender,
                               bool isBeingEmitted) override;
    bool GetParametersForSoundByHandle(const char* soundName, int32_t& handle, SoundParams_t& params,
                                       int32_t gender, bool isBeingEmitted) override;
    int32_t GetEntryChannel(int32_t index) override;
    int32_t GetEntryWaveCount(int32_t index) override;
    const char* GetEntryWaveName(int32_t index, int32_t wave) override;

    // Adds or replaces the entry of its name.
    void AddScript(const SoundScriptEntry& entry);
    // Strict: only added entries resolve and get an index.
    void SetStrict(bool strict) { m_strict = strict; }
    void Clear();

    // Names in the order they were first looked up by index.
    const std::vector<std::string>& Precached() const { return m_names; }
    int32_t Lookups() const { return m_lookups; }

private:
    const SoundScriptEntry* EntryForIndex(int32_t index);
    const SoundScriptEntry* EntryForName(const char* name) const;
    static void Fill(const SoundScriptEntry& entry, SoundParams_t& params);

    std::vector<std::string> m_names;
    std::vector<SoundScriptEntry> m_scripts;
    SoundScriptEntry m_asGiven;  // the entry of a name without its own
    bool m_strict = false;
    int32_t m_lookups = 0;
};

}  // namespace host
