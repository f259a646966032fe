// The debug overlay panel: writes the text items of the engine's debug
// overlay service on the screen, each at a screen position or at the
// projected position of a world point; and the line request other client
// code sends to the same service.
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "hud/debugoverlayline.h"
#include "tessel/panel.h"

class IDebugOverlayPanel {
public:
    virtual void Create(tessel::PanelHandle parent) = 0;
    virtual void Destroy() = 0;

protected:
    ~IDebugOverlayPanel() = default;
};

// Covers the screen; shows itself on its 250 ms tick while the service has
// text items.
class CDebugOverlay : public tessel::Panel {
public:
    // How often the panel looks for text items, ms; the panel appears and
    // goes up to this long after the items do.
    static constexpr int32_t kTickMs = 250;
    // Pixels between the lines of one point's texts.
    static constexpr int32_t kLineHeight = 13;

    explicit CDebugOverlay(tessel::PanelHandle parent);

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Tick() override;
    void Paint() override;
    // True while the service has a text item.
    bool ShouldDraw();

    HFont Font() const { return m_hFont; }

private:
    HFont m_hFont = 0;  // "DebugOverlay", 0 until the scheme is applied
};

class CDebugOverlayPanel final : public IDebugOverlayPanel {
public:
    void Create(tessel::PanelHandle parent) override;
    void Destroy() override;

    CDebugOverlay* Panel() const { return m_pPanel; }

private:
    CDebugOverlay* m_pPanel = nullptr;  // owned; null outside create .. destroy
};

CDebugOverlayPanel* Get_DebugOverlayPanel();
extern IDebugOverlayPanel* g_pDebugOverlayPanel;
