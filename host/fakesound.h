// Sound as far as the host follows it. Nothing is heard here: the engine's
// sound output is a recorder of every play, change and stop with all their
// arguments, and the sound-script module is a small reader of our own
// sound-script format with a table of entries.
//
// The sound-script format: one block per script name,
//
//     "Door.Slam"
//     {
//         "channel"     "6"            // 0-7
//         "volume"      "0.8"          // 0-1
//         "pitch"       "95,105"       // one number, or low,high
//         "soundlevel"  "SNDLVL_80dB"  // a level name or a number of decibels
//         "delay"       "250"          // milliseconds before it starts
//         "wave"        "doors/slam1.wav"     // one or more
//         "wave_male"   "vo/male/slam.wav"    // gender variants, used
//         "wave_female" "vo/female/slam.wav"  // instead of "wave" when given
//         "caption"     "#door_slam"   // a further caption token of the entry
//         "owneronly"   "1"            // heard by its owner alone
//     }
//
// "//" starts a comment. Unknown keys, bad numbers and blocks without a wave
// are refused with a message and the block is skipped.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/enginesound.h"
#include "engine/filesystem.h"
#include "engine/recipientfilter.h"
#include "math/vector.h"

namespace host {

// ---- The engine's sound output -------------------------------------------

struct EmittedSound {
    std::vector<int32_t> recipients;  // entity indexes of the players who hear it
    int32_t entityIndex = 0;
    int32_t channel = 0;
    std::string sample;
    float volume = 0.0f;
    int32_t soundLevel = 0;
    int32_t flags = 0;  // 0x1 / 0x2: a change of a playing sound, not a new one
    int32_t pitch = 0;
    bool hasOrigin = false;
    Vector origin;
    bool hasDirection = false;
    int32_t extraOrigins = 0;  // entries of the origin list; 0 without one
    bool updatePositions = false;
    float startTime = 0.0f;  // 0: now
    int32_t speaker = -1;
    bool reliable = false;
};

struct StoppedSound {
    int32_t entityIndex = 0;
    int32_t channel = 0;
    std::string sample;
};

class FakeEngineSound final : public IEngineSound {
public:
    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    // From the table SetDuration fills; unset waves answer 0.
    float GetSoundDuration(const char* sample) override;
    void EmitSound(IRecipientFilter& filter, int32_t entityIndex, int32_t channel, const char* sample,
                   float volume, int32_t soundLevel, int32_t flags, int32_t pitch, const Vector* origin,
                   const Vector* direction, const CUtlVector<Vector>* origins, bool updatePositions,
                   float startTime, int32_t speakerEntity) override;
    void Reserved5() override {}
    void Reserved6() override {}
    void StopSound(int32_t entityIndex, int32_t channel, const char* sample) override;
    void SetPlayerSoundEffect(int32_t playerIndex, int32_t effect, bool immediate) override;
    // Ambient sounds are kept by name: flags 0 starts one (a restart when it
    // already plays), 1 changes its volume, 4 stops it.
    void EmitAmbientSound(const char* sample, float volume, int32_t pitch, int32_t flags, float delay) override;
    // "room <type>" and "dsp <type> fast|faded" go to Calls().
    void SetRoomType(IRecipientFilter& filter, int32_t roomType) override;
    void SetPlayerDSP(IRecipientFilter& filter, int32_t dspType, bool fastReset) override;

    // "player effect immediate" of every effect call, in order.
    const std::vector<std::string>& Calls() const { return m_calls; }
    // Every play and change, in order.
    const std::vector<EmittedSound>& Emitted() const { return m_emitted; }
    void ClearEmitted() { m_emitted.clear(); }
    // Every stop, in order.
    const std::vector<StoppedSound>& Stopped() const { return m_stopped; }
    void ClearStopped() { m_stopped.clear(); }
    void SetDuration(const std::string& sample, float seconds) { m_durations[sample] = seconds; }
    // One line per play, change and stop, in order, with fixed number
    // formats: "play ent 3 chan 6 'a.wav' vol 0.50 lvl 75 pitch 100 flags 0x0
    // to 1" (recipients' indexes), "change ...", "stop ent 3 chan 6 'a.wav'".
    // A request with a change flag (0x1, 0x2) is a change when the entity
    // plays that wave on that channel since its last stop, else a play.
    const std::vector<std::string>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    // Drops what was recorded for tests: the effect calls, plays, stops,
    // the log and the restarts by sound. What plays now, its volumes and
    // the durations set stay.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;
    // Ambient lines in the same log: "ambient start 'a.wav' vol 0.00 pitch
    // 100", "ambient volume 'a.wav' vol 0.25 pitch 100", "ambient stop
    // 'a.wav'".
    // The sounds playing now: emitted ones as "entity/channel/wave", ambient
    // ones as "ambient/wave" (lower case); and each one's last volume.
    const std::set<std::string>& Playing() const { return m_playing; }
    bool IsPlaying(const std::string& key) const { return m_playing.count(key) != 0; }
    float VolumeOf(const std::string& key) const;
    // Starts (flags 0) of a sound already playing: a loop that restarted
    // (or a one-shot played again, which the fake cannot tell apart).
    int Restarts() const { return m_restarts; }
    int RestartsOf(const std::string& key) const {
        const auto found = m_restartsOf.find(key);
        return found == m_restartsOf.end() ? 0 : found->second;
    }

private:
    std::vector<std::string> m_calls;
    std::vector<EmittedSound> m_emitted;
    std::vector<StoppedSound> m_stopped;
    std::vector<std::string> m_log;
    std::set<std::string> m_playing;  // "entity/channel/wave" or "ambient/wave" started and not stopped
    std::map<std::string, float> m_volumes;
    int m_restarts = 0;
    std::map<std::string, int> m_restartsOf;
    std::map<std::string, float> m_durations;
};

// ---- The sound-script module ---------------------------------------------

// A script entry the module knows.
struct SoundScriptEntry {
    std::string name;
    std::vector<std::string> waves;  // resolution plays the first
    std::vector<std::string> maleWaves;
    std::vector<std::string> femaleWaves;
    int32_t channel = 0;
    float volume = 1.0f;
    int32_t pitch = 100;      // the low bound
    int32_t pitchHigh = -1;   // -1: same as pitch
    int32_t soundLevel = 75;  // decibels
    bool playToOwnerOnly = false;
    int32_t delayMsec = 0;
    std::string caption;  // a further caption token; "" none
};

// Actor genders: a model name holding "female" is 2, one holding "male"
// (and not "female") 1, anything else 0.
constexpr int32_t kGenderNone = 0;
constexpr int32_t kGenderMale = 1;
constexpr int32_t kGenderFemale = 2;

// Indexes are positions in the entry table. A lenient module (the default)
// also answers names it has no entry for, with the name as the single wave
// on channel 0 at the default volume, pitch and level, so that callers not
// about sound scripts play what they name; a strict one knows only its
// entries. Per-level overrides replace the entries of their names (and add
// new names) until they are cleared.
class FakeSoundEmitter final : public ISoundEmitterSystem {
public:
    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    // Reads every script text handed to AddScriptText (again on each call);
    // false when SetFailInit asks for it.
    bool Init() override;
    void Shutdown() override { ++m_shutdowns; }
    int32_t GetSoundIndex(const char* soundName) override;
    void Reserved8() override {}
    int32_t GetSoundCount() override { return static_cast<int32_t>(m_scripts.size()); }
    const char* GetSoundName(int32_t index) override;
    bool GetParametersForSound(const char* soundName, SoundParams_t& params, int32_t gender,
                               bool isBeingEmitted) override;
    const char* GetWaveName(uint16_t wave) override;
    void Reserved13() override {}
    void Reserved14() override {}
    // The first wave of the entry whose name or caption is the token
    // (letter case ignored); null when none.
    const char* GetWavFileForToken(const char* token) override;
    void Reserved16() override {}
    void Reserved17() override {}
    void Reserved18() override {}
    void Reserved19() override {}
    void Reserved20() override {}
    void Reserved21() override {}
    CSoundParametersInternal* InternalParametersForSound(int32_t index) override;
    void Reserved23() override {}
    void Reserved24() override {}
    void Reserved25() override {}
    void Reserved26() override {}
    void Reserved27() override {}
    void Reserved28() override {}
    void Reserved29() override {}
    void Reserved30() override {}
    void Reserved31() override {}
    void Reserved32() override {}
    void Reserved33() override {}
    int32_t GetActorGender(const char* actorModel) override;
    void Reserved35() override {}
    void Reserved36() override {}
    void Reserved37() override {}
    void Reserved38() override {}
    // Reads the file through the attached file system; the name is noted
    // whether or not it could be read.
    void AddSoundOverrides(const char* scriptFile) override;
    void ClearSoundOverrides() override;
    bool GetParametersForSoundEx(const char* soundName, int32_t& handle, SoundParams_t& params,
                                 int32_t gender, bool isBeingEmitted) override;

    // ---- Host side ----
    // Adds or replaces the entry of its name (its index stays).
    void AddScript(const SoundScriptEntry& entry);
    // Parses a script text now, adding its entries; returns how many were
    // taken. Refusals are counted and printed.
    int32_t ParseScripts(const std::string& text);
    // A text Init reads.
    void AddScriptText(const std::string& text) { m_texts.push_back(text); }
    void SetStrict(bool strict) { m_strict = strict; }
    void SetFailInit(bool fail) { m_failInit = fail; }
    void AttachFileSystem(IFileSystem* fileSystem) { m_fileSystem = fileSystem; }
    void Clear();

    // Names in the order they were first looked up by index.
    const std::vector<std::string>& Precached() const { return m_precached; }
    int32_t Lookups() const { return m_lookups; }
    int Inits() const { return m_inits; }
    int Shutdowns() const { return m_shutdowns; }
    int Refusals() const { return m_refusals; }
    // Every override file asked for, in order, and the overrides in force.
    const std::vector<std::string>& OverrideFiles() const { return m_overrideFiles; }
    int32_t OverrideCount() const { return static_cast<int32_t>(m_overrides.size()); }

private:
    struct Entry {
        SoundScriptEntry script;
        bool overrideOnly = false;  // named only by an override
        std::vector<uint16_t> symbols;
        CSoundParametersInternal internal;
    };
    Entry* FindEntry(const char* name);
    // The entry in force at an index: its override, else its own.
    const SoundScriptEntry* Resolve(int32_t index);
    int32_t IndexOf(const char* name) const;
    void Fill(const SoundScriptEntry& entry, int32_t gender, SoundParams_t& params) const;
    int32_t Parse(const std::string& text, std::vector<SoundScriptEntry>& out);
    uint16_t Symbol(const std::string& wave);

    std::deque<Entry> m_scripts;                          // addresses kept as the table grows
    std::map<std::string, SoundScriptEntry> m_overrides;  // by lower-case name
    std::vector<std::string> m_waveSymbols;
    std::vector<std::string> m_precached;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_overrideFiles;
    IFileSystem* m_fileSystem = nullptr;  // not owned
    bool m_strict = false;
    bool m_failInit = false;
    int32_t m_lookups = 0;
    int m_inits = 0;
    int m_shutdowns = 0;
    int m_refusals = 0;
};

}  // namespace host
