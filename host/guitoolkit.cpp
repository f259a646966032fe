/*
 * Holds work for panels until the frame pump asks for it: posts, ticks and deletions are queued
 * here, then carried out in separate passes. The queues store toolkit handles instead of panel
 * handles and turn them back just before use, so work for a panel that died meanwhile falls away.
 * Each pass moves its due entries to a second list before calling out, since handlers may add to
 * the queues while it runs. Input contexts and prints are plain bookkeeping beside this.
 */
#include "host/guitoolkit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "host/guipanels.h"
#include "lattice/keyvalues.h"

namespace host {

HostToolkitService::HostToolkitService(HostPanelService& panels, GuiClock& clock)
    : m_panels(panels), m_clock(clock) {
    m_posts.reserve(256);
    m_delivering.reserve(256);
    m_marked.reserve(64);
    m_deleting.reserve(64);
}

HostToolkitService::~HostToolkitService() {
    for (Post& post : m_posts) post.message->Destroy();
    if (m_pTickMessage) m_pTickMessage->Destroy();
}

void HostToolkitService::Connect(CreateInterfaceFn*, int32_t count) {
    // The factories are not kept; IsRunning answers from this count.
    ++m_connects;
    m_lastCount = count;
}

tessel::PanelHandle HostToolkitService::AllocPanel() { return m_panels.Create(); }

void HostToolkitService::FreePanel(tessel::PanelHandle panel) { m_panels.Free(panel); }

void HostToolkitService::DPrintf(const char* format, ...) {
    if (!format) return;
    char text[kPrintBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // When 256 prints are held, the oldest makes room for the new one.
    if (static_cast<int32_t>(m_prints.size()) >= kPrintsKept) m_prints.erase(m_prints.begin());
    m_prints.emplace_back(text);
}

tessel::ToolkitHandle HostToolkitService::PanelToHandle(tessel::PanelHandle panel) {
    const uint16_t serial = m_panels.Serial(panel);
    if (serial == 0) return tessel::kInvalidToolkitHandle;
    // Panel handles are one above their slot: panel 5 with serial 3 has slot 4 and gives
    // 0x00030004, which HandleToPanel splits again.
    return (static_cast<uint32_t>(serial) << 16) | (panel - 1);
}

tessel::PanelHandle HostToolkitService::HandleToPanel(tessel::ToolkitHandle handle) {
    if (handle == tessel::kInvalidToolkitHandle) return 0;
    return m_panels.Resolve(handle & 0xFFFFu, static_cast<uint16_t>(handle >> 16));
}

void HostToolkitService::MarkPanelForDeletion(tessel::PanelHandle panel) {
    const tessel::ToolkitHandle handle = PanelToHandle(panel);
    if (handle == tessel::kInvalidToolkitHandle) return;
    if (std::find(m_marked.begin(), m_marked.end(), handle) == m_marked.end()) m_marked.push_back(handle);
}

void HostToolkitService::PostMessage(tessel::PanelHandle target, KeyValues* message,
                                     tessel::PanelHandle sender, float delaySeconds) {
    if (!message) return;
    const tessel::ToolkitHandle handle = PanelToHandle(target);
    if (handle == tessel::kInvalidToolkitHandle) {
        message->Destroy();
        return;
    }
    if (!(delaySeconds > 0.0f)) delaySeconds = 0.0f;  // also NaN
    if (delaySeconds > kMaxDelaySeconds) delaySeconds = kMaxDelaySeconds;
    // 0.25 s becomes 250 ms; less than half a millisecond rounds to 0, due at the next delivery.
    // The longest delay, 86,400,000 ms, still fits 32 bits.
    const uint32_t delayMs = static_cast<uint32_t>(std::lround(delaySeconds * 1000.0f));
    m_posts.push_back(Post{handle, sender, message, m_clock.Milliseconds() + delayMs, m_nextOrder++});
}

void HostToolkitService::DeliverDuePosts() {
    const uint32_t now = m_clock.Milliseconds();
    m_delivering.clear();
    size_t kept = 0;
    for (size_t i = 0; i < m_posts.size(); ++i) {
        // Later posts slide down in place; kept never passes i, so no unread entry is overwritten.
        if (m_posts[i].dueMs <= now)
            m_delivering.push_back(m_posts[i]);
        else
            m_posts[kept++] = m_posts[i];
    }
    m_posts.resize(kept);
    std::sort(m_delivering.begin(), m_delivering.end(), [](const Post& a, const Post& b) {
        // std::sort may reorder equal elements, so the posting number settles ties.
        return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
    });
    for (const Post& post : m_delivering) {
        // Looked up for each post, as an earlier message in this batch may have ended the target.
        if (const tessel::PanelHandle target = HandleToPanel(post.target))
            m_panels.SendMessage(target, post.message, post.sender);
        post.message->Destroy();
    }
    m_delivering.clear();
}

void HostToolkitService::AddTickSignal(tessel::PanelHandle panel, int32_t intervalMs) {
    const tessel::ToolkitHandle handle = PanelToHandle(panel);
    if (handle == tessel::kInvalidToolkitHandle) return;
    const uint32_t interval = intervalMs > 0 ? static_cast<uint32_t>(intervalMs) : 0u;
    for (TickSignal& signal : m_ticks) {
        if (signal.panel == handle) {
            // Only the interval changes; time already waited still counts.
            signal.intervalMs = interval;
            return;
        }
    }
    // Counting starts now, so the first tick comes a full interval later.
    m_ticks.push_back({handle, interval, m_clock.Milliseconds()});
}

void HostToolkitService::RemoveTickSignal(tessel::PanelHandle panel) {
    const tessel::ToolkitHandle handle = PanelToHandle(panel);
    m_ticks.erase(std::remove_if(m_ticks.begin(), m_ticks.end(),
                                 [handle](const TickSignal& signal) { return signal.panel == handle; }),
                  m_ticks.end());
}

void HostToolkitService::DeliverTicks() {
    const uint32_t now = m_clock.Milliseconds();
    m_ticks.erase(std::remove_if(m_ticks.begin(), m_ticks.end(),
                                 [this](const TickSignal& signal) { return HandleToPanel(signal.panel) == 0; }),
                  m_ticks.end());
    // Handlers may add or remove signals: the due ones are picked first.
    m_ticking.clear();
    for (TickSignal& signal : m_ticks) {
        // With an interval of 100 and the last tick at 1000, 1099 is skipped and 1100 ticks. An
        // interval of 0 ticks on every call. The unsigned difference stays right when the clock
        // wraps.
        if (now - signal.lastMs < signal.intervalMs) continue;
        // Set to now, not to the moment it was due: a tick 30 ms late moves the next one by 30 ms
        // too, and missed ticks are not made up.
        signal.lastMs = now;
        m_ticking.push_back(signal.panel);
    }
    // Every panel gets this same object, frame after frame, so a handler must not destroy it.
    if (!m_pTickMessage) m_pTickMessage = new KeyValues("Tick");
    for (const tessel::ToolkitHandle handle : m_ticking)
        if (const tessel::PanelHandle panel = HandleToPanel(handle)) m_panels.SendMessage(panel, m_pTickMessage, 0);
    m_ticking.clear();
}

void HostToolkitService::RunDeferredDeletes() {
    // Deletes may mark more panels; those wait for the next frame.
    m_deleting.swap(m_marked);
    m_marked.clear();
    // A panel that went with its parent earlier in this loop no longer resolves and is not deleted
    // twice.
    for (const tessel::ToolkitHandle handle : m_deleting)
        if (const tessel::PanelHandle panel = HandleToPanel(handle)) m_panels.DeletePanel(panel);
    m_deleting.clear();
}

int32_t HostToolkitService::CreateInputContext() {
    // Numbers only go up, so a destroyed context's number is not handed out again.
    const int32_t context = m_nextContext++;
    m_contexts.push_back(context);
    return context;
}

void HostToolkitService::DestroyInputContext(int32_t context) {
    m_contexts.erase(std::remove(m_contexts.begin(), m_contexts.end(), context), m_contexts.end());
    if (m_activeContext == context) m_activeContext = -1;
    // Its panels lose their association too, and ContextOf then gives 0 for them.
    m_associations.erase(std::remove_if(m_associations.begin(), m_associations.end(),
                                        [context](const auto& a) { return a.second == context; }),
                         m_associations.end());
}

void HostToolkitService::AssociatePanelWithInputContext(int32_t context, tessel::PanelHandle panel) {
    for (auto& a : m_associations)
        if (a.first == panel) {
            a.second = context;
            return;
        }
    m_associations.emplace_back(panel, context);
}

int32_t HostToolkitService::ContextOf(tessel::PanelHandle panel) const {
    for (const auto& a : m_associations)
        if (a.first == panel) return a.second;
    return 0;
}

}  // namespace host
