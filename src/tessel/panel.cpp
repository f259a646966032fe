#include "tessel/panel.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace tessel {

namespace {
// Handles start at 1 so that 0 stays "no panel" for the engine.
PanelHandle g_nNextHandle = 1;
}  // namespace

// ---- Panel ----

Panel::Panel(Panel* parent, const char* name) : m_hHandle(g_nNextHandle++) {
    if (g_nNextHandle == 0) g_nNextHandle = 1;
    m_Name.Set(name ? name : "");
    SetParent(parent);
}

Panel::~Panel() {
    // A child's destructor leaves this list: detach first so it does not.
    for (Panel* child : m_Children) {
        child->m_pParent = nullptr;
        delete child;
    }
    m_Children.ClearAndFree();
    if (m_pParent) m_pParent->RemoveChild(this);
}

void Panel::SetName(const char* name) { m_Name.Set(name ? name : ""); }

void Panel::SetParent(Panel* parent) {
    if (parent == m_pParent) return;
    // A panel cannot become its own ancestor: the tree would own itself.
    for (Panel* p = parent; p; p = p->m_pParent)
        if (p == this) return;
    if (m_pParent) m_pParent->RemoveChild(this);
    m_pParent = parent;
    if (parent) parent->m_Children.Append(this);
}

void Panel::RemoveChild(Panel* child) { m_Children.RemoveFirstEqual(child); }

void Panel::SetPanelBounds(int32_t x, int32_t y, int32_t wide, int32_t tall) {
    m_nX = x;
    m_nY = y;
    m_nWide = wide;
    m_nTall = tall;
}

void Panel::GetPanelBounds(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) const {
    x = m_nX;
    y = m_nY;
    wide = m_nWide;
    tall = m_nTall;
}

void Panel::GetSize(int32_t& wide, int32_t& tall) const {
    wide = m_nWide;
    tall = m_nTall;
}

Panel* Panel::GetChild(int32_t index) const {
    return m_Children.IsValidIndex(index) ? m_Children[index] : nullptr;
}

Panel* Panel::FindChildByName(const char* name) const {
    if (!name) return nullptr;
    for (Panel* child : m_Children)
        if (V_CompareNoCase(child->GetName(), name) == 0) return child;
    return nullptr;
}

void Panel::ApplySettings(KeyValues* settings) {
    if (!settings) return;
    SetPanelBounds(settings->GetInt("xpos", m_nX), settings->GetInt("ypos", m_nY),
                   settings->GetInt("wide", m_nWide), settings->GetInt("tall", m_nTall));
    SetZOrder(settings->GetInt("zpos", m_nZOrder));
}

// ---- EditablePanel ----

EditablePanel::EditablePanel(Panel* parent, const char* name) : Panel(parent, name) {}

void EditablePanel::LoadLayoutSettings(const char* resourceName, const char*, KeyValues* settings) {
    if (!settings) return;
    for (KeyValues* section = settings->GetFirstChild(); section; section = section->GetNextSibling()) {
        // Plain keys at the root are not controls.
        if (!section->GetFirstChild()) continue;
        const char* fieldName = section->GetString("fieldName", section->GetName());
        if (V_CompareNoCase(fieldName, GetName()) == 0) {
            ApplySettings(section);
            continue;
        }
        Panel* control = FindChildByName(fieldName);
        if (!control) {
            const char* controlName = section->GetString("ControlName", "");
            control = MakeControl(controlName);
            if (!control) {
                DevMsg("%s: unknown control type \"%s\" for \"%s\"\n", resourceName ? resourceName : "layout",
                       controlName, fieldName);
                continue;
            }
            control->SetName(fieldName);
            control->SetParent(this);
        }
        control->ApplySettings(section);
    }
}

Panel* EditablePanel::MakeControl(const char* controlName) {
    if (!controlName) return nullptr;
    if (V_CompareNoCase(controlName, "Panel") == 0) return new Panel(nullptr, controlName);
    if (V_CompareNoCase(controlName, "EditablePanel") == 0) return new EditablePanel(nullptr, controlName);
    return nullptr;
}

// ---- BitmapPanel, BitmapButton ----

BitmapPanel::BitmapPanel(Panel* parent, const char* name) : Panel(parent, name) { m_Text.Set(""); }

void BitmapPanel::ApplySettings(KeyValues* settings) {
    Panel::ApplySettings(settings);
    if (settings && settings->FindKey("labelText")) SetText(settings->GetString("labelText"));
}

BitmapButton::BitmapButton(Panel* parent, const char* name, const char* text) : Panel(parent, name) {
    m_Text.Set(text ? text : "");
}

void BitmapButton::ApplySettings(KeyValues* settings) {
    Panel::ApplySettings(settings);
    if (settings && settings->FindKey("labelText")) SetText(settings->GetString("labelText"));
}

}  // namespace tessel
