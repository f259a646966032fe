// The button: a clickable label. It tracks hover (armed), hold (selected)
// and the pressed look (depressed), picks colours and border from them, and
// on a click posts a copy of its command message to its listeners. It takes
// part in the editable panel's default-button protocol: Enter sends the
// current default button "Hotkey", which clicks it. A command "url <address>"
// also opens a web address through the system service.
#pragma once
#include <cstdint>

#include "tessel/label.h"

class KeyValues;

namespace tessel {

class Button : public Label {
public:
    // Activation modes.
    enum : int32_t {
        ACTIVATE_ON_RELEASED = 0,
        ACTIVATE_ON_PRESSED = 1,
        // Clicks on a release even without a press on the button first.
        ACTIVATE_ON_RELEASED_ANYWHERE = 2,
    };

    // With both a listener and a command, the listener is added and gets the
    // command on each click.
    Button(Panel* parent, const char* name, const char* text, Panel* listener = nullptr,
           const char* command = nullptr);
    Button(Panel* parent, const char* name, const char16_t* text, Panel* listener = nullptr,
           const char* command = nullptr);
    ~Button() override;

    // ---- Overridden operations, in slot order ----
    // "CanBeDefaultButton", "GetState" and "GetCommand"; the rest are the
    // label's.
    bool QueryValues(KeyValues* outputData) override;
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void WriteSettings(KeyValues* settings) override;
    const char* DescribeSettings() override;
    void SetFocus() override;
    void KillFocus() override;
    void HandleCursorEntered() override;
    void HandleCursorExited() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override { HandleMousePressed(code); }
    void HandleMouseReleased(int32_t code) override;
    void HandleKeyCodePressed(int32_t code) override;
    void HandleKeyCodeReleased(int32_t code) override;
    void Paint() override { DrawContent(); }
    void DoLayout() override;
    // The label's measure plus 8 pixels each way.
    void FitToContent() override;

    // ---- New virtual operations, in slot order ----
    virtual void SetArmedState(bool state);
    virtual bool IsArmedState();
    virtual bool IsPressedLook();
    virtual void SetForcedDepressed(bool state);
    // Depressed = enabled and (forced, or armed and selected).
    virtual void UpdateDepressedLook();
    virtual void SetSelectedState(bool state);
    virtual bool IsSelectedState();
    virtual void SetCapturesMouse(bool state);
    virtual bool CapturesMouse();
    // Selected on, the command sent, selected off.
    virtual void Click();
    virtual void OnHotkeyClick();
    // Accepts (or stops accepting) clicks with the mouse code.
    virtual void SetClickButton(int32_t code, bool state);
    virtual bool AcceptsClickButton(int32_t code);
    virtual void SetActivationMode(int32_t mode);
    virtual void SendCommand();
    virtual bool MayBeDefault();
    virtual void SetAsDefaultButton(int32_t state);
    virtual void SetAsCurrentDefaultButton(int32_t state);
    virtual void SetKeyFocusBorderShown(bool state);
    virtual void SetNormalColors(Color fg, Color bg);
    virtual void SetArmedColors(Color fg, Color bg);
    virtual void SetDepressedColors(Color fg, Color bg);
    virtual Color CurrentFgColor();
    virtual Color CurrentBgColor();
    virtual void SetNormalBorder(IBorder* border);
    virtual void SetPressedBorder(IBorder* border);
    virtual void SetFocusBorder(IBorder* border);
    // Takes ownership; null clears.
    virtual void SetCommandMessage(KeyValues* message);
    // A message "Command" with "command" = text.
    virtual void SetCommandText(const char* text);
    virtual KeyValues* CommandMessage();
    virtual void DrawFocusRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    virtual IBorder* PickBorder(bool depressed, bool armed, bool selected, bool keyFocus);
    virtual void SetState(int32_t state);

    void DrawContent() { Label::DrawContent(); }

    // The names other parts of the module use.
    void SetCommand(const char* text) { SetCommandText(text); }
    void SetCommand(KeyValues* message) { SetCommandMessage(message); }
    void FireActionSignal() { SendCommand(); }
    void DoClick() { Click(); }
    void SetActivation(int32_t mode) { SetActivationMode(mode); }
    void SetSelected(bool state) { SetSelectedState(state); }
    void SetArmed(bool state) { SetArmedState(state); }
    void ForceDepressed(bool state) { SetForcedDepressed(state); }
    bool IsDepressed() { return IsPressedLook(); }
    Color GetStateFgColor() { return CurrentFgColor(); }
    void SetUseCaptureMouse(bool state) { SetCapturesMouse(state); }

    bool IsDefaultState() const { return (m_Bits & DEFAULT) != 0; }
    // Off: the button draws no border in any state.
    void SetBorderEnabled(bool state);
    bool IsBorderEnabled() const { return (m_Bits & NO_BORDER) == 0; }
    int32_t ActivationMode() const { return m_nActivationMode; }

private:
    enum : uint16_t {
        ARMED = 0x0001,
        DEPRESSED = 0x0002,
        FORCE_DEPRESSED = 0x0004,
        KEY_FOCUS_BORDER = 0x0008,
        CAPTURE_MOUSE = 0x0010,
        KEY_PRESS = 0x0020,
        DEFAULT = 0x0040,
        SELECTED = 0x0080,
        NO_BORDER = 0x0100,
    };
    void Construct(Panel* listener, const char* command);
    bool Has(uint16_t bit) const { return (m_Bits & bit) != 0; }
    // Sets or clears the bit; true when it changed.
    bool Change(uint16_t bit, bool state);
    static const char* ButtonClassName() { return "Button"; }

    uint16_t m_Bits = 0;
    KeyValues* m_pCommand = nullptr;  // owned; released with Destroy
    uint32_t m_AcceptedButtons = 0;   // bit (mouse code + 1)
    int32_t m_nActivationMode = ACTIVATE_ON_RELEASED;
    IBorder* m_pNormalBorder = nullptr;  // the scheme's
    IBorder* m_pPressedBorder = nullptr;
    IBorder* m_pFocusBorder = nullptr;
    Color m_NormalFg{0, 0, 0, 0}, m_NormalBg{0, 0, 0, 0};
    Color m_ArmedFg{0, 0, 0, 0}, m_ArmedBg{0, 0, 0, 0};
    Color m_DepressedFg{0, 0, 0, 0}, m_DepressedBg{0, 0, 0, 0};
    Color m_FocusRectColor{0, 0, 0, 0};
    bool m_bSelectedFromSettings = false;
};

}  // namespace tessel
