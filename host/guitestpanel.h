// A client panel for tests of the GUI services: it lives in the host's
// panel tree like a module's panel, paints and hit-tests its subtree, and
// writes what the engine asks of it into a shared journal, one line each:
// "name:Message" for a message (with "code", "xpos"/"ypos", "delta", "n" when
// present), "name:frame", "name:scheme", "name:paint", "name:deleted".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tessel.h"

namespace host {

class HostPanelService;

struct GuiJournal {
    std::vector<std::string> lines;
    // Ticks and the pump's per-frame calls (frame, scheme, paint) come every
    // frame; most tests leave them out.
    bool keepTicks = false;
    bool keepFrames = false;
    void Clear() { lines.clear(); }
};

class TestClientPanel final : public tessel::IClientPanel {
public:
    // Makes the panel's handle and puts it under `parent` (0: none).
    TestClientPanel(HostPanelService& panels, GuiJournal& journal, const char* name,
                    tessel::PanelHandle parent, int32_t x, int32_t y, int32_t wide, int32_t tall,
                    const char* module = "CLIENT");
    // Frees the handle unless the engine already deleted the panel.
    ~TestClientPanel();
    TestClientPanel(const TestClientPanel&) = delete;
    TestClientPanel& operator=(const TestClientPanel&) = delete;

    void SetDeletesWithParent(bool deletes) { m_deletesWithParent = deletes; }
    bool Deleted() const { return m_deleted; }
    tessel::PanelHandle Handle() const { return m_handle; }
    int32_t SizeNotices() const { return m_sizeNotices; }

    tessel::PanelHandle GetHandle() override { return m_handle; }
    void RunFrame() override;
    void ApplyPendingScheme() override;
    void PaintTree(bool repaint, bool allowForce) override;
    void Repaint() override {}
    tessel::PanelHandle FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) override;
    void GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override;
    void GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) override;
    void NotifyChildAdded(tessel::PanelHandle child) override {}
    void NotifySizeChanged(int32_t wide, int32_t tall) override { ++m_sizeNotices; }
    void OnEngineNotice(int32_t notice) override {}
    // Answers "name" with its own name.
    bool QueryValues(KeyValues* outputData) override;
    void RequestFocus(int32_t direction) override {}
    bool RequestPreviousFocus(tessel::PanelHandle panel) override;
    bool RequestNextFocus(tessel::PanelHandle panel) override;
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override;
    tessel::PanelHandle CurrentKeyFocus() override { return 0; }
    int32_t GetTabPosition() override { return 0; }
    const char* GetName() override { return m_name.c_str(); }
    const char* GetClassName() override { return "TestClientPanel"; }
    tessel::SchemeHandle GetScheme() override { return 0; }
    bool IsProportional() override { return false; }
    bool DeletesWithParent() override { return m_deletesWithParent; }
    // Marks the object deleted; the test owns it.
    void DeletePanel() override;
    void* QueryInterface(int32_t id) override { return id == 0 ? this : nullptr; }
    tessel::Panel* GetPanel() override { return nullptr; }
    const char* GetModuleName() override { return m_module.c_str(); }

private:
    void Note(const std::string& what) { m_journal.lines.push_back(m_name + ":" + what); }
    void NoteFrame(const char* what) {
        if (m_journal.keepFrames) Note(what);
    }

    HostPanelService& m_panels;
    GuiJournal& m_journal;
    std::string m_name;
    std::string m_module;
    tessel::PanelHandle m_handle = 0;
    bool m_deletesWithParent = false;
    bool m_deleted = false;
    int32_t m_sizeNotices = 0;
};

}  // namespace host
