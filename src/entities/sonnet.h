// The sound emitter system: the game system between the sound-script module
// `sonnet` and the engine's sound output. It resolves a script name to its
// wave, channel, volume, pitch and level and hands the result to the engine;
// raw wave paths go to the engine as they are.
#pragma once
#include <cstdint>

#include "engine/interface.h"
#include "frame/gamesystem.h"

class C_RecipientFilter;
struct EmitSoundParams_t;

class CSonnet : public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "CSonnet"; }
    bool RunsPerFrame() override { return false; }
    // Connects the sound-script module to the engine's factory.
    bool Connect(CreateInterfaceFn factory);

    // A raw wave plays as requested; a script name is resolved first and
    // plays nothing when the module does not know it.
    void EmitSound(C_RecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params);
    // A script sound through its index; -1 is resolved and written back.
    void EmitSoundByHandle(C_RecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params,
                           int32_t& handle);
    // A raw wave stops on the given channel; a script's waves stop on the
    // script's own channel.
    void StopSound(int32_t entityIndex, int32_t channel, const char* sample);
    void StopSoundByHandle(int32_t entityIndex, const char* scriptName, int32_t& handle);

    // Whether a name is a wave path rather than a script name: it contains
    // ".wav" or ".mp3" in any letter case, or starts with "!".
    static bool IsRawWave(const char* name);
};

CSonnet* Get_SonnetSystem();

// Stops a sound by raw wave path or script name.
void Sonnet_StopSound(int32_t entityIndex, int32_t channel, const char* name);
