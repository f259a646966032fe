// The per-player scoreboard data, as the HUD, the score board and the player
// code read it. Indexes are entity indexes (0 to 80); teams are team numbers.
#pragma once
#include <cstdint>

#include "lattice/color.h"

class IGameResources {
public:
    virtual ~IGameResources() = default;
    // "Unknown" when no team has that number.
    virtual const char* TeamNameOf(int32_t team) = 0;
    virtual int32_t TeamScoreOf(int32_t team) = 0;
    virtual const Color& TeamColorOf(int32_t team) = 0;
    virtual bool PlayerIsConnected(int32_t index) = 0;
    virtual bool PlayerIsAlive(int32_t index) = 0;
    virtual bool PlayerIsBot(int32_t index) = 0;
    virtual bool PlayerIsLocal(int32_t index) = 0;
    // Never null.
    virtual const char* PlayerNameOf(int32_t index) = 0;
    virtual int32_t PlayerScoreOf(int32_t index) = 0;
    virtual int32_t PlayerPingOf(int32_t index) = 0;
    virtual int32_t PlayerDeathsOf(int32_t index) = 0;
    virtual int32_t PlayerFragsOf(int32_t index) = 0;
    virtual int32_t PlayerTeamOf(int32_t index) = 0;
    virtual int32_t PlayerHealthOf(int32_t index) = 0;
};

// The scoreboard data of the player-resource entity; null while there is none.
IGameResources* CurrentGameResources();

// The name the game's interface asks by.
inline IGameResources* GameResources() { return CurrentGameResources(); }
