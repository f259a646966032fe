#include "host/guipump.h"

#include "host/guiclientpanel.h"
#include "host/guiinput.h"
#include "host/guipanels.h"
#include "host/guisurface.h"
#include "host/guitoolkit.h"
#include "host/samename.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

// Deeper trees are not walked: a tree this deep is a fault of its maker, and
// the walk must not exhaust the stack over it.
constexpr int32_t kMaxTreeDepth = 256;

// Numbers the engine does not use have no panel.
const char* const kRootNames[EngineRootPanels::kRootCount] = {"RootPanel",  "GameUIPanel", "ClientPanel",
                                                              "ToolsPanel", nullptr,       nullptr,
                                                              "GlobalsPanel"};

}  // namespace

// ---- the engine's root panels ----

class EngineRootPanels::RootClient final : public HostClientPanel {
public:
    RootClient(HostPanelService& panels, HostInput& input, tessel::PanelHandle handle, const char* name)
        : HostClientPanel(panels, handle), m_input(input), m_name(name) {}

    tessel::PanelHandle FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) override {
        if (!Contains(x, y)) return 0;
        if (const tessel::PanelHandle hit = FindChildAtPoint(x, y, includePopups)) return hit;
        // The roots inside the screen's are layers: only what they hold is
        // hit, so the one in front does not hide the others.
        return m_panels.GetParent(m_handle) == 0 ? m_handle : 0;
    }
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        // The reads below never create keys; the message stays as sent.
        KeyValues* m = const_cast<KeyValues*>(message);
        if (SameName(m->GetName(), "OnRequestFocus")) {
            m_input.RequestKeyFocus(static_cast<tessel::PanelHandle>(m->GetInt("subFocus")));
        } else if (SameName(m->GetName(), "KeyCodeTyped")) {
            m_input.OnKeyCodeUnhandled(m->GetInt("code"));
        }
    }
    const char* GetName() override { return m_name; }
    const char* GetClassName() override { return "RootPanel"; }
    const char* GetModuleName() override { return kModuleName; }

private:
    HostInput& m_input;
    const char* m_name;
};

EngineRootPanels::EngineRootPanels(HostPanelService& panels, HostInput& input) : m_panels(panels) {
    for (int32_t i = 0; i < kRootCount; ++i) {
        if (!kRootNames[i]) continue;
        const tessel::PanelHandle handle = panels.Create();
        m_clients[i] = new RootClient(panels, input, handle, kRootNames[i]);
        panels.Init(handle, m_clients[i]);
        if (i != ENGINE_PANEL_ROOT) panels.SetParent(handle, m_clients[ENGINE_PANEL_ROOT]->GetHandle());
    }
}

EngineRootPanels::~EngineRootPanels() {
    for (int32_t i = kRootCount; i-- > 0;) {
        if (!m_clients[i]) continue;
        m_panels.Free(m_clients[i]->GetHandle());
        delete m_clients[i];
    }
}

void EngineRootPanels::SetScreenSize(int32_t wide, int32_t tall) {
    for (RootClient* client : m_clients)
        if (client) m_panels.SetSize(client->GetHandle(), wide, tall);
}

tessel::PanelHandle EngineRootPanels::Get(int32_t rootPanel) const {
    if (rootPanel < 0 || rootPanel >= kRootCount || !m_clients[rootPanel]) return 0;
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
    const tessel::PanelHandle root = m_root || !m_surface ? m_root : m_surface->GetEmbeddedPanel();
    m_roots.push_back(root);
    if (m_surface) {
        const int32_t count = m_surface->GetPopupCount();
        for (int32_t i = 0; i < count; ++i)
            if (const tessel::PanelHandle popup = m_surface->GetPopup(i)) m_roots.push_back(popup);
    }
    m_input.SetRoot(root);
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

void GuiPump::Paint() {
    CollectRoots();
    if (!m_surface) {
        if (m_panels.IsVisible(m_roots[0])) m_panels.PaintTraverse(m_roots[0], true, true);
        return;
    }
    m_surface->BeginFrame();
    // The popups come after the whole tree, back to front, so that each
    // lies over the tree and over the popups behind it. The surface sets up
    // each one's drawing, then calls its PaintTree.
    for (const tessel::PanelHandle root : m_roots)
        if (m_panels.IsVisible(root)) m_surface->PaintTraverse(root);
}

void GuiPump::RunFrame(uint32_t elapsedMs) {
    if (m_frameService) m_frameService();
    m_clock.Advance(elapsedMs);
    m_input.BeginFrame();
    m_toolkit.DeliverDuePosts();
    m_toolkit.DeliverTicks();
    m_toolkit.RunDeferredDeletes();

    CollectRoots();
    for (size_t i = 0; i < m_roots.size(); ++i) Settle(m_roots[i], false, 0);
    CollectRoots();
    for (size_t i = 0; i < m_roots.size(); ++i) Settle(m_roots[i], true, 0);

    // Events queued by the panels' own handling wait for the next frame.
    m_applying.swap(m_events);
    m_events.clear();
    CollectRoots();
    m_input.FollowTopPopup();
    for (const GuiEvent& event : m_applying) Apply(event);
    m_applying.clear();
    m_input.FollowTopPopup();
    m_input.FocusTicks();

    Paint();
    ++m_frames;
}

}  // namespace host
