#include "hud/baseviewport.h"

#include <cstring>

#include "lattice/strtools.h"

namespace {
CBaseViewport* g_pViewport = nullptr;
}

CBaseViewport* Get_Viewport() { return g_pViewport; }

CBaseViewport::CBaseViewport() { g_pViewport = this; }

CBaseViewport::~CBaseViewport() {
    if (g_pViewport == this) g_pViewport = nullptr;
    m_Panels.DeleteAllAndFree();
}

void CBaseViewport::Start() { CreateDefaultPanels(); }

void CBaseViewport::AddNewPanel(IViewPortPanel* panel) {
    if (panel) m_Panels.Append(panel);
}

void CBaseViewport::LoadControlSettings(const char* resourceFile) {
    V_CopyN(m_szSettings, resourceFile ? resourceFile : "", sizeof m_szSettings);
}

void CBaseViewport::ReloadScheme(const char*) {
    ++m_nSchemeReloads;
    LoadControlSettings("scripts/HudLayout.res");
}

IViewPortPanel* CBaseViewport::FindPanelByName(const char* name) {
    if (!name) return nullptr;
    for (IViewPortPanel* panel : m_Panels)
        if (std::strcmp(panel->GetName(), name) == 0) return panel;
    return nullptr;
}

void CBaseViewport::ShowPanel(const char* name, bool show) { ShowPanel(FindPanelByName(name), show); }

void CBaseViewport::ShowPanel(IViewPortPanel* panel, bool show) {
    if (panel) panel->ShowPanel(show);
}

void CBaseViewport::SetParent(uint32_t parent) {
    m_Parent = parent;
    m_Panel.ReparentToHandle(parent);
}

void CBaseViewport::SetVisible(bool visible) {
    m_bVisible = visible;
    m_Panel.SetShown(visible);
}

void CBaseViewport::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_Panel.SetPanelBounds(x, y, width, height);
    m_Bounds[0] = x;
    m_Bounds[1] = y;
    m_Bounds[2] = width;
    m_Bounds[3] = height;
}

void CBaseViewport::GetBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
    x = m_Bounds[0];
    y = m_Bounds[1];
    width = m_Bounds[2];
    height = m_Bounds[3];
}
