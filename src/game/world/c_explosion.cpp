#include "game/world/c_explosion.h"

#include "effects/tempentssystem.h"

namespace {

int32_t g_Bursts = 0;

// The temp-entity system's game explosion reaches the game through this.
struct ReceiverHookup {
    ReceiverHookup() { SetGameExplosionReceiver(&C_explosion::create_at); }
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
