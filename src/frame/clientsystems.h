// Client-wide game systems of the frame that start-up adds by hand: the
// game string pool, the tool framework, the client-effect precache registry
// and the client think list.
#pragma once
#include "frame/clientthinklist.h"
#include "frame/gamestringpool.h"
#include "frame/gamesystem.h"

class CToolFrameworkClient : public CBaseGameSystemPerFrame {};

class CClientEffectPrecacheSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "CCLientEffectPrecacheSystem"; }
};

IGameSystem* GetToolFrameworkClient();
CClientEffectPrecacheSystem* Get_ClientEffectPrecacheSystem();
