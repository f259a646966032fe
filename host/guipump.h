// The GUI's frame pump and the engine's root panels.
//
// One frame, in order: the clock advances; due posts are delivered and
// marked panels deleted; every shown panel settles its scheme
// (ApplyPendingScheme) and runs its frame (RunFrame); the input queued since
// the last frame is applied as the panels' messages, with the key focus
// following the frontmost popup before and after; the focus ticks go out;
// then the surface starts its frame and the root's tree paints (PaintTree),
// then each popup's, back to front, over it.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/enginetessel.h"
#include "engine/tessel.h"

namespace host {

class GuiClock;
class GuiSurface;
class HostInput;
class HostPanelService;
class HostToolkitService;

// Scripted input, applied at the next frame in the order queued.
struct GuiEvent {
    enum class Kind : int32_t {
        CursorMove,    // a, b = screen x, y
        MousePress,    // a = mouse code
        MouseRelease,  // a = mouse code
        Wheel,         // a = delta
        KeyPress,      // a = key code
        KeyRelease,    // a = key code
        Char,          // a = character
    };
    Kind kind = Kind::CursorMove;
    int32_t a = 0;
    int32_t b = 0;
};

// The engine's root panels: the screen root and, inside it, one full-screen
// panel each for the game menus, the client module, the tools and the
// engine-facing global panels. They are
// host panels with a client of the engine's own: it paints and hit-tests its
// children, hands an "OnRequestFocus" that travels up to it to the input
// (which places the focus as HostInput::RequestKeyFocus says), and reports
// the keys that reach it unused as unhandled.
class EngineRootPanels {
public:
    static constexpr int32_t kRootCount = 7;
    static constexpr const char* kModuleName = "ENGINE";

    EngineRootPanels(HostPanelService& panels, HostInput& input);
    ~EngineRootPanels();
    EngineRootPanels(const EngineRootPanels&) = delete;
    EngineRootPanels& operator=(const EngineRootPanels&) = delete;

    // Each root covers the screen.
    void SetScreenSize(int32_t wide, int32_t tall);
    // 0 for a number outside EngineRootPanel.
    tessel::PanelHandle Get(int32_t rootPanel) const;

private:
    class RootClient;
    HostPanelService& m_panels;
    RootClient* m_clients[kRootCount] = {};  // owned
};

class GuiPump {
public:
    GuiPump(HostPanelService& panels, HostToolkitService& toolkit, HostInput& input, GuiClock& clock);
    GuiPump(const GuiPump&) = delete;
    GuiPump& operator=(const GuiPump&) = delete;

    // Where the popups and their order come from, and the root when none
    // is set here. Each frame's painting starts the surface's frame (image,
    // log and make-current stack afresh) and goes through its
    // PaintTraverse. Without a surface only the root paints, through the
    // panel service.
    void AttachSurface(GuiSurface* surface) { m_surface = surface; }
    void SetRoot(tessel::PanelHandle root) { m_root = root; }
    void Queue(const GuiEvent& event) { m_events.push_back(event); }
    // Engine work run first in every frame, before the clock moves
    // (completing asynchronous file reads).
    void SetFrameService(std::function<void()> service) { m_frameService = std::move(service); }
    void RunFrame(uint32_t elapsedMs);
    int32_t Frames() const { return m_frames; }

private:
    // The root, then the popups back to front.
    void CollectRoots();
    void Settle(tessel::PanelHandle panel, bool runFrame, int32_t depth);
    void Apply(const GuiEvent& event);
    void Paint();

    HostPanelService& m_panels;
    HostToolkitService& m_toolkit;
    HostInput& m_input;
    GuiClock& m_clock;
    GuiSurface* m_surface = nullptr;
    tessel::PanelHandle m_root = 0;
    std::vector<GuiEvent> m_events;
    std::vector<GuiEvent> m_applying;          // kept between frames
    std::vector<tessel::PanelHandle> m_roots;  // kept between frames
    int32_t m_frames = 0;
    std::function<void()> m_frameService;
};

}  // namespace host
