#include "game/movement.h"

#include "frame/interface.h"

namespace {
qm::movement g_GameMovement;
// The module's movement is the game's, from load on.
const bool g_bMovementBound = (g_pGameMovement = &g_GameMovement, true);
}  // namespace

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(movement, IGameMovement, INTERFACENAME_GAMEMOVEMENT, g_GameMovement);
