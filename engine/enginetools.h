// The engine's tool framework as the client reaches it: level and frame
// events passed on to the tools, the state messages entities post while the
// tools record, and the tools' say over the view and the listener.
#pragma once
#include <cstdint>

#include "math/vector.h"

#define VCLIENTENGINETOOLS_INTERFACE_VERSION "VCLIENTENGINETOOLS001"

class KeyValues;

class IClientEngineTools {
public:
    // Operations keep the engine's slot order; the reserved slots belong to
    // engine-side callers the client never makes.
    virtual ~IClientEngineTools() = default;             // 0
    virtual void LevelInitPreEntityAllTools() = 0;       // 1
    virtual void LevelInitPostEntityAllTools() = 0;      // 2
    virtual void LevelShutdownPreEntityAllTools() = 0;   // 3
    virtual void LevelShutdownPostEntityAllTools() = 0;  // 4
    virtual void PreRenderAllTools() = 0;                // 5
    virtual void PostRenderAllTools() = 0;               // 6
    // A message about the object under the tool handle; the tree stays the
    // caller's and is gone after the call.
    virtual void PostToolMessage(int32_t toolHandle, KeyValues* message) = 0;  // 7
    // The tools may move or resize the viewport the view renderer just set.
    virtual void AdjustEngineViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;  // 8
    // True when the tools changed the camera.
    virtual bool SetupEngineView(Vector& origin, QAngle& angles, float& fov) = 0;  // 9
    // True when the tools changed the sound listener.
    virtual bool SetupAudioState(Vector& origin, QAngle& angles) = 0;  // 10
    virtual void ReservedSlot11() = 0;                                 // 11
    virtual void ReservedSlot12() = 0;                                 // 12
    virtual bool IsThirdPersonCamera() = 0;                            // 13
};
