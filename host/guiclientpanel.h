// What the host's own client panels share (the engine's roots, the scenes'
// boxes, the tests' journal panels): the walks down the tree that paint and
// hit-test the shown children, geometry answered from the panel service, and
// quiet answers to everything else. Each kind overrides what it does itself.
#pragma once
#include <cstdint>

#include "engine/tessel.h"

namespace host {

class HostPanelService;

class HostClientPanel : public tessel::IClientPanel {
public:
    tessel::PanelHandle GetHandle() override { return m_handle; }
    void RunFrame() override {}
    void ApplyPendingScheme() override {}
    // The shown children, back to front.
    void PaintTree(bool repaint, bool allowForce) override { PaintChildren(repaint, allowForce); }
    void Repaint() override {}
    // The deepest shown panel under the point, or this panel when none of
    // its children is hit; 0 outside it.
    tessel::PanelHandle FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) override;
    void GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override;
    void GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) override;
    void NotifyChildAdded(tessel::PanelHandle) override {}
    void NotifySizeChanged(int32_t, int32_t) override {}
    void OnEngineNotice(int32_t) override {}
    bool QueryValues(KeyValues*) override { return false; }
    void RequestFocus(int32_t) override {}
    bool RequestPreviousFocus(tessel::PanelHandle) override { return false; }
    bool RequestNextFocus(tessel::PanelHandle) override { return false; }
    void OnMessage(const KeyValues*, tessel::PanelHandle) override {}
    tessel::PanelHandle CurrentKeyFocus() override { return 0; }
    int32_t GetTabPosition() override { return 0; }
    tessel::SchemeHandle GetScheme() override { return 0; }
    bool IsProportional() override { return false; }
    // The host's panels belong to whoever made them; the tree only detaches
    // them and deletes nothing.
    bool DeletesWithParent() override { return false; }
    void DeletePanel() override {}
    void* QueryInterface(int32_t) override { return nullptr; }
    tessel::Panel* GetPanel() override { return nullptr; }

protected:
    HostClientPanel(HostPanelService& panels, tessel::PanelHandle handle) : m_panels(panels), m_handle(handle) {}
    // Owners delete the concrete kind; the engine never deletes through
    // the interface.
    ~HostClientPanel() = default;
    HostClientPanel(const HostClientPanel&) = delete;
    HostClientPanel& operator=(const HostClientPanel&) = delete;

    // Popups are left out: they paint after the whole tree, in their own
    // order.
    void PaintChildren(bool repaint, bool allowForce);
    // Inside this panel's clip, so shown.
    bool Contains(int32_t x, int32_t y);
    // The hit among the shown children, front first; 0 when no child is hit.
    tessel::PanelHandle FindChildAtPoint(int32_t x, int32_t y, bool includePopups);

    HostPanelService& m_panels;
    tessel::PanelHandle m_handle = 0;
};

}  // namespace host
