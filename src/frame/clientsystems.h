// Client-wide game systems of the frame that start-up adds by hand: the
// game string pool, the tool framework, the client-effect precache registry
// and the client think list.
#pragma once
#include "frame/clientthinklist.h"
#include "frame/gamesystem.h"

class CGameStringPool : public CBaseGameSystem {
public:
    const char* Name() override { return "CGameStringPool"; }
    // The pooled copy of text, letter case ignored; null for null text.
    const char* Intern(const char* text);
};

class CToolFrameworkClient : public CBaseGameSystemPerFrame {};

class CClientEffectPrecacheSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "CCLientEffectPrecacheSystem"; }
};

CGameStringPool* GameStringPool();
// The pooled copy of text; null for null or empty text.
const char* GameStrings_Intern(const char* text);
IGameSystem* GetToolFrameworkClient();
CClientEffectPrecacheSystem* Get_ClientEffectPrecacheSystem();
