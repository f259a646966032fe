// The sound emitter system: the game system between the sound-script module
// `sonnet` and the engine's sound output. It starts and stops the module
// with the client, loads the level's sound overrides, resolves a script name
// to its wave, channel, volume, pitch and level and hands the result to the
// engine, stops sounds, traces what it does and passes closed captions to
// the HUD. Raw wave paths go to the engine as they are.
#pragma once
#include <cstdint>

#include "engine/interface.h"
#include "frame/gamesystem.h"
#include "lattice/utlvector.h"
#include "math/vector.h"
#include "plinth/platform.h"

class IRecipientFilter;
class ConVar;
struct EmitSoundParams_t;

class CSonnet : public CBaseGameSystemPerFrame {
public:
    // Longest level path taken from the engine, and the longest override
    // file name built from it, terminators included.
    static constexpr int32_t kLevelNameBytes = 256;
    static constexpr int32_t kOverridePathBytes = 512;

    const char* Name() override { return "CSonnet"; }
    // Caches "closecaption" and answers what the module's start answers.
    bool Init() override;
    void Shutdown() override;
    // Loads the level's "_level_sounds.txt" overrides when the file exists.
    void LevelInitBeforeEntities() override;
    // The module drops the overrides.
    void LevelShutdownAfterEntities() override;
    bool RunsPerFrame() override { return false; }

    // Prints "(cl) <text>" while "sv_soundemitter_trace" is non-zero; the text
    // is cut at 255 characters.
    virtual void TraceEmitSound(const char* format, ...) QM_PRINTF_FORMAT(2, 3);

    // Kept for the module's start-up order; the module is bound with the
    // other engine interfaces.
    bool Connect(CreateInterfaceFn factory);

    // A raw wave plays as requested; a script name is resolved first and
    // plays nothing when the module does not know it.
    void EmitSound(IRecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params);
    // A script sound through its index; -1 is resolved and written back.
    void EmitSoundByHandle(IRecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params,
                           int32_t& handle);
    // Queues a caption with the HUD in a single-player game with captions on.
    // A negative duration is the token's wave's length (2 s without a wave).
    // The entity index, the origins and warn-if-missing are not used here.
    void EmitCloseCaption(IRecipientFilter& filter, int32_t entityIndex, bool fromPlayer, const char* token,
                          const CUtlVector<Vector>& origins, float duration, bool warnIfMissing);
    // A raw wave stops on the given channel; a script's waves stop on the
    // script's own channel.
    void StopSound(int32_t entityIndex, int32_t channel, const char* sample);
    void StopSoundByHandle(int32_t entityIndex, const char* scriptName, int32_t& handle);

    // Whether a name is a wave path rather than a script name: it contains
    // ".wav" or ".mp3" in any letter case, or starts with "!".
    static bool IsRawWave(const char* name);
    // The override file of a level path: separators become "\", letters lower
    // case, the extension goes and "_level_sounds.txt" follows. False, with
    // nothing written, when the path is not a plain relative one (a leading
    // separator, a ':' or a ".." component) or does not fit.
    static bool LevelSoundsFile(const char* levelName, char* out, int32_t outBytes);
    // "closecaption" as last found; null when the console has none.
    const ConVar* CloseCaptionVar() const { return m_pCloseCaption; }
    // Finds "closecaption" again (start-up and "cl_soundemitter_flush").
    void FindCloseCaptionVar();

private:
    // The caption step of a script sound that was played.
    void CaptionForScript(IRecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params,
                          const char* wave);

    const ConVar* m_pCloseCaption = nullptr;  // the engine's
};

CSonnet* Get_SonnetSystem();

// Stops a sound by raw wave path or script name.
void Sonnet_StopSound(int32_t entityIndex, int32_t channel, const char* name);

// True when the entity of the index or an owner up its chain of owner
// handles is a player. The walk is bounded: an owner cycle ends it as not
// found.
bool Sonnet_IsFromPlayer(int32_t entityIndex);

// Whether captions reach the filter's players: false in a multiplayer game
// and, with captions off, after emptying the filter.
bool SoundCaption_FilterRecipients(IRecipientFilter& filter);

// Turns each backslash-n pair of a zero-terminated text into a newline, in
// place.
void UnescapeNewlines(char* text);

// The "playgamesound" completion: "playgamesound <name>" of script names
// beginning with the typed prefix, from the highest index down, at most 64.
int32_t PlayGameSound_Complete(const char* partial, char suggestions[64][64]);
