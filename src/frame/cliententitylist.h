// The client entity list: maps entity handles and network indexes to entities.
#pragma once
#include "engine/clientinterfaces.h"

class CClientEntityList : public IClientEntityList {
public:
};

CClientEntityList& ClientEntityList();
