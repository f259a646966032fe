// Each system's own work (the engine's tool framework, effect precaching)
// comes with its code; until then they take part in the game-system events
// with the empty hooks.
#include "frame/clientsystems.h"

namespace {
CToolFrameworkClient g_ToolFrameworkClient;
}  // namespace

IGameSystem* GetToolFrameworkClient() { return &g_ToolFrameworkClient; }

// Made on first use, as the effect registrations reach it from their own
// static constructors.
CClientEffectPrecacheSystem* Get_ClientEffectPrecacheSystem() {
    static CClientEffectPrecacheSystem s_system;
    return &s_system;
}
