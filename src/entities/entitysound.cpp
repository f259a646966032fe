#include "entities/entitysound.h"

#include "effects/recipientfilter.h"
#include "engine/enginesound.h"
#include "frame/engineinterfaces.h"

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
