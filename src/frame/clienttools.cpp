#include "frame/clienttools.h"

#include "frame/interface.h"

namespace {
CClientTools g_ClientTools;
}

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientTools, IClientTools, VCLIENTTOOLS_INTERFACE_VERSION, g_ClientTools);
