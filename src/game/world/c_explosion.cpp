#include "game/world/c_explosion.h"

#include "effects/fx_explosion.h"
#include "effects/tempentssystem.h"
#include "entities/bullets.h"

namespace {

int32_t g_Bursts = 0;

// Solids only: the probe asks what the blast is pressed against.
constexpr uint32_t kProbeMask = 0x1;
constexpr int32_t kNoCollisionGroup = 0;

// The temp-entity system's game explosion reaches the game through this.
struct ReceiverHookup {
    ReceiverHookup() {
        SetGameExplosionReceiver(&C_explosion::create_at);
        SetExplosionProbe(&C_explosion::probe_direction);
    }
} g_ReceiverHookup;

}  // namespace

C_explosion& C_explosion::Instance() {
    static C_explosion s_explosion;
    return s_explosion;
}

void C_explosion::create_at(int32_t kind, const Vector& position) {
    C_explosion& e = Instance();
    e.m_type = static_cast<uint8_t>(kind);
    e.m_vecOrigin = position;
    ++g_Bursts;
}

int32_t C_explosion::BurstCount() { return g_Bursts; }
void C_explosion::ClearBursts() { g_Bursts = 0; }

float C_explosion::probe_direction(const Vector& position, Vector& direction, float length) {
    TraceResult trace;
    Trace_Line(position, position + direction * length, kProbeMask, nullptr, kNoCollisionGroup, &trace);
    const float h = 1.0f - trace.fraction;
    direction = direction * -h;
    return h;
}

void ProbeExplosionSurface(const Vector& position, float length, Vector& normal, float& recordScale) {
    GetBlastDirection(position, length, normal, recordScale);
}
