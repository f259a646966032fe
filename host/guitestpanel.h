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
#include "host/guiclientpanel.h"

namespace host {

struct GuiJournal {
    std::vector<std::string> lines;
    // Ticks and the pump's per-frame calls (frame, scheme, paint) come every
    // frame; most tests leave them out.
    bool keepTicks = false;
    bool keepFrames = false;
    void Clear() { lines.clear(); }
};

class TestClientPanel final : public HostClientPanel {
public:
    // Makes the panel's handle and puts it under `parent` (0: none).
    TestClientPanel(HostPanelService& panels, GuiJournal& journal, const char* name,
                    tessel::PanelHandle parent, int32_t x, int32_t y, int32_t wide, int32_t tall,
                    const char* module = "CLIENT");
    // Frees the handle unless the engine already deleted the panel.
    ~TestClientPanel();

    void SetDeletesWithParent(bool deletes) { m_deletesWithParent = deletes; }
    bool Deleted() const { return m_deleted; }
    tessel::PanelHandle Handle() const { return m_handle; }
    int32_t SizeNotices() const { return m_sizeNotices; }

    void RunFrame() override;
    void ApplyPendingScheme() override;
    void PaintTree(bool repaint, bool allowForce) override;
    void NotifySizeChanged(int32_t, int32_t) override { ++m_sizeNotices; }
    // Answers "name" with its own name.
    bool QueryValues(KeyValues* outputData) override;
    bool RequestPreviousFocus(tessel::PanelHandle panel) override;
    bool RequestNextFocus(tessel::PanelHandle panel) override;
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override;
    const char* GetName() override { return m_name.c_str(); }
    const char* GetClassName() override { return "TestClientPanel"; }
    bool DeletesWithParent() override { return m_deletesWithParent; }
    // Marks the object deleted; the test owns it.
    void DeletePanel() override;
    void* QueryInterface(int32_t id) override { return id == 0 ? this : nullptr; }
    const char* GetModuleName() override { return m_module.c_str(); }

private:
    void Note(const std::string& what) { m_journal.lines.push_back(m_name + ":" + what); }
    void NoteFrame(const char* what) {
        if (m_journal.keepFrames) Note(what);
    }

    GuiJournal& m_journal;
    std::string m_name;
    std::string m_module;
    bool m_deletesWithParent = false;
    bool m_deleted = false;
    int32_t m_sizeNotices = 0;
};

}  // namespace host
