/*
 * Gives movement code its way to the entity list, the sound calls and the engine's notify lines,
 * and keeps the list of touches. The one static object publishes itself through g_pMoveHelper when
 * it is constructed. Touches gather in RecordTouch until ClearTouches empties the list;
 * ApplyTouches does nothing with them here.
 */
#include "frame/movehelper.h"

#include <cstdarg>
#include <cstdio>

#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginesound.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"

IMoveHelper* g_pMoveHelper = nullptr;

namespace {
// Made before anything of the module runs, gone with the module.
CMoveHelperClient g_MoveHelperClient;
}  // namespace

CMoveHelperClient::CMoveHelperClient() { g_pMoveHelper = this; }

CMoveHelperClient::~CMoveHelperClient() {
    // Leaves the pointer alone if another helper has taken the place since.
    if (g_pMoveHelper == this) g_pMoveHelper = nullptr;
    m_Touches.ClearAndFree();
}

const char* CMoveHelperClient::GetEntityName(EHandle) { return ""; }

void CMoveHelperClient::ClearTouches() { m_Touches.RemoveAll(); }

bool CMoveHelperClient::RecordTouch(const TraceResult& trace, const Vector& velocity) {
    for (int32_t i = 0; i < m_Touches.Count(); ++i) {
        // One record per entity: a second touch of the same entity is dropped, so the first
        // velocity and trace stay until ClearTouches.
        if (m_Touches[i].trace.entity == trace.entity) return false;
    }
    MoveTouchRecord record;
    record.velocity = velocity;
    record.trace = trace;
    m_Touches.Append(record);
    return true;
}

void CMoveHelperClient::ApplyTouches() {}

void CMoveHelperClient::PrintOnNotifyLine(int32_t line, const char* format, ...) {
    char text[8192];
    va_list args;
    va_start(args, format);
    // Cuts the text at 8191 characters and still terminates it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    if (g_pEngineClient) g_pEngineClient->Con_NPrintf(line, "%s", text);
}

void CMoveHelperClient::PlayMoveSound(const Vector& origin, const char* soundName) {
    if (!soundName) return;
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, -1, soundName, &origin, 0.0f, nullptr);
}

void CMoveHelperClient::PlayMoveSample(const Vector& origin, int32_t channel, const char* sample,
                                       float volume, int32_t soundLevel, int32_t flags, int32_t pitch) {
    if (!sample) return;
    // The index only matters for the precache the lookup makes.
    if (g_pSoundEmitter) g_pSoundEmitter->GetSoundIndex(sample);
    EmitSoundParams_t params;
    params.m_nChannel = channel;
    params.m_flVolume = volume;
    params.m_SoundLevel = soundLevel;
    params.m_nFlags = flags;
    params.m_nPitch = pitch;
    params.m_pOrigin = &origin;
    params.m_pSoundName = sample;
    params.m_nSpeakerEntity = -1;
    params.m_pflSoundDuration = nullptr;
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundWithParams(filter, -1, params);
}

void CMoveHelperClient::PlayEventHook(int32_t) {}

bool CMoveHelperClient::ApplyFallDamage() { return true; }

void CMoveHelperClient::AnimatePlayer(int32_t) {}

IPhysicsSurfaceProps* CMoveHelperClient::GetSurfaceTable() { return g_pPhysicsSurfaceProps; }

bool CMoveHelperClient::IsWorldHandle(EHandle handle) {
    C_BaseEntity* world = ClientEntityList().BaseEntityAtIndex(0);
    // Without a world entity in the list, an invalid handle is the one that counts as the world.
    if (!world) return !handle.IsValid();
    return handle == world->GetOwnHandle();
}
