/*
 * Turns the entity sound calls into requests to the system that Get_SonnetSystem returns. The emit
 * calls pack their arguments into an EmitSoundParams_t, or pass on the caller's, and open the
 * profiling scope before handing over. The lookups ask g_pSoundEmitter directly and answer -1 or
 * false while it is missing or the name is null. StopSound needs both: the emitter to find the
 * script's index, then the system to stop it.
 */
#include "entities/entitysound.h"

#include "effects/recipientfilter.h"
#include "engine/enginesound.h"
#include "entities/c_baseentity.h"
#include "entities/sonnet.h"
#include "frame/engineinterfaces.h"
#include "plinth/profile.h"

namespace {
constexpr const char* kEmitScope = "CBaseEntity::EmitSound";
// The level the entity's own sounds are heard at when the filter is made;
// the client's filter holds the local player whatever it is.
constexpr int32_t kNormalSoundLevel = 75;
}  // namespace

void CBaseEntity::EmitSoundToFilter(IRecipientFilter& filter, int32_t entityIndex, const char* soundName,
                                    const Vector* origin, float startTime, float* duration) {
    // Starting at -1 has the script name resolved during this call; the index found is then
    // discarded. Callers that repeat a sound can keep their own handle and use EmitSoundByHandle.
    int32_t handle = -1;
    EmitSoundByHandle(filter, entityIndex, soundName, handle, origin, startTime, duration);
}

void CBaseEntity::EmitSoundByHandle(IRecipientFilter& filter, int32_t entityIndex, const char* soundName,
                                    int32_t& handle, const Vector* origin, float startTime, float* duration) {
    PROFILE_SCOPE(kEmitScope, kEmitScope);
    // The record only borrows the name, origin and duration pointers, so they must stay valid for
    // the call. The script index travels beside it as a reference, and the record's own
    // m_hSoundScriptHandle stays at -1.
    EmitSoundParams_t params;
    params.m_pSoundName = soundName;
    params.m_pOrigin = origin;
    params.m_flSoundTime = startTime;
    params.m_pflSoundDuration = duration;
    Get_SonnetSystem()->EmitSoundByHandle(filter, entityIndex, params, handle);
}

void CBaseEntity::EmitSoundWithParams(IRecipientFilter& filter, int32_t entityIndex,
                                      const EmitSoundParams_t& params) {
    PROFILE_SCOPE(kEmitScope, kEmitScope);
    Get_SonnetSystem()->EmitSound(filter, entityIndex, params);
}

// A null entity makes no sound and leaves the duration unwritten. The origin is left null, which
// places the sound at the entity.
void CBaseEntity::EmitSound(C_BaseEntity* entity, const char* soundName, float startTime, float* duration) {
    if (!entity) return;
    PROFILE_SCOPE(kEmitScope, kEmitScope);
    CPASAttenuationFilter filter(entity, kNormalSoundLevel);
    EmitSoundParams_t params;
    params.m_pSoundName = soundName;
    params.m_flSoundTime = startTime;
    params.m_pflSoundDuration = duration;
    params.m_bWarnOnDirectWaveReference = true;
    Get_SonnetSystem()->EmitSound(filter, entity->GetEntityIndex(), params);
}

void C_BaseEntity::EmitSound(const char* soundName, float startTime, float* duration) {
    CBaseEntity::EmitSound(this, soundName, startTime, duration);
}

void C_BaseEntity::StopSound(int32_t entityIndex, const char* scriptName) {
    // Without the emitter the name cannot be turned into an index, so nothing is stopped.
    if (!g_pSoundEmitter || !scriptName) return;
    int32_t handle = g_pSoundEmitter->GetSoundIndex(scriptName);
    Get_SonnetSystem()->StopSoundByHandle(entityIndex, scriptName, handle);
}

// Needs no script lookup, so unlike StopSound it does not depend on g_pSoundEmitter.
void C_BaseEntity::StopSoundOnChannel(int32_t entityIndex, int32_t channel, const char* sample) {
    Get_SonnetSystem()->StopSound(entityIndex, channel, sample);
}

void C_BaseEntity::StopOwnSound(const char* scriptName) {
    int32_t entityIndex = index;
    // An entity whose index is -1 is named by its slot in the entity list instead. A handle word
    // of 14388, serial 3 and slot 2100, gives 14388 & 4095 = 2100. Sounds must be started under
    // the same number for this to stop them.
    if (entityIndex == -1) entityIndex = GetOwnHandle().GetEntryIndex();
    StopSound(entityIndex, scriptName);
}

int32_t C_BaseEntity::CacheScriptSound(const char* soundName) {
    if (!g_pSoundEmitter || !soundName) return -1;
    return g_pSoundEmitter->GetSoundIndex(soundName);
}

bool C_BaseEntity::GetParametersForSound(const char* soundName, SoundParams_t& params,
                                         const char* actorModel) {
    if (!g_pSoundEmitter || !soundName) return false;
    // The actor's model determines the gender, which has to be known before the lookup because it
    // is one of its inputs.
    const int32_t gender = g_pSoundEmitter->GetActorGender(actorModel);
    return g_pSoundEmitter->GetParametersForSound(soundName, params, gender, false);
}

// Works like GetParametersForSound but passes the caller's handle along by reference. On the early
// false return both the handle and params are left as they were.
bool C_BaseEntity::GetParametersForSoundByHandle(const char* soundName, int32_t& handle,
                                                 SoundParams_t& params, const char* actorModel) {
    if (!g_pSoundEmitter || !soundName) return false;
    const int32_t gender = g_pSoundEmitter->GetActorGender(actorModel);
    return g_pSoundEmitter->GetParametersForSoundEx(soundName, handle, params, gender, false);
}

// Whether the speaker is a player is worked out here from the entity index, so callers do not
// supply it.
void C_BaseEntity::EmitCloseCaption(IRecipientFilter& filter, int32_t entityIndex, const char* token,
                                    const CUtlVector<Vector>& origins, float duration, bool warnIfMissing) {
    Get_SonnetSystem()->EmitCloseCaption(filter, entityIndex, Sonnet_IsFromPlayer(entityIndex), token,
                                         origins, duration, warnIfMissing);
}
