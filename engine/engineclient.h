// The engine client: console commands, screen, players, level data, time.
#pragma once
#include <cstdint>

#define VENGINE_CLIENT_INTERFACE_VERSION "VEngineClient012"

struct QAngle;

class IVEngineClient {
public:
    // Runs the text as if typed at the console.
    virtual void ClientCmd(const char* command) = 0;
    // True when this client watches the game as a spectator-TV relay.
    virtual bool IsSpectatorTV() = 0;
    // The arguments of the console command running now, the command's own
    // name being argument 0; an index past the last gives "".
    virtual int32_t Cmd_Argc() = 0;
    virtual const char* Cmd_Argv(int32_t index) = 0;
    // The local player's view angles as the engine keeps them.
    virtual void GetViewAngles(QAngle& angles) = 0;
    virtual void SetViewAngles(const QAngle& angles) = 0;

protected:
    ~IVEngineClient() = default;
};
