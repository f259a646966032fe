#include "render/clientleafsystem.h"

#include "frame/interface.h"

namespace {
CClientLeafSystem g_ClientLeafSystem;
}

CClientLeafSystem* ClientLeafSystem() { return &g_ClientLeafSystem; }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientLeafSystem, IClientLeafSystem, CLIENTLEAFSYSTEM_INTERFACE_VERSION,
                                  g_ClientLeafSystem);
