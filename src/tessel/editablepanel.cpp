#include "tessel/editablepanel.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace tessel {

namespace {
const char* EditablePanelName() { return "EditablePanel"; }
const char* BitmapPanelName() { return "BitmapPanel"; }
const char* BitmapButtonName() { return "BitmapButton"; }

// The class's map under its name, linked to the panel's; no bindings of its
// own yet.
MessageMap* ClassMap(const char* name, ClassNameFunc className, Panel& panel) {
    MessageMap* map = GetOrCreateMessageMap(name);
    LinkMessageMap(map, panel.Panel::GetMessageMap(), className);
    return map;
}
}  // namespace

// ---- EditablePanel ----

EditablePanel::EditablePanel(Panel* parent, const char* name) : Panel(parent, name) {}

MessageMap* EditablePanel::GetMessageMap() {
    static MessageMap* map = ClassMap("EditablePanel", &EditablePanelName, *this);
    return map;
}

void EditablePanel::ApplyLayoutEntry(Panel* control, KeyValues* section) {
    if (control && section) control->ReadSettings(section);
}

void EditablePanel::LoadLayoutSettings(const char* resourceName, const char*, KeyValues* settings) {
    if (!settings) return;
    for (KeyValues* section = settings->GetFirstChild(); section; section = section->GetNextSibling()) {
        // Plain keys at the root are not controls.
        if (!section->GetFirstChild()) continue;
        const char* fieldName = section->GetString("fieldName", section->GetName());
        if (V_CompareNoCase(fieldName, GetName()) == 0) {
            ApplyLayoutEntry(this, section);
            continue;
        }
        Panel* control = LookupChild(fieldName, false);
        if (!control) {
            const char* controlName = section->GetString("ControlName", "");
            control = MakeControl(controlName);
            if (!control) {
                DevMsg("%s: unknown control type \"%s\" for \"%s\"\n", resourceName ? resourceName : "layout",
                       controlName, fieldName);
                continue;
            }
            control->SetName(fieldName);
            control->Reparent(this);
        }
        ApplyLayoutEntry(control, section);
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

MessageMap* BitmapPanel::GetMessageMap() {
    static MessageMap* map = ClassMap("BitmapPanel", &BitmapPanelName, *this);
    return map;
}

MessageMap* BitmapButton::GetMessageMap() {
    static MessageMap* map = ClassMap("BitmapButton", &BitmapButtonName, *this);
    return map;
}

void BitmapPanel::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    if (settings && settings->FindKey("labelText")) SetText(settings->GetString("labelText"));
}

BitmapButton::BitmapButton(Panel* parent, const char* name, const char* text) : Panel(parent, name) {
    m_Text.Set(text ? text : "");
}

void BitmapButton::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    if (settings && settings->FindKey("labelText")) SetText(settings->GetString("labelText"));
}

}  // namespace tessel
