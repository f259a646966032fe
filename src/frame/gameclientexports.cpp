#include "frame/gameclientexports.h"

#include "frame/interface.h"

namespace {
CGameClientExports g_GameClientExports;
CClientDLLSharedAppSystems g_SharedAppSystems;
}  // namespace

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CGameClientExports, IGameClientExports, GAMECLIENTEXPORTS_INTERFACE_VERSION,
                                  g_GameClientExports);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientDLLSharedAppSystems, IClientDLLSharedAppSystems,
                                  CLIENT_DLL_SHARED_APPSYSTEMS, g_SharedAppSystems);
