// Files renderables into the world's leaves.
#pragma once
#include "engine/clientinterfaces.h"
#include "frame/gamesystem.h"

class CClientLeafSystem : public IClientLeafSystem, public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "CClientLeafSystem"; }
};

CClientLeafSystem* ClientLeafSystem();
