// The engine's toolkit core: panel handles and their toolkit handles (slot
// and serial, so a dead panel's handle converts to 0), posted messages held
// until their time on the GUI clock, panels marked for deletion, input
// contexts and the debug prints, captured for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tessel.h"

namespace host {

class HostPanelService;

// The GUI's clock: milliseconds since the host started its GUI, advanced by
// the frame pump. The system service's time reads it too.
class GuiClock {
public:
    uint32_t Milliseconds() const { return m_ms; }
    double Seconds() const { return m_ms / 1000.0; }
    void Advance(uint32_t ms) { m_ms += ms; }

private:
    uint32_t m_ms = 0;
};

class HostToolkitService final : public tessel::IToolkitService {
public:
    // Longest delay a post may ask for: about a day, so that a due time on
    // the 32-bit millisecond clock never wraps.
    static constexpr float kMaxDelaySeconds = 86400.0f;
    // Debug prints are cut to this many bytes; the newest few are kept.
    static constexpr int32_t kPrintBytes = 1024;
    static constexpr int32_t kPrintsKept = 256;

    HostToolkitService(HostPanelService& panels, GuiClock& clock);
    ~HostToolkitService();
    HostToolkitService(const HostToolkitService&) = delete;
    HostToolkitService& operator=(const HostToolkitService&) = delete;

    void Connect(CreateInterfaceFn* factories, int32_t count) override;
    bool IsRunning() override { return m_connects > 0; }
    tessel::PanelHandle AllocPanel() override;
    void FreePanel(tessel::PanelHandle panel) override;
    void DPrintf(const char* format, ...) override;
    // (serial << 16) | slot; kInvalidToolkitHandle for a dead panel.
    tessel::ToolkitHandle PanelToHandle(tessel::PanelHandle panel) override;
    tessel::PanelHandle HandleToPanel(tessel::ToolkitHandle handle) override;
    void MarkPanelForDeletion(tessel::PanelHandle panel) override;
    // A post to nobody, or with no message, is dropped (the message
    // destroyed); a negative or non-finite delay counts as 0.
    void PostMessage(tessel::PanelHandle target, KeyValues* message, tessel::PanelHandle sender,
                     float delaySeconds) override;
    // Contexts are numbered from 1; the active one starts as -1 (default).
    int32_t CreateInputContext() override;
    void DestroyInputContext(int32_t context) override;
    void AssociatePanelWithInputContext(int32_t context, tessel::PanelHandle panel) override;
    void ActivateInputContext(int32_t context) override { m_activeContext = context; }
    void AddTickSignal(tessel::PanelHandle panel, int32_t intervalMs) override;
    void RemoveTickSignal(tessel::PanelHandle panel) override;

    // ---- host side, run by the frame pump ----
    // Delivers every post due by now: by due time, then in posting order;
    // each message is destroyed after delivery (or when its target died).
    // Posts made during delivery wait for the next call.
    void DeliverDuePosts();
    // Deletes the panels marked since the last call that still live.
    void RunDeferredDeletes();
    // Sends "Tick" to each live panel whose interval has passed since its
    // last tick; signals of dead panels are dropped.
    void DeliverTicks();
    int32_t TickSignals() const { return static_cast<int32_t>(m_ticks.size()); }

    int32_t Connects() const { return m_connects; }
    int32_t LastFactoryCount() const { return m_lastCount; }
    int32_t PendingPosts() const { return static_cast<int32_t>(m_posts.size()); }
    const std::vector<std::string>& Prints() const { return m_prints; }
    int32_t LiveContexts() const { return static_cast<int32_t>(m_contexts.size()); }
    int32_t ActiveContext() const { return m_activeContext; }
    // The context a panel was last associated with; 0 when none.
    int32_t ContextOf(tessel::PanelHandle panel) const;

private:
    struct Post {
        tessel::ToolkitHandle target;  // resolved at delivery: the panel may die first
        tessel::PanelHandle sender;
        KeyValues* message;  // owned
        uint32_t dueMs;
        uint32_t order;
    };

    HostPanelService& m_panels;
    GuiClock& m_clock;
    int32_t m_connects = 0;
    int32_t m_lastCount = 0;
    std::vector<Post> m_posts;
    std::vector<Post> m_delivering;  // kept between frames
    uint32_t m_nextOrder = 0;
    std::vector<tessel::ToolkitHandle> m_marked;
    std::vector<tessel::ToolkitHandle> m_deleting;  // kept between frames
    std::vector<std::string> m_prints;
    int32_t m_nextContext = 1;
    int32_t m_activeContext = -1;
    std::vector<int32_t> m_contexts;
    std::vector<std::pair<tessel::PanelHandle, int32_t>> m_associations;
    struct TickSignal {
        tessel::ToolkitHandle panel;
        uint32_t intervalMs;
        uint32_t lastMs;
    };
    std::vector<TickSignal> m_ticks;
    std::vector<tessel::ToolkitHandle> m_ticking;  // kept between frames
    KeyValues* m_pTickMessage = nullptr;           // owned; one for every delivery
};

}  // namespace host
