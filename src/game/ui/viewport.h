// The game's viewport and its sixteen menus and dialogs.
#pragma once
#include "hud/baseviewport.h"
#include "lattice/utlvector.h"

class KeyValues;

namespace qm::dialog {

// One of the game's viewport panels. Each dialog's layout, controls and
// commands come with its own code; until then the panel keeps its shown
// state and a copy of the last data it was given.
class panel_stub : public IViewPortPanel {
public:
    explicit panel_stub(const char* name) : m_pName(name) {}
    ~panel_stub() override;

    const char* GetName() override { return m_pName; }
    void SetData(KeyValues* data) override;
    void ShowPanel(bool show) override { m_bVisible = show; }
    bool IsVisible() override { return m_bVisible; }

    // The last data given; null before any.
    KeyValues* Data() const { return m_pData; }
    int32_t DataCount() const { return m_nDataCount; }

private:
    const char* m_pName;
    KeyValues* m_pData = nullptr;
    int32_t m_nDataCount = 0;
    bool m_bVisible = false;
};

class viewport : public CBaseViewport {
public:
    void CreateDefaultPanels() override;
};

}  // namespace qm::dialog
