/*
 * Keeps a container's children placed, reachable by name, supplied with dialog variables and
 * joined in one keyboard focus order. A child that is added joins this panel's build group and
 * gets the panel as its listener. Text and state travel to and from children as KeyValues messages
 * and queries, while enabling and showing are direct calls. Focus requests and default-button
 * messages update the navigation group and may then go on to the parent panel. Button pointers
 * that arrive in messages are matched against the live descendants before they are used.
 */
#include "tessel/editablepanel.h"

#include <algorithm>
#include <cstdint>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/buildfactory.h"
#include "tessel/buildmodedialog.h"
#include "tessel/keycode.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {
const char* EditablePanelName() { return "EditablePanel"; }

// The class's map under its name, linked to the panel's; the class adds its
// own bindings to it.
MessageMap* ClassMap(const char* name, ClassNameFunc className, Panel& panel) {
    MessageMap* map = GetOrCreateMessageMap(name);
    // The qualified call asks the base class for its map. A virtual call would come back into
    // EditablePanel::GetMessageMap while its static map is still being initialized.
    LinkMessageMap(map, panel.Panel::GetMessageMap(), className);
    return map;
}
}  // namespace

// ---- EditablePanel ----

namespace {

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
    // Released by hand because the pointer is raw; it is null when no dialog variable was ever
    // written.
    if (m_pDialogVariables) m_pDialogVariables->Destroy();
}

MessageMap* EditablePanel::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = ClassMap("EditablePanel", &EditablePanelName, *this);
        AddFocusBindings(m);
        return m;
    }();
    return map;
}

void EditablePanel::ApplyLayoutEntry(Panel* control, KeyValues* section) {
    if (control && section) control->ReadSettings(section);
}

Panel* EditablePanel::CreateChildByClass(const char* className) {
    return className ? CBuildFactoryHelper::CreateControl(className) : nullptr;
}

// ---- Resizing ----

void EditablePanel::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    // Offsets and sizes come from layout files: the edges are worked out in
    // 64 bits and brought back into range, so no sum can overflow.
    const auto clamp = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        Panel* child = GetChild(i);
        if (!child) continue;
        const int32_t corner = child->GetPinCorner(), mode = child->GetAutoResize();
        int32_t px = 0, py = 0, ux = 0, uy = 0, w = 0, t = 0;
        child->GetPinnedOffset(px, py);
        child->GetUnpinnedOffset(ux, uy);
        child->GetDimensions(w, t);
        // Corners 1 and 3 hang on the parent's right edge, 2 and 3 on its bottom edge, so 0 is top
        // left and 3 is bottom right. The resize modes follow the same pattern: 1 grows to the
        // right, 2 downwards, 3 both ways.
        const bool resizeRight = mode == 1 || mode == 3, pinnedRight = corner == 1 || corner == 3;
        const bool resizeDown = mode == 2 || mode == 3, pinnedBottom = corner == 2 || corner == 3;
        int64_t left, right, top, bottom;
        if (!pinnedRight) {
            left = px;
            // In a parent 400 wide, px 10 and ux -20 stretch the child from 10 to 380. Without
            // resizing, a child 100 wide runs from 10 to 110.
            right = resizeRight ? int64_t{wide} + ux : left + w;
        } else {
            right = int64_t{wide} + px;
            // In a parent 400 wide, px -10 puts the right edge at 390. A resizing child with ux 20
            // then starts at 20, a fixed one 100 wide at 290.
            left = resizeRight ? int64_t{ux} : right - w;
        }
        if (!pinnedBottom) {
            top = py;
            bottom = resizeDown ? int64_t{tall} + uy : top + t;
        } else {
            bottom = int64_t{tall} + py;
            top = resizeDown ? int64_t{uy} : bottom - t;
        }
        // A parent too small for the offsets gives a size of zero, never a negative one: 20 wide
        // with px 10 and ux -20 puts the right edge at 0, which is moved to 10.
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        left = clamp(left);
        top = clamp(top);
        // The size is measured from the clamped position, and the difference is clamped again
        // because it can still exceed 32 bits.
        child->SetRect(static_cast<int32_t>(left), static_cast<int32_t>(top), clamp(right - left),
                       clamp(bottom - top));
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
        // With no localize service a token counts as unknown too.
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
    // One KeyValues carries the question out and the answer back. The default covers three cases:
    // no such child, a child that does not answer the query, and an answer without "state".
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
    // The copy is made before the query is destroyed, since the string may live inside it.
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
    // Made at the first write, so a panel that never sets a variable keeps a null pointer and has
    // nothing to push.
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
    // Loading a layout also comes through here, possibly before any variable has been set.
    if (!m_pDialogVariables || !panels || !GetHandle()) return;
    // The stored set is itself the message. It is sent, not posted, and stays owned by this panel
    // for the next push.
    panels->SendMessage(GetHandle(), m_pDialogVariables, GetHandle());
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (Panel* child = GetChild(i)) panels->SendMessage(child->GetHandle(), m_pDialogVariables, GetHandle());
}

// ---- Keyboard, focus and the default button ----------------------------------

void EditablePanel::AddFocusBindings(MessageMap* map) {
    using T = MessageParamType;
    // Both button messages are bound to the checking handlers, not to the virtual methods that
    // take a Panel, because the pointer may be out of date on arrival.
    AddMessageBinding<&EditablePanel::OnDefaultButtonSetMessage>(map, "DefaultButtonSet", T::Pointer, "button");
    AddMessageBinding<&EditablePanel::OnCurrentDefaultButtonSetMessage>(map, "CurrentDefaultButtonSet", T::Pointer,
                                                                         "button");
    AddMessageBinding<&EditablePanel::FindDefaultButton>(map, "FindDefaultButton");
}

void EditablePanel::NotifyChildAdded(PanelHandle handle) {
    Panel* child = FromHandle(handle);
    if (!child) return;
    // The panel's own group: a nested panel made from its parent's layout
    // belongs to the parent's group, its own children to its own.
    child->SetBuildGroup(BuildGroupOf());
    child->AddListener(this);
}

bool EditablePanel::QueryValues(KeyValues* outputData) {
    if (!outputData) return false;
    if (V_CompareNoCase(outputData->GetName(), "BuildDialog") == 0) {
        // The build group arrives inside the request as a bare pointer: an
        // editor is made only for a group that is live.
        auto* group = static_cast<BuildGroup*>(outputData->GetPtr("BuildGroupPtr"));
        // A group that is no longer live is left to the base query, and no editor is made.
        if (!BuildGroup::IsLive(group)) return Panel::QueryValues(outputData);
        outputData->SetPtr("PanelPtr", new BuildModeDialog(group));
        return true;
    }
    if (V_CompareNoCase(outputData->GetName(), "ControlFactory") == 0) {
        // When no control can be made, the request falls through to the base query below.
        if (Panel* control = CreateChildByClass(outputData->GetString("ControlName", ""))) {
            outputData->SetPtr("PanelPtr", control);
            return true;
        }
    }
    return Panel::QueryValues(outputData);
}

void EditablePanel::RequestFocus(int32_t direction) {
    if (direction == 1)
        RequestNextFocus(0);
    else if (direction == -1)
        RequestPreviousFocus(0);
    else
        Panel::RequestFocus(direction);
}

bool EditablePanel::RequestPreviousFocus(PanelHandle from) { return m_NavGroup.RequestFocusPrev(from); }
bool EditablePanel::RequestNextFocus(PanelHandle from) { return m_NavGroup.RequestFocusNext(from); }

PanelHandle EditablePanel::CurrentKeyFocus() {
    Panel* focus = m_NavGroup.GetCurrentFocus();
    // Popups keep a focus of their own and are not reported. The test against this panel also
    // keeps the call below from recursing into itself without end.
    if (!focus || focus == this || focus->IsPopup()) return 0;
    if (const PanelHandle inner = focus->CurrentKeyFocus()) return inner;
    // The inner answer was 0, so the focused child has no focused child of its own and is the
    // deepest one.
    return focus->GetHandle();
}

Panel* EditablePanel::PanelForHotkey(char16_t key) {
    if (!IsShown() || !IsEnabled()) return nullptr;
    return m_NavGroup.FindPanelWithHotkey(key);
}

void EditablePanel::SetFocus() {
    Panel* focus = m_NavGroup.GetCurrentFocus();
    // When the remembered focus is this panel itself, it counts as none and the default panel is
    // tried.
    if (focus && focus != this) {
        focus->RequestFocus(0);
    } else if (Panel* first = m_NavGroup.GetDefaultPanel()) {
        first->RequestFocus(0);
        first->SetFocus();
    }
    Panel::SetFocus();
}

void EditablePanel::HandleKeyCodeTyped(int32_t code) {
    if (code == KEY_ENTER) {
        IPanelService* panels = GetPanelService();
        const PanelHandle button = m_NavGroup.GetCurrentDefaultButton();
        // The button is held as a handle and questioned through the panel service. If any of these
        // tests fails, Enter goes to the base handling like other keys.
        if (panels && button && panels->IsVisible(button) && panels->IsEnabled(button)) {
            PostMessageToHandle(button, new KeyValues("Hotkey"));
            return;
        }
    }
    Panel::HandleKeyCodeTyped(code);
}

void EditablePanel::PaintBackground() { Panel::PaintBackground(); }

void EditablePanel::OnRequestFocus(PanelHandle subFocus, PanelHandle defaultPanel) {
    IPanelService* panels = GetPanelService();
    if (panels && subFocus && panels->IsPopup(subFocus)) {
        // A popup is not recorded in this panel's tab order; the base is told that this panel
        // itself asks for the focus.
        Panel::OnRequestFocus(GetHandle(), defaultPanel);
        return;
    }
    // The group records the child first, and the handle it returns goes on to the base as the
    // default panel.
    Panel::OnRequestFocus(subFocus, m_NavGroup.SetCurrentFocus(subFocus, defaultPanel));
}

FocusNavGroup* EditablePanel::FocusGroupOf() { return &m_NavGroup; }

void EditablePanel::DefaultButtonSet(Panel* button) { m_NavGroup.SetDefaultButton(button); }

void EditablePanel::CurrentDefaultButtonSet(Panel* button) {
    m_NavGroup.SetCurrentDefaultButton(button ? button->GetHandle() : 0, false);
    // The message climbs one parent at a time. An editable parent finds the button again in its
    // own search, because this panel's descendants are its descendants too.
    if (GetParentHandle()) {
        KeyValues* message = new KeyValues("CurrentDefaultButtonSet");
        message->SetPtr("button", button);
        PostMessageToHandle(GetParentHandle(), message);
    }
}

void EditablePanel::FindDefaultButton() {
    // The nearest default button wins: a panel without one passes the question to its parent,
    // until a panel has one or there is no parent left.
    if (const PanelHandle button = m_NavGroup.GetDefaultButton()) {
        m_NavGroup.SetCurrentDefaultButton(button, true);
    } else if (const PanelHandle parent = GetParentHandle()) {
        PostMessageToHandle(parent, new KeyValues("FindDefaultButton"));
    }
}

// The user configuration is written here once the panel keeps one.
void EditablePanel::CloseHook() { WriteUserConfig(); }

namespace {
// Compares addresses only: a pointer to a deleted panel matches none of the
// live ones and is never followed.
Panel* FindDescendant(Panel* root, const void* pointer) {
    for (int32_t i = 0, n = root->GetChildCount(); i < n; ++i) {
        Panel* child = root->GetChild(i);
        if (!child) continue;
        // Addresses are compared as Panel pointers, so the sender must store the button as a Panel
        // pointer, as CurrentDefaultButtonSet does. The result is the child from the tree, not the
        // pointer that was passed in.
        if (static_cast<const void*>(child) == pointer) return child;
        if (Panel* inner = FindDescendant(child, pointer)) return inner;
    }
    return nullptr;
}
}  // namespace

Panel* EditablePanel::LiveDescendant(const void* pointer) { return pointer ? FindDescendant(this, pointer) : nullptr; }

void EditablePanel::OnDefaultButtonSetMessage(void* button) {
    if (Panel* live = LiveDescendant(button)) DefaultButtonSet(live);
}

void EditablePanel::OnCurrentDefaultButtonSetMessage(void* button) {
    // A button deleted in the meantime, or no longer below this panel, leaves the current default
    // as it was.
    if (Panel* live = LiveDescendant(button)) CurrentDefaultButtonSet(live);
}

}  // namespace tessel
