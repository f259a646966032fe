// Small objects the engine asks the client for beside the client object.
#pragma once
#include "engine/clientinterfaces.h"

class CGameClientExports : public IGameClientExports {
public:
};

class CClientDLLSharedAppSystems : public IClientDLLSharedAppSystems {
public:
};
