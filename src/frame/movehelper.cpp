#include "frame/movehelper.h"

#include <cstdarg>
#include <cstdio>

#include "engine/engineclient.h"
#include "entities/c_baseentity.h"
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
    if (g_pMoveHelper == this) g_pMoveHelper = nullptr;
    m_Touches.ClearAndFree();
}

const char* CMoveHelperClient::GetEntityName(EHandle) { return ""; }

void CMoveHelperClient::ClearTouches() { m_Touches.RemoveAll(); }

bool CMoveHelperClient::RecordTouch(const TraceResult& trace, const Vector& velocity) {
    for (int32_t i = 0; i < m_Touches.Count(); ++i) {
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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_pEngineClient) g_pEngineClient->Con_NPrintf(line, "%s", text);
}

void CMoveHelperClient::PlayMoveSound(const Vector&, const char*) {}

void CMoveHelperClient::PlayMoveSample(const Vector&, int32_t, const char*, float, int32_t, int32_t,
                                       int32_t) {}

void CMoveHelperClient::PlayEventHook(int32_t) {}

bool CMoveHelperClient::ApplyFallDamage() { return true; }

void CMoveHelperClient::AnimatePlayer(int32_t) {}

IPhysicsSurfaceProps* CMoveHelperClient::GetSurfaceTable() { return g_pPhysicsSurfaceProps; }

bool CMoveHelperClient::IsWorldHandle(EHandle handle) {
    C_BaseEntity* world = ClientEntityList().BaseEntityAtIndex(0);
    if (!world) return !handle.IsValid();
    return handle == world->GetOwnHandle();
}
