// The toolkit's top-level window: an editable panel that is always a popup,
// with a title bar, eight resize grips, a caption strip that moves it (and
// snaps it to the workspace's edges and to other windows), title buttons,
// a system menu, modal running, fade-in and fade-out, an inactive look
// while it lacks the keyboard focus, flashing, and a user configuration
// record of its place and size.
//
// The operating system's side of a window (minimising, flashing, the title,
// the task bar) is the surface's: the frame only asks for it.
#pragma once
#include <cstdint>
#include <memory>

#include "tessel/button.h"
#include "tessel/editablepanel.h"
#include "tessel/menubutton.h"

class KeyValues;

namespace tessel {

class Frame;
class Menu;
class TextImage;

// A strip along an edge or corner of a frame that resizes it while dragged
// with the left button; the caption's strip moves it instead.
class GripPanel : public Panel {
public:
    // Pixels within which a dragged frame's edge jumps to a workspace edge
    // or another window, unless the scheme says otherwise.
    static constexpr int32_t kDefaultSnapRange = 10;

    // dragX, dragY: -1, 0 or +1, the edges the grip moves.
    GripPanel(Frame* frame, const char* name, int32_t dragX, int32_t dragY);

    void ApplyScheme(IScheme* scheme) override;
    void MouseCaptureLost() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    // The bottom-right grip's glyphs, when painting is on.
    void Paint() override;

    // New virtual operation: moves or resizes the frame by the pointer's
    // travel since the press.
    virtual void ApplyDrag(int32_t dx, int32_t dy);

    bool IsDragging() const { return m_bDragging; }
    int32_t SnapRange() const { return m_nSnapRange; }
    void SetSnapRange(int32_t range) { m_nSnapRange = range; }

protected:
    Frame* m_pFrame;  // borrowed: the frame owns the grip
    int32_t m_nDragX, m_nDragY;
    bool m_bDragging = false;
    int32_t m_StartFrame[4] = {};   // x, y, wide, tall when the press came
    int32_t m_StartCursor[2] = {};  // screen pixels
    int32_t m_nSnapRange = kDefaultSnapRange;
    HFont m_hGlyphFont = 0;
};

class CaptionGripPanel : public GripPanel {
public:
    explicit CaptionGripPanel(Frame* frame, const char* name);
    void ApplyDrag(int32_t dx, int32_t dy) override;

private:
    // Snaps (x, y) to the popup's rectangle; true when anything snapped.
    bool SnapToRectangle(int32_t& x, int32_t& y, int32_t fw, int32_t fh, int32_t px, int32_t py, int32_t pw,
                         int32_t ph);
    // Visits the root's subtree, skipping the frame's own.
    void SnapToPopups(PanelHandle panel, int32_t& x, int32_t& y, int32_t fw, int32_t fh);
};

// A title button: minimise, maximise, minimise-to-tray, close.
class FrameButton : public Button {
public:
    FrameButton(Panel* parent, const char* name, const char* text);

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    // Selects and captures without taking the keyboard focus.
    void HandleMousePressed(int32_t code) override;
    void DoLayout() override;
    IBorder* PickBorder(bool depressed, bool armed, bool selected, bool keyFocus) override;

    // New virtual operation: the disabled colours and border while true.
    virtual void SetInactiveLook(bool state);
    bool HasInactiveLook() const { return m_bInactiveLook; }

private:
    static const char* FrameButtonClassName() { return "FrameButton"; }

    Color m_EnabledFg{0, 0, 0, 0}, m_EnabledBg{0, 0, 0, 0};
    Color m_DisabledFg{0, 0, 0, 0}, m_DisabledBg{0, 0, 0, 0};
    IBorder* m_pBorder = nullptr;  // the scheme's
    IBorder* m_pDepressedBorder = nullptr;
    IBorder* m_pDisabledBorder = nullptr;
    bool m_bInactiveLook = true;
};

// The icon at the title's left that opens the frame's system menu.
class FrameSystemButton : public MenuButton {
public:
    FrameSystemButton(Panel* parent, const char* name);

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void SetEnabled(bool state) override;
    void ApplyScheme(IScheme* scheme) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    // The button's own painting, then the icon over the whole button.
    void Paint() override;

    void SetResponsive(bool state) { m_bResponsive = state; }
    bool IsResponsive() const { return m_bResponsive; }
    IImage* CurrentIcon() const { return m_pCurrentIcon; }

private:
    static const char* FrameSystemButtonClassName() { return "FrameSystemButton"; }
    void ApplyEnabledLook(bool enabled);

    Color m_EnabledBg{0, 0, 0, 0};   // "FrameSystemButton.FgColor"
    Color m_DisabledBg{0, 0, 0, 0};  // "FrameSystemButton.BgColor"
    IImage* m_pIcon = nullptr;  // the scheme's
    IImage* m_pInactiveIcon = nullptr;
    IImage* m_pCurrentIcon = nullptr;
    bool m_bResponsive = true;
};

class Frame : public EditablePanel {
public:
    // Longest window title handed to the surface, characters.
    static constexpr int32_t kMaxWindowTitleChars = 127;
    // Longest "title" written to settings, bytes with the terminator.
    static constexpr int32_t kMaxTitleSettingBytes = 256;
    // Buffer a title rebuilt from dialog variables is made in, bytes.
    static constexpr int32_t kDialogTitleBytes = 2048;
    // The smallest a frame gets: room for the title buttons and the grips.
    static constexpr int32_t kMinWide = 128;
    static constexpr int32_t kMinTall = 66;
    // Seconds between repeats of a flashing window.
    static constexpr float kFlashInterval = 1.8f;

    Frame(Panel* parent, const char* name, bool showTaskbarIcon = true);
    ~Frame() override;

    // ---- Overrides of the base, in slot order ----
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    // "visible" never comes from a frame's settings.
    void ReadSettings(KeyValues* settings) override;
    void WriteSettings(KeyValues* settings) override;
    const char* DescribeSettings() override;
    // "xpos", "ypos", "wide", "tall", held inside the workspace.
    void ApplyUserValues(KeyValues* record) override;
    void StoreUserValues(KeyValues* record) override;
    bool HasUserValues() override { return true; }
    void Command(const char* command) override;
    // The per-frame step: fades and the settling of the focus look.
    void RunDragFrame() override;
    void HandleMousePressed(int32_t code) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void HandleKeyTyped(int32_t unichar) override;
    void HandleKeyCodeReleased(int32_t) override {}
    void HandleKeyFocusTicked() override {}
    void PaintBackground() override;
    void DoLayout() override;
    void OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) override;
    void CloseHook() override;

    // ---- The frame's own virtual operations, in slot order ----
    virtual void SetTitle(const char16_t* title, bool alsoWindowTitle);
    virtual void SetTitle(const char* title, bool alsoWindowTitle);
    virtual void Activate();
    virtual void ShowMinimized();
    virtual void Close();
    virtual void CloseModal();
    virtual void SetDeleteWhenClosed(bool state);
    virtual void CentreOnScreen();
    virtual void SetMovable(bool state);
    virtual bool IsMovable();
    virtual void SetResizable(bool state);
    virtual bool IsResizable();
    virtual void ShowSystemMenuButton(bool state);
    virtual void ShowMinimiseButton(bool state);
    virtual void ShowMaximiseButton(bool state);
    virtual void ShowTrayButton(bool state);
    virtual void ShowCloseButton(bool state);
    virtual bool IsMinimized();
    virtual void StartFlashing();
    virtual void StopFlashing();
    virtual Menu* GetSystemMenu();
    virtual void SetSystemMenu(Menu* menu);
    virtual void SetTitleBarShown(bool state);
    virtual void SetKeepInsideScreen(bool state);
    virtual bool IsKeptInsideScreen();
    virtual void UseSmallCaption(bool state);
    virtual bool HasSmallCaption();
    virtual int32_t GetGripThickness();
    virtual int32_t GetCornerGripSize();
    virtual int32_t GetBottomRightGripSize();
    virtual int32_t CaptionHeight();
    virtual void LoadSettingsAndFocus(const char* resourceName, const char* pathId);
    virtual void RunModal();
    virtual void OnCloseFinished() {}
    virtual void Minimize();
    virtual void MinimizeToSysTray() {}
    virtual void CloseFrameButtonPressed();
    // A derived frame may give a place and size for its first showing.
    virtual bool GetDefaultPosition(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall);
    // The part inside the title bar and the insets; y is left as passed
    // when there is no title bar.
    virtual void ClientRectangle(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall);
    virtual void OnSetTitle(const char* text);
    virtual void FlashTick();
    virtual void OnDialogVariables(KeyValues* variables);

    // ---- Non-virtual ----
    void SetFocusLook(bool hasFocus);
    void SetChainKeysToParent(bool state) { m_bChainKeysToParent = state; }
    bool ChainsKeysToParent() const { return m_bChainKeysToParent; }
    void SetSystemMenuResponsive(bool state);
    bool IsFlashing() const { return m_bFlashing; }
    bool IsFadingOut() const { return m_bFadingOut; }
    bool FadeInStarted() const { return m_bFadeInStarted; }
    bool HasSettledFocus() const { return m_bHasFocus; }
    bool IsTitleBarShown() const { return m_bTitleBarShown; }
    bool DeletesWhenClosed() const { return m_bDeleteSelfOnClose; }
    float TransitionTime() const { return m_flTransitionTime; }
    float FocusTransitionTime() const { return m_flFocusTransitionTime; }
    TextImage* TitleImage() const { return m_pTitle.get(); }
    HFont TitleFont() const { return m_hTitleFont; }
    // The application-modal panel before RunModal; 0 when none is held.
    PanelHandle PreviousModalPanel() const;

    // The names the other controls use.
    void SetCloseButtonShown(bool state) { ShowCloseButton(state); }
    void SetDeleteOnClose(bool state) { SetDeleteWhenClosed(state); }
    void DoModal() { RunModal(); }
    void GetClientArea(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) { ClientRectangle(x, y, wide, tall); }

private:
    enum Grip : int32_t { TOP, BOTTOM, LEFT, RIGHT, TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, GRIP_COUNT };

    static const char* FrameClassName() { return "Frame"; }
    void FinishClose();
    void CancelFadeOut();
    void UpdateResizeCursors();
    // Releases application modality when this frame holds it and puts the
    // panel back that held it before.
    void RestorePreviousModal();
    bool FocusInside();
    IScheme* OwnScheme();

    // Colours from the scheme.
    Color m_TitleBarBg{0, 0, 0, 0};
    Color m_TitleBarDisabledBg{0, 0, 0, 0};
    Color m_TitleBarFg{0, 0, 0, 0};
    Color m_TitleBarDisabledFg{0, 0, 0, 0};
    Color m_InFocusBg{0, 0, 0, 0};
    Color m_OutOfFocusBg{0, 0, 0, 0};
    std::unique_ptr<TextImage> m_pTitle;  // null until the first title

    // Children: the panel tree deletes them with the frame at the latest;
    // the destructor deletes them first.
    GripPanel* m_pGrips[GRIP_COUNT] = {};
    CaptionGripPanel* m_pCaption = nullptr;
    FrameButton* m_pMinimise = nullptr;
    FrameButton* m_pMaximise = nullptr;
    FrameButton* m_pMinimiseToTray = nullptr;
    FrameButton* m_pClose = nullptr;
    FrameSystemButton* m_pSystemButton = nullptr;
    ToolkitHandle m_hSystemMenu = kInvalidToolkitHandle;  // a child; null once deleted
    // The children the destructor deletes, by toolkit handle: when the
    // engine deletes the frame it deletes the children first, and the
    // pointers above must not be followed then.
    static constexpr int32_t kOwnedChildren = GRIP_COUNT + 5;
    ToolkitHandle m_hOwned[kOwnedChildren];

    HFont m_hTitleFont = 0;
    bool m_bResizable = true;
    bool m_bMovable = true;
    bool m_bHasFocus = false;  // the settled state
    bool m_bFlashing = false;
    bool m_bTitleBarShown = true;
    bool m_bFadeInStarted = false;
    bool m_bFadingOut = false;
    bool m_bDeleteSelfOnClose = false;
    float m_flTransitionTime = 0.0f;       // seconds; 0 = no fades
    float m_flFocusTransitionTime = 0.0f;  // seconds; 0 = the look switches at once
    int32_t m_nClientInsetX = 5, m_nClientInsetY = 5;
    int32_t m_nTitleTextInsetX = 28;
    bool m_bKeepInsideScreen = false;
    bool m_bSmallCaption = false;
    bool m_bChainKeysToParent = false;
    bool m_bFocusChangePending = false;
    // Held by toolkit handle: a modal panel deleted meanwhile resolves to
    // none and is never made modal again.
    ToolkitHandle m_hPreviousModal = kInvalidToolkitHandle;
};

}  // namespace tessel
