// Loading and drawing detail objects come with the detail-object code.
#include "render/detailobjectsystem.h"

namespace {
CDetailObjectSystem g_DetailObjectSystem;
}

CDetailObjectSystem* DetailObjectSystem() { return &g_DetailObjectSystem; }

IClientRenderable* CDetailObjectSystem::GetDetailModelRenderable(int32_t index) {
    if (!m_ppRenderables || index < 0 || index >= m_Count) return nullptr;
    return m_ppRenderables[index];
}

void CDetailObjectSystem::SetDetailRenderables(IClientRenderable* const* renderables, int32_t count) {
    m_ppRenderables = renderables;
    m_Count = renderables ? count : 0;
}
