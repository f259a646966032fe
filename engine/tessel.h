// The engine's GUI services that the GUI toolkit binds at start-up.
#pragma once
#include <cstdint>

#include "engine/interface.h"
#include "engine/tesselsurface.h"

class KeyValues;

struct Matrix4x4;

#define TESSEL_TOOLKIT_INTERFACE_VERSION "TESSEL_itessel007"
#define TESSEL_PANEL_INTERFACE_VERSION "TESSEL_Panel009"
#define TESSEL_SURFACE_INTERFACE_VERSION "TESSEL_Surface030"
#define TESSEL_SCHEME_INTERFACE_VERSION "TESSEL_Scheme010"
#define TESSEL_SYSTEM_INTERFACE_VERSION "TESSEL_System010"
#define TESSEL_INPUT_INTERFACE_VERSION "TESSEL_Input005"
#define TESSEL_LOCALIZE_INTERFACE_VERSION "TESSEL_Localize003"
#define TESSEL_INPUTINTERNAL_INTERFACE_VERSION "TESSEL_InputInternal001"
// The material-system drawing surface, asked of the surface service.
#define MAT_SYSTEM_SURFACE_INTERFACE_VERSION "MatSystemSurface005"

namespace tessel {

using PanelHandle = uint32_t;

// A panel's second identifier, issued by the toolkit service: safe to hold
// after the panel is gone, since converting it back then answers 0.
using ToolkitHandle = uint32_t;
constexpr ToolkitHandle kInvalidToolkitHandle = 0xFFFFFFFFu;
using SchemeHandle = uint32_t;

class IClientPanel;

// Messages, handles and ticks.
class IToolkitService {
public:
    // Hands the engine's factories to the toolkit core; once, at start-up.
    virtual void Connect(CreateInterfaceFn* factories, int32_t count) = 0;
    // While running, panels marked for deletion are deleted later.
    virtual bool IsRunning() = 0;
    // A new panel handle in the engine's tree, and its release.
    virtual PanelHandle AllocPanel() = 0;
    virtual void FreePanel(PanelHandle panel) = 0;
    // Diagnostics, printf-style.
    virtual void DPrintf(const char* format, ...) = 0;
    virtual ToolkitHandle PanelToHandle(PanelHandle panel) = 0;
    // 0 once the panel is gone.
    virtual PanelHandle HandleToPanel(ToolkitHandle handle) = 0;
    virtual void MarkPanelForDeletion(PanelHandle panel) = 0;
    // Delivered to the target's OnMessage after `delaySeconds`; the service
    // owns the message from this call on and destroys it after delivery.
    virtual void PostMessage(PanelHandle target, KeyValues* message, PanelHandle sender,
                             float delaySeconds = 0.0f) = 0;

    // Input contexts route keyboard and mouse to the panels associated with
    // the active one; -1 is the default context.
    virtual int32_t CreateInputContext() = 0;
    virtual void DestroyInputContext(int32_t context) = 0;
    virtual void AssociatePanelWithInputContext(int32_t context, PanelHandle panel) = 0;
    virtual void ActivateInputContext(int32_t context) = 0;

    // The panel gets a "Tick" message every `intervalMs` milliseconds (0:
    // every frame) until it goes or is removed; a second call changes the
    // interval.
    virtual void AddTickSignal(PanelHandle panel, int32_t intervalMs) = 0;
    virtual void RemoveTickSignal(PanelHandle panel) = 0;

protected:
    ~IToolkitService() = default;
};

// The engine's panel tree. Positions are relative to the parent, sizes and
// insets in pixels; children are kept in z order.
class IPanelService {
public:
    // From now on the engine calls `client`'s operations for the panel.
    virtual void Init(PanelHandle panel, IClientPanel* client) = 0;
    virtual void SetPos(PanelHandle panel, int32_t x, int32_t y) = 0;
    virtual void GetPos(PanelHandle panel, int32_t& x, int32_t& y) = 0;
    virtual void SetSize(PanelHandle panel, int32_t wide, int32_t tall) = 0;
    virtual void GetSize(PanelHandle panel, int32_t& wide, int32_t& tall) = 0;
    // Later sizes never go below the minimum.
    virtual void SetMinimumSize(PanelHandle panel, int32_t wide, int32_t tall) = 0;
    virtual void GetMinimumSize(PanelHandle panel, int32_t& wide, int32_t& tall) = 0;
    // Sibling order: higher z lies above lower.
    virtual void SetZPos(PanelHandle panel, int32_t z) = 0;
    virtual int32_t GetZPos(PanelHandle panel) = 0;
    // Screen position.
    virtual void GetAbsPos(PanelHandle panel, int32_t& x, int32_t& y) = 0;
    // The visible screen part; empty when the panel or an ancestor is hidden.
    virtual void GetClipRect(PanelHandle panel, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) = 0;
    virtual void SetInset(PanelHandle panel, int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void GetInset(PanelHandle panel, int32_t& left, int32_t& top, int32_t& right,
                          int32_t& bottom) = 0;
    virtual void SetVisible(PanelHandle panel, bool visible) = 0;
    virtual bool IsVisible(PanelHandle panel) = 0;
    // 0 detaches.
    virtual void SetParent(PanelHandle panel, PanelHandle parent) = 0;
    virtual int32_t GetChildCount(PanelHandle panel) = 0;
    virtual PanelHandle GetChild(PanelHandle panel, int32_t index) = 0;
    // 0 at the root.
    virtual PanelHandle GetParent(PanelHandle panel) = 0;
    virtual void MoveToFront(PanelHandle panel) = 0;
    virtual void MoveToBack(PanelHandle panel) = 0;
    // True when the panel is `ancestor` or lies inside it.
    virtual bool HasParent(PanelHandle panel, PanelHandle ancestor) = 0;
    virtual bool IsPopup(PanelHandle panel) = 0;
    // 0 when none.
    virtual SchemeHandle GetScheme(PanelHandle panel) = 0;
    virtual bool IsProportional(PanelHandle panel) = 0;
    virtual bool IsAutoDeleteSet(PanelHandle panel) = 0;
    virtual void DeletePanel(PanelHandle panel) = 0;
    virtual void SetKeyBoardInputEnabled(PanelHandle panel, bool enabled) = 0;
    virtual bool IsKeyBoardInputEnabled(PanelHandle panel) = 0;
    virtual void SetMouseInputEnabled(PanelHandle panel, bool enabled) = 0;
    virtual bool IsMouseInputEnabled(PanelHandle panel) = 0;
    // Handled by the target's OnMessage before the call returns; the caller
    // keeps the message.
    virtual void SendMessage(PanelHandle target, KeyValues* message, PanelHandle sender) = 0;
    virtual void PaintTraverse(PanelHandle panel, bool repaint, bool allowForce = true) = 0;
    virtual PanelHandle IsWithinTraverse(PanelHandle panel, int32_t x, int32_t y, bool includePopups) = 0;
    virtual bool RequestInfo(PanelHandle panel, KeyValues* outputData) = 0;
    // True when the focus moved.
    virtual bool RequestFocusPrev(PanelHandle parent, PanelHandle panel) = 0;
    virtual bool RequestFocusNext(PanelHandle parent, PanelHandle panel) = 0;
    // The child holding the key focus inside the panel, or 0.
    virtual PanelHandle GetCurrentKeyFocus(PanelHandle panel) = 0;
    // The panel object of the module named `moduleName`; null for a panel of
    // another module or a dead handle.
    virtual IClientPanel* GetClientPanel(PanelHandle panel, const char* moduleName) = 0;
    virtual bool IsEnabled(PanelHandle panel) = 0;
    virtual void SetEnabled(PanelHandle panel, bool enabled) = 0;

protected:
    ~IPanelService() = default;
};

// An input method's language (short code such as "EN"), conversion mode or
// sentence mode, as the input service lists them.
struct InputLanguageItem {
    char16_t shortName[4];
    char16_t menuName[128];
    int32_t handle;
    bool active;
};
struct InputModeItem {
    char16_t menuName[128];
    int32_t handle;
    bool active;
};

// Key focus, mouse capture, the cursor, held and pressed buttons and keys,
// modal input and the system's input methods.
class IInputService {
public:
    // All mouse input goes to the panel until released with 0.
    virtual void SetMouseCapture(PanelHandle panel) = 0;
    // The panel holding the key focus, or 0.
    virtual PanelHandle GetFocus() = 0;
    virtual PanelHandle GetMouseOver() = 0;
    // The cursor position in pixels of the engine window.
    virtual void GetCursorPos(int32_t& x, int32_t& y) = 0;
    // Mouse codes: 0 left, 1 right.
    virtual bool IsMouseDown(int32_t code) = 0;
    virtual bool WasMousePressed(int32_t code) = 0;
    virtual bool WasMouseReleased(int32_t code) = 0;
    // Cursor code forced over every panel, or 0.
    virtual int32_t GetCursorOverride() = 0;
    virtual bool IsKeyDown(int32_t keyCode) = 0;
    virtual bool WasKeyReleased(int32_t keyCode) = 0;
    // While set, only that panel and its children get input.
    virtual PanelHandle GetAppModalSurface() = 0;
    virtual void SetAppModalSurface(PanelHandle panel) = 0;
    virtual void ReleaseAppModalSurface() = 0;
    // The modal subtree, or 0; restricting: input only inside it, else only
    // outside it.
    virtual PanelHandle GetModalSubTree() = 0;
    virtual bool ShouldModalSubTreeReceiveMessages() = 0;
    // A key no panel used; the platform may act on it.
    virtual void OnKeyCodeUnhandled(int32_t keyCode) = 0;
    // The system's input methods.
    virtual void OnChangeIME(bool forward) = 0;
    virtual int32_t GetCurrentIMEHandle() = 0;
    virtual int32_t GetEnglishIMEHandle() = 0;
    virtual void OnChangeIMEByHandle(int32_t handle) = 0;
    // `length` in wide characters (the toolkit passes 10).
    virtual void GetIMELanguageShortName(char16_t* buffer, int32_t length) = 0;
    // Records written (up to `capacity`), or with null records the count.
    virtual int32_t GetIMELanguageList(InputLanguageItem* records, int32_t capacity) = 0;
    virtual int32_t GetIMEConversionModes(InputModeItem* records, int32_t capacity) = 0;
    virtual int32_t GetIMESentenceModes(InputModeItem* records, int32_t capacity) = 0;
    virtual void OnChangeIMEConversionModeByHandle(int32_t handle) = 0;
    virtual void OnChangeIMESentenceModeByHandle(int32_t handle) = 0;
    virtual int32_t GetCandidateListCount() = 0;
    // `bytes` is the buffer's size in bytes.
    virtual void GetCandidate(int32_t index, char16_t* buffer, int32_t bytes) = 0;
    virtual int32_t GetCandidateListSelectedItem() = 0;
    virtual int32_t GetCandidateListPageSize() = 0;
    virtual int32_t GetCandidateListPageStart() = 0;
    virtual void SetCandidateListPageStart(int32_t start) = 0;
    // Where the system draws its own candidate list, screen pixels.
    virtual void SetCandidateWindowPos(int32_t x, int32_t y) = 0;
    virtual bool GetShouldInvertCompositionString() = 0;
    virtual bool CandidateListStartsAtOne() = 0;

    virtual void SetCursorPos(int32_t x, int32_t y) = 0;

protected:
    ~IInputService() = default;
};

// Mouse buttons as the toolkit's input numbers them.
enum MouseCode : int32_t {
    MOUSE_LEFT = 0,
    MOUSE_RIGHT = 1,
};

class IInputInternal {
public:
    // Until released, the cursor and buttons go to this panel alone, in its
    // own pixels, whatever lies under the real cursor.
    virtual void DirectInputToPanel(PanelHandle panel) = 0;
    virtual void ReleaseDirectInput(PanelHandle panel) = 0;
    // The cursor now stands at (x, y) in the directed panel's pixels.
    virtual void InternalCursorMoved(int32_t x, int32_t y) = 0;
    virtual void InternalMousePressed(MouseCode code) = 0;
    virtual void InternalMouseReleased(MouseCode code) = 0;

protected:
    ~IInputInternal() = default;
};

class Panel;

// The panel side the engine's panel service calls: painting, hit tests,
// information queries, focus requests, message delivery and deletion.
class IClientPanel {
public:
    virtual PanelHandle GetHandle() = 0;
    virtual void RunFrame() = 0;
    virtual void ApplyPendingScheme() = 0;
    virtual void PaintTree(bool repaint, bool allowForce) = 0;
    virtual void Repaint() = 0;
    // The handle hit at screen (x, y), or 0.
    virtual PanelHandle FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) = 0;
    virtual void GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) = 0;
    virtual void GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) = 0;
    virtual void NotifyChildAdded(PanelHandle child) = 0;
    virtual void NotifySizeChanged(int32_t wide, int32_t tall) = 0;
    virtual void OnEngineNotice(int32_t notice) = 0;
    virtual bool QueryValues(KeyValues* outputData) = 0;
    virtual void RequestFocus(int32_t direction) = 0;
    virtual bool RequestPreviousFocus(PanelHandle panel) = 0;
    virtual bool RequestNextFocus(PanelHandle panel) = 0;
    virtual void OnMessage(const KeyValues* message, PanelHandle from) = 0;
    virtual PanelHandle CurrentKeyFocus() = 0;
    virtual int32_t GetTabPosition() = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetClassName() = 0;
    virtual SchemeHandle GetScheme() = 0;
    virtual bool IsProportional() = 0;
    virtual bool DeletesWithParent() = 0;
    // Deletes the panel object now.
    virtual void DeletePanel() = 0;
    // The panel for id 0, else null.
    virtual void* QueryInterface(int32_t id) = 0;
    virtual Panel* GetPanel() = 0;
    virtual const char* GetModuleName() = 0;
};

}  // namespace tessel

class IMatSystemSurface {
public:
    // The advance of one character of the font, pixels.
    virtual int32_t GetCharacterWidth(uint32_t font, char16_t character) = 0;
    // printf-style text in the colour, its top left at screen pixel (x, y),
    // whatever panel is being painted.
    virtual void DrawColoredText(uint32_t font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                                 const char* format, ...) = 0;

protected:
    ~IMatSystemSurface() = default;
};
