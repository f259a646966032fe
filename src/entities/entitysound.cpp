#include "entities/entitysound.h"

#include "effects/recipientfilter.h"
#include "engine/enginesound.h"
#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "lattice/strtools.h"

void CBaseEntity::EmitSoundToFilter(C_RecipientFilter& filter, int32_t entityIndex, const char* soundName,
                                    const Vector* origin, float, float* duration) {
    EmitSoundParams_t params;
    params.m_pSoundName = soundName;
    params.m_pOrigin = origin;
    params.m_pflSoundDuration = duration;
    EmitSoundWithParams(filter, entityIndex, params);
}

void CBaseEntity::EmitSoundWithParams(C_RecipientFilter& filter, int32_t entityIndex,
                                      const EmitSoundParams_t& params) {
    if (!g_pEngineSound || !params.m_pSoundName) return;
    int32_t recipients[C_RecipientFilter::kMaxRecipients];
    const int32_t count = filter.GetRecipientCount();
    for (int32_t i = 0; i < count; ++i) recipients[i] = filter.GetRecipientIndex(i);
    g_pEngineSound->EmitSound(recipients, count, entityIndex, params.m_nChannel, params.m_pSoundName,
                              params.m_flVolume, params.m_SoundLevel, params.m_nFlags, params.m_nPitch,
                              params.m_pOrigin);
}

// Until scripts resolve through the sound emitter a script name plays as
// the wave of that name with the record's defaults.
bool C_BaseEntity::GetParametersForSound(const char* soundName, SoundParams_t& params, const char*) {
    if (!soundName || !soundName[0]) return false;
    params = SoundParams_t{};
    V_CopyN(params.soundname, soundName, sizeof params.soundname);
    return true;
}

void C_BaseEntity::StopSound(int32_t, const char*) {}

int32_t C_BaseEntity::CacheScriptSound(const char* soundName) {
    return g_pSoundEmitter && soundName ? g_pSoundEmitter->GetSoundIndex(soundName) : -1;
}
