// The entity sound calls shared code reaches by the server's names: sound
// scripts and filled sound records played to a recipient filter. Only what
// movement needs exists so far: scripts are not resolved, so a script name
// plays as given with the record's defaults.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_RecipientFilter;

struct EmitSoundParams_t {
    int32_t m_nChannel = 0;
    const char* m_pSoundName = nullptr;  // not owned
    float m_flVolume = 1.0f;
    int32_t m_SoundLevel = 75;  // decibels
    int32_t m_nFlags = 0;
    int32_t m_nPitch = 100;
    const Vector* m_pOrigin = nullptr;  // null: at the entity
    int32_t m_nSpeakerEntity = -1;
    float* m_pflSoundDuration = nullptr;  // not written yet
};

// What a sound script says of one sound.
struct SoundParams_t {
    int32_t channel = 0;
    float volume = 1.0f;
    int32_t pitch = 100;
    int32_t soundlevel = 75;  // decibels
    bool play_to_owner_only = false;
    char soundname[128] = {};  // the wave
};

class CBaseEntity {
public:
    static void EmitSoundToFilter(C_RecipientFilter& filter, int32_t entityIndex, const char* soundName,
                                  const Vector* origin = nullptr, float startTime = 0.0f,
                                  float* duration = nullptr);
    static void EmitSoundWithParams(C_RecipientFilter& filter, int32_t entityIndex,
                                    const EmitSoundParams_t& params);
};

