/*
 * Turns sound names into engine sound calls on the client and queues the captions that go with
 * them. EmitSound sends raw wave names straight to the engine and looks other names up in the
 * sound emitter, after which EmitSoundByHandle plays the script's wave and may pass on to the
 * caption code; StopSound makes the same split. One CSonnet object serves the console commands and
 * the free functions. It caches the caption variable, which has to be found before captions can
 * show, and its level hooks load and clear a level's own sound overrides.
 */
#include "entities/sonnet.h"

#include <cstdarg>
#include <cstring>
#include <set>
#include <string>

#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/filesystem.h"
#include "engine/globals.h"
#include "engine/icvar.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/copyrecipientfilter.h"
#include "entities/entitysound.h"
#include "frame/engineinterfaces.h"
#include "hud/closecaption.h"
#include "hud/hudelement.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

ConVar sv_soundemitter_trace(
    "sv_soundemitter_trace", "0", 0x2000,
    "Show all EmitSound calls including their symbolic name and the actual wave file they resolved to\n");

namespace {

CSonnet g_Sonnet;

// Change requests alter a sound already playing.
constexpr int32_t kChangeVolume = 0x1;
constexpr int32_t kChangePitch = 0x2;
// Speech must be on the voice or the stream channel to be lip-synced.
constexpr int32_t kChannelVoice = 2;
constexpr int32_t kChannelStream = 5;
// Length of a caption whose token has no wave, seconds.
constexpr float kDefaultCaptionDuration = 2.0f;
constexpr int32_t kCaptionTokenBytes = 256;
constexpr int32_t kTraceBytes = 256;
// An owner chain longer than any real one is a cycle.
constexpr int32_t kMaxOwnerWalk = 64;
constexpr const char* kLevelSoundsSuffix = "_level_sounds.txt";

// Wave names already reported for being played directly; for the module's
// lifetime, made on first use.
std::set<std::string>* g_pReportedWaves = nullptr;

// Frees the report set when the module unloads.
struct ReportedWavesOwner {
    // Clearing the pointer lets a late ReportWaveOnce build a new set instead of using the freed
    // one.
    ~ReportedWavesOwner() {
        delete g_pReportedWaves;
        g_pReportedWaves = nullptr;
    }
} g_ReportedWavesOwner;

// True only the first time a name is seen. Names are compared with case, so "a.wav" and "A.wav"
// are reported separately.
bool ReportWaveOnce(const char* name) {
    if (!g_pReportedWaves) g_pReportedWaves = new std::set<std::string>();
    return g_pReportedWaves->insert(name).second;
}

// Falls back to 0 when the entity or one of the needed interfaces is missing. The gender is looked
// up by model name and then goes into the choice of script parameters.
int32_t GenderOfEntity(int32_t entityIndex) {
    C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(entityIndex);
    if (!entity || !g_pModelInfo || !g_pSoundEmitter) return 0;
    return g_pSoundEmitter->GetActorGender(g_pModelInfo->GetModelName(entity->GetModel()));
}

// Captions are a single-player feature.
bool SinglePlayer() { return !g_pGlobals || g_pGlobals->maxClients <= 1; }

// Reads the pointer cached by FindCloseCaptionVar; until that has found the variable, captions
// count as off.
bool CaptionsOn() {
    const ConVar* var = g_Sonnet.CloseCaptionVar();
    return var && var->GetInt() != 0;
}

}  // namespace

// Starts with the entity itself and then climbs its owners, so both a player and something a
// player owns, directly or through other owners, give true.
bool Sonnet_IsFromPlayer(int32_t entityIndex) {
    C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(entityIndex);
    for (int32_t step = 0; entity && step < kMaxOwnerWalk; ++step) {
        if (entity->IsPlayerEntity()) return true;
        entity = static_cast<C_BaseEntity*>(entity->m_hOwnerEntity.Get());
    }
    return false;
}

namespace {

// Restarts the emitter in place and looks the caption variable up again between the two halves.
void FlushSoundEmitterCommand() {
    if (!g_pSoundEmitter) return;
    g_pSoundEmitter->Shutdown();
    g_Sonnet.FindCloseCaptionVar();
    g_pSoundEmitter->Init();
}

void PlayGameSoundCommand() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) {
        Msg("Can't play until a game is started.\n");
        return;
    }
    if (!g_pEngineClient || g_pEngineClient->Cmd_Argc() < 2) return;
    const char* name = g_pEngineClient->Cmd_Argv(1);
    // With a name alone the sound comes from the player; a third word is a distance, and the sound
    // is then placed that far ahead of the eyes.
    if (g_pEngineClient->Cmd_Argc() < 3) {
        player->EmitSound(name);
        return;
    }
    Vector forward;
    player->EyeVectors(&forward);
    const float distance = V_ParseFloat(g_pEngineClient->Cmd_Argv(2));
    // World position plus view offset is the eye point, so a distance of 100 puts the sound 100
    // units along the line of sight.
    const Vector origin = player->GetWorldPosition() + player->m_vecViewOffset + forward * distance;
    CPASAttenuationFilter filter(player->GetWorldPosition(), 75);
    EmitSoundParams_t params;
    params.m_pSoundName = name;
    // Only the address is stored, so origin has to outlive the EmitSound call below.
    params.m_pOrigin = &origin;
    params.m_flVolume = 0.0f;
    params.m_nPitch = 0;
    g_Sonnet.EmitSound(filter, 0, params);
}

int PlayGameSoundCompletion(const char* partial,
                            char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]) {
    return PlayGameSound_Complete(partial, suggestions);
}

}  // namespace

ConCommand cl_soundemitter_flush("cl_soundemitter_flush", FlushSoundEmitterCommand,
                                 "Flushes the sounds.txt system (client only)", 0);
ConCommand playgamesound("playgamesound", PlayGameSoundCommand, "Play a sound from the game sounds txt file",
                         0, PlayGameSoundCompletion);

int32_t PlayGameSound_Complete(const char* partial, char suggestions[64][64]) {
    static const char kCommand[] = "playgamesound";
    constexpr int32_t kCommandLength = static_cast<int32_t>(sizeof kCommand - 1);
    if (!partial || !g_pSoundEmitter) return 0;
    const char* at = std::strstr(partial, kCommand);
    // The command is 13 characters, so the text needs at least 15: the command, a separator and
    // one letter of a name. "playgamesound am" has 16 and leaves the prefix "am".
    if (!at || static_cast<int32_t>(std::strlen(partial)) <= kCommandLength + 1) return 0;
    const char* prefix = at + kCommandLength;
    if (*prefix) ++prefix;  // the separator
    const int32_t prefixLength = static_cast<int32_t>(std::strlen(prefix));
    int32_t found = 0;
    // Walks from the last sound to the first and stops when the suggestion array is full, so with
    // many matches those with the highest indexes are offered.
    for (int32_t i = g_pSoundEmitter->GetSoundCount() - 1; i >= 0 && found < COMPLETION_MAX_SUGGESTIONS;
         --i) {
        const char* name = g_pSoundEmitter->GetSoundName(i);
        if (!name || V_CompareNoCaseN(name, prefix, prefixLength) != 0) continue;
        // A suggestion holds the whole command line, not just the sound name.
        V_FormatN(suggestions[found], COMPLETION_SUGGESTION_LENGTH, "%s %s", kCommand, name);
        ++found;
    }
    return found;
}

// ---- Game system ---------------------------------------------------------

void CSonnet::FindCloseCaptionVar() {
    m_pCloseCaption = g_pCVar ? g_pCVar->FindVar("closecaption") : nullptr;
}

bool CSonnet::Init() {
    FindCloseCaptionVar();
    return g_pSoundEmitter && g_pSoundEmitter->Init();
}

void CSonnet::Shutdown() {
    if (g_pSoundEmitter) g_pSoundEmitter->Shutdown();
}

// Builds the path of a level's own sound script; false means there is no usable path.
// "maps/QX_Hive_01.bsp" becomes "maps\qx_hive_01_level_sounds.txt": separators turned, letters
// lowered, extension cut, suffix added.
bool CSonnet::LevelSoundsFile(const char* levelName, char* out, int32_t outBytes) {
    if (!levelName || !out || outBytes <= 0) return false;
    // The bounded length keeps the read inside kLevelNameBytes; a name with no terminator in that
    // range is refused as too long.
    const int32_t length = static_cast<int32_t>(strnlen(levelName, kLevelNameBytes));
    if (length == 0 || length >= kLevelNameBytes) return false;
    // The server names the level: only a plain relative path may reach the
    // file system.
    if (levelName[0] == '/' || levelName[0] == '\\' || std::strchr(levelName, ':')) return false;
    char path[kLevelNameBytes];
    V_CopyN(path, levelName, kLevelNameBytes);
    for (char* c = path; *c; ++c) {
        if (*c == '/') *c = '\\';
    }
    // Runs after the slashes have been turned, so splitting at one kind of separator is enough.
    // Only a part that is exactly ".." is refused; "a..b" passes.
    for (const char* part = path; *part;) {
        const char* end = std::strchr(part, '\\');
        const int32_t partLength =
            end ? static_cast<int32_t>(end - part) : static_cast<int32_t>(std::strlen(part));
        if (partLength == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!end) break;
        part = end + 1;
    }
    V_LowerCase(path);
    // The extension is the last dot's after the last separator.
    char* lastSeparator = std::strrchr(path, '\\');
    // Starting at the last separator keeps a dot in a folder name from being taken for the
    // extension.
    char* dot = std::strrchr(lastSeparator ? lastSeparator : path, '.');
    if (dot) *dot = '\0';
    // The 1 is for the terminator: 15 characters of "maps\qx_hive_01" and 17 of suffix need 33
    // bytes. A path that does not fit is refused, not shortened, as a cut name could point to
    // another file.
    const int32_t needed = static_cast<int32_t>(std::strlen(path) + std::strlen(kLevelSoundsSuffix)) + 1;
    if (needed > outBytes || needed > kOverridePathBytes) return false;
    V_FormatN(out, outBytes, "%s%s", path, kLevelSoundsSuffix);
    return true;
}

void CSonnet::LevelInitBeforeEntities() {
    if (!g_pEngineClient || !g_pFileSystem || !g_pSoundEmitter) return;
    char file[kOverridePathBytes];
    if (!LevelSoundsFile(g_pEngineClient->GetLevelName(), file, kOverridePathBytes)) return;
    // A level without such a file simply adds no overrides. Those added here stay until
    // LevelShutdownAfterEntities clears them.
    if (g_pFileSystem->FileExists(file, "GAME")) g_pSoundEmitter->AddSoundOverrides(file);
}

void CSonnet::LevelShutdownAfterEntities() {
    if (g_pSoundEmitter) g_pSoundEmitter->ClearSoundOverrides();
}

void CSonnet::TraceEmitSound(const char* format, ...) {
    // Tested first, so with tracing off no text is formatted.
    if (sv_soundemitter_trace.GetInt() == 0) return;
    char text[kTraceBytes];
    va_list args;
    va_start(args, format);
    V_FormatNList(text, kTraceBytes, format, args);
    va_end(args);
    Msg("%s %s", "(cl)", text);
}

bool CSonnet::Connect(CreateInterfaceFn) { return true; }

bool CSonnet::IsRawWave(const char* name) {
    if (!name) return false;
    // The extensions are searched for anywhere in the name, not just at its end. What fails all
    // three tests is taken for a script name.
    return name[0] == '!' || V_FindNoCase(name, ".wav") || V_FindNoCase(name, ".mp3");
}

// ---- Emitting --------------------------------------------------------------

void CSonnet::EmitSound(IRecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params) {
    if (!params.m_pSoundName) return;
    if (IsRawWave(params.m_pSoundName)) {
        // ReportWaveOnce stands last because calling it marks the name as reported; ahead of the
        // other tests it would use up the one warning for callers that did not ask for it.
        if (params.m_bWarnOnDirectWaveReference && V_FindNoCase(params.m_pSoundName, ".wav") &&
            ReportWaveOnce(params.m_pSoundName))
            DevMsg("%s directly referenced wave %s (should use game_sounds.txt system instead)\n",
                   "Emitsound", params.m_pSoundName);
        if (!g_pEngineSound) return;
        // A raw wave has no script entry, so channel, volume, level and pitch all come from the
        // caller, and no caption is made on this path.
        g_pEngineSound->EmitSound(filter, entityIndex, params.m_nChannel, params.m_pSoundName,
                                  params.m_flVolume, params.m_SoundLevel, params.m_nFlags, params.m_nPitch,
                                  params.m_pOrigin, nullptr, &params.m_UtlVecSoundOrigin, true,
                                  params.m_flSoundTime, params.m_nSpeakerEntity);
        if (params.m_pflSoundDuration)
            *params.m_pflSoundDuration = g_pEngineSound->GetSoundDuration(params.m_pSoundName);
        TraceEmitSound("EmitSound:  Raw wave emitted '%s' (ent %i)\n", params.m_pSoundName, entityIndex);
        return;
    }
    if (!g_pSoundEmitter) return;
    // A local copy, because params is const and EmitSoundByHandle takes the handle by reference.
    // -1 means not looked up yet; still -1 after the lookup, the name is unknown and nothing
    // plays.
    int32_t handle = params.m_hSoundScriptHandle;
    if (handle == -1) handle = g_pSoundEmitter->GetSoundIndex(params.m_pSoundName);
    if (handle == -1) return;
    EmitSoundByHandle(filter, entityIndex, params, handle);
}

void CSonnet::EmitSoundByHandle(IRecipientFilter& filter, int32_t entityIndex,
                                const EmitSoundParams_t& params, int32_t& handle) {
    if (!params.m_pSoundName || !g_pEngineSound || !g_pSoundEmitter) return;
    SoundParams_t script;
    if (!g_pSoundEmitter->GetParametersForSoundEx(params.m_pSoundName, handle, script,
                                                  GenderOfEntity(entityIndex), true))
        return;
    // The module's text; never trusted to be terminated.
    script.soundname[sizeof script.soundname - 1] = '\0';
    if (!script.soundname[0]) return;

    // Only warns; the sound still plays. Just the first two letters are compared, so a wave called
    // "voltage.wav" would also be reported.
    if (V_CompareNoCaseN(script.soundname, "vo", 2) == 0 && script.channel != kChannelVoice &&
        script.channel != kChannelStream)
        DevMsg("EmitSound:  Voice wave file %s doesn't specify CHAN_VOICE or CHAN_STREAM for sound %s\n",
               script.soundname, params.m_pSoundName);

    // The script decides pitch and volume unless the matching change flag is set; flags of 0x3
    // take both from the caller.
    if (params.m_nFlags & kChangePitch) script.pitch = params.m_nPitch;
    if (params.m_nFlags & kChangeVolume) script.volume = params.m_flVolume;

    float startTime = params.m_flSoundTime;
    // The script's delay applies only when the caller gave no start time. A delay of 250 ms starts
    // the sound at curtime + 0.25.
    if (startTime == 0.0f && script.delay_msec != 0 && g_pGlobals)
        startTime = g_pGlobals->curtime + static_cast<float>(script.delay_msec) * 0.001f;

    g_pEngineSound->EmitSound(filter, entityIndex, script.channel, script.soundname, script.volume,
                              script.soundlevel, params.m_nFlags, script.pitch, params.m_pOrigin, nullptr,
                              &params.m_UtlVecSoundOrigin, true, startTime, params.m_nSpeakerEntity);
    // Must come before CaptionForScript, which reads the duration back through the same pointer.
    if (params.m_pflSoundDuration)
        *params.m_pflSoundDuration = g_pEngineSound->GetSoundDuration(script.soundname);
    TraceEmitSound("EmitSound:  '%s' emitted as '%s' (ent %i)\n", params.m_pSoundName, script.soundname,
                   entityIndex);

    // A change request alters a sound that is already playing, so a caption here would show its
    // text a second time.
    if ((params.m_nFlags & (kChangeVolume | kChangePitch)) == 0)
        CaptionForScript(filter, entityIndex, params, script.soundname);
}

void CSonnet::CaptionForScript(IRecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params,
                               const char* wave) {
    if (!params.m_bEmitCloseCaption) return;
    CCopyRecipientFilter copy;
    // SoundCaption_FilterRecipients may empty the filter it is given, so it works on a copy and
    // the caller's filter keeps its recipients.
    copy.Init(filter);
    if (!SoundCaption_FilterRecipients(copy) || copy.GetRecipientCount() == 0) return;
    const float duration = params.m_pflSoundDuration
                               ? *params.m_pflSoundDuration
                               : (g_pEngineSound ? g_pEngineSound->GetSoundDuration(wave) : 0.0f);
    EmitCloseCaption(filter, entityIndex, Sonnet_IsFromPlayer(entityIndex), params.m_pSoundName,
                     params.m_UtlVecSoundOrigin, duration, params.m_bWarnOnMissingCloseCaption);
}

void CSonnet::EmitCloseCaption(IRecipientFilter& filter, int32_t, bool fromPlayer, const char* token,
                               const CUtlVector<Vector>&, float duration, bool) {
    if (!token || !SinglePlayer() || !CaptionsOn()) return;
    // A negative duration asks for a lookup: the token's wave gives the length, or the default of
    // 2 seconds applies if there is no wave or no engine sound interface.
    if (duration < 0.0f) {
        const char* wave = g_pSoundEmitter ? g_pSoundEmitter->GetWavFileForToken(token) : nullptr;
        duration = wave && g_pEngineSound ? g_pEngineSound->GetSoundDuration(wave) : kDefaultCaptionDuration;
    }
    char lowered[kCaptionTokenBytes];
    V_CopyN(lowered, token, kCaptionTokenBytes);
    // Lowering comes before the unescaping, so an escape written as "\N" also turns into a line
    // break.
    V_LowerCase(lowered);
    if (std::strchr(lowered, '\\')) UnescapeNewlines(lowered);

    CCopyRecipientFilter copy;
    copy.Init(filter);
    if (!CaptionsOn()) copy.RemoveAllRecipients();
    if (copy.GetRecipientCount() == 0) return;
    // With no caption element in the HUD, the caption is dropped without a message.
    if (auto* caption = dynamic_cast<CHudCloseCaption*>(g_HudManager.FindHudElement("CHudCloseCaption")))
        caption->QueueCaptionToken(lowered, duration, fromPlayer, false);
}

// ---- Stopping ------------------------------------------------------------

void CSonnet::StopSoundByHandle(int32_t entityIndex, const char* scriptName, int32_t& handle) {
    if (!scriptName || !g_pSoundEmitter || !g_pEngineSound) return;
    // The handle found is written back to the caller, so a caller that keeps it saves the lookup
    // next time.
    if (handle == -1) handle = g_pSoundEmitter->GetSoundIndex(scriptName);
    if (handle == -1) return;
    const CSoundParametersInternal* entry = g_pSoundEmitter->InternalParametersForSound(handle);
    if (!entry) return;
    const int32_t waves = entry->waves ? entry->waveCount : 0;
    // A script entry can list several waves, and nothing here records which one was played, so
    // each named wave is stopped.
    for (int32_t i = 0; i < waves; ++i) {
        const char* wave = g_pSoundEmitter->GetWaveName(entry->waves[i]);
        if (!wave) continue;
        g_pEngineSound->StopSound(entityIndex, entry->channel, wave);
        TraceEmitSound("StopSound:  '%s' stopped as '%s' (ent %i)\n", scriptName, wave, entityIndex);
    }
}

// The channel argument matters only for raw waves; for a script name the entry's own channel is
// used.
void CSonnet::StopSound(int32_t entityIndex, int32_t channel, const char* sample) {
    if (!sample) return;
    if (IsRawWave(sample)) {
        if (g_pEngineSound) g_pEngineSound->StopSound(entityIndex, channel, sample);
        TraceEmitSound("StopSound:  Raw wave stopped '%s' (ent %i)\n", sample, entityIndex);
        return;
    }
    int32_t handle = -1;
    StopSoundByHandle(entityIndex, sample, handle);
}

CSonnet* Get_SonnetSystem() { return &g_Sonnet; }

void Sonnet_StopSound(int32_t entityIndex, int32_t channel, const char* name) {
    Get_SonnetSystem()->StopSound(entityIndex, channel, name);
}

// True means a caption may go out to someone. With more than one client the filter is left as it
// is; with captions off it is emptied, but only if it is a CCopyRecipientFilter, so callers must
// go by the result and not by the recipient count alone.
bool SoundCaption_FilterRecipients(IRecipientFilter& filter) {
    if (!SinglePlayer()) return false;
    if (!CaptionsOn()) {
        if (auto* copy = dynamic_cast<CCopyRecipientFilter*>(&filter)) copy->RemoveAllRecipients();
        return false;
    }
    return filter.GetRecipientCount() > 0;
}

void UnescapeNewlines(char* text) {
    if (!text) return;
    // Rewrites in place: the result never grows, so out cannot overtake in. The four characters a,
    // backslash, n, b become three, while a backslash before another character is kept.
    char* out = text;
    for (const char* in = text; *in; ++in) {
        if (in[0] == '\\' && in[1] == 'n') {
            *out++ = '\n';
            // Steps over the n; the loop's own increment has yet to pass the second character of
            // the pair.
            ++in;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}
