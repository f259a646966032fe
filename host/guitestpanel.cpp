/*
 * Gives GUI tests a panel in the host's tree that turns calls it receives into text lines to
 * compare. The constructor claims a handle and ties it to this object before placing, sizing and
 * parenting it. Panels may share one journal, held by reference, so it has to outlive them.
 */
#include "host/guitestpanel.h"

#include <cstring>

#include "host/guipanels.h"
#include "lattice/keyvalues.h"

namespace host {

TestClientPanel::TestClientPanel(HostPanelService& panels, GuiJournal& journal, const char* name,
                                 tessel::PanelHandle parent, int32_t x, int32_t y, int32_t wide, int32_t tall,
                                 const char* module)
    : HostClientPanel(panels, 0), m_journal(journal), m_name(name), m_module(module) {
    m_handle = panels.Create();
    panels.Init(m_handle, this);
    panels.SetPos(m_handle, x, y);
    panels.SetSize(m_handle, wide, tall);
    if (parent) panels.SetParent(m_handle, parent);
}

TestClientPanel::~TestClientPanel() {
    // The handle is freed only while it still leads to this object; a slot that has gone to
    // another client is left alone.
    if (!m_deleted && m_panels.Client(m_handle) == this) m_panels.Free(m_handle);
}

void TestClientPanel::RunFrame() { NoteFrame("frame"); }

void TestClientPanel::ApplyPendingScheme() { NoteFrame("scheme"); }

void TestClientPanel::PaintTree(bool repaint, bool allowForce) {
    NoteFrame("paint");
    PaintChildren(repaint, allowForce);
}

bool TestClientPanel::QueryValues(KeyValues* outputData) {
    outputData->SetString("name", m_name.c_str());
    return true;
}

bool TestClientPanel::RequestPreviousFocus(tessel::PanelHandle) {
    Note("previous focus");
    return true;
}

bool TestClientPanel::RequestNextFocus(tessel::PanelHandle) {
    Note("next focus");
    return true;
}

void TestClientPanel::OnMessage(const KeyValues* message, tessel::PanelHandle) {
    KeyValues* m = const_cast<KeyValues*>(message);
    const char* name = m->GetName();
    if (!m_journal.keepTicks && std::strstr(name, "Ticked")) return;
    std::string line = name;
    // Only keys the message has: a missing one would be created by a read.
    for (KeyValues* key = m->GetFirstChild(); key; key = key->GetNextSibling()) {
        // Panel "a" given "Moved" with x 3 and y 4 logs "a:Moved x=3 y=4".
        line += " ";
        line += key->GetName();
        line += "=";
        line += key->GetString();
    }
    Note(line);
}

void TestClientPanel::DeletePanel() {
    Note("deleted");
    // The destructor reads this and leaves the handle alone.
    m_deleted = true;
}

}  // namespace host
