// The entity sound calls shared code reaches by the server's names: sound
// scripts and filled sound records played to a recipient filter, stopped,
// precached and looked up. They all pass through the sound emitter system
// (`CSonnet`), which resolves script names and hands waves to the engine.
#pragma once
#include <cstdint>

#include "engine/enginesound.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class IRecipientFilter;
class C_BaseEntity;

// Decibels of a sound that names no level of its own.
constexpr int32_t kDefaultSoundLevel = 75;

// One request to play a sound.
struct EmitSoundParams_t {
    int32_t m_nChannel = 0;
    const char* m_pSoundName = nullptr;  // not owned; a script name or a raw wave path
    float m_flVolume = 1.0f;
    int32_t m_SoundLevel = 0;  // decibels; a script sound takes its script's
    int32_t m_nFlags = 0;      // 0x1 change the volume, 0x2 change the pitch of a playing sound
    int32_t m_nPitch = 100;
    const Vector* m_pOrigin = nullptr;    // not owned; null: at the entity
    float m_flSoundTime = 0.0f;           // game time to start at; 0 now
    float* m_pflSoundDuration = nullptr;  // when set, receives the wave's length in seconds
    bool m_bEmitCloseCaption = true;
    bool m_bWarnOnMissingCloseCaption = false;
    bool m_bWarnOnDirectWaveReference = false;
    int32_t m_nSpeakerEntity = -1;
    CUtlVector<Vector> m_UtlVecSoundOrigin;  // further positions the sound comes from
    int16_t m_hSoundScriptHandle = -1;       // -1 until resolved
};

// The emit entry points by the names shared code uses; each runs inside the
// "CBaseEntity::EmitSound" profiling scope.
class CBaseEntity {
public:
    // Plays the script name to the filter; the name is always taken as a
    // script, never as a raw wave.
    static void EmitSoundToFilter(IRecipientFilter& filter, int32_t entityIndex, const char* soundName,
                                  const Vector* origin = nullptr, float startTime = 0.0f,
                                  float* duration = nullptr);
    // The same through the caller's script index; -1 is resolved and
    // written back.
    static void EmitSoundByHandle(IRecipientFilter& filter, int32_t entityIndex, const char* soundName,
                                  int32_t& handle, const Vector* origin = nullptr, float startTime = 0.0f,
                                  float* duration = nullptr);
    // Plays the request as it says.
    static void EmitSoundWithParams(IRecipientFilter& filter, int32_t entityIndex,
                                    const EmitSoundParams_t& params);
    // The entity's own sound, heard where the entity is; a raw wave is
    // reported once per name.
    static void EmitSound(C_BaseEntity* entity, const char* soundName, float startTime = 0.0f,
                          float* duration = nullptr);
};
