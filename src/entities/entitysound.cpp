#include "entities/entitysound.h"

#include "engine/enginesound.h"
#include "entities/c_baseentity.h"
#include "entities/sonnet.h"
#include "frame/engineinterfaces.h"
#include "plinth/profile.h"

namespace {
constexpr const char* kEmitScope = "CBaseEntity::EmitSound";
}

void CBaseEntity::EmitSoundToFilter(C_RecipientFilter& filter, int32_t entityIndex, const char* soundName,
                                    const Vector* origin, float startTime, float* duration) {
    PROFILE_SCOPE(kEmitScope, kEmitScope);
    EmitSoundParams_t params;
    params.m_pSoundName = soundName;
    params.m_pOrigin = origin;
    params.m_flSoundTime = startTime;
    params.m_pflSoundDuration = duration;
    int32_t handle = -1;
    Get_SonnetSystem()->EmitSoundByHandle(filter, entityIndex, params, handle);
}

void CBaseEntity::EmitSoundWithParams(C_RecipientFilter& filter, int32_t entityIndex,
                                      const EmitSoundParams_t& params) {
    PROFILE_SCOPE(kEmitScope, kEmitScope);
    Get_SonnetSystem()->EmitSound(filter, entityIndex, params);
}

void C_BaseEntity::StopSound(int32_t entityIndex, const char* scriptName) {
    int32_t handle = -1;
    Get_SonnetSystem()->StopSoundByHandle(entityIndex, scriptName, handle);
}

int32_t C_BaseEntity::CacheScriptSound(const char* soundName) {
    if (!g_pSoundEmitter || !soundName) return -1;
    return g_pSoundEmitter->GetSoundIndex(soundName);
}

bool C_BaseEntity::GetParametersForSound(const char* soundName, SoundParams_t& params,
                                         const char* actorModel) {
    if (!g_pSoundEmitter || !soundName) return false;
    const int32_t gender = g_pSoundEmitter->GetActorGender(actorModel);
    return g_pSoundEmitter->GetParametersForSound(soundName, params, gender, false);
}
