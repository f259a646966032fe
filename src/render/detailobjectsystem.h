// The small static decorations a map scatters over its ground.
#pragma once
#include "frame/gamesystem.h"

class CDetailObjectSystem : public CBaseGameSystem {
public:
    const char* Name() override { return "DetailObjectSystem"; }
};

CDetailObjectSystem* DetailObjectSystem();
