/*
 * Plays the ambience of a place from scripts. Soundscape files are parsed into key trees, and the
 * sections that have keys form a list, addressed by index from the audio parameters and by name
 * from the console. Starting a soundscape walks its keys, sets room effects, claims or creates
 * looping sounds and fills a list of random sounds. The frame update then moves loops towards
 * their target volumes and plays random sounds as they fall due. Random sounds point into the
 * parsed trees, so the sound lists have to be emptied before the trees are freed.
 */
#include "entities/soundscape.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginerandom.h"
#include "engine/enginesound.h"
#include "engine/filesystem.h"
#include "engine/globals.h"
#include "engine/icvar.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "entities/sonnet.h"
#include "entities/soundenvelope.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

// Seconds a loop needs to cross the whole volume range from 0 to 1, so a quieter loop arrives
// sooner. It is read again on each update of the loops, and a change also applies to fades already
// running.
ConVar soundscape_fadetime("soundscape_fadetime", "3.0", 0, "Time to crossfade sound effects between soundscapes");

namespace {

C_SoundscapeSystem g_SoundscapeSystem;

constexpr char kManifestFile[] = "scripts/soundscapes_manifest.txt";
constexpr int32_t kFileNameBytes = 260;
// Stored with an ambient loop in place of the script's level. The engine's ambient calls used here
// take no level, so the number has no part in how such a loop is played.
constexpr int32_t kAmbientSoundLevel = 75;
constexpr int32_t kDefaultLoopSoundLevel = 74;
// Starting, changing and stopping a positioned loop all use this channel together with entity 0.
// They must stay in step, because the stop request names the sound by entity, channel and wave.
constexpr int32_t kSoundscapeChannel = 6;
constexpr float kRandomPointRadius = 36.0f;

// Flags of the engine's ambient-sound operation.
constexpr int32_t kAmbientStart = 0;
constexpr int32_t kAmbientChangeVolume = 1;
constexpr int32_t kAmbientStop = 4;

bool NameIs(KeyValues* key, const char* name) { return V_CompareNoCase(key->GetName(), name) == 0; }

// Script numbers become engine integers; text can hold any float, and a
// float outside the integer range has no integer.
int32_t ToInt(float value) {
    // Only NaN differs from itself, and it becomes 0. The limits sit at a round 1e9 because
    // INT32_MAX has no exact float: it rounds up to 2147483648, which no longer fits when
    // converted back. Inside the limits the fraction is cut off, so 74.9 gives 74.
    if (!(value == value)) return 0;
    if (value > 1.0e9f) return 1000000000;
    if (value < -1.0e9f) return -1000000000;
    return static_cast<int32_t>(value);
}

// Positions add up through nesting; script numbers can be anything, so the
// sum is held to the integer range (any such position names no sound).
int32_t AddPositions(int32_t a, int32_t b) {
    // The sum is made in 64 bits because overflow of a signed 32-bit addition is undefined
    // behaviour. 2147483647 + 1 comes out as 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

// Keeps NaN and infinity out of volumes. A NaN target would never compare equal to the current
// volume, so the loop update would send a change every frame without arriving.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

int32_t AttenuationToSoundLevel(float attenuation) {
    // Zero attenuation gives level 0 and avoids the division. Otherwise a stronger attenuation
    // gives a lower level: 1 gives 20 + 50 = 70, and 2 gives 10 + 50 = 60.
    if (attenuation == 0.0f) return 0;
    return ToInt(20.0f / attenuation + 50.0f);
}

bool IsSoundLevelName(const char* text) { return V_CompareNoCaseN(text, "SNDLVL_", 7) == 0; }

// The whole text is one number.
bool ParseNumber(const char* text, float& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtod stops at the first character it can't use, so what is left decides the result: "0.5"
    // followed by blanks passes, while "0.5x" fails. On failure the caller's value is left
    // untouched.
    const double parsed = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (!end || *end || !std::isfinite(parsed)) return false;
    value = static_cast<float>(parsed);
    return true;
}

float CurrentTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }
int32_t CurrentFrame() { return g_pGlobals ? g_pGlobals->framecount : 0; }

// Starting nothing fades the loops and drops the random sounds, but leaves the stored audio
// parameters alone. Parameters with the same index and entity therefore don't restart the
// soundscape; a change of either does.
void StopSoundscapeCommand() { Get_SoundscapeSystem()->BeginSoundscape(nullptr); }

void PlaySoundscapeCommand() {
    C_SoundscapeSystem* system = Get_SoundscapeSystem();
    // Without an engine client the count is 0 and the function leaves through the branch below, so
    // the later calls through g_pEngineClient need no test of their own.
    const int32_t argc = g_pEngineClient ? g_pEngineClient->Cmd_Argc() : 0;
    if (argc < 2) {
        // This index comes from the audio parameters. A soundscape forced by name doesn't change
        // it and so isn't the one reported here.
        const int32_t index = system->Params().soundscapeIndex;
        KeyValues* current = system->SoundscapeAt(index);
        DevMsg(1, "Soundscape: %s\n", current ? current->GetName() : "none");
        return;
    }
    const char* name = g_pEngineClient->Cmd_Argv(1);
    // Text that isn't a number becomes 0 through atof, which puts the forced positions right at
    // the listener's eye.
    const float radius = argc > 2 ? static_cast<float>(std::atof(g_pEngineClient->Cmd_Argv(2))) : 36.0f;
    if (!system->ForceSoundscape(name, radius)) DevWarning("Can't find soundscape %s\n", name);
}

int PlaySoundscapeCompletion(const char* partial,
                             char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]) {
    return Get_SoundscapeSystem()->CompleteName(partial, suggestions);
}

void FlushSoundscapesCommand() { Get_SoundscapeSystem()->Flush(); }
void PrintDebugInfoCommand() { Get_SoundscapeSystem()->PrintDebugInfo(); }

}  // namespace

ConCommand cl_soundscape_flush("cl_soundscape_flush", FlushSoundscapesCommand,
                               "Flushes the client side soundscapes", 0);
ConCommand playsoundscape("playsoundscape", PlaySoundscapeCommand, "Forces a soundscape to play", 0x4000,
                          PlaySoundscapeCompletion);
ConCommand stopsoundscape("stopsoundscape", StopSoundscapeCommand,
                          "Stops all soundscape processing and fades current looping sounds", 0x4000);
ConCommand cl_soundscape_printdebuginfo("cl_soundscape_printdebuginfo", PrintDebugInfoCommand, "print soundscapes",
                                        0);

C_SoundscapeSystem* Get_SoundscapeSystem() { return &g_SoundscapeSystem; }

C_SoundscapeSystem::C_SoundscapeSystem() {
    // -1 means no soundscape. The first parameters with a real index then differ from the stored
    // ones and get past the early return in ApplyAudioParams.
    m_Params.soundscapeIndex = -1;
    m_Params.localBits = 0;
}

C_SoundscapeSystem::~C_SoundscapeSystem() {
    // The engine is gone at module exit: nothing is stopped, only freed.
    for (KeyValues* tree : m_ScriptTrees) tree->Destroy();
    m_ScriptTrees.RemoveAll();
}

// ---- Scripts -------------------------------------------------------------

bool C_SoundscapeSystem::LevelFileName(const char* mapName, char* out, int32_t outBytes) {
    if (!mapName || !*mapName || !out || outBytes <= 0) return false;
    // Reads at most one character past the limit, which is enough to tell that a name is too long
    // without walking an endless one.
    const size_t length = strnlen(mapName, kMaxMapNameChars + 1);
    if (length > static_cast<size_t>(kMaxMapNameChars)) return false;
    // The server names the map: it must name a file inside the scripts
    // folder and nothing else.
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(mapName[i]);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    if (std::strstr(mapName, "..")) return false;
    // A path cut to fit the buffer would name a different file, so it counts as failure. The map
    // "town" gives "scripts/soundscapes_town.txt".
    const int32_t written = V_FormatN(out, outBytes, "scripts/soundscapes_%s.txt", mapName);
    return written > 0 && written < outBytes;
}

// Loads the files the manifest lists, in its order, then the level's own file. Files are appended,
// so the lists have to be empty beforehand; the level start and Flush both call Shutdown first. A
// missing manifest still returns true, with no soundscapes loaded.
bool C_SoundscapeSystem::Init() {
    // Restarting the count relies on an empty loop list: a loop left with an old number could
    // equal a later generation and would then not be claimed.
    m_nGeneration = 0;
    char levelFile[kFileNameBytes];
    // levelFile holds text only when this is true, so each use below tests the flag first.
    const bool hasLevelFile = LevelFileName(GameSystems_MapName(), levelFile, kFileNameBytes);

    KeyValues* manifest = new KeyValues(kManifestFile);
    if (!g_pFileSystem || !manifest->ParseFile(g_pFileSystem, kManifestFile, "GAME")) {
        // Without the manifest the level runs silent rather than ending the
        // program.
        Warning("Unable to load manifest file '%s'\n", kManifestFile);
        manifest->Destroy();
        return true;
    }

    bool levelFileListed = false;
    // Load order matters beyond this function. The audio parameters select a soundscape by its
    // place in the list, so reordering or skipping files shifts what an index refers to.
    for (KeyValues* key = manifest->GetFirstChild(); key; key = key->GetNextSibling()) {
        if (!NameIs(key, "file")) {
            Warning("C_SoundscapeSystem::Init:  Manifest '%s' with bogus file type '%s', expecting 'file'\n",
                    kManifestFile, key->GetName());
            continue;
        }
        const char* file = key->GetString();
        // A refused or overlong name, 260 characters or more, costs only its own entry; the
        // remaining files are still loaded.
        if (!KeyValues_IsSafeIncludePath(file) || strnlen(file, kFileNameBytes) >= static_cast<size_t>(kFileNameBytes)) {
            Warning("C_SoundscapeSystem::Init:  Manifest '%s' names a refused file '%s'\n", kManifestFile, file);
            continue;
        }
        AddFile(file);
        if (hasLevelFile && V_CompareNoCase(file, levelFile) == 0) levelFileListed = true;
    }
    // The level's file is added only if the manifest didn't name it, since a second load would
    // list its soundscapes twice. Coming last, it also wins name lookups over earlier files.
    if (hasLevelFile && !levelFileListed && g_pFileSystem->FileExists(levelFile)) AddFile(levelFile);
    // The file names read in the loop belong to the manifest's keys, so it is freed only after the
    // last of them has been used.
    manifest->Destroy();
    return true;
}

// A file that fails to parse leaves no trace in the lists. Otherwise its tree is kept, because the
// list holds pointers to sections inside it.
void C_SoundscapeSystem::AddFile(const char* fileName) {
    if (!g_pFileSystem) return;
    KeyValues* tree = new KeyValues(fileName);
    if (!tree->ParseFile(g_pFileSystem, fileName)) {
        tree->Destroy();
        return;
    }
    // The file's top-level sections are the root and its siblings. One without keys is passed over
    // and takes no index, so an empty section doesn't shift those after it.
    for (KeyValues* section = tree; section; section = section->GetNextSibling())
        if (section->GetFirstChild()) m_Soundscapes.Append(section);
    m_ScriptTrees.Append(tree);
}

// Searches from the back, so of several soundscapes with the same name the one loaded last is
// found. The earlier ones can still be reached by index. A null name finds nothing.
KeyValues* C_SoundscapeSystem::FindSoundscape(const char* name) const {
    if (!name) return nullptr;
    for (int32_t i = m_Soundscapes.Count() - 1; i >= 0; --i)
        if (V_CompareNoCase(m_Soundscapes[i]->GetName(), name) == 0) return m_Soundscapes[i];
    return nullptr;
}

// ---- Game-system hooks ---------------------------------------------------

void C_SoundscapeSystem::Shutdown() {
    // Loops are stopped while their entries still exist, because the stop request needs the wave
    // name. The lists are emptied next and the trees go last.
    for (int32_t i = m_LoopingSounds.Count() - 1; i >= 0; --i) StopLoopingSound(m_LoopingSounds[i]);
    // The lists' storage goes too: a shut-down module holds nothing of the
    // level's scripts until it is unloaded.
    m_LoopingSounds.ClearAndFree();
    m_RandomSounds.ClearAndFree();
    m_Soundscapes.ClearAndFree();
    // Clearing the entity and index makes the next real parameters count as new, so the same
    // soundscape can start again after a reload.
    m_Params.ent = EHandle();
    m_Params.soundscapeIndex = -1;
    for (KeyValues* tree : m_ScriptTrees) tree->Destroy();
    m_ScriptTrees.ClearAndFree();
}

// Shutdown comes first because Init only appends: without it, the previous level's soundscapes
// would stay in front and shift the indices. The resource lists walk the freshly loaded
// soundscapes, so they come last.
void C_SoundscapeSystem::LevelInitBeforeEntities() {
    Shutdown();
    Init();
    MakeResourceLists();
}

void C_SoundscapeSystem::LevelInitAfterEntities() {
    if (!m_pSoundMixerVar || !m_pDSPVolumeVar) FindEngineCvars();
}

// Looks up only what is still missing, so it can be repeated from several places. A variable that
// isn't found stays null, and its users test for that.
void C_SoundscapeSystem::FindEngineCvars() {
    if (!g_pCVar) return;
    if (!m_pSoundMixerVar) m_pSoundMixerVar = g_pCVar->FindVar("snd_soundmixer");
    if (!m_pDSPVolumeVar) m_pDSPVolumeVar = g_pCVar->FindVar("dsp_volume");
}

// Looping and random sections marked suppress_on_restore compare the current frame with this one.
// They are skipped only when their soundscape starts in the very frame of the restore.
void C_SoundscapeSystem::OnGameRestored() { m_nRestoreFrame = CurrentFrame(); }

// Drops the sound lists without sending any stop to the engine, unlike Shutdown, and keeps the
// scripts loaded. With the index back at -1, the next parameters can start a soundscape again.
void C_SoundscapeSystem::ForgetSounds() {
    m_Params.ent = EHandle();
    m_Params.soundscapeIndex = -1;
    m_LoopingSounds.ClearAndFree();
    m_RandomSounds.ClearAndFree();
}

void C_SoundscapeSystem::MakeResourceLists() {
    if (!g_pFileSystem || !CommandLine_Plinth()->CheckParm("-makereslists")) return;
    // A wave ")ambient/wind.wav" is reported as "sound/ambient/wind.wav". The loop has to test for
    // the end of the text itself, because strchr also finds the terminating zero and would let it
    // run past the end. A path too long for the buffer is left out.
    auto present = [](const char* wave) {
        if (!wave || !*wave) return;
        // Leading characters that only steer playback are not part of the name.
        while (*wave && std::strchr("!#$)*<>?@^}", *wave)) ++wave;
        char name[kFileNameBytes];
        const int32_t written = V_FormatN(name, kFileNameBytes, "sound/%s", wave);
        if (written > 0 && written < kFileNameBytes) g_pFileSystem->PresentResourceFile(name, "GAME");
    };
    for (KeyValues* soundscape : m_Soundscapes) {
        for (KeyValues* key = soundscape->GetFirstChild(); key; key = key->GetNextSibling()) {
            if (NameIs(key, "playlooping")) {
                for (KeyValues* item = key->GetFirstChild(); item; item = item->GetNextSibling())
                    if (NameIs(item, "wave")) present(item->GetString());
            } else if (NameIs(key, "playrandom")) {
                for (KeyValues* item = key->GetFirstChild(); item; item = item->GetNextSibling()) {
                    if (!NameIs(item, "rndwave")) continue;
                    for (KeyValues* wave = item->GetFirstChild(); wave; wave = wave->GetNextSibling())
                        present(wave->GetString());
                }
            }
        }
    }
}

// ---- Starting soundscapes ------------------------------------------------

void C_SoundscapeSystem::ApplyAudioParams(const audioparams_t& params) {
    // Positions and bits are not compared, so parameters that differ only in those are not taken
    // over. The entities are compared by what their handles resolve to, so two handles that
    // resolve to nothing count as equal.
    if (params.soundscapeIndex == m_Params.soundscapeIndex && params.ent.Get() == m_Params.ent.Get()) return;
    for (int32_t i = 0; i < audioparams_t::kLocalSounds; ++i) m_Params.localSound[i] = params.localSound[i];
    m_Params.soundscapeIndex = params.soundscapeIndex;
    m_Params.localBits = params.localBits;
    m_Params.ent = params.ent;
    // Newly accepted parameters end a forced soundscape: Update stops rewriting the positions
    // around the listener.
    m_bForced = false;
    // Without a living entity the parameters are stored but nothing is started, and the sounds
    // already playing go on.
    if (!m_Params.ent.Get()) return;
    const int32_t index = m_Params.soundscapeIndex;
    if (index >= 0 && index < m_Soundscapes.Count()) {
        DevMsg(1, "Soundscape: %s\n", m_Soundscapes[index]->GetName());
        BeginSoundscape(m_Soundscapes[index]);
    } else if (index != -1) {
        DevMsg(1, "Error: Bad soundscape!\n");
    }
}

// An unknown name changes nothing. Otherwise the flag stays set until new audio parameters are
// accepted, and Update recomputes the positions around the player in each frame until then.
bool C_SoundscapeSystem::ForceSoundscape(const char* name, float radius) {
    KeyValues* soundscape = FindSoundscape(name);
    if (!soundscape) return false;
    m_flForcedRadius = radius;
    m_bForced = true;
    BeginSoundscape(soundscape);
    return true;
}

// Switches to a soundscape, or to silence when given null. Loops stay in the list so that
// AddLoopingSound can claim them, while random sounds are dropped at once.
void C_SoundscapeSystem::BeginSoundscape(KeyValues* soundscape) {
    // Only the targets go to zero: the update fades each loop and stops it
    // when it gets there, unless the new soundscape claims it first.
    for (LoopingSound& sound : m_LoopingSounds) sound.volumeTarget = 0.0f;
    // Loops from earlier starts now carry an older number, which marks them as free to be claimed.
    // One claimed or created in this start carries the new number, so two equal loops in one
    // script get an entry each.
    ++m_nGeneration;
    m_RandomSounds.RemoveAll();
    // Makes the next update scan the random list at once, which picks up the due times of the
    // sounds added below.
    m_flNextRandomTime = CurrentTime();
    if (!soundscape) return;

    SubParams params;
    m_nRunsThisStart = 0;
    m_bReportedRunCap = false;
    RunSoundscape(soundscape, params);

    // Started before the level hook looked them up: look now.
    if (!m_pSoundMixerVar || !m_pDSPVolumeVar) FindEngineCvars();
    // Runs after the whole script, when it is known whether anything set these variables. If
    // nothing did, the value left by the previous soundscape is undone.
    if (!params.wroteDSPVolume && m_pDSPVolumeVar) m_pDSPVolumeVar->ResetToDefault();
    if (!params.wroteSoundMixer && m_pSoundMixerVar) m_pSoundMixerVar->ResetToDefault();
}

// Carries out the keys in file order. The run limit is needed besides the depth limit: a
// soundscape that names itself twice doubles the runs with each level, 2, 4, 8 and so on, long
// before depth alone would stop it. The report appears once per start.
void C_SoundscapeSystem::RunSoundscape(KeyValues* soundscape, SubParams& params) {
    if (++m_nRunsThisStart > kMaxRunsPerStart) {
        if (!m_bReportedRunCap) {
            m_bReportedRunCap = true;
            DevMsg("Soundscape %s: more than %d nested soundscapes in one start, the rest are skipped\n",
                   soundscape->GetName(), kMaxRunsPerStart);
        }
        return;
    }
    for (KeyValues* key = soundscape->GetFirstChild(); key; key = key->GetNextSibling()) {
        if (NameIs(key, "dsp")) {
            if (params.allowDSP && g_pEngineSound) {
                CLocalPlayerFilter filter;
                g_pEngineSound->SetRoomType(filter, key->GetInt());
            }
        } else if (NameIs(key, "dsp_player")) {
            if (params.allowDSP && g_pEngineSound) {
                CLocalPlayerFilter filter;
                g_pEngineSound->SetPlayerDSP(filter, key->GetInt(), false);
            }
        } else if (NameIs(key, "playlooping")) {
            ProcessLooping(key, params);
        } else if (NameIs(key, "playrandom")) {
            ProcessRandom(key, params);
        } else if (NameIs(key, "playsoundscape")) {
            StartSubSoundscape(key, params);
        } else if (NameIs(key, "Soundmixer")) {
            // Only the outermost soundscape may set the mixer, the volume and the room effects;
            // nested ones have allowDSP cleared and pass over these keys silently.
            if (!params.allowDSP) continue;
            const char* mixer = key->GetString();
            if (strnlen(mixer, kMaxSoundMixerChars + 1) > static_cast<size_t>(kMaxSoundMixerChars)) {
                DevMsg(1, "Soundscape %s:Soundmixer name too long\n", soundscape->GetName());
                continue;
            }
            if (!m_pSoundMixerVar) FindEngineCvars();
            if (m_pSoundMixerVar) m_pSoundMixerVar->SetString(mixer);
            params.wroteSoundMixer = true;
        } else if (NameIs(key, "dsp_volume")) {
            if (!params.allowDSP) continue;
            float volume = 0.0f;
            if (!ParseNumber(key->GetString(), volume)) {
                DevMsg(1, "Soundscape %s:dsp_volume is not a number\n", soundscape->GetName());
                continue;
            }
            if (!m_pDSPVolumeVar) FindEngineCvars();
            if (m_pDSPVolumeVar) m_pDSPVolumeVar->SetFloatValue(volume);
            params.wroteDSPVolume = true;
        } else {
            DevMsg(1, "Soundscape %s:Unknown command %s\n", soundscape->GetName(), key->GetName());
        }
    }
}

void C_SoundscapeSystem::StartSubSoundscape(KeyValues* section, SubParams& params) {
    // The child works on a copy, so its volume and positions don't leak into the sections that
    // follow in the parent.
    SubParams sub = params;
    sub.recursionLevel = params.recursionLevel + 1;
    sub.allowDSP = false;
    if (sub.recursionLevel > kMaxRecursionLevel) {
        DevMsg("Error!  Soundscape recursion overrun!\n");
        return;
    }
    const char* name = nullptr;
    for (KeyValues* key = section->GetFirstChild(); key; key = key->GetNextSibling()) {
        if (NameIs(key, "volume")) {
            // Scales the parent's volume, not the child's running value: 0.5 inside a parent at
            // 0.5 gives 0.25, and a second volume key replaces the first instead of multiplying
            // again.
            sub.masterVolume = FiniteOrZero(Interval_Random(Interval_Parse(key->GetString())) * params.masterVolume);
        } else if (NameIs(key, "position")) {
            // Positions are relative to the parent's start: key 1 under a parent starting at 2
            // gives 3.
            sub.startingPosition = AddPositions(key->GetInt(), params.startingPosition);
        } else if (NameIs(key, "positionoverride")) {
            // The outermost override wins, so one already set by a parent is kept. The override
            // also covers sounds without a position, unless a later ambientpositionoverride
            // replaces that part.
            if (params.positionOverride < 0) {
                sub.positionOverride = AddPositions(key->GetInt(), params.startingPosition);
                sub.ambientPositionOverride = sub.positionOverride;
            }
        } else if (NameIs(key, "ambientpositionoverride")) {
            if (params.ambientPositionOverride < 0)
                sub.ambientPositionOverride = AddPositions(key->GetInt(), params.startingPosition);
        } else if (NameIs(key, "name")) {
            name = key->GetString();
        } else {
            DevMsg(1, "Playsoundscape %s:Unknown command %s\n", name ? name : "", key->GetName());
        }
    }
    // Looked up after all keys were read, so the name may stand anywhere in the section. A section
    // without one arrives as null and is reported as unknown.
    if (KeyValues* soundscape = FindSoundscape(name)) {
        RunSoundscape(soundscape, sub);
        // What a nested soundscape wrote counts for the whole start.
        params.wroteSoundMixer = params.wroteSoundMixer || sub.wroteSoundMixer;
        params.wroteDSPVolume = params.wroteDSPVolume || sub.wroteDSPVolume;
    } else {
        DevMsg(1, "Trying to play unknown soundscape %s\n", name ? name : "");
    }
}

// Reads one loop and decides where it plays. The volume starts at 0, so a section without a volume
// key is dropped, as is one without a wave.
void C_SoundscapeSystem::ProcessLooping(KeyValues* section, const SubParams& params) {
    float volume = 0.0f;
    int32_t pitch = 100;
    int32_t soundLevel = kDefaultLoopSoundLevel;
    const char* wave = nullptr;
    bool hasPosition = false;
    int32_t position = 0;
    bool suppress = false;
    for (KeyValues* key = section->GetFirstChild(); key; key = key->GetNextSibling()) {
        if (NameIs(key, "volume")) {
            volume = FiniteOrZero(Interval_Random(Interval_Parse(key->GetString())) * params.masterVolume);
        } else if (NameIs(key, "pitch")) {
            pitch = ToInt(Interval_Random(Interval_Parse(key->GetString())));
        } else if (NameIs(key, "wave")) {
            wave = key->GetString();
        } else if (NameIs(key, "position")) {
            hasPosition = true;
            position = AddPositions(key->GetInt(), params.startingPosition);
        } else if (NameIs(key, "attenuation")) {
            const interval_t attenuation = Interval_Parse(key->GetString());
            soundLevel = Interval_Random(attenuation) == 0.0f
                             ? 0
                             : AttenuationToSoundLevel(Interval_Random(attenuation));
        } else if (NameIs(key, "soundlevel")) {
            const char* text = key->GetString();
            soundLevel = IsSoundLevelName(text) ? SoundLevel_FromText(text)
                                                : ToInt(Interval_Random(Interval_Parse(text)));
        } else if (NameIs(key, "suppress_on_restore")) {
            if (V_ParseInt(key->GetString()) != 0) suppress = true;
        } else {
            DevMsg(1, "Ambient %s:Unknown command %s\n", section->GetName(), key->GetName());
        }
    }

    // A loop without a position takes the ambient override. One with a position takes it unless an
    // override of 0 or more replaces it. A result of -1 plays everywhere, and other negative
    // numbers play nothing.
    if (!hasPosition)
        position = params.ambientPositionOverride;
    else if (params.positionOverride >= 0)
        position = params.positionOverride;

    if (suppress && CurrentFrame() == m_nRestoreFrame) return;
    if (volume == 0.0f || !wave || !*wave) return;

    if (position == -1) {
        AddLoopingSound(wave, true, Vector(), volume, kAmbientSoundLevel, pitch);
        return;
    }
    // The record holds eight positions, whatever bits the server sets.
    if (position < 0 || position >= audioparams_t::kLocalSounds) return;
    // Bit n tells whether position n was supplied: position 2 tests 1 << 2 = 4. The range check
    // above also keeps the shift within the width of the integer.
    if (!(m_Params.localBits & (1 << position))) return;
    AddLoopingSound(wave, false, m_Params.localSound[position], volume, soundLevel, pitch);
}

// Takes over a matching loop from an earlier start, or starts a new one. A claimed loop keeps its
// current volume and isn't started again: one that has faded to 0.6 and is wanted at 0.3 simply
// goes on down to 0.3.
void C_SoundscapeSystem::AddLoopingSound(const char* wave, bool isAmbient, const Vector& position, float volume,
                                         int32_t soundLevel, int32_t pitch) {
    int32_t found = -1;
    for (int32_t i = m_LoopingSounds.Count() - 1; i >= 0; --i) {
        const LoopingSound& sound = m_LoopingSounds[i];
        if (sound.generation == m_nGeneration || sound.pitch != pitch) continue;
        if (V_CompareNoCase(sound.waveName, wave) != 0) continue;
        const bool samePlace = std::fabs(sound.position.x - position.x) <= 0.1f &&
                               std::fabs(sound.position.y - position.y) <= 0.1f &&
                               std::fabs(sound.position.z - position.z) <= 0.1f;
        // Two ambient loops match wherever they are; positioned ones must lie within 0.1 units on
        // each axis. The sound level isn't compared, and a claimed loop takes the new one.
        if ((isAmbient && sound.isAmbient) || (sound.isAmbient == isAmbient && samePlace)) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        // Loops still fading out from earlier soundscapes count towards the limit. Claiming an
        // existing loop is possible even when the list is full.
        if (m_LoopingSounds.Count() >= kMaxLoopingSounds) {
            DevMsg(1, "Soundscape: more than %d looping sounds, %s skipped\n", kMaxLoopingSounds, wave);
            return;
        }
        LoopingSound fresh;
        if (isAmbient) {
            if (g_pEngineSound) g_pEngineSound->EmitAmbientSound(wave, 0.0f, pitch, kAmbientStart, 0.0f);
            fresh.volumeCurrent = 0.0f;
        } else {
            CLocalPlayerFilter filter;
            EmitSoundParams_t emit;
            emit.m_nChannel = kSoundscapeChannel;
            emit.m_pSoundName = wave;
            emit.m_flVolume = 0.05f;
            emit.m_SoundLevel = soundLevel;
            emit.m_nPitch = pitch;
            emit.m_pOrigin = &position;
            CBaseEntity::EmitSoundWithParams(filter, 0, emit);
            // Must equal the volume just sent, because the update fades on from here. The ambient
            // branch starts at 0 in the same way.
            fresh.volumeCurrent = 0.05f;
        }
        found = m_LoopingSounds.Append(fresh);
    }
    // Fetched only after the append, which may move the list's storage and leave an earlier
    // reference dangling.
    LoopingSound& sound = m_LoopingSounds[found];
    sound.waveName = wave;
    sound.pitch = pitch;
    sound.volumeTarget = volume;
    sound.isAmbient = isAmbient;
    sound.position = position;
    sound.soundLevel = soundLevel;
    sound.generation = m_nGeneration;
}

void C_SoundscapeSystem::ProcessRandom(KeyValues* section, const SubParams& params) {
    RandomSound sound;
    sound.masterVolume = params.masterVolume;
    bool hasPosition = false;
    int32_t position = 0;
    bool suppress = false;
    for (KeyValues* key = section->GetFirstChild(); key; key = key->GetNextSibling()) {
        if (NameIs(key, "volume")) {
            sound.volume = Interval_Parse(key->GetString());
        } else if (NameIs(key, "pitch")) {
            sound.pitch = Interval_Parse(key->GetString());
        } else if (NameIs(key, "time")) {
            sound.time = Interval_Parse(key->GetString());
        } else if (NameIs(key, "attenuation")) {
            const interval_t attenuation = Interval_Parse(key->GetString());
            // Both ends are converted and stored as start and range. Attenuation with start 1 and
            // range 1 gives levels 70 and 60, so the start is 70 and the range -10.
            const int32_t low = AttenuationToSoundLevel(attenuation.start);
            const int32_t high = AttenuationToSoundLevel(attenuation.start + attenuation.range);
            sound.soundLevel.start = static_cast<float>(low);
            sound.soundLevel.range = static_cast<float>(high) - static_cast<float>(low);
        } else if (NameIs(key, "soundlevel")) {
            const char* text = key->GetString();
            if (IsSoundLevelName(text)) {
                sound.soundLevel.start = static_cast<float>(SoundLevel_FromText(text));
                sound.soundLevel.range = 0.0f;
            } else {
                sound.soundLevel = Interval_Parse(text);
            }
        } else if (NameIs(key, "rndwave")) {
            // Keeps a pointer to the first wave key inside the script tree and counts its
            // siblings. The entry can't outlive the tree.
            sound.waves = key->GetFirstChild();
            sound.waveCount = 0;
            for (KeyValues* wave = sound.waves; wave; wave = wave->GetNextSibling()) ++sound.waveCount;
        } else if (NameIs(key, "position")) {
            const char* text = key->GetString();
            if (V_CompareNoCase(text, "random") == 0) {
                sound.isRandomPosition = true;
            } else {
                hasPosition = true;
                position = AddPositions(V_ParseInt(text), params.startingPosition);
            }
        } else if (NameIs(key, "suppress_on_restore")) {
            if (V_ParseInt(key->GetString()) != 0) suppress = true;
        } else {
            DevMsg(1, "Random Sound %s:Unknown command %s\n", section->GetName(), key->GetName());
        }
    }

    // "random" doesn't set hasPosition, so a section with only that stays random whatever the
    // overrides say. The override switches it off only where a number was given as well.
    if (!hasPosition) {
        position = params.ambientPositionOverride;
    } else if (params.positionOverride >= 0) {
        position = params.positionOverride;
        sound.isRandomPosition = false;
    }
    if (suppress && CurrentFrame() == m_nRestoreFrame) return;
    if (sound.waveCount == 0) return;

    // Unlike a loop, a random sound with any negative position plays as ambient.
    if (sound.isRandomPosition || position >= 0) {
        sound.isAmbient = false;
        if (!sound.isRandomPosition) {
            if (position >= audioparams_t::kLocalSounds || !(m_Params.localBits & (1 << position))) return;
            sound.position = m_Params.localSound[position];
        }
    } else {
        sound.isAmbient = true;
    }
    if (m_RandomSounds.Count() >= kMaxRandomSounds) {
        DevMsg(1, "Soundscape: more than %d random sounds, %s skipped\n", kMaxRandomSounds, section->GetName());
        return;
    }
    // The first wait is half a draw, so the sounds set in soon after a change: a draw of 12
    // seconds plays the first one after 6. Later waits use the full draw.
    sound.nextPlayTime = CurrentTime() + 0.5f * Interval_Random(sound.time);
    m_RandomSounds.Append(sound);
}

// ---- Per frame -----------------------------------------------------------

void C_SoundscapeSystem::Update(float frameTime) {
    if (m_bForced) {
        if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) {
            Vector eye, forward, right;
            player->GetEyeView(&eye, &forward, &right, nullptr);
            const float r = m_flForcedRadius;
            // Places the points front left, front right, back left and back right of the eye. Each
            // lies on a diagonal, so with unit directions at right angles a radius of 36 puts it
            // about 51 units away.
            m_Params.localSound[0] = eye + (forward - right) * r;
            m_Params.localSound[1] = eye + (forward + right) * r;
            m_Params.localSound[2] = eye - (forward + right) * r;
            m_Params.localSound[3] = eye + (right - forward) * r;
            m_Params.localBits = 7;
        }
    }
    UpdateLoopingSounds(frameTime);
    UpdateRandomSounds(CurrentTime());
}

void C_SoundscapeSystem::UpdateLoopingSounds(float frameTime) {
    const float fadeTime = soundscape_fadetime.GetFloat();
    // Largest volume step of this frame. With a fade time of 3 and a frame of 0.015 seconds it is
    // 0.005, so a loop at 0.8 needs 160 frames, or 2.4 seconds, to fall silent. A fade time of 0
    // or less would break the division and gives one unit per second instead.
    const float rate = fadeTime > 0.0f ? frameTime / fadeTime : frameTime;
    // Runs backwards because the swap removal fills the gap with the last entry, which has then
    // already been handled.
    for (int32_t i = m_LoopingSounds.Count() - 1; i >= 0; --i) {
        LoopingSound& sound = m_LoopingSounds[i];
        // A loop that has reached its target sends nothing more to the engine.
        if (sound.volumeCurrent == sound.volumeTarget) continue;
        sound.volumeCurrent = Value_Approach(sound.volumeTarget, sound.volumeCurrent, rate);
        // The volume has just moved, so both being 0 means the fade out is complete; the loop is
        // then stopped and removed.
        if (sound.volumeTarget != 0.0f || sound.volumeCurrent != 0.0f) {
            if (sound.isAmbient) {
                if (g_pEngineSound)
                    g_pEngineSound->EmitAmbientSound(sound.waveName, sound.volumeCurrent, sound.pitch,
                                                     kAmbientChangeVolume, 0.0f);
            } else {
                CLocalPlayerFilter filter;
                EmitSoundParams_t emit;
                emit.m_nChannel = kSoundscapeChannel;
                emit.m_pSoundName = sound.waveName;
                emit.m_flVolume = sound.volumeCurrent;
                emit.m_SoundLevel = sound.soundLevel;
                // The volume-changed bit of a sound request: the running loop is adjusted, not
                // started a second time.
                emit.m_nFlags = 1;
                emit.m_nPitch = sound.pitch;
                emit.m_pOrigin = &sound.position;
                CBaseEntity::EmitSoundWithParams(filter, 0, emit);
            }
        } else {
            StopLoopingSound(sound);
            m_LoopingSounds.SwapRemoveAt(i);
        }
    }
}

// Ends the sound in the engine only. The entry stays in the list, and the caller has to remove it.
void C_SoundscapeSystem::StopLoopingSound(LoopingSound& sound) {
    if (sound.isAmbient) {
        if (g_pEngineSound) g_pEngineSound->EmitAmbientSound(sound.waveName, 0.0f, 0, kAmbientStop, 0.0f);
    } else {
        Sonnet_StopSound(0, kSoundscapeChannel, sound.waveName);
    }
}

void C_SoundscapeSystem::UpdateRandomSounds(float now) {
    if (now < m_flNextRandomTime) return;
    // Scans the list only when something is due. The time is first set an hour ahead and then
    // lowered to the earliest entry: with sounds due at 104 and 130, the next scan is at 104. An
    // empty list is looked at once an hour until a new soundscape resets the time.
    m_flNextRandomTime = now + 3600.0f;
    for (int32_t i = m_RandomSounds.Count() - 1; i >= 0; --i) {
        RandomSound& sound = m_RandomSounds[i];
        if (now >= sound.nextPlayTime) {
            PlayRandomSound(sound);
            // Counted from now and not from the missed due time, so a long frame doesn't cause a
            // burst of repeats.
            sound.nextPlayTime = now + Interval_Random(sound.time);
        }
        if (sound.nextPlayTime < m_flNextRandomTime) m_flNextRandomTime = sound.nextPlayTime;
    }
}

void C_SoundscapeSystem::PlayRandomSound(RandomSound& sound) {
    if (!g_pEngineRandom || sound.waveCount <= 0) return;
    // Both bounds are included, hence the minus one. With three waves a pick of 2 steps over two
    // siblings to the third.
    const int32_t pick = g_pEngineRandom->RandomInt(0, sound.waveCount - 1);
    KeyValues* wave = sound.waves;
    for (int32_t k = 0; wave && k < pick; ++k) wave = wave->GetNextSibling();
    if (!wave) return;
    const char* name = wave->GetString();
    if (!name || !*name) return;

    if (sound.isAmbient) {
        if (g_pEngineSound) {
            // Volume, then pitch, as the positioned sound below draws them.
            const float volume = FiniteOrZero(Interval_Random(sound.volume) * sound.masterVolume);
            // Held in named values because C++ doesn't fix the order in which call arguments are
            // evaluated, and with it the order of the two draws would be open.
            const int32_t pitch = ToInt(Interval_Random(sound.pitch));
            g_pEngineSound->EmitAmbientSound(name, volume, pitch, kAmbientStart, 0.0f);
        }
        return;
    }
    // Overwrites the stored position, so each play of such a sound gets a new point around the
    // listener as they are now.
    if (sound.isRandomPosition) RandomPoint(sound.position);
    CLocalPlayerFilter filter;
    EmitSoundParams_t emit;
    emit.m_nChannel = kSoundscapeChannel;
    emit.m_pSoundName = name;
    emit.m_flVolume = FiniteOrZero(Interval_Random(sound.volume) * sound.masterVolume);
    emit.m_SoundLevel = ToInt(Interval_Random(sound.soundLevel));
    emit.m_nPitch = ToInt(Interval_Random(sound.pitch));
    emit.m_pOrigin = &sound.position;
    CBaseEntity::EmitSoundWithParams(filter, 0, emit);
}

void C_SoundscapeSystem::RandomPoint(Vector& out) const {
    // The draw is used as radians as it stands: the spread around the
    // listener is what matters, not where the angle lands.
    // No stream bound: straight ahead, where EngineRandomFloat would answer -180.
    const float angle = g_pEngineRandom ? EngineRandomFloat(-180.0f, 180.0f) : 0.0f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // Prefers the player's own eye. Without a local player the current view stands in, so the
    // point still lies around what is being shown.
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) {
        Vector eye, forward, right;
        player->GetEyeView(&eye, &forward, &right, nullptr);
        out = eye + (forward * s + right * c) * kRandomPointRadius;
    } else {
        out = View_CurrentOrigin() + (View_CurrentForward() * s + View_CurrentRight() * c) * kRandomPointRadius;
    }
}

// ---- Commands ------------------------------------------------------------

void C_SoundscapeSystem::Flush() {
    // Copied first because Shutdown clears the index and entity. They then differ from the copy,
    // so ApplyAudioParams starts that soundscape again, provided its entity still exists. A
    // soundscape forced by name isn't resumed.
    const audioparams_t saved = m_Params;
    Shutdown();
    Init();
    ApplyAudioParams(saved);
}

void C_SoundscapeSystem::PrintDebugInfo() const {
    Msg("\n------- CLIENT SOUNDSCAPES -------\n");
    for (int32_t i = 0; i < m_Soundscapes.Count(); ++i) Msg("- %d: %s\n", i, m_Soundscapes[i]->GetName());
    Msg("- CURRENT SOUNDSCAPE: %d\n", m_Params.soundscapeIndex);
    Msg("----------------------------------\n\n");
}

// Fills in whole command lines, up to the 64 the console accepts, and returns their number.
int32_t C_SoundscapeSystem::CompleteName(const char* partial, char suggestions[64][64]) const {
    static const char kCommand[] = "playsoundscape";
    constexpr size_t kCommandLength = sizeof kCommand - 1;
    if (!partial) return 0;
    const char* at = std::strstr(partial, kCommand);
    // Needs at least one character after the space: "playsoundscape " offers nothing, while
    // "playsoundscape to" looks for names starting with "to".
    if (!at || std::strlen(at + kCommandLength) <= 1) return 0;
    const char* prefix = at + kCommandLength + 1;
    const int32_t prefixLength = static_cast<int32_t>(std::strlen(prefix));
    int32_t found = 0;
    for (int32_t i = 0; i < m_Soundscapes.Count() && found < COMPLETION_MAX_SUGGESTIONS; ++i) {
        const char* name = m_Soundscapes[i]->GetName();
        if (prefixLength && V_CompareNoCaseBounded(name, prefix, prefixLength) != 0) continue;
        // The size limit cuts a long name to its 64-byte slot, so the completed line may then not
        // match a real soundscape.
        V_FormatN(suggestions[found], COMPLETION_SUGGESTION_LENGTH, "%s %s", kCommand, name);
        ++found;
    }
    return found;
}
