#include "entities/sonnet.h"

#include "effects/recipientfilter.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/entitysound.h"
#include "frame/engineinterfaces.h"
#include "lattice/strtools.h"

namespace {

CSonnet g_Sonnet;

// Change requests alter a sound already playing.
constexpr int32_t kChangeVolume = 0x1;
constexpr int32_t kChangePitch = 0x2;

void PlayToEngine(C_RecipientFilter& filter, int32_t entityIndex, int32_t channel, const char* wave,
                  float volume, int32_t soundLevel, int32_t flags, int32_t pitch, const Vector* origin,
                  float startTime) {
    int32_t recipients[C_RecipientFilter::kMaxRecipients];
    const int32_t count = filter.GetRecipientCount();
    for (int32_t i = 0; i < count; ++i) recipients[i] = filter.GetRecipientIndex(i);
    g_pEngineSound->EmitSound(recipients, count, entityIndex, channel, wave, volume, soundLevel, flags, pitch,
                              origin, startTime);
}

int32_t GenderOfEntity(int32_t entityIndex) {
    C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(entityIndex);
    if (!entity || !g_pModelInfo) return 0;
    return g_pSoundEmitter->GetActorGender(g_pModelInfo->GetModelName(entity->GetModel()));
}

}  // namespace

bool CSonnet::Connect(CreateInterfaceFn) { return true; }

bool CSonnet::IsRawWave(const char* name) {
    if (!name) return false;
    return name[0] == '!' || V_FindNoCase(name, ".wav") || V_FindNoCase(name, ".mp3");
}

void CSonnet::EmitSound(C_RecipientFilter& filter, int32_t entityIndex, const EmitSoundParams_t& params) {
    if (!params.m_pSoundName || !g_pEngineSound) return;
    if (IsRawWave(params.m_pSoundName)) {
        PlayToEngine(filter, entityIndex, params.m_nChannel, params.m_pSoundName, params.m_flVolume,
                     params.m_SoundLevel, params.m_nFlags, params.m_nPitch, params.m_pOrigin,
                     params.m_flSoundTime);
        if (params.m_pflSoundDuration)
            *params.m_pflSoundDuration = g_pEngineSound->GetSoundDuration(params.m_pSoundName);
        return;
    }
    if (!g_pSoundEmitter) return;
    int32_t handle = params.m_hSoundScriptHandle;
    if (handle == -1) handle = g_pSoundEmitter->GetSoundIndex(params.m_pSoundName);
    if (handle == -1) return;
    EmitSoundByHandle(filter, entityIndex, params, handle);
}

void CSonnet::EmitSoundByHandle(C_RecipientFilter& filter, int32_t entityIndex,
                                const EmitSoundParams_t& params, int32_t& handle) {
    if (!params.m_pSoundName || !g_pEngineSound || !g_pSoundEmitter) return;
    SoundParams_t script;
    if (!g_pSoundEmitter->GetParametersForSoundByHandle(params.m_pSoundName, handle, script,
                                                        GenderOfEntity(entityIndex), true))
        return;
    script.soundname[sizeof script.soundname - 1] = '\0';
    if (!script.soundname[0]) return;
    if (params.m_nFlags & kChangePitch) script.pitch = params.m_nPitch;
    if (params.m_nFlags & kChangeVolume) script.volume = params.m_flVolume;
    float startTime = params.m_flSoundTime;
    if (startTime == 0.0f && script.delay_msec != 0 && g_pGlobals)
        startTime = g_pGlobals->curtime + static_cast<float>(script.delay_msec) * 0.001f;
    PlayToEngine(filter, entityIndex, script.channel, script.soundname, script.volume, script.soundlevel,
                 params.m_nFlags, script.pitch, params.m_pOrigin, startTime);
    if (params.m_pflSoundDuration)
        *params.m_pflSoundDuration = g_pEngineSound->GetSoundDuration(script.soundname);
}

void CSonnet::StopSound(int32_t entityIndex, int32_t channel, const char* sample) {
    if (!sample) return;
    if (IsRawWave(sample)) {
        if (g_pEngineSound) g_pEngineSound->StopSound(entityIndex, channel, sample);
        return;
    }
    int32_t handle = -1;
    StopSoundByHandle(entityIndex, sample, handle);
}

void CSonnet::StopSoundByHandle(int32_t entityIndex, const char* scriptName, int32_t& handle) {
    if (!scriptName || !g_pSoundEmitter || !g_pEngineSound) return;
    if (handle == -1) handle = g_pSoundEmitter->GetSoundIndex(scriptName);
    if (handle == -1) return;
    const int32_t channel = g_pSoundEmitter->GetEntryChannel(handle);
    if (channel == -1) return;
    const int32_t waves = g_pSoundEmitter->GetEntryWaveCount(handle);
    for (int32_t i = 0; i < waves; ++i) {
        const char* wave = g_pSoundEmitter->GetEntryWaveName(handle, i);
        if (wave) g_pEngineSound->StopSound(entityIndex, channel, wave);
    }
}

CSonnet* Get_SonnetSystem() { return &g_Sonnet; }

void Sonnet_StopSound(int32_t entityIndex, int32_t channel, const char* name) {
    Get_SonnetSystem()->StopSound(entityIndex, channel, name);
}
