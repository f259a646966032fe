// Shadow creation, projection and drawing come with the shadow code.
#include "render/clientshadowmgr.h"

namespace {
CClientShadowMgr g_ClientShadowMgr;
}

CClientShadowMgr* ClientShadowMgr() { return &g_ClientShadowMgr; }
