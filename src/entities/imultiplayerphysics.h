// What a prop offers when it takes part in multiplayer physics: how the
// server simulates it, its mass and whether its body sleeps. Player
// push-away reads the first two; the props that implement it derive from it
// beside their entity class.
#pragma once
#include <cstdint>

class IMultiplayerPhysics {
public:
    // The server's simulation mode for the prop; push-away acts on mode 1
    // only (a body the server moves and that players bump into).
    virtual int32_t GetPhysicsMode() = 0;  // 0
    // Kilograms.
    virtual float GetBodyMass() = 0;     // 1
    virtual bool IsPhysicsAsleep() = 0;  // 2

protected:
    ~IMultiplayerPhysics() = default;
};
