// The client mode: the object through which the frame consults the game
// about presentation and input. The mode manager installs the game's mode
// as the current one at start-up.
#pragma once
#include <cstdint>

class CUserCmd;

class IClientMode {
public:
    virtual ~IClientMode() = default;
    virtual void CreateViewport() = 0;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual void StepHudInput(bool active) = 0;
    // 0 when the mode consumed the key, 1 when the engine is to handle it.
    virtual int32_t RouteKey(int32_t down, int32_t keyNumber, const char* binding) = 0;
    // Last say over each user command before it is stored.
    virtual void ShapeUserCommand(float frameTime, CUserCmd* cmd) = 0;
    virtual void LevelInit(const char* mapName) = 0;
    virtual void LevelShutdown() = 0;
    virtual bool AllowsDemoRecording(char* errorText, int32_t length) = 0;
};

// The shared base of the game's client mode. The viewport, the HUD hooks
// and the game-event handling arrive with the client mode's own code; until
// then every operation leaves the screen as it is.
class ClientModeShared : public IClientMode {
public:
    void CreateViewport() override {}
    void Init() override {}
    void Shutdown() override {}
    void Enable() override {}
    void Disable() override {}
    void StepHudInput(bool) override {}
    int32_t RouteKey(int32_t, int32_t, const char*) override { return 1; }
    void ShapeUserCommand(float, CUserCmd*) override {}
    void LevelInit(const char*) override {}
    void LevelShutdown() override {}
    bool AllowsDemoRecording(char*, int32_t) override { return true; }
};

// The current client mode; null until the mode manager installs one.
extern IClientMode* g_pClientMode;

// Installs and drives the game's client mode.
class IVModeManager {
public:
    virtual void Init() = 0;
    virtual void SwitchMode(bool, bool) = 0;
    virtual void LevelInit(const char* mapName) = 0;
    virtual void LevelShutdown() = 0;

protected:
    ~IVModeManager() = default;
};

IVModeManager* Get_ModeManager();
