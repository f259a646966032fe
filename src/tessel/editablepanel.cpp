#include "tessel/editablepanel.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/buildfactory.h"
#include "tessel/toolkit.h"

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

namespace {
Panel* CreateEditablePanelForFactory() { return new EditablePanel(nullptr, nullptr); }
CBuildFactoryHelper g_EditablePanelFactory("EditablePanel", &CreateEditablePanelForFactory);

// The buffer GetChildTextShared answers in: one for the module.
char s_szSharedChildText[511];
}  // namespace

EditablePanel::EditablePanel(Panel* parent, const char* name) : Panel(parent, name) {
    m_pBuildGroup = std::make_unique<BuildGroup>(this, this);
    SetBuildGroup(m_pBuildGroup.get());
}

EditablePanel::~EditablePanel() {
    m_pszConfigName.reset();
    m_pBuildGroup.reset();
    if (m_pDialogVariables) m_pDialogVariables->Destroy();
}

MessageMap* EditablePanel::GetMessageMap() {
    static MessageMap* map = ClassMap("EditablePanel", &EditablePanelName, *this);
    return map;
}

void EditablePanel::ApplyLayoutEntry(Panel* control, KeyValues* section) {
    if (control && section) control->ReadSettings(section);
}

Panel* EditablePanel::CreateChildByClass(const char* className) {
    return className ? CBuildFactoryHelper::InstancePanel(className) : nullptr;
}

// ---- Resizing ----

void EditablePanel::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        Panel* child = GetChild(i);
        if (!child) continue;
        const int32_t corner = child->GetPinCorner(), mode = child->GetAutoResize();
        int32_t px = 0, py = 0, ux = 0, uy = 0, w = 0, t = 0;
        child->GetPinnedOffset(px, py);
        child->GetUnpinnedOffset(ux, uy);
        child->GetDimensions(w, t);
        const bool resizeRight = mode == 1 || mode == 3, pinnedRight = corner == 1 || corner == 3;
        const bool resizeDown = mode == 2 || mode == 3, pinnedBottom = corner == 2 || corner == 3;
        int32_t left, right, top, bottom;
        if (!pinnedRight) {
            left = px;
            right = resizeRight ? wide + ux : left + w;
        } else {
            right = wide + px;
            left = resizeRight ? ux : right - w;
        }
        if (!pinnedBottom) {
            top = py;
            bottom = resizeDown ? tall + uy : top + t;
        } else {
            bottom = tall + py;
            top = resizeDown ? uy : bottom - t;
        }
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        child->SetRect(left, top, right - left, bottom - top);
        child->ScheduleLayout();
    }
    Repaint();
}

// ---- Children by name ----

void EditablePanel::SetChildText(const char* childName, const char* text) {
    Panel* child = LookupChild(childName, false);
    if (!child || !text) return;
    if (text[0] == '#') {
        ILocalizeService* localize = GetLocalizeService();
        const char16_t* wide = localize ? localize->Find(text) : nullptr;
        // An unknown token sends nothing: the control keeps what it shows.
        if (!wide) return;
        PostMessage(child, new KeyValues("SetText", "text", wide));
        return;
    }
    PostMessage(child, new KeyValues("SetText", "text", text));
}

void EditablePanel::SetChildState(const char* childName, int32_t state) {
    if (Panel* child = LookupChild(childName, false)) PostMessage(child, new KeyValues("SetState", "state", state));
}

int32_t EditablePanel::GetChildState(const char* childName, int32_t defaultState) {
    Panel* child = LookupChild(childName, false);
    if (!child) return defaultState;
    KeyValues* query = new KeyValues("GetState");
    const int32_t state = child->QueryValues(query) ? query->GetInt("state", defaultState) : defaultState;
    query->Destroy();
    return state;
}

void EditablePanel::GetChildText(const char* childName, char* buffer, int32_t bufferSize, const char* defaultText) {
    if (!buffer || bufferSize <= 0) return;
    const char* fallback = defaultText ? defaultText : "";
    Panel* child = LookupChild(childName, false);
    if (!child) {
        V_CopyN(buffer, fallback, bufferSize);
        return;
    }
    KeyValues* query = new KeyValues("GetText");
    V_CopyN(buffer, child->QueryValues(query) ? query->GetString("text", fallback) : fallback, bufferSize);
    query->Destroy();
}

const char* EditablePanel::GetChildTextShared(const char* childName, const char* defaultText) {
    GetChildText(childName, s_szSharedChildText, sizeof s_szSharedChildText, defaultText);
    return s_szSharedChildText;
}

void EditablePanel::SetChildEnabled(const char* childName, bool state) {
    if (Panel* child = LookupChild(childName, false)) child->SetEnabled(state);
}

void EditablePanel::SetChildShown(const char* childName, bool state) {
    if (Panel* child = LookupChild(childName, false)) child->SetShown(state);
}

// ---- Dialog variables ----

KeyValues* EditablePanel::DialogVariablesForWriting() {
    if (!m_pDialogVariables) m_pDialogVariables = new KeyValues("DialogVariables");
    return m_pDialogVariables;
}

void EditablePanel::SetDialogVar(const char* name, float value) {
    DialogVariablesForWriting()->SetFloat(name, value);
    PushDialogVariables();
}

void EditablePanel::SetDialogVar(const char* name, int32_t value) {
    DialogVariablesForWriting()->SetInt(name, value);
    PushDialogVariables();
}

void EditablePanel::SetDialogVar(const char* name, const char16_t* value) {
    DialogVariablesForWriting()->SetWString(name, value);
    PushDialogVariables();
}

void EditablePanel::SetDialogVar(const char* name, const char* value) {
    DialogVariablesForWriting()->SetString(name, value);
    PushDialogVariables();
}

// Grandchildren are not told: a nested panel passes them on itself.
void EditablePanel::PushDialogVariables() {
    IPanelService* panels = GetPanelService();
    if (!m_pDialogVariables || !panels || !GetHandle()) return;
    panels->SendMessage(GetHandle(), m_pDialogVariables, GetHandle());
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (Panel* child = GetChild(i)) panels->SendMessage(child->GetHandle(), m_pDialogVariables, GetHandle());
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
