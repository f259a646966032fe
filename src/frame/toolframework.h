// The client's side of the engine's tool framework. When the engine runs
// with its tools it offers them under "VCLIENTENGINETOOLS001"; a game system
// binds them at start-up, passes the level and frame events on, and holds
// them for the free functions through which the rest of the client talks to
// the tools. Without the tools every function does nothing and answers
// false.
#pragma once
#include <cstdint>

#include "frame/gamesystem.h"
#include "math/vector.h"

class IClientEngineTools;
class KeyValues;

class CToolFrameworkClient : public CBaseGameSystemPerFrame {
public:
    // Binds the tools from the application factory kept at start-up; false
    // (and start-up fails) when the engine offers none.
    bool Init() override;
    void LevelInitBeforeEntities() override;
    void LevelInitAfterEntities() override;
    void LevelShutdownBeforeEntities() override;
    void LevelShutdownAfterEntities() override;
    void PreRender() override;
    void FinishRender() override;

    // Null before Init and when the engine offers no tools.
    IClientEngineTools* m_pTools = nullptr;
};

// The one tool-framework system, for start-up to add.
IGameSystem* GetToolFrameworkClient();

// Whether the tools hold the view in a third-person camera.
bool ToolFramework_IsThirdPersonCamera();
// Posts a message about the object under the tool handle; the message stays
// the caller's.
void ToolFramework_PostMessage(int32_t toolHandle, KeyValues* message);
// The tools may move or resize the viewport the view renderer just set.
void ToolFramework_AdjustViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
// True when the tools changed the view's origin, angles or field of view.
bool ToolFramework_SetupCamera(Vector& origin, QAngle& angles, float& fov);
// True when the tools changed what goes to the sound listener.
bool ToolFramework_SetupListener(Vector& origin, QAngle& angles);
