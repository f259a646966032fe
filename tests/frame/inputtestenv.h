// A fresh input environment for each test: the host's engine client and
// console, cleared key buttons and input variables, and no client mode.
// Key presses and releases run as console commands with the key code as
// argument, the way the engine runs a bound key's command.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/globals.h"
#include "frame/clientmode.h"
#include "frame/input.h"
#include "host/fakeengine.h"

namespace qmtest {

// Hears the input's key events and command hook.
class RecordingClientMode : public ClientModeShared {
public:
    int32_t RouteKey(int32_t down, int32_t keyNumber, const char* binding) override {
        keys.push_back(std::to_string(down) + " " + std::to_string(keyNumber) + " " +
                       (binding ? binding : "-"));
        return answer;
    }
    void ShapeUserCommand(float frameTime, CUserCmd* cmd) override {
        ++shapes;
        lastFrameTime = frameTime;
        cmd->view_angles.y += yawNudge;
        cmd->buttons |= extraButtons;
    }

    int32_t answer = 0;
    std::vector<std::string> keys;
    int shapes = 0;
    float lastFrameTime = -1.0f;
    float yawNudge = 0.0f;
    int32_t extraButtons = 0;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "+..." with the key code as the first argument; no code: no argument.
    void Press(KeyButtonState& button, const char* keyCode = nullptr);
    void Release(KeyButtonState& button, const char* keyCode = nullptr);
    // A variable set the way the console sets it.
    void Set(const char* name, const char* value);

    host::FakeEngineCvar console;
    host::FakeEngineClient engineClient;
    EngineGlobals globals{};
    RecordingClientMode mode;

private:
    void Run(const char* command, KeyButtonState& button, const char* keyCode);

    IVEngineClient* m_savedEngineClient = nullptr;
    EngineGlobals* m_savedGlobals = nullptr;
    IClientMode* m_savedMode = nullptr;
};

// Every key button back to all zero.
void ResetKeyButtons();

}  // namespace qmtest
