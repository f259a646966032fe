// The game's viewport and its sixteen menus and dialogs.
#pragma once
#include "hud/baseviewport.h"
#include "tessel/panel.h"

class KeyValues;

namespace qm::dialog {

// One of the game's viewport panels. Each dialog's layout, controls and
// commands come with its own code; until then the panel is a plain toolkit
// panel that keeps its shown state and a copy of the last data it was given.
class panel_stub : public tessel::Panel, public IViewPortPanel {
public:
    explicit panel_stub(const char* name);
    ~panel_stub() override;

    const char* GetName() override { return tessel::Panel::GetName(); }
    void SetData(KeyValues* data) override;
    void Reset() override {}
    void Update() override { ++m_nUpdates; }
    bool NeedsUpdate() override { return false; }
    bool HasInputElements() override { return true; }
    void ShowPanel(bool show) override { SetShown(show); }
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    // The last data given; null before any.
    KeyValues* Data() const { return m_pData; }
    int32_t DataCount() const { return m_nDataCount; }
    int32_t Updates() const { return m_nUpdates; }

private:
    KeyValues* m_pData = nullptr;
    int32_t m_nDataCount = 0;
    int32_t m_nUpdates = 0;
};

class viewport : public CBaseViewport {
public:
    void CreateDefaultPanels() override;
};

}  // namespace qm::dialog
