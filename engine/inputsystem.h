// The engine's input system: joystick, analog axes and controller rumble.
#pragma once

class IInputSystem {
public:
    // Stops every rumble effect on every controller.
    virtual void StopRumble() = 0;

protected:
    ~IInputSystem() = default;
};
