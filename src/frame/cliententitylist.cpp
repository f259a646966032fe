#include "frame/cliententitylist.h"

#include "frame/interface.h"

namespace {
CClientEntityList g_EntityList;
}

CClientEntityList& ClientEntityList() { return g_EntityList; }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientEntityList, IClientEntityList, VCLIENTENTITYLIST_INTERFACE_VERSION,
                                  g_EntityList);
