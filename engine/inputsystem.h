// The engine's input system: joystick, analog axes and controller rumble.
#pragma once
#include <cstdint>

class IInputSystem {
public:
    // Stops every rumble effect on every controller.
    virtual void StopRumble() = 0;
    // Joystick input: whether a joystick is attached, and the reading of an
    // analog axis by code (3 to 8 for the joystick's axes X, Y, Z, R, U, V),
    // -32768..32767.
    virtual bool IsJoystickPresent() = 0;
    virtual int32_t GetAnalogValue(int32_t axisCode) = 0;

protected:
    ~IInputSystem() = default;
};
