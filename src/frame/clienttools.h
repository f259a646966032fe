// The interface through which the engine's tools see client entities.
#pragma once
#include "engine/clientinterfaces.h"

class CClientTools : public IClientTools {
public:
};
