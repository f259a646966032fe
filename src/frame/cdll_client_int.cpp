#include "frame/cdll_client_int.h"

#include "frame/interface.h"

namespace {
CQXClient g_Client;
}

CQXClient* CQXClient_Get() { return &g_Client; }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CQXClient, IBaseClientDLL, CLIENT_DLL_INTERFACE_VERSION, g_Client);
