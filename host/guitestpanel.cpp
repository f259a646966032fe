#include "host/guitestpanel.h"

#include <cstring>

#include "host/guipanels.h"
#include "lattice/keyvalues.h"

namespace host {

TestClientPanel::TestClientPanel(HostPanelService& panels, GuiJournal& journal, const char* name,
                                 tessel::PanelHandle parent, int32_t x, int32_t y, int32_t wide, int32_t tall,
                                 const char* module)
    : m_panels(panels), m_journal(journal), m_name(name), m_module(module) {
    m_handle = panels.Create();
    panels.Init(m_handle, this);
    panels.SetPos(m_handle, x, y);
    panels.SetSize(m_handle, wide, tall);
    if (parent) panels.SetParent(m_handle, parent);
}

TestClientPanel::~TestClientPanel() {
    if (!m_deleted && m_panels.Client(m_handle) == this) m_panels.Free(m_handle);
}

void TestClientPanel::RunFrame() { NoteFrame("frame"); }

void TestClientPanel::ApplyPendingScheme() { NoteFrame("scheme"); }

void TestClientPanel::PaintTree(bool repaint, bool allowForce) {
    NoteFrame("paint");
    for (int32_t i = 0; i < m_panels.GetChildCount(m_handle); ++i) {
        const tessel::PanelHandle child = m_panels.GetChild(m_handle, i);
        if (m_panels.IsVisible(child) && !m_panels.IsPopup(child))
            m_panels.PaintTraverse(child, repaint, allowForce);
    }
}

tessel::PanelHandle TestClientPanel::FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) {
    if (!m_panels.IsVisible(m_handle)) return 0;
    int32_t x0, y0, x1, y1;
    m_panels.GetClipRect(m_handle, x0, y0, x1, y1);
    if (x < x0 || y < y0 || x >= x1 || y >= y1) return 0;
    for (int32_t i = m_panels.GetChildCount(m_handle); i-- > 0;) {
        const tessel::PanelHandle child = m_panels.GetChild(m_handle, i);
        if (!m_panels.IsVisible(child) || (!includePopups && m_panels.IsPopup(child))) continue;
        if (const tessel::PanelHandle hit = m_panels.IsWithinTraverse(child, x, y, includePopups)) return hit;
    }
    return m_handle;
}

void TestClientPanel::GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    m_panels.GetInset(m_handle, left, top, right, bottom);
}

void TestClientPanel::GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    m_panels.GetClipRect(m_handle, x0, y0, x1, y1);
}

bool TestClientPanel::QueryValues(KeyValues* outputData) {
    outputData->SetString("name", m_name.c_str());
    return true;
}

bool TestClientPanel::RequestPreviousFocus(tessel::PanelHandle panel) {
    Note("previous focus");
    return true;
}

bool TestClientPanel::RequestNextFocus(tessel::PanelHandle panel) {
    Note("next focus");
    return true;
}

void TestClientPanel::OnMessage(const KeyValues* message, tessel::PanelHandle from) {
    KeyValues* m = const_cast<KeyValues*>(message);
    const char* name = m->GetName();
    if (!m_journal.keepTicks && std::strstr(name, "Ticked")) return;
    std::string line = name;
    // Only keys the message has: a missing one would be created by a read.
    for (KeyValues* key = m->GetFirstChild(); key; key = key->GetNextSibling()) {
        line += " ";
        line += key->GetName();
        line += "=";
        line += key->GetString();
    }
    Note(line);
}

void TestClientPanel::DeletePanel() {
    Note("deleted");
    m_deleted = true;
}

}  // namespace host
