// The ambient sound environment of the level.
#pragma once
#include "frame/gamesystem.h"

class C_SoundscapeSystem : public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "C_SoundScapeSystem"; }
};

C_SoundscapeSystem* Get_SoundscapeSystem();
