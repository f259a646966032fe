// Sections: envelopes - patch records - controller (pools, commands, patches,
// tick) - saved patches - sound levels by name.
#include "entities/soundenvelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "effects/effectsclient.h"
#include "effects/recipientfilter.h"
#include "engine/enginerandom.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "entities/sonnet.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamestringpool.h"
#include "frame/saveblocks.h"
#include "lattice/convar.h"
#include "lattice/mempool.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

// Plays long-running sounds whose volume and pitch glide over time and can be scripted ahead. An
// owner creates a patch and starts it with Play, which puts it in the sound list; glides and timed
// actions are then set directly or queued as commands in a heap ordered by time. Tick first runs
// the commands that are due, then moves the envelopes of the listed patches and sends a new
// request for those that changed. Patches belong to their owners and commands to the controller,
// so a patch must leave both the list and the queue before its memory is freed. The save code
// writes a patch together with its queued commands and rebuilds both on restore. A lookup at the
// end turns sound level names into numbers.
ConVar soundpatch_captionlength("soundpatch_captionlength", "2.0", 0x2000,
                                "How long looping soundpatch captions should display for.");

namespace {

// The slowest an envelope moves, units per second: a long change still
// arrives.
constexpr float kMinEnvelopeRate = 0.1f;
// Flag bits of a sound request.
constexpr int32_t kSoundFlagChangeVolume = 0x1;
constexpr int32_t kSoundFlagChangePitch = 0x2;
// The only flag of a caller's request that a patch keeps; CreatePatch copies it into m_baseFlags
// and drops the rest.
constexpr int32_t kSoundFlagPatchBase = 0x80;
// Patches and commands come from pools that grow by these many blocks.
constexpr int32_t kPatchesPerBlob = 64;
constexpr int32_t kCommandsPerBlob = 32;
// The smallest a saved command can be: one record header.
constexpr int32_t kMinSavedCommandBytes = kSaveRecordHeaderBytes;

// Raised in AllocPatch and lowered in FreePatch, nowhere else. Shutdown relies on it to decide
// whether the patch pool may be cleared.
int32_t g_LivePatches = 0;

// Built on the first call, so the pool exists whenever the first patch is asked for.
CMemPool& PatchPool() {
    static CMemPool s_pool(static_cast<int32_t>(sizeof(CSoundPatch)), kPatchesPerBlob, CMemPool::GROW_SLOW,
                           "CSoundPatch pool");
    return s_pool;
}

CMemPool& CommandPool() {
    static CMemPool s_pool(static_cast<int32_t>(sizeof(SoundCommand_t)), kCommandsPerBlob,
                           CMemPool::GROW_SLOW, "SoundCommand_t pool");
    return s_pool;
}

// The one clock for command times, fade ends and Tick. A time taken from another clock could not
// be compared with the ones stored here.
float EffectsClientTime() { return EffectsClient()->GetCurrentTime(); }

void ReportPatchCount() { Msg("Current sound patches: %d\n", g_LivePatches); }

// The queue's order: the smallest time at the heap's head.
bool LaterFirst(const SoundCommand_t* a, const SoundCommand_t* b) { return a->m_time > b->m_time; }

}  // namespace

ConCommand report_soundpatch("report_soundpatch", ReportPatchCount, "reports sound patch count", 0);

// ---- Envelopes -------------------------------------------------------------

void CSoundEnvelope::SetTarget(float value, float duration) {
    // A glide. Going from 1.0 to 0 over 4 s gives a rate of 0.25 per second; over 20 s it would
    // give 0.05, which is raised to 0.1, so the target is reached after 10 s, ahead of the
    // requested time.
    if (value != m_current && duration > 0.0f) {
        m_target = value;
        m_rate = std::max(kMinEnvelopeRate, std::fabs(value - m_current) / duration);
        return;
    }
    // A jump, or the end of a glide at the present value. Since current and target are equal
    // afterwards, ShouldUpdate could not see the change without this flag. Setting the value the
    // envelope already rests at raises nothing.
    if (value != m_current || value != m_target) m_forceupdate = true;
    m_target = m_current = value;
    m_rate = 0.0f;
}

// Asking uses up the forced update, so call this once per tick and act on the answer; a second
// call would report a jump as already handled.
bool CSoundEnvelope::ShouldUpdate() {
    if (m_forceupdate) {
        m_forceupdate = false;
        return true;
    }
    return m_current != m_target;
}

// The step is clamped to the target, so the value lands on it exactly instead of swinging around
// it. The exact comparison in ShouldUpdate depends on that to end the glide. The tick that arrives
// still counts as a change, so the final value is sent too.
void CSoundEnvelope::Advance(float dt) {
    const float step = m_rate * dt;
    if (m_current < m_target)
        m_current = std::min(m_target, m_current + step);
    else if (m_current > m_target)
        m_current = std::max(m_target, m_current - step);
}

// ---- Patch records ---------------------------------------------------------

// The patch has a filter with an operation table inside; its fields still sit
// at fixed offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

datadesc_t* CSoundEnvelope::GetDataDesc() {
    // The pending-jump flag is saved with the values, so a jump not yet sent when the game is
    // saved is still sent after the restore. The tables are static because callers keep using the
    // returned description.
    static fielddesc_t s_fields[] = {
        fielddesc_t(),
        DataDesc_Field(FIELD_FLOAT, "m_current", offsetof(CSoundEnvelope, m_current), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_target", offsetof(CSoundEnvelope, m_target), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_rate", offsetof(CSoundEnvelope, m_rate), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_BOOLEAN, "m_forceupdate", offsetof(CSoundEnvelope, m_forceupdate), 1,
                       FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "CSoundEnvelope");
    return &s_desc;
}

namespace {

// Describes a member that has a field table of its own. The nested table and the byte size are
// filled in by hand on top of the ordinary field description.
fielddesc_t Embedded(const char* name, int32_t offset, datadesc_t* desc, int32_t bytes) {
    fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, name, offset, 1, FIELDDESC_SAVE);
    f.m_pEmbedded = desc;
    f.m_nSizeInBytes = bytes;
    return f;
}

}  // namespace

// A member added to the patch must be listed here as well, or a restored patch keeps the value its
// constructor or AllocPatch gave it. The moments m_shutdownTime and m_flLastTime are typed as
// times, while the caption length is a plain float.
datadesc_t* CSoundPatch::GetDataDesc() {
    static fielddesc_t s_fields[] = {
        fielddesc_t(),
        Embedded("m_pitch", offsetof(CSoundPatch, m_pitch), CSoundEnvelope::GetDataDesc(),
                 static_cast<int32_t>(sizeof(CSoundEnvelope))),
        Embedded("m_volume", offsetof(CSoundPatch, m_volume), CSoundEnvelope::GetDataDesc(),
                 static_cast<int32_t>(sizeof(CSoundEnvelope))),
        DataDesc_Field(FIELD_INTEGER, "m_soundlevel", offsetof(CSoundPatch, m_soundlevel), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "m_shutdownTime", offsetof(CSoundPatch, m_shutdownTime), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "m_flLastTime", offsetof(CSoundPatch, m_flLastTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "m_iszSoundName", offsetof(CSoundPatch, m_iszSoundName), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "m_iszSoundScriptName", offsetof(CSoundPatch, m_iszSoundScriptName), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_EHANDLE, "m_hEnt", offsetof(CSoundPatch, m_hEnt), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_entityChannel", offsetof(CSoundPatch, m_entityChannel), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_flags", offsetof(CSoundPatch, m_flags), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_baseFlags", offsetof(CSoundPatch, m_baseFlags), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_isPlaying", offsetof(CSoundPatch, m_isPlaying), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flScriptVolume", offsetof(CSoundPatch, m_flScriptVolume), 1,
                       FIELDDESC_SAVE),
        Embedded("m_Filter", offsetof(CSoundPatch, m_Filter), CCopyRecipientFilter::GetDataDesc(),
                 static_cast<int32_t>(sizeof(CCopyRecipientFilter))),
        DataDesc_Field(FIELD_FLOAT, "m_flCloseCaptionDuration",
                       offsetof(CSoundPatch, m_flCloseCaptionDuration), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "CSoundPatch");
    return &s_desc;
}

// m_pPatch is left out on purpose of the format: a pointer means nothing in a later session, and
// AddRestoredCommand sets it again. m_time is a moment on the clock, whereas m_deltaTime is the
// length of the change.
datadesc_t* SoundCommand_t::GetDataDesc() {
    static fielddesc_t s_fields[] = {
        fielddesc_t(),
        DataDesc_Field(FIELD_TIME, "m_time", offsetof(SoundCommand_t, m_time), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_deltaTime", offsetof(SoundCommand_t, m_deltaTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_command", offsetof(SoundCommand_t, m_command), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_value", offsetof(SoundCommand_t, m_value), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "SoundCommand_t");
    return &s_desc;
}

#pragma GCC diagnostic pop

// Answers -1 when the handle no longer finds an entity. An entity whose own index is -1 is named
// by the slot number in its handle instead.
int32_t CSoundPatch::EntityIndex() const {
    C_BaseEntity* entity = static_cast<C_BaseEntity*>(m_hEnt.Get());
    if (!entity) return -1;
    return entity->index != -1 ? entity->index : m_hEnt.GetEntryIndex();
}

// ---- Controller --------------------------------------------------------------

namespace {
CSoundControllerImp g_SoundController;
}  // namespace

CSoundEnvelopeController& CSoundEnvelopeController::GetController() { return g_SoundController; }

CSoundControllerImp::~CSoundControllerImp() {
    // Commands are the controller's; the patches belong to their owners.
    for (SoundCommand_t* command : m_commands) FreeCommand(command);
    m_commands.RemoveAll();
}

int32_t CSoundControllerImp::LivePatchCount() { return g_LivePatches; }

// Takes a block from the pool and constructs the patch in it; null when the pool gives no block.
// The caption length starts from the console variable here, so new and restored patches share the
// same default until something overwrites it.
CSoundPatch* CSoundControllerImp::AllocPatch() {
    void* block = PatchPool().Alloc();
    if (!block) return nullptr;
    CSoundPatch* patch = new (block) CSoundPatch();
    patch->m_flCloseCaptionDuration = soundpatch_captionlength.GetFloat();
    ++g_LivePatches;
    return patch;
}

CSoundPatch* CSoundControllerImp::AllocRestoredPatch() { return AllocPatch(); }

// The last step of a patch's life. The caller must already have taken it out of the sound list and
// cleared its commands, since both hold bare pointers. The destructor is called by hand because
// the memory belongs to the pool.
void CSoundControllerImp::FreePatch(CSoundPatch* patch) {
    --g_LivePatches;
    patch->m_Filter.Reset();
    patch->~CSoundPatch();
    PatchPool().Free(patch);
}

void CSoundControllerImp::InitPatch(CSoundPatch* patch, IRecipientFilter& filter, int32_t entityIndex,
                                    int32_t channel, const char* soundName, int32_t soundLevel) {
    // -1 names slot 0 with serial 0; an empty slot gives no handle.
    EHandle handle;
    if (entityIndex == -1) {
        handle = EHandle(0, 0);
    } else if (C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(entityIndex)) {
        handle = entity->GetOwnHandle();
    }
    // The handle is resolved once and then taken anew from the entity found. If nothing is found
    // the patch stores an empty handle, not the slot 0 value built above.
    C_BaseEntity* entity = static_cast<C_BaseEntity*>(handle.Get());
    patch->m_hEnt = entity ? entity->GetOwnHandle() : EHandle();
    patch->m_entityChannel = channel;

    SoundParams_t script;
    // A name with ".wav" or ".mp3" anywhere in it, in any letter case, skips the script lookup.
    // Any other name is tried as a script and, when the lookup fails, is kept as it stands, like a
    // wave.
    const bool isWave = soundName && (V_FindNoCase(soundName, ".wav") || V_FindNoCase(soundName, ".mp3"));
    if (soundName && !isWave && C_BaseEntity::GetParametersForSound(soundName, script, nullptr)) {
        // The name lies in a fixed-size array, so its last byte is forced to zero before it is
        // read as a string.
        script.soundname[sizeof script.soundname - 1] = '\0';
        // The script's volume becomes a factor for later volumes, and its level replaces the one
        // passed in. Its channel and pitch are not taken: the patch keeps the caller's channel.
        patch->m_flScriptVolume = script.volume;
        patch->m_iszSoundScriptName = GameStrings_Intern(soundName);
        patch->m_soundlevel = script.soundlevel;
        patch->m_iszSoundName = GameStrings_Intern(script.soundname);
    } else {
        // Without a script both names are the same and the factor is 1, so the requested volume is
        // used unchanged. A null name also ends up here.
        patch->m_iszSoundScriptName = patch->m_iszSoundName = GameStrings_Intern(soundName);
        patch->m_flScriptVolume = 1.0f;
        patch->m_soundlevel = soundLevel;
    }
    // The patch starts silent and out of the sound list. CreatePatch sets real values after this,
    // and Play sets them in any case.
    patch->m_pitch.SetTarget(0.0f, 0.0f);
    patch->m_volume.SetTarget(0.0f, 0.0f);
    patch->m_shutdownTime = 0.0f;
    patch->m_flLastTime = 0.0f;
    patch->m_isPlaying = 0;
    patch->m_baseFlags = 0;
    // Later updates send through the patch's own filter, long after the call that supplied this
    // one has returned.
    patch->m_Filter.Init(filter);
}

CSoundPatch* CSoundControllerImp::CreatePatchWithLevel(IRecipientFilter& filter, int32_t entityIndex,
                                                       int32_t channel, const char* soundName,
                                                       int32_t soundLevel) {
    CSoundPatch* patch = AllocPatch();
    if (patch) InitPatch(patch, filter, entityIndex, channel, soundName, soundLevel);
    return patch;
}

CSoundPatch* CSoundControllerImp::CreatePatch(IRecipientFilter& filter, int32_t entityIndex,
                                              const EmitSoundParams_t& params) {
    CSoundPatch* patch = CreatePatchWithLevel(filter, entityIndex, params.m_nChannel, params.m_pSoundName,
                                              params.m_SoundLevel);
    // These values must follow the creation call, because InitPatch sets the volume, pitch and
    // base flags to zero. The patch still makes no sound until Play.
    if (!patch) return nullptr;
    patch->m_volume.SetTarget(std::min(params.m_flVolume, 1.0f), 0.0f);
    patch->m_pitch.SetTarget(static_cast<float>(params.m_nPitch), 0.0f);
    if (params.m_nFlags & kSoundFlagPatchBase) patch->m_baseFlags = kSoundFlagPatchBase;
    return patch;
}

CSoundPatch* CSoundControllerImp::CreatePatchWithAttenuation(IRecipientFilter& filter, int32_t entityIndex,
                                                             int32_t channel, const char* soundName,
                                                             float attenuation) {
    // Turns an attenuation into a sound level: 0.5 gives 20 / 0.5 + 50 = 90, and 2.0 gives 60.
    // Zero is handled apart to avoid the division and yields level 0.
    const int32_t level = attenuation == 0.0f ? 0 : static_cast<int32_t>(20.0f / attenuation + 50.0f);
    return CreatePatchWithLevel(filter, entityIndex, channel, soundName, level);
}

CSoundPatch* CSoundControllerImp::CreatePatchByName(IRecipientFilter& filter, int32_t entityIndex,
                                                    const char* soundName) {
    return CreatePatchWithLevel(filter, entityIndex, 0, soundName, kDefaultSoundLevel);
}

// Stop comes first because it removes the list entry and queued commands that point to the patch.
// The caller's pointer is dead afterwards. A null patch is ignored.
void CSoundControllerImp::DestroyPatch(CSoundPatch* patch) {
    if (!patch) return;
    Stop(patch);
    FreePatch(patch);
}

// Silences the patch but leaves its list entry and commands alone; callers that need those gone
// remove them separately. It stops the resolved wave, not the script name, because that is what
// EmitPatch played on this channel.
void CSoundControllerImp::StopPatchSound(CSoundPatch* patch) {
    if (patch->IsPlaying())
        Get_SonnetSystem()->StopSound(patch->EntityIndex(), patch->m_entityChannel, patch->m_iszSoundName);
    patch->m_isPlaying = 0;
}

void CSoundControllerImp::RemoveFromSoundList(CSoundPatch* patch) {
    for (int32_t i = 0; i < m_soundList.Count(); ++i) {
        if (m_soundList[i] != patch) continue;
        // The last entry fills the gap, so the list's order is not kept and nothing may depend on
        // it.
        m_soundList[i] = m_soundList[m_soundList.Count() - 1];
        m_soundList.RemoveAt(m_soundList.Count() - 1);
        return;
    }
}

bool CSoundControllerImp::InSoundList(const CSoundPatch* patch) const {
    for (const CSoundPatch* listed : m_soundList)
        if (listed == patch) return true;
    return false;
}

void CSoundControllerImp::AddToSoundList(CSoundPatch* patch) {
    if (patch && !InSoundList(patch)) m_soundList.Append(patch);
}

// Leaves the patch allocated, so its owner can Play it again or destroy it.
void CSoundControllerImp::Stop(CSoundPatch* patch) {
    if (!patch) return;
    StopPatchSound(patch);
    ClearCommands(patch);
    RemoveFromSoundList(patch);
}

// Shared by the first start, volume and pitch updates, joining players and restored games. The
// flags tell the engine whether to change a running sound; the caption is asked for only by Play.
void CSoundControllerImp::EmitPatch(CSoundPatch* patch, IRecipientFilter& filter, int32_t flags,
                                    float startTime, bool caption) {
    EmitSoundParams_t params;
    params.m_nChannel = patch->m_entityChannel;
    // The wave was resolved when the patch was made, so it is passed directly, and the warning
    // about direct wave names is switched off below for that reason.
    params.m_pSoundName = patch->m_iszSoundName;
    // A script volume of 0.5 and an envelope at 0.8 give 0.4. Changing the envelope therefore
    // scales the script's volume and does not replace it.
    params.m_flVolume = patch->m_flScriptVolume * patch->m_volume.m_current;
    params.m_SoundLevel = patch->m_soundlevel;
    params.m_nFlags = flags;
    // The pitch is cut to a whole number, so an envelope at 99.7 is sent as 99.
    params.m_nPitch = static_cast<int32_t>(patch->m_pitch.m_current);
    // The caption inside the request is off because it is sent separately below, with the script
    // name and the patch's own duration. Turning it on would ask for captions on each volume
    // change as well.
    params.m_bEmitCloseCaption = false;
    params.m_bWarnOnDirectWaveReference = false;
    // A start time of 0 means none was given, and the request keeps its own default.
    if (startTime != 0.0f) params.m_flSoundTime = startTime;
    CBaseEntity::EmitSoundWithParams(filter, patch->EntityIndex(), params);
    if (caption) {
        CUtlVector<Vector> none;
        C_BaseEntity::EmitCloseCaption(filter, patch->EntityIndex(), patch->m_iszSoundScriptName, none,
                                       patch->m_flCloseCaptionDuration, true);
    }
}

void CSoundControllerImp::Play(CSoundPatch* patch, float volume, float pitch, float startTime) {
    if (!patch) return;
    // Cancels the end of an earlier FadeOut, which would otherwise stop the patch shortly after it
    // was started again.
    patch->m_shutdownTime = 0.0f;
    patch->m_flags |= kSoundPatchVolumeChanged;
    patch->m_volume.SetTarget(std::min(volume, 1.0f), 0.0f);
    patch->m_flags |= kSoundPatchPitchChanged;
    patch->m_pitch.SetTarget(pitch, 0.0f);
    // A patch already playing is not started twice; it jumps to the new values and loses its
    // queued commands, including a pending stop or destroy. A patch that is not playing keeps its
    // queue, so commands queued before Play still run.
    if (patch->IsPlaying()) {
        // The change reaches the engine at the next update.
        ClearCommands(patch);
        return;
    }
    m_soundList.Append(patch);
    patch->m_flags = 0;
    // An unfilled filter sends nothing, yet the patch still counts as playing afterwards and stays
    // in the list.
    if (patch->m_Filter.IsFilled())
        EmitPatch(patch, patch->m_Filter, patch->m_baseFlags | kSoundFlagChangeVolume, startTime, true);
    patch->m_isPlaying = 1;
}

// ---- Commands ----------------------------------------------------------------

void CSoundControllerImp::PushCommand(SoundCommand_t* command) {
    m_commands.Append(command);
    std::push_heap(m_commands.begin(), m_commands.end(), LaterFirst);
}

// The queue must not be empty. pop_heap moves the earliest command to the end of the array, from
// where it can be removed without disturbing the heap. Commands with equal times come out in no
// fixed order.
SoundCommand_t* CSoundControllerImp::PopCommand() {
    std::pop_heap(m_commands.begin(), m_commands.end(), LaterFirst);
    SoundCommand_t* command = m_commands[m_commands.Count() - 1];
    m_commands.RemoveAt(m_commands.Count() - 1);
    return command;
}

void CSoundControllerImp::FreeCommand(SoundCommand_t* command) {
    command->~SoundCommand_t();
    CommandPool().Free(command);
}

void CSoundControllerImp::QueueCommand(CSoundPatch* patch, float delay, int32_t command, float deltaTime,
                                       float value) {
    void* block = CommandPool().Alloc();
    if (!block) return;
    SoundCommand_t* queued = new (block) SoundCommand_t();
    queued->m_pPatch = patch;
    // The delay counts from now, and the stored time is absolute. Without a pool block the command
    // is dropped.
    queued->m_time = EffectsClientTime() + delay;
    queued->m_deltaTime = deltaTime;
    queued->m_command = command;
    queued->m_value = value;
    PushCommand(queued);
}

void CSoundControllerImp::ClearCommands(CSoundPatch* patch) {
    bool removed = false;
    // Walking from the end lets the last entry fill each gap: that entry has already been checked,
    // so none is missed.
    for (int32_t i = m_commands.Count() - 1; i >= 0; --i) {
        if (m_commands[i]->m_pPatch != patch) continue;
        FreeCommand(m_commands[i]);
        m_commands[i] = m_commands[m_commands.Count() - 1];
        m_commands.RemoveAt(m_commands.Count() - 1);
        removed = true;
    }
    // Filling gaps breaks the heap order, and Tick looks only at the head. The heap is rebuilt
    // once after all removals.
    if (removed) std::make_heap(m_commands.begin(), m_commands.end(), LaterFirst);
}

int32_t CSoundControllerImp::CommandCount(const CSoundPatch* patch) const {
    int32_t count = 0;
    for (const SoundCommand_t* command : m_commands)
        if (command->m_pPatch == patch) ++count;
    return count;
}

// The index follows the heap's storage, not the order in which commands run. Outside the range the
// answer is null.
const SoundCommand_t* CSoundControllerImp::CommandAt(int32_t storageIndex) const {
    return storageIndex >= 0 && storageIndex < m_commands.Count() ? m_commands[storageIndex] : nullptr;
}

// The saved command carries its absolute time, so no delay is added here. The patch pointer is not
// part of the record and has to be supplied.
void CSoundControllerImp::AddRestoredCommand(CSoundPatch* patch, const SoundCommand_t& saved) {
    void* block = CommandPool().Alloc();
    if (!block) return;
    SoundCommand_t* command = new (block) SoundCommand_t(saved);
    command->m_pPatch = patch;
    PushCommand(command);
}

// Expects a command already taken out of the queue by PopCommand and leaves freeing it to the
// caller. A command without a patch, or of an unknown kind, does nothing.
void CSoundControllerImp::ExecuteCommand(SoundCommand_t* command) {
    CSoundPatch* patch = command->m_pPatch;
    if (!patch) return;
    switch (command->m_command) {
        case SOUNDCTRL_CHANGE_VOLUME:
            patch->m_flags |= kSoundPatchVolumeChanged;
            patch->m_volume.SetTarget(std::min(command->m_value, 1.0f), command->m_deltaTime);
            break;
        case SOUNDCTRL_CHANGE_PITCH:
            patch->m_flags |= kSoundPatchPitchChanged;
            patch->m_pitch.SetTarget(command->m_value, command->m_deltaTime);
            break;
        case SOUNDCTRL_STOP:
            // A stop only silences: the patch stays allocated and its later commands stay queued.
            StopPatchSound(patch);
            break;
        case SOUNDCTRL_DESTROY: {
            // The patch's later commands would otherwise run on freed memory.
            ClearCommands(patch);
            StopPatchSound(patch);
            RemoveFromSoundList(patch);
            FreePatch(patch);
            // The patch has just been freed, so the command must not keep pointing to it.
            command->m_pPatch = nullptr;
            break;
        }
        default:
            break;
    }
}

// ---- Patch management ------------------------------------------------------

void CSoundControllerImp::ChangePitch(CSoundPatch* patch, float pitch, float deltaTime) {
    if (!patch) return;
    patch->m_flags |= kSoundPatchPitchChanged;
    patch->m_pitch.SetTarget(pitch, deltaTime);
}

void CSoundControllerImp::ChangeVolume(CSoundPatch* patch, float volume, float deltaTime) {
    if (!patch) return;
    patch->m_flags |= kSoundPatchVolumeChanged;
    patch->m_volume.SetTarget(std::min(volume, 1.0f), deltaTime);
}

// With destroyOnFadeout and a zero time the patch is gone when this returns. With a longer time it
// lives until Tick runs the queued destroy; without destroyOnFadeout it is only stopped and its
// owner keeps it. The minimum envelope rate can bring silence early: 0.5 faded over 10 s is silent
// after 5 s, but the end still comes at 10 s.
void CSoundControllerImp::FadeOut(CSoundPatch* patch, float deltaTime, bool destroyOnFadeout) {
    if (!patch) return;
    if (destroyOnFadeout && deltaTime == 0.0f) {
        DestroyPatch(patch);
        return;
    }
    patch->m_flags |= kSoundPatchVolumeChanged;
    patch->m_volume.SetTarget(0.0f, deltaTime);
    if (destroyOnFadeout)
        QueueCommand(patch, deltaTime, SOUNDCTRL_DESTROY, 0.0f, 0.0f);
    else
        patch->m_shutdownTime = EffectsClientTime() + deltaTime;
}

float CSoundControllerImp::GetPitch(CSoundPatch* patch) { return patch ? patch->m_pitch.m_current : 0.0f; }

float CSoundControllerImp::GetVolume(CSoundPatch* patch) { return patch ? patch->m_volume.m_current : 0.0f; }

float CSoundControllerImp::PlayEnvelopeDescription(CSoundPatch* patch, int32_t command,
                                                   envelopeDescription_t* description) {
    // Returns before PlayEnvelope is reached, so a null description leaves the patch's queued
    // commands as they were.
    if (!description) return 0.0f;
    return PlayEnvelope(patch, command, description->pEnvelope, description->nNumPoints);
}

// Queues one command per point, each starting when the one before it ends, and returns the total
// length. Durations of 0.5, -1 and 2 start at 0, 0.5 and 1.0 and return 3.0, since a -1 repeats
// the previous value. Earlier commands of the patch are dropped even when there are no points.
float CSoundControllerImp::PlayEnvelope(CSoundPatch* patch, int32_t command, envelopePoint_t* points,
                                        int32_t count) {
    ClearCommands(patch);
    float time = 0.0f;
    float amplitude = 0.0f;
    float duration = 0.0f;
    for (int32_t i = 0; points && i < count; ++i) {
        const envelopePoint_t& point = points[i];
        // Only a pair with both ends at -1 means "keep the last value". On the first point there
        // is none, so a message is printed and zero is used.
        if (point.amplitudeMin != -1.0f || point.amplitudeMax != -1.0f) {
            amplitude = EngineRandomFloat(point.amplitudeMin, point.amplitudeMax);
        } else if (i == 0) {
            Msg("Invalid starting amplitude value in envelope!  (Cannot be -1)\n");
        }
        if (point.durationMin != -1.0f || point.durationMax != -1.0f) {
            duration = EngineRandomFloat(point.durationMin, point.durationMax);
        } else if (i == 0) {
            Msg("Invalid starting duration value in envelope! (Cannot be -1)\n");
        }
        QueueCommand(patch, time, command, duration, amplitude);
        time += duration;
    }
    return time;
}

// A patch that accepts the new player is sent again to that player alone, at its present volume,
// so the others do not hear it restart. No caption goes out.
void CSoundControllerImp::AddPlayerToPatches(C_BasePlayer* player) {
    for (int32_t i = m_soundList.Count() - 1; i >= 0; --i) {
        CSoundPatch* patch = m_soundList[i];
        if (!patch->m_Filter.IsFilled() || !patch->m_Filter.AddPlayer(player)) continue;
        CSingleUserRecipientFilter single(player);
        EmitPatch(patch, single, patch->m_baseFlags | kSoundFlagChangeVolume, 0.0f, false);
    }
}

const char* CSoundControllerImp::GetSoundName(CSoundPatch* patch) {
    return patch ? patch->m_iszSoundName : nullptr;
}

void CSoundControllerImp::SetCaptionDuration(CSoundPatch* patch, float seconds) {
    if (patch) patch->m_flCloseCaptionDuration = seconds;
}

void CSoundControllerImp::Shutdown() {
    // Empties the list and the queue first, so the pools below are not cleared while commands
    // still use them.
    ResetAll();
    m_soundList.ClearAndFree();
    m_commands.ClearAndFree();
    // Patches still held by their owners keep the pool.
    if (g_LivePatches == 0) PatchPool().Clear();
    CommandPool().Clear();
}

// Stops the sounds and forgets the patches without freeing them, because their owners still hold
// the pointers. Commands are freed, as the controller owns them.
void CSoundControllerImp::ResetAll() {
    for (CSoundPatch* patch : m_soundList) StopPatchSound(patch);
    m_soundList.RemoveAll();
    for (SoundCommand_t* command : m_commands) FreeCommand(command);
    m_commands.RemoveAll();
}

// ---- Tick --------------------------------------------------------------------

bool CSoundControllerImp::UpdatePatch(CSoundPatch* patch, float now, float dt) {
    // Zero means that no end is set. The comparison is strict, so a patch is not stopped at the
    // exact moment its fade ends but at the first tick after it.
    if (patch->m_shutdownTime != 0.0f && patch->m_shutdownTime < now) {
        StopPatchSound(patch);
        return false;
    }
    if (patch->m_hEnt.IsUnresolved()) {
        DevWarning("CSoundPatch::Update:  Removing CSoundPatch (%s) with NULL EHandle\n",
                   patch->m_iszSoundName ? patch->m_iszSoundName : "");
        return false;
    }
    // The envelope is asked before it moves: once moved, a glide that has just arrived looks
    // finished and its last value would not be sent.
    if (patch->m_pitch.ShouldUpdate()) {
        patch->m_pitch.Advance(dt);
        patch->m_flags |= kSoundPatchPitchChanged;
    } else {
        patch->m_flags &= ~kSoundPatchPitchChanged;
    }
    if (patch->m_volume.ShouldUpdate()) {
        patch->m_volume.Advance(dt);
        patch->m_flags |= kSoundPatchVolumeChanged;
    } else {
        patch->m_flags &= ~kSoundPatchVolumeChanged;
    }
    // With nothing changed, or no filled filter, the patch stays listed and costs no request.
    if (!patch->m_flags || !patch->m_Filter.IsFilled()) return true;
    // A pitch change alone also carries the volume flag, so the request is marked as a change of
    // volume in either case.
    patch->m_flags |= kSoundPatchVolumeChanged;
    EmitPatch(patch, patch->m_Filter, patch->m_flags, 0.0f, false);
    patch->m_flags = 0;
    return true;
}

void CSoundControllerImp::Tick() {
    const float now = EffectsClientTime();
    // A clock that went backwards gives a step of zero rather than a negative one, which would
    // move envelopes away from their targets.
    const float dt = std::max(0.0f, now - m_flLastTime);
    m_flLastTime = now;

    // Commands run before the envelopes, so a change due now already moves in this tick and a
    // destroyed patch has left the list before the loop below. Each pass looks at the head again
    // because a command may have removed others.
    while (m_commands.Count() > 0 && m_commands[0]->m_time <= now) {
        SoundCommand_t* command = PopCommand();
        ExecuteCommand(command);
        FreeCommand(command);
    }

    for (int32_t i = m_soundList.Count() - 1; i >= 0; --i) {
        CSoundPatch* patch = m_soundList[i];
        if (UpdatePatch(patch, now, dt)) continue;
        patch->m_shutdownTime = 0.0f;
        // The last entry moves into the gap. Going backwards, it has already been updated in this
        // tick, so it is neither skipped nor advanced twice.
        m_soundList[i] = m_soundList[m_soundList.Count() - 1];
        m_soundList.RemoveAt(m_soundList.Count() - 1);
    }
}

// The engine has to be told again about sounds that were playing when the game was saved. Both
// change flags go along so that volume and pitch match the restored envelopes. A patch whose
// entity is lost is passed over here, and UpdatePatch deals with it.
void CSoundControllerImp::OnGameRestored() {
    for (int32_t i = m_soundList.Count() - 1; i >= 0; --i) {
        CSoundPatch* patch = m_soundList[i];
        if (!patch->IsPlaying() || !patch->m_Filter.IsFilled()) continue;
        if (patch->m_hEnt.IsUnresolved()) {
            DevWarning(
                "CSoundPatch::ResumeSound: Lost EHAndle on restore - destroy the sound patch in your "
                "entity's "
                "StopLoopingSounds! (%s)\n",
                patch->m_iszSoundName ? patch->m_iszSoundName : "");
            continue;
        }
        EmitPatch(patch, patch->m_Filter, patch->m_baseFlags | kSoundFlagChangeVolume | kSoundFlagChangePitch,
                  0.0f, false);
    }
}

// ---- Saved patches -------------------------------------------------------------

bool CClassPtrSaveRestoreOps::IsEmpty(const SaveRestoreFieldInfo& fieldInfo) {
    void* const* pointers = static_cast<void* const*>(fieldInfo.pField);
    const int32_t count = fieldInfo.pTypeDesc ? fieldInfo.pTypeDesc->m_nCount : 1;
    for (int32_t i = 0; i < count; ++i)
        if (pointers[i]) return false;
    return true;
}

// Clears the pointers only. The objects they pointed to are not freed.
void CClassPtrSaveRestoreOps::MakeEmpty(const SaveRestoreFieldInfo& fieldInfo) {
    void** pointers = static_cast<void**>(fieldInfo.pField);
    const int32_t count = fieldInfo.pTypeDesc ? fieldInfo.pTypeDesc->m_nCount : 1;
    for (int32_t i = 0; i < count; ++i) pointers[i] = nullptr;
}

// Writes two blocks per pointer: the patch record, then the number of its commands followed by one
// nested block for each. Restore opens them in the same order, so both blocks are written even for
// a null pointer, with an empty record and a count of 0.
void CSoundPatchSaveRestoreOps::Save(const SaveRestoreFieldInfo& fieldInfo, ISave* save) {
    CSoundPatch** patches = static_cast<CSoundPatch**>(fieldInfo.pField);
    const int32_t count = fieldInfo.pTypeDesc ? fieldInfo.pTypeDesc->m_nCount : 1;
    for (int32_t e = 0; e < count; ++e) {
        CSoundPatch* patch = patches[e];
        save->StartBlock();
        if (patch) save->WriteAll(patch, CSoundPatch::GetDataDesc());
        save->EndBlock();

        save->StartBlock();
        int32_t queued = patch ? g_SoundController.CommandCount(patch) : 0;
        save->WriteInt(&queued);
        // The order of writing does not matter, because Restore pushes each command into the heap
        // by its time. The filter here must match the one in CommandCount, or the count would
        // disagree with the blocks that follow.
        for (int32_t i = g_SoundController.QueueStorageCount() - 1; patch && i >= 0; --i) {
            const SoundCommand_t* command = g_SoundController.CommandAt(i);
            if (!command || command->m_pPatch != patch) continue;
            save->StartBlock();
            save->WriteAll(const_cast<SoundCommand_t*>(command), SoundCommand_t::GetDataDesc());
            save->EndBlock();
        }
        save->EndBlock();
    }
}

void CSoundPatchSaveRestoreOps::Restore(const SaveRestoreFieldInfo& fieldInfo, IRestore* restore) {
    CSoundPatch** patches = static_cast<CSoundPatch**>(fieldInfo.pField);
    const int32_t count = fieldInfo.pTypeDesc ? fieldInfo.pTypeDesc->m_nCount : 1;
    for (int32_t e = 0; e < count; ++e) {
        CSoundPatch* patch = g_SoundController.AllocRestoredPatch();
        SaveRestoreRecordHeader_t header{};
        restore->OpenBlock(&header);
        // The patch counts as read only if the pool gave a block, the record is not empty and the
        // read succeeded. Otherwise it joins no list and takes no commands.
        const bool read = patch && header.size > 0 && restore->ReadAll(patch, CSoundPatch::GetDataDesc());
        restore->EndBlock();

        SaveRestoreRecordHeader_t commandsHeader{};
        restore->OpenBlock(&commandsHeader);
        // Only a patch that was playing goes back into the list and gets its commands; those of an
        // idle patch are left unread.
        if (read && patch->IsPlaying()) {
            g_SoundController.AddToSoundList(patch);
            // The count is the save's: no more commands than the block can
            // hold are read.
            const int32_t blockBytes = commandsHeader.size;
            const int32_t queued = blockBytes >= 4 ? restore->ReadInt() : 0;
            // The 4 bytes are the count itself; the rest is divided by the smallest size of a
            // command. A count that is negative or too large drops all commands, while the patch
            // stays in the list.
            const int32_t fit = (blockBytes - 4) / kMinSavedCommandBytes;
            if (queued < 0 || queued > fit) {
                Warning("Saved sound patch claims %d commands in a block of %d bytes\n", queued, blockBytes);
            } else {
                for (int32_t i = 0; i < queued; ++i) {
                    SoundCommand_t command;
                    restore->StartBlock();
                    restore->ReadAll(&command, SoundCommand_t::GetDataDesc());
                    restore->EndBlock();
                    g_SoundController.AddRestoredCommand(patch, command);
                }
            }
        }
        restore->EndBlock();
        // A save naming the field twice would otherwise leave the first
        // restored patch playing in the sound list with nothing to stop it.
        if (patches[e] && patches[e] != patch && g_SoundController.InSoundList(patches[e]))
            g_SoundController.DestroyPatch(patches[e]);
        patches[e] = patch;
    }
}

ISaveRestoreOps* Get_SoundPatchSaveRestoreOps() {
    static CSoundPatchSaveRestoreOps s_ops;
    return &s_ops;
}

// ---- Sound levels by name ------------------------------------------------------

namespace {

struct SoundLevelName {
    const char* name;
    int32_t level;
};

// Searched in this order.
constexpr SoundLevelName kSoundLevels[] = {
    {"SNDLVL_NONE", 0},    {"SNDLVL_20dB", 20},   {"SNDLVL_25dB", 25},     {"SNDLVL_30dB", 30},
    {"SNDLVL_35dB", 35},   {"SNDLVL_40dB", 40},   {"SNDLVL_45dB", 45},     {"SNDLVL_50dB", 50},
    {"SNDLVL_55dB", 55},   {"SNDLVL_IDLE", 60},   {"SNDLVL_TALKING", 80},  {"SNDLVL_60dB", 60},
    {"SNDLVL_65dB", 65},   {"SNDLVL_STATIC", 66}, {"SNDLVL_70dB", 70},     {"SNDLVL_NORM", 75},
    {"SNDLVL_75dB", 75},   {"SNDLVL_80dB", 80},   {"SNDLVL_85dB", 85},     {"SNDLVL_90dB", 90},
    {"SNDLVL_95dB", 95},   {"SNDLVL_100dB", 100}, {"SNDLVL_105dB", 105},   {"SNDLVL_110dB", 110},
    {"SNDLVL_120dB", 120}, {"SNDLVL_130dB", 130}, {"SNDLVL_GUNFIRE", 140}, {"SNDLVL_140dB", 140},
    {"SNDLVL_150dB", 150}, {"SNDLVL_180dB", 180},
};
constexpr char kLevelPrefix[] = "SNDLVL_";
// Without the terminating zero, so it is 7 and points just past the underscore.
constexpr int32_t kLevelPrefixLength = static_cast<int32_t>(sizeof kLevelPrefix - 1);
constexpr int32_t kMaxNumberedLevel = 180;

}  // namespace

// Tries the table first, ignoring letter case, then a number after the prefix. "SNDLVL_92dB" is
// not in the table, so 9 and 2 are read, the "d" ends the loop and the result is 92. A null name
// gives the default without a message, any other unknown name with one.
int32_t TextToSoundLevel(const char* name) {
    if (!name) return kDefaultSoundLevel;
    for (const SoundLevelName& entry : kSoundLevels)
        if (V_CompareNoCase(name, entry.name) == 0) return entry.level;
    if (V_CompareNoCaseN(name, kLevelPrefix, kLevelPrefixLength) == 0) {
        // Leading digits only, and never more than fit the range.
        int32_t level = 0;
        int32_t digits = 0;
        for (const char* c = name + kLevelPrefixLength; *c >= '0' && *c <= '9' && level <= kMaxNumberedLevel;
             ++c) {
            level = level * 10 + (*c - '0');
            ++digits;
        }
        // "SNDLVL_1234" stops at 1234, past the limit, and falls through to the default; checking
        // the limit before each digit also keeps long numbers from overflowing. "SNDLVL_0" is
        // refused too, so level 0 is reached only through "SNDLVL_NONE".
        if (digits > 0 && level >= 1 && level <= kMaxNumberedLevel) return level;
    }
    DevMsg("CSonnet:  Unknown sound level %s\n", name);
    return kDefaultSoundLevel;
}

int32_t SoundLevel_FromText(const char* name) { return TextToSoundLevel(name); }
