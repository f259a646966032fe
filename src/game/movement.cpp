#include "game/movement.h"

#include "frame/interface.h"

namespace {
qm::movement g_GameMovement;
}

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(movement, IGameMovement, INTERFACENAME_GAMEMOVEMENT, g_GameMovement);
