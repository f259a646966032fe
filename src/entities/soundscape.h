// The ambient sound environment of the level. Soundscapes are sections of
// key-value script files; the server picks the active one through the local
// player's audio record. A soundscape starts looping sounds (everywhere or at
// one of the record's positions), schedules random one-shots, can nest other
// soundscapes and set the mixer and DSP. Loops crossfade when the soundscape
// changes: a loop present in both keeps playing and only moves its volume.
#pragma once
#include <cstdint>

#include "entities/playerenvparams.h"
#include "frame/gamesystem.h"
#include "lattice/interval.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class ConVar;
class KeyValues;

class C_SoundscapeSystem : public CBaseGameSystemPerFrame {
public:
    // Past this many soundscape runs in one start (nesting fans out, so a
    // small file could otherwise ask for millions) the rest are skipped.
    static constexpr int32_t kMaxRunsPerStart = 4096;
    // The most loops and random sounds kept at once.
    static constexpr int32_t kMaxLoopingSounds = 1024;
    static constexpr int32_t kMaxRandomSounds = 1024;
    // Deepest nesting of "playsoundscape".
    static constexpr int32_t kMaxRecursionLevel = 8;
    // The longest "Soundmixer" text handed to the engine.
    static constexpr int32_t kMaxSoundMixerChars = 63;
    // The longest map name that names a level file.
    static constexpr int32_t kMaxMapNameChars = 64;

    C_SoundscapeSystem();
    ~C_SoundscapeSystem() override;
    C_SoundscapeSystem(const C_SoundscapeSystem&) = delete;
    C_SoundscapeSystem& operator=(const C_SoundscapeSystem&) = delete;

    const char* Name() override { return "C_SoundScapeSystem"; }
    bool Init() override;
    void Shutdown() override;
    void LevelInitBeforeEntities() override;
    void LevelInitAfterEntities() override;
    void LevelShutdownAfterEntities() override { ForgetSounds(); }
    void OnGameRestored() override;
    void Update(float frameTime) override;

    // The local player's audio record after each of its network updates.
    void ApplyAudioParams(const audioparams_t& params);
    // The last soundscape of that name (letter case ignored), or null.
    KeyValues* FindSoundscape(const char* name) const;
    // Null fades every loop out and ends every random sound.
    void BeginSoundscape(KeyValues* soundscape);
    // Empties the sound lists without stopping anything (level end).
    void ForgetSounds();
    // Forces a soundscape by name around the local player; false when no
    // soundscape has that name.
    bool ForceSoundscape(const char* name, float radius);
    // Shut down, load again and restart what the audio record names.
    void Flush();
    // The console listing of every soundscape.
    void PrintDebugInfo() const;
    // "playsoundscape" completion: up to 64 "playsoundscape <name>".
    int32_t CompleteName(const char* partial, char suggestions[64][64]) const;

    // ---- Read access for tests and tools ----
    struct LoopingSound {
        Vector position;
        const char* waveName = nullptr;  // owned by the script tree
        float volumeTarget = 0.0f;
        float volumeCurrent = 0.0f;
        int32_t soundLevel = 0;
        int32_t pitch = 0;
        int32_t generation = 0;
        bool isAmbient = false;
    };
    struct RandomSound {
        Vector position;
        float nextPlayTime = 0.0f;
        interval_t time;
        interval_t volume;
        interval_t pitch;
        interval_t soundLevel;
        float masterVolume = 1.0f;
        int32_t waveCount = 0;
        bool isAmbient = false;
        bool isRandomPosition = false;
        KeyValues* waves = nullptr;  // the first wave of the "rndwave" section
    };
    int32_t SoundscapeCount() const { return m_Soundscapes.Count(); }
    KeyValues* SoundscapeAt(int32_t i) const { return m_Soundscapes.IsValidIndex(i) ? m_Soundscapes[i] : nullptr; }
    const CUtlVector<LoopingSound>& LoopingSounds() const { return m_LoopingSounds; }
    const CUtlVector<RandomSound>& RandomSounds() const { return m_RandomSounds; }
    const audioparams_t& Params() const { return m_Params; }
    bool IsForced() const { return m_bForced; }
    // The level's script file for a map name; false (no file) for a name
    // that could leave the scripts folder or does not fit.
    static bool LevelFileName(const char* mapName, char* out, int32_t outBytes);

private:
    struct SubParams {
        int32_t recursionLevel = 0;
        float masterVolume = 1.0f;
        int32_t startingPosition = 0;
        int32_t positionOverride = -1;
        int32_t ambientPositionOverride = -1;
        bool allowDSP = true;
        bool wroteSoundMixer = false;
        bool wroteDSPVolume = false;
    };

    void AddFile(const char* fileName);
    void RunSoundscape(KeyValues* soundscape, SubParams& params);
    void StartSubSoundscape(KeyValues* section, SubParams& params);
    void ProcessLooping(KeyValues* section, const SubParams& params);
    void ProcessRandom(KeyValues* section, const SubParams& params);
    void AddLoopingSound(const char* wave, bool isAmbient, const Vector& position, float volume,
                         int32_t soundLevel, int32_t pitch);
    void UpdateLoopingSounds(float frameTime);
    void UpdateRandomSounds(float now);
    void PlayRandomSound(RandomSound& sound);
    void StopLoopingSound(LoopingSound& sound);
    void RandomPoint(Vector& out) const;
    void FindEngineCvars();
    void MakeResourceLists();

    int32_t m_nRestoreFrame = -1;
    CUtlVector<KeyValues*> m_ScriptTrees;
    CUtlVector<KeyValues*> m_Soundscapes;
    audioparams_t m_Params;
    CUtlVector<LoopingSound> m_LoopingSounds;
    CUtlVector<RandomSound> m_RandomSounds;
    float m_flNextRandomTime = 0.0f;
    int32_t m_nGeneration = 0;
    bool m_bForced = false;
    float m_flForcedRadius = 0.0f;

    ConVar* m_pSoundMixerVar = nullptr;  // the engine's "snd_soundmixer"
    ConVar* m_pDSPVolumeVar = nullptr;   // the engine's "dsp_volume"
    int32_t m_nRunsThisStart = 0;
    bool m_bReportedRunCap = false;
};

C_SoundscapeSystem* Get_SoundscapeSystem();
