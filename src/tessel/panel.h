// The toolkit's panel: the client half of a rectangle of the engine's panel
// tree. The engine's panel service owns position, size, visibility, z order,
// the tree, insets, clipping, popups and input flags and calls back through
// IClientPanel; the panel adds a name, colours, a border, a scheme, paint
// flags, layout and scheme scheduling, pin corners, the cursor, a tooltip,
// listeners and its message maps.
//
// Virtual operations are declared in the order of the panel's virtual table;
// the engine-facing ones of IClientPanel open it. Drag and drop lives in
// paneldragdrop.cpp.
//
// Input: the engine sends each input message to one panel; the handlers
// check the modal input gate, the cursor and the input flags, give build
// mode its turn and call a hook. What a panel does not use travels up the
// tree by synchronous sends to the parent. Keys typed run the class's key
// bindings once, in the first panel that receives the key.
//
// Settings: ReadSettings applies one block of a resource layout file,
// WriteSettings produces one. Animation variables publish members by name
// for settings, information queries and animation scripts.
//
// Without the engine's services (before the toolkit connects, or in a test
// that never starts the GUI) a panel has handle 0 and its calls do nothing.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/tessel.h"
#include "engine/tesselsurface.h"
#include "lattice/color.h"
#include "lattice/utlvector.h"
#include "tessel/buildgroup.h"
#include "tessel/messagemap.h"
#include "tessel/panelanimationvar.h"

class KeyValues;

namespace tessel {

class Menu;
class Tooltip;

// What a panel knows of drag and drop: as a dragged panel, as a drop target
// and as the owner of an open drop menu. Panels are named by toolkit handle
// so that a panel dying mid-drag is simply skipped.
struct DragDropState {
    DragDropState() = default;
    DragDropState(const DragDropState&) = delete;
    DragDropState& operator=(const DragDropState&) = delete;
    ~DragDropState();

    bool dragEnabled = false;
    bool pending = false;  // the left button went down on this panel
    bool started = false;  // the cursor went past the tolerance
    int32_t tolerance = 8;  // pixels the cursor moves before a drag starts
    int32_t pressX = 0, pressY = 0;  // screen pixels
    int32_t lastX = 0, lastY = 0;    // screen pixels, last update
    CUtlVector<KeyValues*> data;     // one owned "DragDrop" tree per dragged panel
    CUtlVector<ToolkitHandle> dragged;  // this panel first, then the extra ones
    bool dropEnabled = false;
    float hoverDelay = 0.0f;  // seconds; 0 = no drop menu
    ToolkitHandle dropTarget = kInvalidToolkitHandle;
    int64_t targetEnteredMs = 0;  // system clock when the target last changed
    bool menuShown = false;       // the drop menu was opened for this target
    ToolkitHandle dropMenu = kInvalidToolkitHandle;
    bool blockChaining = false;
};

// Cursor shapes by number; the surface's own table.
constexpr int32_t kCursorNone = 0;
constexpr int32_t kCursorDefault = 2;
constexpr int32_t kCursorIBeam = 3;
constexpr int32_t kCursorHand = 14;  // over a link

class Panel : public IClientPanel {
public:
    // Flag bits (m_Flags).
    enum : uint16_t {
        MARKED_FOR_DELETION = 0x0001,
        NEEDS_REPAINT = 0x0002,
        PAINT_BORDER = 0x0004,
        PAINT_BACKGROUND = 0x0008,
        PAINT = 0x0010,
        POST_CHILD_PAINT = 0x0020,
        AUTODELETE = 0x0040,
        NEEDS_LAYOUT = 0x0080,
        NEEDS_SCHEME_UPDATE = 0x0100,
        NEEDS_DEFAULT_SETTINGS_APPLIED = 0x0200,
        PARENT_KEY_BINDINGS = 0x0400,
        IN_PERFORM_LAYOUT = 0x0800,
        IS_PROPORTIONAL = 0x1000,
        TRIPLE_PRESS_ALLOWED = 0x2000,
        DRAG_REQUIRES_PANEL_EXIT = 0x4000,
        IS_MOUSE_DISABLED_FOR_THIS_PANEL_ONLY = 0x8000,
    };
    static constexpr uint16_t kInitialFlags = 0x07DC;

    // Settings flag bits (m_SettingsFlags).
    enum : uint16_t {
        BUILDMODE_EDITABLE = 0x01,
        BUILDMODE_DELETABLE = 0x02,
        BUILDMODE_RIGHT_ALIGNED_X = 0x04,
        BUILDMODE_CENTRED_X = 0x08,
        BUILDMODE_BOTTOM_ALIGNED_Y = 0x10,
        BUILDMODE_CENTRED_Y = 0x20,
    };

    // Paint background types.
    enum : int32_t { PAINT_PLAIN = 0, PAINT_TEXTURED = 1, PAINT_CORNERED = 2 };

    static constexpr int32_t kInitialWide = 64;
    static constexpr int32_t kInitialTall = 24;

    Panel();
    explicit Panel(Panel* parent);
    Panel(Panel* parent, const char* name);
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // ---- IClientPanel ---------------------------------------------------------
    PanelHandle GetHandle() override { return m_hPanel; }
    // For panels destroyed at module exit, when the engine's services may
    // already be gone: the destructor then leaves the engine's panel alone.
    void ForgetEnginePanel() { m_hPanel = 0; }
    void RunFrame() override;
    void ApplyPendingScheme() override;
    void PaintTree(bool repaint, bool allowForce) override;
    void Repaint() override;
    PanelHandle FindPanelAtPoint(int32_t x, int32_t y, bool includePopups) override;
    void GetInsets(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override;
    void GetClipRectangle(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) override;
    void NotifyChildAdded(PanelHandle) override {}
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    void OnEngineNotice(int32_t) override {}
    // A query named after one of the class's animation variables is
    // answered here; any other climbs to the parent; false at the root.
    bool QueryValues(KeyValues* outputData) override;
    void RequestFocus(int32_t direction) override;
    bool RequestPreviousFocus(PanelHandle panel) override;
    bool RequestNextFocus(PanelHandle panel) override;
    void OnMessage(const KeyValues* message, PanelHandle from) override;
    PanelHandle CurrentKeyFocus() override { return 0; }
    int32_t GetTabPosition() override { return m_nTabPosition; }
    const char* GetName() override;
    const char* GetClassName() override;
    SchemeHandle GetScheme() override;
    bool IsProportional() override { return (m_Flags & IS_PROPORTIONAL) != 0; }
    bool DeletesWithParent() override { return (m_Flags & AUTODELETE) != 0; }
    void DeletePanel() override;
    void* QueryInterface(int32_t id) override { return id == 0 ? this : nullptr; }
    Panel* GetPanel() override { return this; }
    const char* GetModuleName() override;

    // ---- Maps ---------------------------------------------------------------
    virtual MessageMap* GetMessageMap();
    virtual AnimationVarMap* GetAnimationMap();
    virtual KeyBindingMap* GetKeyBindingMap();

    virtual ~Panel();

    // ---- Tree, visibility, messages ---------------------------------------
    virtual void SetShown(bool shown);
    virtual bool IsShown();
    virtual void PostMessage(Panel* target, KeyValues* message, float delaySeconds = 0.0f);
    virtual void PostMessageToHandle(PanelHandle target, KeyValues* message, float delaySeconds = 0.0f);
    virtual void NotifyMoved() {}
    virtual Panel* GetParent();
    virtual PanelHandle GetParentHandle();
    virtual void ReparentToHandle(PanelHandle parent);
    virtual void Reparent(Panel* parent);
    virtual bool HasAncestor(PanelHandle ancestor);
    virtual void SetDeleteWithParent(bool state);
    virtual void AddListenerHandle(PanelHandle target);
    virtual void AddListener(Panel* target);
    virtual void RemoveListener(Panel* target);
    virtual void NotifyListeners(KeyValues* message);
    virtual bool QueryChildValues(const char* childName, KeyValues* outputData);
    virtual void PostToChild(const char* childName, KeyValues* message);
    // Loads the variable the tree is named after; false when the class
    // chain has none (no parent is asked).
    virtual bool AssignValues(KeyValues* values);
    virtual void SetEnabled(bool state);
    virtual bool IsEnabled();
    virtual bool IsPopup();
    virtual void MoveToFront();

    // ---- Colours, cursor, layout, border ----------------------------------
    virtual void SetBackgroundColor(Color colour) { m_BgColor = colour; }
    virtual void SetForegroundColor(Color colour) { m_FgColor = colour; }
    virtual Color GetBackgroundColor() { return m_BgColor; }
    virtual Color GetForegroundColor() { return m_FgColor; }
    virtual void SetCursorShape(int32_t cursor) { m_nCursor = cursor; }
    virtual int32_t GetCursorShape() { return m_nCursor; }
    virtual bool HasFocus();
    virtual void ScheduleLayout(bool layoutNow = false, bool reloadScheme = false);
    virtual void SetTabPosition(int32_t position) { m_nTabPosition = static_cast<uint8_t>(position); }
    virtual void SetBorder(IBorder* border);
    virtual IBorder* GetBorder() { return m_pBorder; }
    virtual void SetBorderPainted(bool state) { SetFlag(PAINT_BORDER, state); }
    virtual void SetBackgroundPainted(bool state) { SetFlag(PAINT_BACKGROUND, state); }
    virtual void SetContentPainted(bool state) { SetFlag(PAINT, state); }
    virtual void SetAfterChildrenPainted(bool state) { SetFlag(POST_CHILD_PAINT, state); }
    virtual void SetPaintBackgroundType(int32_t type);
    virtual void GetInnerSize(int32_t& wide, int32_t& tall);
    virtual void SetBuildGroup(BuildGroup* group);
    virtual bool IsBuildModeActive();
    virtual bool HasNoCursor() { return m_nCursor == kCursorNone; }
    virtual bool ContainsCursor();
    virtual void ScheduleDeletion();
    virtual bool NeedsLayout() { return (m_Flags & NEEDS_LAYOUT) != 0; }
    virtual Panel* PanelForHotkey(char16_t) { return nullptr; }
    virtual bool IsOpaque();

    // ---- Schemes and settings ---------------------------------------------
    virtual void SetSchemeHandle(SchemeHandle scheme) { m_iScheme = scheme; }
    virtual void SetSchemeByName(const char* name);
    virtual Color LookupSchemeColor(const char* key, Color fallback, IScheme* scheme);
    virtual Color LookupSchemeColor(const char* key, IScheme* scheme);
    virtual void ApplyScheme(IScheme* scheme);
    // Derived classes add their own keys and call the panel's version.
    virtual void ReadSettings(KeyValues* settings);
    virtual void WriteSettings(KeyValues* settings);
    virtual const char* DescribeSettings();
    virtual void ApplyUserValues(KeyValues*) {}
    virtual void StoreUserValues(KeyValues*) {}
    virtual bool HasUserValues() { return false; }

    // ---- Bound messages ------------------------------------------------------
    virtual void Command(const char* command);
    virtual void MouseCaptureLost();
    virtual void SetFocus();
    virtual void KillFocus();
    virtual void Delete();
    // Escape, release and the drop menu of a started drag, every frame.
    virtual void RunDragFrame();
    virtual void Tick() {}
    virtual void OnCursorMoved(int32_t, int32_t) {}

    // ---- Input hooks, called by the input messages once they pass --------
    virtual void HandleCursorEntered() {}
    virtual void HandleCursorExited() {}
    virtual void HandleMousePressed(int32_t) {}
    virtual void HandleMouseDoublePressed(int32_t) {}
    virtual void HandleMouseReleased(int32_t) {}
    virtual void HandleMouseWheeled(int32_t delta);
    virtual void AllowTriplePress(bool state) { SetFlag(TRIPLE_PRESS_ALLOWED, state); }
    virtual bool TriplePressAllowed() { return (m_Flags & TRIPLE_PRESS_ALLOWED) != 0; }
    virtual void HandleMouseTriplePressed(int32_t) {}
    // An unnamed panel is refused with a warning; a named one joins once.
    // The context is stored either way.
    virtual void SetKeyBindingsContext(int32_t context);
    virtual int32_t GetKeyBindingsContext() { return m_hKeyBindingsContext; }
    virtual bool HasKeyBindingsContext() { return m_hKeyBindingsContext != -1; }
    // Runs the binding of the key and modifier mask (MODIFIER_*) found in
    // the class chain; true when a non-passive one ran. Otherwise a chained
    // panel asks its parent.
    virtual bool DispatchKeyBinding(int32_t keyCode, int32_t modifiers);
    // Ties the key to the binding of that name in the class chain; a name
    // nobody binds changes nothing.
    virtual void BindKey(const char* bindingName, int32_t keyCode, int32_t modifiers);
    virtual void KeyBindingsNotice() {}
    virtual const char* KeyBindingsFileName();
    virtual const char* KeyBindingsPathId();
    virtual void HandleKeyCodePressed(int32_t code);
    virtual void HandleKeyCodeTyped(int32_t code);
    virtual void HandleKeyTyped(int32_t unichar);
    virtual void HandleKeyCodeReleased(int32_t code);
    virtual void HandleKeyFocusTicked();
    virtual void HandleMouseFocusTicked();

    // ---- Painting --------------------------------------------------------------
    virtual void PaintBackground();
    virtual void Paint() {}
    virtual void PaintBorder();
    virtual void PaintBuildFrame();
    virtual void PaintAfterChildren() {}
    virtual void DoLayout() {}
    virtual StaticMessageMap* GetStaticMessageMap();
    virtual void SetProportionalMode(bool state);
    virtual void SetMouseInputAccepted(bool state);
    virtual void SetKeyboardInputAccepted(bool state);
    virtual bool IsMouseInputAccepted();
    virtual bool IsKeyboardInputAccepted();
    virtual void DrawStretchedTexture(int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour,
                                      float alphaFactor);
    virtual void DrawCorneredBox(int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour, float alphaFactor,
                                 bool hollow = false);
    virtual void DrawHollowCorneredBox(int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour,
                                       float alphaFactor) {
        DrawCorneredBox(x, y, wide, tall, colour, alphaFactor, true);
    }

    // ---- Drag and drop, and the painting operations among them ------------
    // A drag runs from a press on a draggable panel (or a child whose parents
    // drag on its behalf) until release, Escape, disabling, destruction or a
    // press elsewhere. The data lists hold one "DragDrop" tree per dragged
    // panel; derived classes fill, accept and take them through these hooks.
    // Disabling while a drag is pending finishes it first.
    virtual void EnableDragging(bool state);
    virtual bool DraggingEnabled();
    // A started drag ended without a drop.
    virtual void HandleDragFailed(CUtlVector<KeyValues*>&) {}
    // A stopping panel neither drags its parents nor lets them drag for it.
    virtual void SetDragChainStop(bool state);
    virtual bool StopsDragChain();
    // hoverDelay: seconds over the target before its drop menu opens; 0 never.
    virtual void EnableDropping(bool state, float hoverDelay = 0.0f);
    virtual bool DroppingEnabled();
    // A target fills the menu and answers true to have it shown.
    virtual bool FillDropMenu(Menu*, CUtlVector<KeyValues*>&) { return false; }
    virtual void HandleDropMenuShown(CUtlVector<KeyValues*>&) {}
    virtual void HandleDropMenuHidden(CUtlVector<KeyValues*>&) {}
    virtual DragDropState* DragDropRecord();
    // Further panels dragged along with this one; null entries count as gone.
    virtual void CollectExtraDragPanels(CUtlVector<Panel*>&) {}
    virtual void FillDragData(KeyValues*) {}
    virtual bool AcceptsDrop(CUtlVector<KeyValues*>&) { return true; }
    virtual void PaintDraggedPanelFeedback();
    virtual void PaintDropTargetFeedback(CUtlVector<KeyValues*>& data, CUtlVector<ToolkitHandle>& dragged);
    virtual void HandleDrop(CUtlVector<KeyValues*>&) {}
    virtual void HandleDragEnter(CUtlVector<KeyValues*>&) {}
    virtual void HandleDragLeave(CUtlVector<KeyValues*>&) {}
    virtual Panel* FindDropTarget(CUtlVector<KeyValues*>& data);
    virtual Panel* DragOriginPanel();
    virtual bool InDrag();
    virtual bool ShouldStartDrag(int32_t pressX, int32_t pressY, int32_t x, int32_t y);
    virtual void FillAroundPanel(Color colour, int32_t x, int32_t y, int32_t wide, int32_t tall, Panel* skip);
    virtual int32_t GetPaintBackgroundType() { return m_nPaintBackgroundType; }
    virtual void CornerTextureSize(int32_t& wide, int32_t& tall);
    virtual void SetPaintSkipChild(Panel* child);
    virtual void StartDragging();
    virtual void ContinueDragging();
    virtual void FinishDragging(bool mouseReleased, int32_t code, bool abort);
    virtual void HandleDragPress();
    virtual void CollectDragData(CUtlVector<KeyValues*>& out);
    virtual void BuildDragData();

    virtual void OnRequestFocus(PanelHandle subFocus, PanelHandle defaultPanel);
    virtual void OnScreenSizeChanged(int32_t oldWide, int32_t oldTall);

    // The input messages, as the engine sends them.
    virtual void CursorMoved(int32_t x, int32_t y);
    virtual void CursorEntered();
    virtual void CursorExited();
    virtual void MousePressed(int32_t code);
    virtual void MouseDoublePressed(int32_t code);
    virtual void MouseTriplePressed(int32_t code);
    virtual void MouseReleased(int32_t code);
    virtual void MouseWheeled(int32_t delta);
    virtual void KeyCodePressed(int32_t code);
    virtual void KeyCodeTyped(int32_t code);
    virtual void KeyTyped(int32_t unichar);
    virtual void KeyCodeReleased(int32_t code);
    virtual void KeyFocusTicked();
    virtual void MouseFocusTicked();
    virtual void Invalidate();
    virtual void Move();

    // ---- Non-virtual operations ----------------------------------------------
    // Keeps a copy; null frees the name.
    void SetName(const char* name);

    // The pin-corner keys of a settings block.
    void ReadPinSettings(KeyValues* settings);
    // Converts each variable's default text into its member, for the map and
    // its base maps, and marks the defaults applied.
    void ApplyAnimationVarDefaults(AnimationVarMap* map);
    // Key bindings not found here continue in the parent.
    void SetKeyBindingChained(bool state) { SetFlag(PARENT_KEY_BINDINGS, state); }
    bool IsKeyBindingChained() const { return (m_Flags & PARENT_KEY_BINDINGS) != 0; }
    Tooltip* GetTooltip();

    void SetPosition(int32_t x, int32_t y);
    void GetPosition(int32_t& x, int32_t& y);
    void SetDimensions(int32_t wide, int32_t tall);
    void GetDimensions(int32_t& wide, int32_t& tall);
    void SetRect(int32_t x, int32_t y, int32_t wide, int32_t tall);
    void GetRect(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall);
    void SetWidth(int32_t wide);
    void SetHeight(int32_t tall);
    int32_t GetWidth();
    int32_t GetHeight();
    void SetMinimumSize(int32_t wide, int32_t tall);
    void GetMinimumSize(int32_t& wide, int32_t& tall);
    void SetZOrder(int32_t z);
    int32_t GetZOrder();

    // 0-255.
    void SetOpacity(int32_t alpha) { m_flAlpha = static_cast<float>(alpha); }
    int32_t GetOpacity() const { return static_cast<int32_t>(m_flAlpha); }

    // Screen pixels within the clip rectangle.
    bool ContainsPoint(int32_t x, int32_t y);
    void LocalToScreen(int32_t& x, int32_t& y);
    void ScreenToLocal(int32_t& x, int32_t& y);
    void ParentToScreen(int32_t& x, int32_t& y);
    void MakePopup(bool showTaskbarIcon = true, bool disabled = false);

    int32_t GetChildCount();
    // Panels of this module only; null for another module's or a bad index.
    Panel* GetChild(int32_t index);
    // Direct children in order, name compared without case; with recurse,
    // each child's subtree before the next child.
    Panel* LookupChild(const char* name, bool recurse = false);
    Panel* LookupSibling(const char* name);
    void ForceResolve();

    void SetPinCorner(int32_t corner, int32_t offsetX, int32_t offsetY);
    void SetAutoResize(int32_t corner, int32_t mode, int32_t pinnedX, int32_t pinnedY, int32_t unpinnedX,
                       int32_t unpinnedY);
    int32_t GetPinCorner() const { return m_PinAndResize & 0x0F; }
    int32_t GetAutoResize() const { return m_PinAndResize >> 4; }
    void GetPinnedOffset(int32_t& x, int32_t& y) const;
    void GetUnpinnedOffset(int32_t& x, int32_t& y) const;

    void SetEditableInBuildMode(bool state);
    void SetDeletableInBuildMode(bool state);
    bool IsDeletableInBuildMode() const { return (m_SettingsFlags & BUILDMODE_DELETABLE) != 0; }

    // Sends to the parent now and destroys the message in every case.
    void SendToParent(KeyValues* message);

    uint16_t GetFlags() const { return m_Flags; }
    uint16_t GetSettingsFlags() const { return m_SettingsFlags; }
    ToolkitHandle GetPaintSkipChild() const { return m_SkipChild; }
    BuildGroupHandle GetBuildGroupHandle() const { return m_hBuildGroup; }
    const CUtlVector<ToolkitHandle>& GetListeners() const { return m_Listeners; }
    void SetCornerTexture(int32_t corner, int32_t textureId);
    int32_t GetCornerTexture(int32_t corner) const;

    // The names other parts of the module use.
    void AddActionTarget(Panel* target) { AddListener(target); }
    void PostActionMessage(KeyValues* message) { NotifyListeners(message); }
    void PostMessageTo(Panel* target, KeyValues* message, float delaySeconds = 0.0f) {
        PostMessage(target, message, delaySeconds);
    }
    void CallParent(KeyValues* message) { SendToParent(message); }
    bool AnswerRequest(KeyValues* request) { return QueryValues(request); }
    void MarkForDeletion() { ScheduleDeletion(); }
    void SetAutoDelete(bool state) { SetDeleteWithParent(state); }
    void SetBackgroundStyle(int32_t type) { SetPaintBackgroundType(type); }
    void SetSelfPainted(bool state) { SetContentPainted(state); }
    void GetPaintSize(int32_t& wide, int32_t& tall) { GetInnerSize(wide, tall); }
    void SetPinSettings(int32_t corner, int32_t offsetX, int32_t offsetY) { SetPinCorner(corner, offsetX, offsetY); }
    void SetPanelBounds(int32_t x, int32_t y, int32_t wide, int32_t tall) { SetRect(x, y, wide, tall); }
    void SetDragEnabled(bool state) { EnableDragging(state); }
    void SetDropEnabled(bool state, float hoverDelay = 0.0f) { EnableDropping(state, hoverDelay); }
    void SetDragChainBlocked(bool state) { SetDragChainStop(state); }
    bool IsDragEnabled() { return DraggingEnabled(); }
    bool IsDropEnabled() { return DroppingEnabled(); }
    bool IsBeingDragged() { return InDrag(); }

    // Drag-and-drop state shared by the module: the panel being dragged and
    // the feedback popup, as toolkit handles (invalid for none).
    static ToolkitHandle DraggedPanelHandle();
    static ToolkitHandle DragFeedbackHandle();
    // Deletes a feedback popup still alive; the toolkit does this before it
    // lets go of the engine's services.
    static void ReleaseDragFeedback();

    // The panel class's own static map, the end of every static chain.
    static StaticMessageMap* PanelStaticMessageMap();
    // The panel object of a toolkit handle; null once the panel is gone.
    static Panel* FromToolkitHandle(ToolkitHandle handle);
    // The toolkit's handle of a panel; invalid for panel 0 or without a toolkit.
    static ToolkitHandle ToolkitHandleOf(PanelHandle panel);
    // The panel object of this module for a panel handle; null otherwise.
    static Panel* FromHandle(PanelHandle handle);

protected:
    // Flags without an operation of their own (hit-test transparency) are
    // set by derived classes and the settings reader.
    void SetFlag(uint16_t flag, bool state) {
        if (state)
            m_Flags = static_cast<uint16_t>(m_Flags | flag);
        else
            m_Flags = static_cast<uint16_t>(m_Flags & ~flag);
    }

private:
    static void RegisterMaps();
    static const char* PanelClassName() { return "Panel"; }
    template <int32_t Corner>
    static void* LocateCornerTexture(Panel* panel) {
        return &panel->m_nBgTextureId[Corner];
    }
    // Whether the modal subtree lets input reach this panel.
    bool InputGateOpen();
    // Modifier mask of the keys held now.
    static int32_t HeldModifiers();
    // The scheme service's proportional scaling and its exact inverse.
    int32_t ScaleProportional(int32_t value);
    int32_t UnscaleProportional(int32_t value);
    void ReportUnhandledKey(int32_t code);
    void Initialise(int32_t x, int32_t y, int32_t wide, int32_t tall);
    void RunLayout();
    // Forwards a one-int input message to the parent.
    void ForwardToParent(const char* message, const char* key, int32_t value);
    void UpdateCursor();
    // The drag steps the input messages run before their own work; true
    // when a started drag took the message.
    bool DragTakesCursorMove();
    bool DragTakesRelease();
    // The panel under the cursor for a drop, or null.
    Panel* PanelUnderCursorForDrop();
    void OpenDropMenu(Panel* target);
    void DrawDragFeedbackText(int32_t count, int32_t x, int32_t y);

    // Fields in the order of the panel's data model.
    std::unique_ptr<DragDropState> m_pDragDrop;
    Color m_clrDragFrame{0, 0, 0, 0};
    Color m_clrDropFrame{0, 0, 0, 0};
    std::unique_ptr<Tooltip> m_pTooltip;
    ToolkitHandle m_SkipChild = kInvalidToolkitHandle;
    int64_t m_lLastDoublePressTime = 0;  // system clock, ms
    HFont m_hDragFont = 0;
    int32_t m_hKeyBindingsContext = -1;
    PanelHandle m_hPanel = 0;
    char* m_pszPanelName = nullptr;  // owned
    IBorder* m_pBorder = nullptr;    // the scheme's
    uint16_t m_Flags = 0;
    CUtlVector<ToolkitHandle> m_Listeners;
    Color m_FgColor{0, 0, 0, 0};
    Color m_BgColor{0, 0, 0, 0};
    BuildGroupHandle m_hBuildGroup = kInvalidBuildGroupHandle;
    int16_t m_nPinDeltaX = 0, m_nPinDeltaY = 0;
    int16_t m_nResizeDeltaX = 0, m_nResizeDeltaY = 0;
    int32_t m_nCursor = kCursorDefault;
    uint16_t m_SettingsFlags = 0;
    uint8_t m_PinAndResize = 0;  // low 4 bits pin corner, high 4 bits auto-resize
    uint8_t m_nTabPosition = 0;
    SchemeHandle m_iScheme = 0;
    float m_flAlpha = 255.0f;  // 0-255, multiplies all painting
    int32_t m_nPaintBackgroundType = PAINT_PLAIN;
    int32_t m_nBgTextureId[4] = {-1, -1, -1, -1};  // surface texture ids
};

}  // namespace tessel
