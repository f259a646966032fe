// The engine client: console commands, screen, players, level data, time.
#pragma once

#define VENGINE_CLIENT_INTERFACE_VERSION "VEngineClient012"

class IVEngineClient {
public:
    // Runs the text as if typed at the console.
    virtual void ClientCmd(const char* command) = 0;
    // True when this client watches the game as a spectator-TV relay.
    virtual bool IsSpectatorTV() = 0;

protected:
    ~IVEngineClient() = default;
};
