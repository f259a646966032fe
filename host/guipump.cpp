#include "host/guipump.h"

#include "host/guiinput.h"
#include "host/guipanels.h"
#include "host/guitoolkit.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

// Deeper trees are not walked: a tree this deep is a fault of its maker, and
// the walk must not exhaust the stack over it.
constexpr int32_t kMaxTreeDepth = 256;

bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

const char* const kRootNames[EngineRootPanels::kRootCount] = {"RootPanel", "GameUIPanel", "ClientPanel",
                                                              "ToolsPanel"};

}  // namespace

// ---- the engine's root panels ----

class EngineRootPanels::RootClient final : public tessel::IClientPanel {
public:
    RootClient(HostPanelService& panels, HostInput& input, tessel::PanelHandle handle, const char* name)
        : m_panels(panels), m_input(input), m_handle(handle), m_name(name) {}

    tessel::PanelHandle GetHandle() override { return m_handle; }
    void RunFrame() override {}
    void ApplyPendingScheme() override {}
    void PaintTree(bool repaint, bool allowForce) override {
        if (!m_panels.IsVisible(m_handle)) return;
        for (int32_t i = 0; i < m_panels.GetChildCount(m_handle); ++i) {
            const tessel::PanelHandle child = m_panels.GetChild(m_handle, i);
            // Popups paint in their own order, after the tree.
            if (!m_panels.IsVisible(child) || m_panels.IsPopup(child)) continue;
            m_panels.PaintTraverse(child, repaint, allowForce);
        }
    }
    void Repaint() override {}
    tessel::PanelHandle FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) override {
        if (!m_panels.IsVisible(m_handle)) return 0;
        int32_t x0, y0, x1, y1;
        m_panels.GetClipRect(m_handle, x0, y0, x1, y1);
        if (x < x0 || y < y0 || x >= x1 || y >= y1) return 0;
        for (int32_t i = m_panels.GetChildCount(m_handle); i-- > 0;) {
            const tessel::PanelHandle child = m_panels.GetChild(m_handle, i);
            if (!m_panels.IsVisible(child) || (!includePopups && m_panels.IsPopup(child))) continue;
            if (const tessel::PanelHandle hit = m_panels.IsWithinTraverse(child, x, y, includePopups))
                return hit;
        }
        // The roots inside the screen's are layers: only what they hold is
        // hit, so the one in front does not hide the others.
        return m_panels.GetParent(m_handle) == 0 ? m_handle : 0;
    }
    void GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override {
        m_panels.GetInset(m_handle, left, top, right, bottom);
    }
    void GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) override {
        m_panels.GetClipRect(m_handle, x0, y0, x1, y1);
    }
    void NotifyChildAdded(tessel::PanelHandle) override {}
    void NotifySizeChanged(int32_t, int32_t) override {}
    void OnEngineNotice(int32_t) override {}
    bool QueryValues(KeyValues*) override { return false; }
    void RequestFocus(int32_t) override {}
    bool RequestPreviousFocus(tessel::PanelHandle) override { return false; }
    bool RequestNextFocus(tessel::PanelHandle) override { return false; }
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        // The reads below never create keys; the message stays as sent.
        KeyValues* m = const_cast<KeyValues*>(message);
        if (SameName(m->GetName(), "OnRequestFocus")) {
            m_input.SetKeyFocus(static_cast<tessel::PanelHandle>(m->GetInt("subFocus")));
        } else if (SameName(m->GetName(), "KeyCodeTyped")) {
            m_input.OnKeyCodeUnhandled(m->GetInt("code"));
        }
    }
    tessel::PanelHandle CurrentKeyFocus() override { return 0; }
    int32_t GetTabPosition() override { return 0; }
    const char* GetName() override { return m_name; }
    const char* GetClassName() override { return "RootPanel"; }
    tessel::SchemeHandle GetScheme() override { return 0; }
    bool IsProportional() override { return false; }
    bool DeletesWithParent() override { return false; }
    // The engine owns its roots; nobody deletes them but the engine.
    void DeletePanel() override {}
    void* QueryInterface(int32_t) override { return nullptr; }
    tessel::Panel* GetPanel() override { return nullptr; }
    const char* GetModuleName() override { return kModuleName; }

private:
    HostPanelService& m_panels;
    HostInput& m_input;
    tessel::PanelHandle m_handle;
    const char* m_name;
};

EngineRootPanels::EngineRootPanels(HostPanelService& panels, HostInput& input) : m_panels(panels) {
    for (int32_t i = 0; i < kRootCount; ++i) {
        const tessel::PanelHandle handle = panels.Create();
        m_clients[i] = new RootClient(panels, input, handle, kRootNames[i]);
        panels.Init(handle, m_clients[i]);
        if (i != ENGINE_PANEL_ROOT) panels.SetParent(handle, m_clients[ENGINE_PANEL_ROOT]->GetHandle());
    }
}

EngineRootPanels::~EngineRootPanels() {
    for (int32_t i = kRootCount; i-- > 0;) {
        m_panels.Free(m_clients[i]->GetHandle());
        delete m_clients[i];
    }
}

void EngineRootPanels::SetScreenSize(int32_t wide, int32_t tall) {
    for (RootClient* client : m_clients) m_panels.SetSize(client->GetHandle(), wide, tall);
}

tessel::PanelHandle EngineRootPanels::Get(int32_t rootPanel) const {
    if (rootPanel < 0 || rootPanel >= kRootCount) return 0;
    return m_clients[rootPanel]->GetHandle();
}

// ---- the pump ----

GuiPump::GuiPump(HostPanelService& panels, HostToolkitService& toolkit, HostInput& input, GuiClock& clock)
    : m_panels(panels), m_toolkit(toolkit), m_input(input), m_clock(clock) {
    m_events.reserve(64);
    m_applying.reserve(64);
    m_roots.reserve(64);
}

void GuiPump::CollectRoots() {
    m_roots.clear();
    m_roots.push_back(m_root);
    m_input.SetRoot(m_root);
    m_input.SetPopups(m_roots.data() + 1, static_cast<int32_t>(m_roots.size()) - 1);
}

void GuiPump::Settle(tessel::PanelHandle panel, bool runFrame, int32_t depth) {
    if (depth > kMaxTreeDepth || !m_panels.IsVisible(panel)) return;
    if (tessel::IClientPanel* client = m_panels.Client(panel)) {
        if (runFrame)
            client->RunFrame();
        else
            client->ApplyPendingScheme();
    }
    // Children may come and go under the calls; the count is read afresh.
    for (int32_t i = 0; i < m_panels.GetChildCount(panel); ++i) {
        const tessel::PanelHandle child = m_panels.GetChild(panel, i);
        // Popups are walked as roots of their own.
        if (!m_panels.IsPopup(child)) Settle(child, runFrame, depth + 1);
    }
}

void GuiPump::Apply(const GuiEvent& event) {
    switch (event.kind) {
        case GuiEvent::Kind::CursorMove:
            m_input.CursorMoved(event.a, event.b);
            break;
        case GuiEvent::Kind::MousePress:
            m_input.MousePressed(event.a, m_clock.Milliseconds());
            break;
        case GuiEvent::Kind::MouseRelease:
            m_input.MouseReleased(event.a);
            break;
        case GuiEvent::Kind::Wheel:
            m_input.MouseWheeled(event.a);
            break;
        case GuiEvent::Kind::KeyPress:
            m_input.KeyPressed(event.a);
            break;
        case GuiEvent::Kind::KeyRelease:
            m_input.KeyReleased(event.a);
            break;
        case GuiEvent::Kind::Char:
            m_input.CharTyped(static_cast<char16_t>(event.a));
            break;
    }
}

void GuiPump::RunFrame(uint32_t elapsedMs) {
    m_clock.Advance(elapsedMs);
    m_input.BeginFrame();
    m_toolkit.DeliverDuePosts();
    m_toolkit.RunDeferredDeletes();

    CollectRoots();
    for (size_t i = 0; i < m_roots.size(); ++i) Settle(m_roots[i], false, 0);
    CollectRoots();
    for (size_t i = 0; i < m_roots.size(); ++i) Settle(m_roots[i], true, 0);

    // Events queued by the panels' own handling wait for the next frame.
    m_applying.swap(m_events);
    m_events.clear();
    CollectRoots();
    for (const GuiEvent& event : m_applying) Apply(event);
    m_applying.clear();
    m_input.FocusTicks();

    CollectRoots();
    for (size_t i = 0; i < m_roots.size(); ++i)
        if (m_panels.IsVisible(m_roots[i])) m_panels.PaintTraverse(m_roots[i], true, true);
    ++m_frames;
}

}  // namespace host
