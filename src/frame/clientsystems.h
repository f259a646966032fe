// Client-wide game systems of the frame that start-up adds by hand: the
// game string pool, the tool framework and the client think list (the
// client-effect precache registry has its own file).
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

CGameStringPool* GameStringPool();
// The pooled copy of text; null for null or empty text.
const char* GameStrings_Intern(const char* text);
IGameSystem* GetToolFrameworkClient();
