// The engine's tool framework comes with its own code; until then it takes
// part in the game-system events with the empty hooks.
#include "frame/clientsystems.h"

namespace {
CToolFrameworkClient g_ToolFrameworkClient;
}  // namespace

IGameSystem* GetToolFrameworkClient() { return &g_ToolFrameworkClient; }
