// The client's side of the engine's tool framework: the free functions the
// rest of the client posts to the tools through. Without the tools'
// interface every function does nothing.
#pragma once
#include <cstdint>

class IClientEngineTools;
class KeyValues;

// The engine's tool interface, or null. The game system that looks it up at
// start-up comes with the rest of the tool framework; until then whoever
// has the interface hands it over here.
void ToolFramework_SetEngineTools(IClientEngineTools* tools);
IClientEngineTools* ToolFramework_GetEngineTools();

// Posts a message about the object under the tool handle; the message stays
// the caller's.
void ToolFramework_PostMessage(int32_t toolHandle, KeyValues* message);
