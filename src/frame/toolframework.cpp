/*
 * Keeps a single game system that fetches the engine's tools interface in Init and forwards level
 * and render events to it. The free functions below read the same pointer through that system, so
 * they have no effect until Init has bound it. Each use tests the pointer first, which turns calls
 * into no-ops when the tools are absent.
 */
#include "frame/toolframework.h"

#include "engine/enginetools.h"
#include "frame/interface.h"

namespace {
CToolFrameworkClient g_ToolFrameworkClient;

IClientEngineTools* Tools() { return g_ToolFrameworkClient.m_pTools; }
}  // namespace

IGameSystem* GetToolFrameworkClient() { return &g_ToolFrameworkClient; }

bool CToolFrameworkClient::Init() {
    FactoryPair factories;
    FactoryList_Get(factories);
    // The version string selects the interface that the cast relies on. A missing factory and a
    // factory that returns null both leave m_pTools null, and Init then reports false.
    m_pTools = factories.appSystemFactory ? static_cast<IClientEngineTools*>(factories.appSystemFactory(
                                                VCLIENTENGINETOOLS_INTERFACE_VERSION, nullptr))
                                          : nullptr;
    return m_pTools != nullptr;
}

void CToolFrameworkClient::LevelInitBeforeEntities() {
    if (m_pTools) m_pTools->LevelInitPreEntityAllTools();
}

void CToolFrameworkClient::LevelInitAfterEntities() {
    if (m_pTools) m_pTools->LevelInitPostEntityAllTools();
}

void CToolFrameworkClient::LevelShutdownBeforeEntities() {
    if (m_pTools) m_pTools->LevelShutdownPreEntityAllTools();
}

void CToolFrameworkClient::LevelShutdownAfterEntities() {
    if (m_pTools) m_pTools->LevelShutdownPostEntityAllTools();
}

void CToolFrameworkClient::PreRender() {
    if (m_pTools) m_pTools->PreRenderAllTools();
}

void CToolFrameworkClient::FinishRender() {
    if (m_pTools) m_pTools->PostRenderAllTools();
}

bool ToolFramework_IsThirdPersonCamera() { return Tools() && Tools()->IsThirdPersonCamera(); }

void ToolFramework_PostMessage(int32_t toolHandle, KeyValues* message) {
    if (Tools()) Tools()->PostToolMessage(toolHandle, message);
}

// Without the tools the four references keep the values the caller passed in.
void ToolFramework_AdjustViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    if (Tools()) Tools()->AdjustEngineViewport(x, y, width, height);
}

// The && stops at a null pointer, so origin, angles and fov are then left untouched.
bool ToolFramework_SetupCamera(Vector& origin, QAngle& angles, float& fov) {
    return Tools() && Tools()->SetupEngineView(origin, angles, fov);
}

bool ToolFramework_SetupListener(Vector& origin, QAngle& angles) {
    return Tools() && Tools()->SetupAudioState(origin, angles);
}
