/*
 * Turns mouse, key and hotkey input into clicks, and state bits into the label's colours and
 * border. A press selects the button and takes the mouse; the release clicks only while the cursor
 * is still over it, or when a key did the pressing. A click sends a copy of the stored command to
 * the listeners. Armed, selected and forced states combine into the depressed look, and setters
 * only schedule a layout, where DoLayout picks the colours and border. Space and Enter run through
 * the same mouse handlers, told apart by the KEY_PRESS bit.
 */
#include "tessel/button.h"

#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/keycode.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Mouse codes the accepted mask can hold (bit code + 1 of 32).
bool ValidMouseCode(int32_t code) { return code >= 0 && code < 31; }

}  // namespace

// ---- Construction and maps ----

Button::Button(Panel* parent, const char* name, const char* text, Panel* listener, const char* command)
    : Label(parent, name, text) {
    Construct(listener, command);
}

Button::Button(Panel* parent, const char* name, const char16_t* text, Panel* listener, const char* command)
    : Label(parent, name, text) {
    Construct(listener, command);
}

// Runs inside both constructors, so the virtual calls here reach Button's own versions even when a
// derived class is being built. A derived class must set up its own maps in its own constructor.
void Button::Construct(Panel* listener, const char* command) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    m_Bits = KEY_FOCUS_BORDER | CAPTURE_MOUSE;
    SetTextOffset(6, 0);
    m_AcceptedButtons = 0;
    SetClickButton(MOUSE_LEFT, true);
    m_nActivationMode = ACTIVATE_ON_RELEASED;
    SetBackgroundPainted(true);
    // With only one of the two given, neither is used: the button has no listener and no command
    // yet.
    if (listener && command) {
        AddListener(listener);
        SetCommandText(command);
    }
}

Button::~Button() {
    if (m_pCommand) m_pCommand->Destroy();
    m_pCommand = nullptr;
}

MessageMap* Button::GetMessageMap() {
    // Built once, by the first button, and shared from then on. The link to the label's map lets
    // messages not bound here fall back to the label's bindings.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("Button");
        LinkMessageMap(m, Label::GetMessageMap(), &ButtonClassName);
        using T = MessageParamType;
        AddMessageBinding<&Button::Click>(m, "PressButton");
        AddMessageBinding<&Button::OnHotkeyClick>(m, "Hotkey");
        AddMessageBinding<&Button::SetAsDefaultButton>(m, "SetAsDefaultButton", T::Int, "state");
        AddMessageBinding<&Button::SetAsCurrentDefaultButton>(m, "SetAsCurrentDefaultButton", T::Int, "state");
        AddMessageBinding<&Button::SetState>(m, "SetState", T::Int, "state");
        return m;
    }();
    return map;
}

AnimationVarMap* Button::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("Button");
        LinkAnimationMap(m, Label::GetAnimationMap(), &ButtonClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* Button::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("Button");
        LinkKeyBindingMap(m, Label::GetKeyBindingMap(), &ButtonClassName);
        return m;
    }();
    return map;
}

// ---- State ----

bool Button::Change(uint16_t bit, bool state) {
    // The result tells callers whether to go on; the state setters use it to skip the layout when
    // nothing changed.
    if (Has(bit) == state) return false;
    m_Bits = static_cast<uint16_t>(state ? (m_Bits | bit) : (m_Bits & ~bit));
    return true;
}

void Button::SetArmedState(bool state) {
    if (!Change(ARMED, state)) return;
    UpdateDepressedLook();
    ScheduleLayout();
}

bool Button::IsArmedState() { return Has(ARMED); }
bool Button::IsPressedLook() { return Has(DEPRESSED); }

void Button::SetForcedDepressed(bool state) {
    if (!Change(FORCE_DEPRESSED, state)) return;
    UpdateDepressedLook();
    ScheduleLayout();
}

void Button::UpdateDepressedLook() {
    // Dragging off a held button clears ARMED but not SELECTED, so the pressed look goes away, and
    // comes back when the cursor returns before the release.
    Change(DEPRESSED, IsEnabled() && (Has(FORCE_DEPRESSED) || (Has(ARMED) && Has(SELECTED))));
}

void Button::SetSelectedState(bool state) {
    if (!Change(SELECTED, state)) return;
    UpdateDepressedLook();
    ScheduleLayout();
}

bool Button::IsSelectedState() { return Has(SELECTED); }
void Button::SetCapturesMouse(bool state) { Change(CAPTURE_MOUSE, state); }
bool Button::CapturesMouse() { return Has(CAPTURE_MOUSE); }

void Button::SetState(int32_t state) {
    SetSelectedState(state != 0);
    Repaint();
}

void Button::SetClickButton(int32_t code, bool state) {
    // Codes 0 to 30 are taken, so the shift stays within 32 bits: code 0 uses bit 1 and code 30
    // uses bit 31. Others are ignored.
    if (!ValidMouseCode(code)) return;
    const uint32_t bit = 1u << (code + 1);
    m_AcceptedButtons = state ? (m_AcceptedButtons | bit) : (m_AcceptedButtons & ~bit);
}

bool Button::AcceptsClickButton(int32_t code) {
    return ValidMouseCode(code) && (m_AcceptedButtons & (1u << (code + 1))) != 0;
}

void Button::SetActivationMode(int32_t mode) { m_nActivationMode = mode; }

// ---- Clicking ----

void Button::Click() {
    // Selection is on while the command goes out and off afterwards, so a click also ends the hold
    // that a mouse press began.
    SetSelectedState(true);
    SendCommand();
    SetSelectedState(false);
}

void Button::OnHotkeyClick() { Click(); }

void Button::SendCommand() {
    if (!m_pCommand) return;
    if (V_CompareNoCase(m_pCommand->GetName(), "command") == 0) {
        const char* text = m_pCommand->GetString("command", "");
        if (V_CompareNoCaseN(text, "url ", 4) == 0 && std::strstr(text, "://")) {
            const char* address = text + 4;
            ISystemService* system = GetSystemService();
            if (system && IsWebAddress(address)) system->ShellOpen("open", address);
        }
    }
    // Listeners get a clone, since the button keeps its message for the next click. This is sent
    // for "url " commands too.
    NotifyListeners(m_pCommand->Clone());
}

void Button::SetCommandMessage(KeyValues* message) {
    // Setting the message already held must do nothing: the next line would destroy the very
    // message being stored.
    if (m_pCommand == message) return;
    if (m_pCommand) m_pCommand->Destroy();
    m_pCommand = message;
}

void Button::SetCommandText(const char* text) {
    SetCommandMessage(new KeyValues("Command", "command", text ? text : ""));
}

KeyValues* Button::CommandMessage() { return m_pCommand; }

// ---- Pointer and keys ----

void Button::HandleCursorEntered() {
    if (IsEnabled()) SetArmedState(true);
}

void Button::HandleCursorExited() {
    // While Space or Enter holds the button, a cursor moving away must not take the pressed look
    // from it.
    if (!Has(KEY_PRESS)) SetArmedState(false);
}

void Button::HandleMousePressed(int32_t code) {
    if (!IsEnabled() || !AcceptsClickButton(code)) return;
    // In this mode the press is the whole click; HandleMouseReleased returns early for it.
    if (m_nActivationMode == ACTIVATE_ON_PRESSED) {
        RequestFocus(0);
        Click();
        return;
    }
    if (CapturesMouse() && m_nActivationMode == ACTIVATE_ON_RELEASED) {
        RequestFocus(0);
        SetSelectedState(true);
        Repaint();
        // With the capture, the release arrives here even if the cursor has left the button, so
        // the hold can be ended there.
        if (IInputService* input = GetInputService()) input->SetMouseCapture(GetHandle());
    }
}

void Button::HandleMouseReleased(int32_t code) {
    IInputService* input = GetInputService();
    // Done before the early returns, so that a release with a button that isn't accepted still
    // gives the mouse back.
    if (CapturesMouse() && input) input->SetMouseCapture(0);
    if (m_nActivationMode == ACTIVATE_ON_PRESSED || !AcceptsClickButton(code)) return;
    // SELECTED proves that the press began on this button. ACTIVATE_ON_RELEASED_ANYWHERE skips
    // this test and clicks without an earlier press.
    if (m_nActivationMode == ACTIVATE_ON_RELEASED && !IsSelectedState()) return;
    const bool overButton = input && input->GetMouseOver() == GetHandle();
    // A key click needs no cursor over the button. A mouse release elsewhere cancels: the
    // selection is dropped and no command is sent.
    if (IsEnabled() && (overButton || Has(KEY_PRESS))) {
        Click();
    } else {
        SetSelectedState(false);
    }
    Repaint();
}

void Button::HandleKeyCodePressed(int32_t code) {
    if (code == KEY_SPACE || code == KEY_ENTER) {
        SetArmedState(true);
        // HandleMouseReleased later reads this bit to accept the click wherever the cursor is.
        Change(KEY_PRESS, true);
        HandleMousePressed(MOUSE_LEFT);
        // Keys do not hold the mouse.
        if (CapturesMouse())
            if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
        return;
    }
    // Another key pressed during the hold cancels it: the later release of Space or Enter then
    // goes to the label and does not click.
    Change(KEY_PRESS, false);
    Label::HandleKeyCodePressed(code);
}

void Button::HandleKeyCodeReleased(int32_t code) {
    if (Has(KEY_PRESS) && (code == KEY_SPACE || code == KEY_ENTER)) {
        SetArmedState(true);
        // KEY_PRESS must still be set here, as it stands in for the cursor test. It is cleared
        // only below, after the click.
        HandleMouseReleased(MOUSE_LEFT);
    } else {
        Label::HandleKeyCodeReleased(code);
    }
    Change(KEY_PRESS, false);
    SetArmedState(false);
}

// ---- Default button ----

bool Button::MayBeDefault() { return true; }

void Button::SetAsDefaultButton(int32_t state) {
    // Stops a repeated setting from posting to the parent again, also when the parent answers by
    // setting the same state.
    if (Has(DEFAULT) == (state != 0)) return;
    Change(DEFAULT, state != 0);
    if (state) {
        if (Panel* parent = GetParent()) {
            KeyValues* message = new KeyValues("DefaultButtonSet");
            message->SetPtr("button", this);
            PostMessage(parent, message);
        }
    }
    ScheduleLayout();
    Repaint();
}

// Shares the DEFAULT bit with SetAsDefaultButton; only the message name differs, so the parent can
// tell the two apart. Turning the state off tells the parent nothing.
void Button::SetAsCurrentDefaultButton(int32_t state) {
    if (Has(DEFAULT) == (state != 0)) return;
    Change(DEFAULT, state != 0);
    if (state) {
        if (Panel* parent = GetParent()) {
            KeyValues* message = new KeyValues("CurrentDefaultButtonSet");
            message->SetPtr("button", this);
            PostMessage(parent, message);
        }
    }
    ScheduleLayout();
    Repaint();
}

// ---- Look ----

void Button::SetKeyFocusBorderShown(bool state) {
    if (Change(KEY_FOCUS_BORDER, state)) ScheduleLayout();
}

void Button::SetNormalColors(Color fg, Color bg) {
    if (fg == m_NormalFg && bg == m_NormalBg) return;
    m_NormalFg = fg;
    m_NormalBg = bg;
    // The new colours reach the label only when DoLayout runs; the armed and depressed pairs work
    // the same way.
    ScheduleLayout();
}

void Button::SetArmedColors(Color fg, Color bg) {
    if (fg == m_ArmedFg && bg == m_ArmedBg) return;
    m_ArmedFg = fg;
    m_ArmedBg = bg;
    ScheduleLayout();
}

void Button::SetDepressedColors(Color fg, Color bg) {
    if (fg == m_DepressedFg && bg == m_DepressedBg) return;
    m_DepressedFg = fg;
    m_DepressedBg = bg;
    ScheduleLayout();
}

Color Button::CurrentFgColor() {
    // Depressed wins over armed, because a button pressed by the mouse is normally both.
    if (Has(DEPRESSED)) return m_DepressedFg;
    return Has(ARMED) ? m_ArmedFg : m_NormalFg;
}

Color Button::CurrentBgColor() {
    if (Has(DEPRESSED)) return m_DepressedBg;
    return Has(ARMED) ? m_ArmedBg : m_NormalBg;
}

void Button::SetNormalBorder(IBorder* border) {
    m_pNormalBorder = border;
    ScheduleLayout();
}

void Button::SetPressedBorder(IBorder* border) {
    m_pPressedBorder = border;
    ScheduleLayout();
}

void Button::SetFocusBorder(IBorder* border) {
    m_pFocusBorder = border;
    ScheduleLayout();
}

// The pressed border comes first, then the focus border, then the normal one. A disabled default
// button without the focus gets the normal border. The armed and selected arguments make no
// difference here, but an override can use them.
IBorder* Button::PickBorder(bool depressed, bool, bool, bool keyFocus) {
    if (depressed) return m_pPressedBorder;
    if (Has(KEY_FOCUS_BORDER) && (keyFocus || (IsEnabled() && Has(DEFAULT)))) return m_pFocusBorder;
    return m_pNormalBorder;
}

void Button::DrawFocusRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ISurfaceService* surface = GetSurfaceService()) surface->DrawSetColor(m_FocusRectColor);
    // The right and bottom edges are exclusive: for 0, 0, 20, 10 the bottom line covers row 9 and
    // the right line column 19.
    DrawDashes(x0, y0, x1, y0 + 1, 1, 1);
    DrawDashes(x0, y0, x0 + 1, y1, 1, 1);
    DrawDashes(x0, y1 - 1, x1, y1, 1, 1);
    DrawDashes(x1 - 1, y0, x1, y1, 1, 1);
}

void Button::SetBorderEnabled(bool state) {
    // The bit stores the opposite, so that a cleared bit means a border is drawn.
    if (Change(NO_BORDER, !state)) ScheduleLayout();
}

void Button::DoLayout() {
    // Border and colours are set before the label lays itself out, so its layout already sees the
    // current state.
    SetBorder(Has(NO_BORDER) ? nullptr : PickBorder(Has(DEPRESSED), Has(ARMED), Has(SELECTED), HasFocus()));
    SetForegroundColor(CurrentFgColor());
    SetBackgroundColor(CurrentBgColor());
    Label::DoLayout();
}

void Button::FitToContent() {
    int32_t wide = 0, tall = 0;
    MeasureContent(wide, tall);
    SetDimensions(wide + 8, tall + 8);
}

void Button::SetFocus() {
    // PickBorder depends on the focus, so both gaining and losing it need a new layout.
    ScheduleLayout();
    Label::SetFocus();
}

void Button::KillFocus() {
    ScheduleLayout();
    Label::KillFocus();
}

void Button::ApplyScheme(IScheme* scheme) {
    Label::ApplyScheme(scheme);
    // Without a scheme the borders stay as they were, while the colours below are still looked up.
    if (scheme) {
        m_pNormalBorder = scheme->GetBorder("ButtonBorder");
        m_pPressedBorder = scheme->GetBorder("ButtonDepressedBorder");
        m_pFocusBorder = scheme->GetBorder("ButtonKeyFocusBorder");
    }
    m_NormalFg = LookupSchemeColor("Button.TextColor", Color(255, 255, 255, 255), scheme);
    m_NormalBg = LookupSchemeColor("Button.BgColor", Color(0, 0, 0, 255), scheme);
    // The normal colours must be read first: they are the fallback for the armed and depressed
    // ones.
    m_ArmedFg = LookupSchemeColor("Button.ArmedTextColor", m_NormalFg, scheme);
    m_ArmedBg = LookupSchemeColor("Button.ArmedBgColor", m_NormalBg, scheme);
    m_DepressedFg = LookupSchemeColor("Button.DepressedTextColor", m_NormalFg, scheme);
    m_DepressedBg = LookupSchemeColor("Button.DepressedBgColor", m_NormalBg, scheme);
    m_FocusRectColor = LookupSchemeColor("Button.FocusBorderColor", Color(0, 0, 0, 255), scheme);
    ScheduleLayout();
}

// ---- Queries and settings ----

bool Button::QueryValues(KeyValues* outputData) {
    // Answers are written into the query itself. A null or unknown query goes on to the label.
    if (outputData) {
        const char* name = outputData->GetName();
        if (V_CompareNoCase(name, "CanBeDefaultButton") == 0) {
            outputData->SetInt("result", MayBeDefault() ? 1 : 0);
            return true;
        }
        if (V_CompareNoCase(name, "GetState") == 0) {
            outputData->SetInt("state", IsSelectedState() ? 1 : 0);
            return true;
        }
        if (V_CompareNoCase(name, "GetCommand") == 0) {
            outputData->SetString("command", m_pCommand ? m_pCommand->GetString("command", "") : "");
            return true;
        }
    }
    return Label::QueryValues(outputData);
}

void Button::ReadSettings(KeyValues* settings) {
    Label::ReadSettings(settings);
    if (!settings) return;
    const char* command = settings->GetString("command", "");
    // An empty or absent command keeps the one already set.
    if (*command) SetCommandText(command);
    // Settings can only turn the default state on; a 0 leaves it as it is.
    if (settings->GetInt("default", 0) && MayBeDefault()) SetAsDefaultButton(1);
    // -1 stands for an absent key, so 0 can still mean "not selected". Once read, the flag makes
    // WriteSettings write the key back.
    const int32_t selected = settings->GetInt("selected", -1);
    if (selected != -1) {
        SetSelectedState(selected != 0);
        m_bSelectedFromSettings = true;
    }
}

void Button::WriteSettings(KeyValues* settings) {
    Label::WriteSettings(settings);
    if (!settings) return;
    if (m_pCommand) settings->SetString("command", m_pCommand->GetString("command", ""));
    settings->SetInt("default", Has(DEFAULT) ? 1 : 0);
    if (m_bSelectedFromSettings) settings->SetInt("selected", IsSelectedState() ? 1 : 0);
}

const char* Button::DescribeSettings() {
    // One buffer serves all buttons and is overwritten by the next call, so a caller that keeps
    // the text must copy it.
    static char description[1024];
    V_FormatN(description, static_cast<int32_t>(sizeof(description)), "%s, string command, int default",
              Label::DescribeSettings());
    return description;
}

}  // namespace tessel
