/*
 * Turns mouse, key and character events into KeyValues messages for panels. Each handler first
 * records the button, key or cursor state, then picks a target and sends only if AcceptsInput lets
 * the modal rules pass it; keys go to m_focus. The key focus leans on the popups: RequestKeyFocus
 * and FollowTopPopup both prefer the front popup that takes keys. Messages run panel code that may
 * change the focus or capture, so state is stored before sending and read again afterwards.
 * Directed input of in-world screens takes a separate path that only logs and counts.
 */
#include "host/guiinput.h"

#include "engine/tesselsurface.h"
#include "host/guifocusrequests.h"
#include "host/guipanels.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

// For every host input of the process: tests compare counts.
int32_t g_nRootFocusRequests = 0;
tessel::PanelHandle g_hLastRootFocusRequest = 0;  // 0 once freed

}  // namespace

int32_t RootFocusRequests() { return g_nRootFocusRequests; }
tessel::PanelHandle LastRootFocusRequest() { return g_hLastRootFocusRequest; }

HostInput::HostInput(FakeCursor& cursor, ScreenCallLog& screenLog)
    : m_cursor(cursor), m_screenLog(screenLog) {
    m_popups.reserve(64);
    m_raising.reserve(64);
    // OnKeyCodeUnhandled drops an entry before it adds one to a full log, so the log does not
    // outgrow this reservation.
    m_unhandled.reserve(kUnhandledLogCapacity);
}

HostInput::~HostInput() {
    // The tick messages exist only once FocusTicks has run; they are reused from tick to tick and
    // freed here.
    if (m_keyTick) m_keyTick->Destroy();
    if (m_mouseTick) m_mouseTick->Destroy();
}

// ---- state queries ----

void HostInput::GetCursorPos(int32_t& x, int32_t& y) {
    x = m_cursor.x;
    y = m_cursor.y;
}

// Moves the cursor and counts the move but tells no panel; the panel under the mouse is worked out
// again in CursorMoved.
void HostInput::SetCursorPos(int32_t x, int32_t y) {
    m_cursor.x = x;
    m_cursor.y = y;
    ++m_cursor.moves;
}

bool HostInput::IsMouseDown(int32_t code) { return code >= 0 && code < kMouseButtons && m_mouseDown[code]; }
bool HostInput::WasMousePressed(int32_t code) {
    return code >= 0 && code < kMouseButtons && m_mousePressed[code];
}
bool HostInput::WasMouseReleased(int32_t code) {
    return code >= 0 && code < kMouseButtons && m_mouseReleased[code];
}
bool HostInput::IsKeyDown(int32_t keyCode) {
    return keyCode >= 0 && keyCode < kKeyCodeCount && m_keyDown[keyCode];
}
bool HostInput::WasKeyReleased(int32_t keyCode) {
    return keyCode >= 0 && keyCode < kKeyCodeCount && m_keyReleased[keyCode];
}

void HostInput::OnKeyCodeUnhandled(int32_t keyCode) {
    // A full log loses its oldest entry, so what remains is the latest keys in the order they
    // came.
    if (static_cast<int32_t>(m_unhandled.size()) >= kUnhandledLogCapacity)
        m_unhandled.erase(m_unhandled.begin());
    m_unhandled.push_back(keyCode);
}

void HostInput::OnChangeIME(bool forward) {
    ++m_imeSwitches;
    m_ime.OnChange(forward);
}

void HostInput::OnChangeIMEByHandle(int32_t handle) {
    ++m_imeSwitches;
    m_ime.OnChangeByHandle(handle);
}

void HostInput::OnChangeIMEConversionModeByHandle(int32_t handle) {
    ++m_imeSwitches;
    m_ime.OnChangeConversion(handle);
}

void HostInput::OnChangeIMESentenceModeByHandle(int32_t handle) {
    ++m_imeSwitches;
    m_ime.OnChangeSentence(handle);
}

// ---- routing ----

void HostInput::SetPopups(const tessel::PanelHandle* popups, int32_t count) {
    // The list runs back to front: PanelAt and TopKeyPopup both search it from the end.
    m_popups.clear();
    for (int32_t i = 0; i < count; ++i) m_popups.push_back(popups[i]);
}

// The message stays the sender's, who destroys or reuses it after the call. Without a panel
// service or a target nothing is sent.
void HostInput::Send(tessel::PanelHandle target, KeyValues* message) {
    if (m_panels && target) m_panels->SendMessage(target, message, 0);
}

void HostInput::SendNamed(tessel::PanelHandle target, const char* name) {
    if (!target) return;
    KeyValues* message = new KeyValues(name);
    Send(target, message);
    message->Destroy();
}

void HostInput::SendInt(tessel::PanelHandle target, const char* name, const char* key, int32_t value) {
    if (!target) return;
    KeyValues* message = new KeyValues(name, key, value);
    Send(target, message);
    message->Destroy();
}

// A panel of 0 is refused, so callers may pass an empty focus or target unchecked.
bool HostInput::AcceptsInput(tessel::PanelHandle panel) {
    if (!m_panels || !panel) return false;
    if (m_appModal && !m_panels->HasParent(panel, m_appModal)) return false;
    if (m_modalSubTree) {
        const bool inside = m_panels->HasParent(panel, m_modalSubTree);
        // With m_modalRestrict set, only panels inside the subtree pass; with it clear, only those
        // outside do.
        if (inside != m_modalRestrict) return false;
    }
    return true;
}

// Popups come before the root, front one first. The walks leave nested popups out, since each
// popup in the list gets its own turn.
tessel::PanelHandle HostInput::PanelAt(int32_t x, int32_t y) {
    if (!m_panels) return 0;
    for (size_t i = m_popups.size(); i-- > 0;) {
        const tessel::PanelHandle popup = m_popups[i];
        if (!m_panels->IsShownOnScreen(popup)) continue;
        if (const tessel::PanelHandle hit = m_panels->IsWithinTraverse(popup, x, y, false)) return hit;
    }
    if (m_root && m_panels->IsShownOnScreen(m_root)) return m_panels->IsWithinTraverse(m_root, x, y, false);
    return 0;
}

void HostInput::SetMouseCapture(tessel::PanelHandle panel) {
    if (panel == m_capture) return;
    if (panel && m_panels && !m_panels->IsLive(panel)) return;
    const tessel::PanelHandle old = m_capture;
    // The new holder is stored before the old one hears of its loss, so a handler that sets the
    // capture again has the last word.
    m_capture = panel;
    if (old) SendNamed(old, "MouseCaptureLost");
}

void HostInput::SetKeyFocus(tessel::PanelHandle panel) {
    if (panel && m_panels && !m_panels->IsLive(panel)) return;
    if (panel == m_focus) return;
    const tessel::PanelHandle old = m_focus;
    // Stored before KillFocus goes out, so a focus change made by that handler is not overwritten
    // on return.
    m_focus = panel;
    if (old) SendNamed(old, "KillFocus");
    // The old holder may have moved the focus on while it lost it.
    if (m_focus == panel && panel) SendNamed(panel, "SetFocus");
}

// ---- the key focus and the popups ----

int32_t HostInput::PopupCount() const {
    // The surface's own popup list counts when there is one; the list from SetPopups stands in
    // otherwise.
    return m_surface ? m_surface->GetPopupCount() : static_cast<int32_t>(m_popups.size());
}

tessel::PanelHandle HostInput::PopupAt(int32_t index) const {
    if (m_surface) return m_surface->GetPopup(index);
    return index >= 0 && index < static_cast<int32_t>(m_popups.size()) ? m_popups[static_cast<size_t>(index)]
                                                                       : 0;
}

// The frontmost popup that is shown, takes keyboard input and passes the modal rules; 0 when none
// does.
tessel::PanelHandle HostInput::TopKeyPopup() {
    if (!m_panels) return 0;
    for (int32_t i = PopupCount(); i-- > 0;) {
        const tessel::PanelHandle popup = PopupAt(i);
        if (popup && m_panels->IsShownOnScreen(popup) && m_panels->IsKeyBoardInputEnabled(popup) &&
            AcceptsInput(popup))
            return popup;
    }
    return 0;
}

// Climbs from the panel itself, so a popup is its own answer; 0 when the chain holds none. Callers
// must have checked m_panels.
tessel::PanelHandle HostInput::PopupOf(tessel::PanelHandle panel) {
    while (panel && !m_panels->IsPopup(panel)) panel = m_panels->GetParent(panel);
    return panel;
}

tessel::PanelHandle HostInput::FocusWithin(tessel::PanelHandle popup, tessel::PanelHandle requested) {
    // The answer may name a panel of a popup opened from inside this one,
    // or one hidden since: neither holds the focus for it.
    const tessel::PanelHandle inner = m_panels->GetCurrentKeyFocus(popup);
    if (inner && PopupOf(inner) == popup && m_panels->IsShownOnScreen(inner)) return inner;
    // Next in line is the panel that asked, if it belongs to this popup, and last the popup
    // itself. With a request of 0 the popup gets the focus.
    return requested && PopupOf(requested) == popup ? requested : popup;
}

void HostInput::RequestKeyFocus(tessel::PanelHandle requested) {
    // Counted before any test, so a request is recorded even when no panel service is set or the
    // focus does not change.
    ++g_nRootFocusRequests;
    g_hLastRootFocusRequest = requested;
    if (!m_panels) return;
    // A shown popup wins over a request from elsewhere: the request then only helps to choose the
    // panel within that popup.
    if (const tessel::PanelHandle top = TopKeyPopup()) {
        SetKeyFocus(FocusWithin(top, requested));
        return;
    }
    // With no popup shown only the panel's own answer counts: a panel that
    // asks for the focus while a child of it holds the focus takes it.
    tessel::IClientPanel* client = m_panels->Client(requested);
    const tessel::PanelHandle inner = client ? client->CurrentKeyFocus() : 0;
    SetKeyFocus(inner ? inner : requested);
}

// Acts only when the top popup changes, so a focus moved within the same popup is left alone. When
// the last such popup goes, the focus stays where it is.
void HostInput::FollowTopPopup() {
    const tessel::PanelHandle top = TopKeyPopup();
    if (top == m_topPopup) return;
    m_topPopup = top;
    if (top) SetKeyFocus(FocusWithin(top, 0));
}

// Brings the target's popup to the front with the popups opened from inside it still above it.
// With A, B, C from back to front and B under A, raising A gives C, A, B.
void HostInput::RaisePopupOf(tessel::PanelHandle target) {
    if (!m_surface || !m_panels) return;
    const tessel::PanelHandle popup = PopupOf(target);
    if (!popup) return;
    const int32_t count = PopupCount();
    if (count > 0 && PopupAt(count - 1) == popup) return;
    // The inner popups are gathered before anything moves, because moving one shifts the indices
    // PopupAt answers by.
    m_raising.clear();
    for (int32_t i = 0; i < count; ++i) {
        const tessel::PanelHandle other = PopupAt(i);
        if (other != popup && m_panels->HasParent(other, popup)) m_raising.push_back(other);
    }
    m_surface->MovePopupToFront(popup);
    for (const tessel::PanelHandle inner : m_raising) m_surface->MovePopupToFront(inner);
}

// A panel of 0 lifts the restriction, whatever the flag says.
void HostInput::SetModalSubTree(tessel::PanelHandle panel, bool restrict) {
    m_modalSubTree = panel;
    m_modalRestrict = restrict;
}

// Forgets the handle without sending a message, as the panel can no longer receive one.
void HostInput::PanelFreed(tessel::PanelHandle panel) {
    if (m_focus == panel) m_focus = 0;
    if (m_capture == panel) m_capture = 0;
    if (m_mouseOver == panel) m_mouseOver = 0;
    if (m_appModal == panel) m_appModal = 0;
    if (m_modalSubTree == panel) m_modalSubTree = 0;
    // No button has the code -1, so the next press cannot complete a double press begun on the
    // freed panel.
    if (m_lastPressPanel == panel) m_lastPressCode = -1;
    if (m_topPopup == panel) m_topPopup = 0;
    if (g_hLastRootFocusRequest == panel) g_hLastRootFocusRequest = 0;
    // The index stays put after an erase, since the next entry has moved into its place.
    for (size_t i = 0; i < m_popups.size();) {
        if (m_popups[i] == panel)
            m_popups.erase(m_popups.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Clears only what happened within a frame; the down states last until the release. It must run
// before the frame's input, or it would wipe that input's marks.
void HostInput::BeginFrame() {
    for (int32_t i = 0; i < kMouseButtons; ++i) m_mousePressed[i] = m_mouseReleased[i] = false;
    for (int32_t i = 0; i < kKeyCodeCount; ++i) m_keyPressed[i] = m_keyReleased[i] = false;
}

void HostInput::CursorMoved(int32_t x, int32_t y) {
    m_cursor.x = x;
    m_cursor.y = y;
    const tessel::PanelHandle over = PanelAt(x, y);
    if (over != m_mouseOver) {
        const tessel::PanelHandle old = m_mouseOver;
        // Stored before the messages go out, so their handlers meet the new state. Either panel
        // may be 0, which AcceptsInput refuses.
        m_mouseOver = over;
        if (AcceptsInput(old)) SendNamed(old, "CursorExited");
        if (AcceptsInput(over)) SendNamed(over, "CursorEntered");
    }
    const tessel::PanelHandle target = MouseTarget();
    if (!AcceptsInput(target)) return;
    KeyValues* message = new KeyValues("CursorMoved", "xpos", x, "ypos", y);
    Send(target, message);
    message->Destroy();
}

void HostInput::MousePressed(int32_t code, uint32_t nowMs) {
    if (code < 0 || code >= kMouseButtons) return;
    m_mouseDown[code] = true;
    m_mousePressed[code] = true;
    const tessel::PanelHandle target = MouseTarget();
    // The time limit is inclusive, and the button and the panel must both match the previous
    // press.
    const bool isDouble =
        code == m_lastPressCode && target == m_lastPressPanel && nowMs - m_lastPressMs <= kDoublePressMs;
    // A double press ends the pair: a third press starts over.
    m_lastPressCode = isDouble ? -1 : code;
    m_lastPressMs = nowMs;
    // Remembered before the modal test, so a press the target may not receive still counts as the
    // first of a pair.
    m_lastPressPanel = target;
    if (!AcceptsInput(target)) return;
    // Raised first, so the popup is already in front when its panel handles the press.
    RaisePopupOf(target);
    SendInt(target, isDouble ? "MouseDoublePressed" : "MousePressed", "code", code);
}

void HostInput::MouseReleased(int32_t code) {
    if (code < 0 || code >= kMouseButtons) return;
    m_mouseDown[code] = false;
    m_mouseReleased[code] = true;
    const tessel::PanelHandle target = MouseTarget();
    if (AcceptsInput(target)) SendInt(target, "MouseReleased", "code", code);
}

void HostInput::MouseWheeled(int32_t delta) {
    const tessel::PanelHandle target = MouseTarget();
    if (AcceptsInput(target)) SendInt(target, "MouseWheeled", "delta", delta);
}

void HostInput::KeyPressed(int32_t keyCode) {
    if (keyCode < 0 || keyCode >= kKeyCodeCount) return;
    m_keyDown[keyCode] = true;
    m_keyPressed[keyCode] = true;
    // With no focus, or one the modal rules shut out, the key goes to the unhandled log instead of
    // to a panel.
    if (!AcceptsInput(m_focus)) {
        OnKeyCodeUnhandled(keyCode);
        return;
    }
    SendInt(m_focus, "KeyCodePressed", "code", keyCode);
    // The focus may have moved or died on the press.
    if (AcceptsInput(m_focus)) SendInt(m_focus, "KeyCodeTyped", "code", keyCode);
}

void HostInput::KeyReleased(int32_t keyCode) {
    if (keyCode < 0 || keyCode >= kKeyCodeCount) return;
    m_keyDown[keyCode] = false;
    m_keyReleased[keyCode] = true;
    // The release goes to whoever holds the focus now, which need not be the panel that got the
    // press.
    if (AcceptsInput(m_focus)) SendInt(m_focus, "KeyCodeReleased", "code", keyCode);
}

void HostInput::CharTyped(char16_t character) {
    if (AcceptsInput(m_focus)) SendInt(m_focus, "KeyTyped", "unichar", character);
}

void HostInput::FocusTicks() {
    if (!m_keyTick) m_keyTick = new KeyValues("KeyFocusTicked");
    if (!m_mouseTick) m_mouseTick = new KeyValues("MouseFocusTicked");
    if (AcceptsInput(m_focus)) Send(m_focus, m_keyTick);
    // Looked up after the key tick, whose handler may have changed who gets the mouse.
    const tessel::PanelHandle target = MouseTarget();
    if (AcceptsInput(target)) Send(target, m_mouseTick);
}

// ---- directed input of in-world screens ----

void HostInput::RecordScreen(ScreenCall::Kind kind, tessel::PanelHandle panel, int32_t a, int32_t b) {
    ScreenCall call;
    call.kind = kind;
    call.panel = panel;
    call.a = a;
    call.b = b;
    m_screenLog.Add(call);
}

void HostInput::DirectInputToPanel(tessel::PanelHandle panel) {
    m_directed = panel;
    RecordScreen(ScreenCall::Kind::DirectInput, panel, 0, 0);
}

void HostInput::ReleaseDirectInput(tessel::PanelHandle panel) {
    // A release that names another panel is counted, yet it ends the directed input all the same.
    if (panel != m_directed) ++m_mismatched;
    m_directed = 0;
    RecordScreen(ScreenCall::Kind::ReleaseInput, panel, 0, 0);
}

void HostInput::InternalCursorMoved(int32_t x, int32_t y) {
    // Input with no panel directed is counted and still logged, under panel 0. The shared cursor
    // does not move.
    if (m_directed == 0) ++m_undirected;
    RecordScreen(ScreenCall::Kind::CursorMoved, m_directed, x, y);
}

void HostInput::InternalMousePressed(tessel::MouseCode code) {
    if (m_directed == 0) ++m_undirected;
    RecordScreen(ScreenCall::Kind::MousePressed, m_directed, code, 0);
}

void HostInput::InternalMouseReleased(tessel::MouseCode code) {
    if (m_directed == 0) ++m_undirected;
    RecordScreen(ScreenCall::Kind::MouseReleased, m_directed, code, 0);
}

}  // namespace host
