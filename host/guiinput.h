// The engine's GUI input: key focus, mouse capture, the panel under the
// cursor, buttons and keys held or pressed or released this frame, modal
// input, unhandled keys and the scripted input methods of FakeInputMethods.
// The frame pump feeds it scripted events; each becomes the message a panel
// expects ("CursorMoved", "MousePressed", "KeyCodeTyped", ...), sent to the
// panel the input belongs to.
//
// While popups are shown the key focus belongs to the frontmost one that
// takes keys: a popup that comes to the front takes the focus, a press in a
// popup behind brings that popup forward, and a focus request answered at
// the root lands where that popup's own focus group points.
//
// It also takes the toolkit's directed input of in-world screens, recorded
// in order in the shared screen record.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/tessel.h"
#include "host/fakeinputdevices.h"
#include "host/fakeinputmethods.h"
#include "host/screencalls.h"

namespace tessel {
class ISurfaceService;
}

namespace host {

class HostPanelService;

class HostInput final : public tessel::IInputService, public tessel::IInputInternal {
public:
    // Key codes the host keeps a state for; others are refused.
    static constexpr int32_t kKeyCodeCount = 256;
    // Two presses of one button on one panel this close count as a double
    // press; the usual desktop setting.
    static constexpr uint32_t kDoublePressMs = 500;
    // Unhandled keys kept for tests and the session; older ones drop out.
    static constexpr int32_t kUnhandledLogCapacity = 64;

    HostInput(FakeCursor& cursor, ScreenCallLog& screenLog);
    ~HostInput();
    HostInput(const HostInput&) = delete;
    HostInput& operator=(const HostInput&) = delete;

    // ---- IInputService ----
    // A captured panel that loses the capture hears "MouseCaptureLost".
    void SetMouseCapture(tessel::PanelHandle panel) override;
    tessel::PanelHandle GetFocus() override { return m_focus; }
    tessel::PanelHandle GetMouseOver() override { return m_mouseOver; }
    void GetCursorPos(int32_t& x, int32_t& y) override;
    bool IsMouseDown(int32_t code) override;
    bool WasMousePressed(int32_t code) override;
    bool WasMouseReleased(int32_t code) override;
    int32_t GetCursorOverride() override { return m_cursorOverride; }
    bool IsKeyDown(int32_t keyCode) override;
    bool WasKeyReleased(int32_t keyCode) override;
    tessel::PanelHandle GetAppModalSurface() override { return m_appModal; }
    void SetAppModalSurface(tessel::PanelHandle panel) override { m_appModal = panel; }
    void ReleaseAppModalSurface() override { m_appModal = 0; }
    tessel::PanelHandle GetModalSubTree() override { return m_modalSubTree; }
    bool ShouldModalSubTreeReceiveMessages() override { return m_modalRestrict; }
    void OnKeyCodeUnhandled(int32_t keyCode) override;
    // The input methods are the scripted ones of InputMethods().
    void OnChangeIME(bool forward) override;
    int32_t GetCurrentIMEHandle() override { return m_ime.CurrentLanguage(); }
    int32_t GetEnglishIMEHandle() override { return FakeInputMethods::kEnglishHandle; }
    void OnChangeIMEByHandle(int32_t handle) override;
    void GetIMELanguageShortName(char16_t* buffer, int32_t length) override { m_ime.ShortName(buffer, length); }
    int32_t GetIMELanguageList(tessel::InputLanguageItem* records, int32_t capacity) override {
        return m_ime.LanguageList(records, capacity);
    }
    int32_t GetIMEConversionModes(tessel::InputModeItem* records, int32_t capacity) override {
        return m_ime.ConversionModes(records, capacity);
    }
    int32_t GetIMESentenceModes(tessel::InputModeItem* records, int32_t capacity) override {
        return m_ime.SentenceModes(records, capacity);
    }
    void OnChangeIMEConversionModeByHandle(int32_t handle) override;
    void OnChangeIMESentenceModeByHandle(int32_t handle) override;
    int32_t GetCandidateListCount() override { return m_ime.CandidateCount(); }
    void GetCandidate(int32_t index, char16_t* buffer, int32_t bytes) override { m_ime.Candidate(index, buffer, bytes); }
    int32_t GetCandidateListSelectedItem() override { return m_ime.SelectedCandidate(); }
    int32_t GetCandidateListPageSize() override { return m_ime.PageSize(); }
    int32_t GetCandidateListPageStart() override { return m_ime.PageStart(); }
    void SetCandidateListPageStart(int32_t start) override { m_ime.SetPageStart(start); }
    void SetCandidateWindowPos(int32_t x, int32_t y) override { m_ime.SetCandidateWindowPos(x, y); }
    bool GetShouldInvertCompositionString() override { return m_ime.InvertComposition(); }
    bool CandidateListStartsAtOne() override { return m_ime.StartsAtOne(); }
    void SetCursorPos(int32_t x, int32_t y) override;

    // ---- IInputInternal: in-world screens ----
    void DirectInputToPanel(tessel::PanelHandle panel) override;
    void ReleaseDirectInput(tessel::PanelHandle panel) override;
    void InternalCursorMoved(int32_t x, int32_t y) override;
    void InternalMousePressed(tessel::MouseCode code) override;
    void InternalMouseReleased(tessel::MouseCode code) override;
    // The panel the directed input goes to; 0 when none.
    tessel::PanelHandle Directed() const { return m_directed; }
    // Directed calls that arrived with no panel directed, and releases
    // naming a panel other than the directed one.
    int32_t Undirected() const { return m_undirected; }
    int32_t MismatchedReleases() const { return m_mismatched; }

    // ---- host side ----
    void AttachPanels(HostPanelService* panels) { m_panels = panels; }
    // The panels hit tests start from: the popups (back to front) are tried
    // first from the front, then the root.
    void SetRoot(tessel::PanelHandle root) { m_root = root; }
    void SetPopups(const tessel::PanelHandle* popups, int32_t count);
    // The surface whose popup order the key focus follows and whose popups a
    // press brings forward. Without one the order of SetPopups is used and a
    // press moves nothing.
    void AttachSurface(tessel::ISurfaceService* surface) { m_surface = surface; }
    // Moves the key focus: "KillFocus" to the old holder, then "SetFocus" to
    // the new one.
    void SetKeyFocus(tessel::PanelHandle panel);
    // The engine's root answers "OnRequestFocus" here. While a popup that
    // takes keys is shown, the focus stays in the frontmost one: where its
    // focus group points (GetCurrentKeyFocus of the panel service), else on
    // the requested panel when it lies in that popup, else on the popup
    // itself. With none shown it goes to the control the requested panel's
    // own focus group names, else to the requested panel. An editable panel
    // answers a request from a popup inside it with its own handle; so that
    // request leaves the focus with the control its focus group remembers,
    // and the popup takes the focus once it is shown in front
    // (FollowTopPopup).
    void RequestKeyFocus(tessel::PanelHandle requested);
    // When a different popup has become the frontmost one that takes keys
    // (one opened, came forward, or the one before it closed), the focus
    // moves into it as RequestKeyFocus would place it. The pump runs this
    // before and after each frame's input.
    void FollowTopPopup();
    // The frontmost popup that is shown on screen, takes keyboard input and
    // lies where modal input allows; 0 when none.
    tessel::PanelHandle TopKeyPopup();
    // Restricting: input only inside the subtree; else only outside it.
    void SetModalSubTree(tessel::PanelHandle panel, bool restrict);
    void SetCursorOverride(int32_t cursor) { m_cursorOverride = cursor; }
    // Forgets a freed panel wherever input named it.
    void PanelFreed(tessel::PanelHandle panel);

    // Events, as the pump applies them; `nowMs` on the pump's clock.
    void BeginFrame();
    void CursorMoved(int32_t x, int32_t y);
    void MousePressed(int32_t code, uint32_t nowMs);
    void MouseReleased(int32_t code);
    void MouseWheeled(int32_t delta);
    void KeyPressed(int32_t keyCode);
    void KeyReleased(int32_t keyCode);
    void CharTyped(char16_t character);
    // "KeyFocusTicked" to the focus, "MouseFocusTicked" to the mouse target.
    void FocusTicks();

    // Whether input may reach the panel under the modal panel and subtree.
    bool AcceptsInput(tessel::PanelHandle panel);
    // The topmost panel at the screen point, or 0.
    tessel::PanelHandle PanelAt(int32_t x, int32_t y);
    const std::vector<int32_t>& UnhandledKeys() const { return m_unhandled; }
    int32_t ImeSwitches() const { return m_imeSwitches; }
    FakeInputMethods& InputMethods() { return m_ime; }
    const FakeInputMethods& InputMethods() const { return m_ime; }
    FakeCursor& Cursor() { return m_cursor; }

private:
    static constexpr int32_t kMouseButtons = 2;

    void Send(tessel::PanelHandle target, KeyValues* message);
    void SendNamed(tessel::PanelHandle target, const char* name);
    void SendInt(tessel::PanelHandle target, const char* name, const char* key, int32_t value);
    tessel::PanelHandle MouseTarget() const { return m_capture ? m_capture : m_mouseOver; }
    int32_t PopupCount() const;
    tessel::PanelHandle PopupAt(int32_t index) const;  // back to front
    // Where the focus goes inside the popup for a request of `requested`.
    tessel::PanelHandle FocusWithin(tessel::PanelHandle popup, tessel::PanelHandle requested);
    // The first popup among the panel and its ancestors; 0 when none.
    tessel::PanelHandle PopupOf(tessel::PanelHandle panel);
    // A press in a popup behind others brings it forward, with the popups
    // that open from inside it (its menus) kept in front of it.
    void RaisePopupOf(tessel::PanelHandle target);
    void RecordScreen(ScreenCall::Kind kind, tessel::PanelHandle panel, int32_t a, int32_t b);

    FakeCursor& m_cursor;
    ScreenCallLog& m_screenLog;
    HostPanelService* m_panels = nullptr;
    tessel::PanelHandle m_root = 0;
    std::vector<tessel::PanelHandle> m_popups;  // back to front
    tessel::ISurfaceService* m_surface = nullptr;
    // The popup FollowTopPopup last saw in front; 0 when none.
    tessel::PanelHandle m_topPopup = 0;
    std::vector<tessel::PanelHandle> m_raising;  // kept between presses

    tessel::PanelHandle m_focus = 0;
    tessel::PanelHandle m_capture = 0;
    tessel::PanelHandle m_mouseOver = 0;
    tessel::PanelHandle m_appModal = 0;
    tessel::PanelHandle m_modalSubTree = 0;
    bool m_modalRestrict = true;
    int32_t m_cursorOverride = 0;

    bool m_mouseDown[kMouseButtons] = {};
    bool m_mousePressed[kMouseButtons] = {};
    bool m_mouseReleased[kMouseButtons] = {};
    bool m_keyDown[kKeyCodeCount] = {};
    bool m_keyPressed[kKeyCodeCount] = {};
    bool m_keyReleased[kKeyCodeCount] = {};
    // The last press, for double presses; code -1 when none counts.
    int32_t m_lastPressCode = -1;
    uint32_t m_lastPressMs = 0;
    tessel::PanelHandle m_lastPressPanel = 0;

    std::vector<int32_t> m_unhandled;
    int32_t m_imeSwitches = 0;
    FakeInputMethods m_ime;

    // The tick messages go out every frame; kept so a steady frame makes
    // none. Made on first use, destroyed with the input.
    KeyValues* m_keyTick = nullptr;
    KeyValues* m_mouseTick = nullptr;

    tessel::PanelHandle m_directed = 0;
    int32_t m_undirected = 0;
    int32_t m_mismatched = 0;
};

}  // namespace host
