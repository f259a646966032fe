#include "frame/toolframework.h"

#include "engine/enginetools.h"

namespace {
IClientEngineTools* g_pEngineTools = nullptr;
}

void ToolFramework_SetEngineTools(IClientEngineTools* tools) { g_pEngineTools = tools; }
IClientEngineTools* ToolFramework_GetEngineTools() { return g_pEngineTools; }

void ToolFramework_PostMessage(int32_t toolHandle, KeyValues* message) {
    if (g_pEngineTools) g_pEngineTools->PostToolMessage(toolHandle, message);
}
