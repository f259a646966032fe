// The sound emitter system: the game system between the sound-script module
// `sonnet` and the engine's sound output.
#pragma once
#include "engine/interface.h"
#include "frame/gamesystem.h"

class CSonnet : public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "CSonnet"; }
    bool RunsPerFrame() override { return false; }
    // Connects the sound-script module to the engine's factory.
    bool Connect(CreateInterfaceFn factory);
};

CSonnet* Get_SonnetSystem();
