// The client interface object the engine drives.
#pragma once
#include "engine/clientinterfaces.h"

class CQXClient : public IBaseClientDLL {
public:
};

CQXClient* CQXClient_Get();
