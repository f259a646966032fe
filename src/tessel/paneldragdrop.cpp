// Panel drag and drop: the dragged panel's steps (press, start, continue,
// finish), the per-frame step, the search for the panel under the cursor,
// the drop menu and the feedback popup that paints the drag.
//
// Sections: module state and the feedback popup; the record and simple
// operations; press, start and continue; the frame step and the drop menu;
// finishing; data; painting the feedback.
#include <cstdio>
#include <cstring>

#include "lattice/keyvalues.h"
#include "tessel/dragdrophelper.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/messagemap.h"
#include "tessel/panel.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace tessel {

// ---- Module state and the feedback popup ------------------------------------

namespace {

// One panel is dragged at a time; the popup paints every drag in its list.
ToolkitHandle g_DraggedPanel = kInvalidToolkitHandle;
// Only a handle, because the popup can mark itself for deletion at a paint; resolve it through
// FeedbackPanel() at each use.
ToolkitHandle g_FeedbackPanel = kInvalidToolkitHandle;

// Cursor shapes the drag shows: over a panel that takes no drop, and over
// open space or a target.
constexpr int32_t kCursorNoDrop = 13;
constexpr int32_t kCursorDrop = 14;
// Feedback outlines are capped so a big panel does not cover the screen.
constexpr int32_t kMaxFeedbackSide = 80;
// Above every ordinary popup.
constexpr int32_t kFeedbackZ = 1000;
// Longest command a drop menu item hands to the drop.
constexpr int32_t kMaxCommandBytes = 256;

// Without an input service the position reads as (0, 0). The callers here ignore the result and go
// on with that point.
bool CursorPos(int32_t& x, int32_t& y) {
    x = y = 0;
    IInputService* input = GetInputService();
    if (!input) return false;
    input->GetCursorPos(x, y);
    return true;
}

void ShowCursorShape(int32_t shape) {
    if (ISurfaceService* surface = GetSurfaceService()) surface->SetCursorShape(shape);
}

const char* HelperClassName() { return "CDragDropHelperPanel"; }

CDragDropHelperPanel* FeedbackPanel() {
    return dynamic_cast<CDragDropHelperPanel*>(Panel::FromToolkitHandle(g_FeedbackPanel));
}

// The panel being dragged; a handle that no longer names a panel with a
// drag in progress counts as none.
Panel* DraggedPanel() {
    Panel* panel = Panel::FromToolkitHandle(g_DraggedPanel);
    if (panel && !panel->DragDropRecord()->pending) panel = nullptr;
    if (!panel) g_DraggedPanel = kInvalidToolkitHandle;
    return panel;
}

// The last visible panel of the subtree, in pre-order, that the panel
// service's hit test (without popups) finds at (x, y); 0 when none.
PanelHandle LastHitInSubtree(IPanelService* panels, PanelHandle panel, int32_t x, int32_t y, int32_t depth) {
    // Panel trees are shallow; the bound only guards a broken tree.
    if (depth > 64 || !panel || !panels->IsVisible(panel)) return 0;
    // Children overwrite their parent's hit and later siblings overwrite earlier ones: if a panel
    // and its children 0 and 1 all contain the point, child 1 is returned. Children are asked even
    // when the panel itself misses, but a hidden panel cuts off its whole subtree.
    PanelHandle last = panels->IsWithinTraverse(panel, x, y, false) ? panel : 0;
    for (int32_t i = 0; i < panels->GetChildCount(panel); ++i)
        if (const PanelHandle hit = LastHitInSubtree(panels, panels->GetChild(panel, i), x, y, depth + 1))
            last = hit;
    return last;
}

// The item of a shown menu under the screen point, or invalid.
int32_t MenuItemAt(Menu* menu, int32_t x, int32_t y) {
    if (!menu || !menu->IsShown()) return Menu::kInvalidItemId;
    for (int32_t id = 0, n = menu->GetItemCount(); id < n; ++id) {
        MenuItem* item = menu->GetItem(id);
        if (item && item->IsShown() && item->ContainsPoint(x, y)) return id;
    }
    return Menu::kInvalidItemId;
}

// Hides the menu at once, because deletion by mark comes later. The handle is reset even when the
// menu is already gone, so a repeated call does nothing.
void DiscardMenu(ToolkitHandle& handle) {
    if (Panel* menu = Panel::FromToolkitHandle(handle)) {
        menu->SetShown(false);
        menu->MarkForDeletion();
    }
    handle = kInvalidToolkitHandle;
}

}  // namespace

// The popup covers the whole screen but takes no mouse or keyboard input. Background and content
// are off, since all it draws comes from PaintAfterChildren. Without a surface service its size
// stays 0 by 0.
CDragDropHelperPanel::CDragDropHelperPanel() : Panel(nullptr, "DragDropHelper") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetShown(true);
    SetBackgroundPainted(false);
    SetContentPainted(false);
    SetMouseInputAccepted(false);
    SetKeyboardInputAccepted(false);
    SetZOrder(kFeedbackZ);
    int32_t wide = 0, tall = 0;
    if (ISurfaceService* surface = GetSurfaceService()) surface->GetScreenSize(wide, tall);
    SetRect(0, 0, wide, tall);
    SetAfterChildrenPainted(true);
    MakePopup(false, false);
}

MessageMap* CDragDropHelperPanel::GetMessageMap() {
    // The lambda runs on the first call only; later calls return the stored map without another
    // lookup by name. The two getters below work the same way.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("CDragDropHelperPanel");
        LinkMessageMap(m, Panel::GetMessageMap(), &HelperClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* CDragDropHelperPanel::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("CDragDropHelperPanel");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &HelperClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* CDragDropHelperPanel::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("CDragDropHelperPanel");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &HelperClassName);
        return m;
    }();
    return map;
}

CDragDropHelperPanel::~CDragDropHelperPanel() = default;

// ContinueDragging calls this on each step of a started drag, so the test keeps a panel from being
// listed, and painted, twice.
void CDragDropHelperPanel::AddPanel(ToolkitHandle panel) {
    if (!m_Dragged.Contains(panel)) m_Dragged.Append(panel);
}

void CDragDropHelperPanel::RemovePanel(ToolkitHandle panel) { m_Dragged.RemoveFirstEqual(panel); }

void CDragDropHelperPanel::PaintAfterChildren() {
    // Read before the loop, which may drop dead handles. A list that empties during this paint
    // therefore keeps the popup alive until the next one.
    const bool wasEmpty = m_Dragged.Count() == 0;
    // Walks backwards so that RemoveAt does not shift entries still to be visited.
    for (int32_t i = m_Dragged.Count() - 1; i >= 0; --i) {
        Panel* panel = FromToolkitHandle(m_Dragged[i]);
        if (!panel) {
            m_Dragged.RemoveAt(i);
            continue;
        }
        DragDropState* record = panel->DragDropRecord();
        // With a live target, the target paints the feedback in place of the dragged panel; the
        // outline at the cursor appears only while there is none.
        if (Panel* target = FromToolkitHandle(record->dropTarget))
            target->PaintDropTargetFeedback(record->data, record->dragged);
        else
            panel->PaintDraggedPanelFeedback();
    }
    // The drag ended before this paint: the popup is not needed any more.
    if (wasEmpty) MarkForDeletion();
}

// ---- The record and simple operations -----------------------------------------

DragDropState::~DragDropState() {
    // The record owns the trees in its list. FinishDragging empties the list before it destroys
    // them, so only trees of an unfinished drag are left here.
    for (KeyValues* tree : data)
        if (tree) tree->Destroy();
}

ToolkitHandle Panel::DraggedPanelHandle() { return g_DraggedPanel; }
ToolkitHandle Panel::DragFeedbackHandle() { return g_FeedbackPanel; }

void Panel::ReleaseDragFeedback() {
    // Nobody else holds the popup: it has no parent and deletes itself only
    // at a paint that may never come.
    delete FeedbackPanel();
    g_FeedbackPanel = kInvalidToolkitHandle;
    g_DraggedPanel = kInvalidToolkitHandle;
}

DragDropState* Panel::DragDropRecord() { return m_pDragDrop.get(); }

void Panel::EnableDragging(bool state) {
    DragDropState& r = *m_pDragDrop;
    // Must come before dragEnabled is cleared: FinishDragging returns early on a panel with
    // dragging off and would leave the drag pending. As abort is false, a started drag with a live
    // target still drops, and as mouseReleased is false, its command is "default" whatever menu
    // item is under the cursor.
    if (!state && r.pending) FinishDragging(false, -1, false);
    r.dragEnabled = state;
}

bool Panel::DraggingEnabled() { return m_pDragDrop->dragEnabled; }
void Panel::SetDragChainStop(bool state) { m_pDragDrop->blockChaining = state; }
bool Panel::StopsDragChain() { return m_pDragDrop->blockChaining; }

// The delay is in seconds. With 0 the drop menu does not open, however long the drag hovers.
void Panel::EnableDropping(bool state, float hoverDelay) {
    m_pDragDrop->dropEnabled = state;
    m_pDragDrop->hoverDelay = hoverDelay;
}

bool Panel::DroppingEnabled() { return m_pDragDrop->dropEnabled; }

// Starts at the panel under the cursor and climbs to the first one that has dropping on and
// accepts the data. A panel with dropping off is not asked, but its parents still are.
Panel* Panel::FindDropTarget(CUtlVector<KeyValues*>& data) {
    if (m_pDragDrop->dropEnabled && AcceptsDrop(data)) return this;
    Panel* parent = GetParent();
    return parent ? parent->FindDropTarget(data) : nullptr;
}

Panel* Panel::DragOriginPanel() {
    // The stop is tested before dragEnabled, so a panel with both set does not start a drag from a
    // press on itself either.
    if (m_pDragDrop->blockChaining) return nullptr;
    if (m_pDragDrop->dragEnabled) return this;
    Panel* parent = GetParent();
    return parent ? parent->DragOriginPanel() : nullptr;
}

bool Panel::InDrag() {
    // The panel's own match comes before the chain stop, so a dragged panel that stops the chain
    // still counts as in the drag, while its parents are not looked at.
    if (g_DraggedPanel != kInvalidToolkitHandle && g_DraggedPanel == ToolkitHandleOf(m_hPanel)) return true;
    if (m_pDragDrop->blockChaining) return false;
    Panel* parent = GetParent();
    return parent ? parent->InDrag() : false;
}

// With DRAG_REQUIRES_PANEL_EXIT the distance does not matter, only whether the cursor has left the
// panel. Otherwise one axis alone must exceed the tolerance: with a tolerance of 8 and a press at
// (100, 100), a cursor at (108, 108) does not start the drag and (109, 100) does.
bool Panel::ShouldStartDrag(int32_t pressX, int32_t pressY, int32_t x, int32_t y) {
    if (m_Flags & DRAG_REQUIRES_PANEL_EXIT) return !ContainsPoint(x, y);
    const int32_t tolerance = m_pDragDrop->tolerance;
    // 64-bit: cursor positions come from outside and may lie far apart.
    const int64_t dx = static_cast<int64_t>(x) - pressX;
    const int64_t dy = static_cast<int64_t>(y) - pressY;
    return (dx < 0 ? -dx : dx) > tolerance || (dy < 0 ? -dy : dy) > tolerance;
}

// ---- Press, start and continue --------------------------------------------------

void Panel::HandleDragPress() {
    // A press on the dragged panel or below it leaves the drag alone. A press elsewhere ends the
    // old drag, and if that one had started the press is used up. If it was only pending, the
    // press goes on and may start a new drag.
    if (Panel* dragged = DraggedPanel()) {
        if (dragged == this || HasAncestor(dragged->GetHandle())) return;
        // Read before FinishDragging, which clears it. DragTakesRelease keeps the same order.
        const bool started = dragged->DragDropRecord()->started;
        dragged->FinishDragging(true, -1, false);
        if (started) return;
    }
    Panel* origin = DragOriginPanel();
    if (origin && origin->DraggingEnabled() && !origin->DragDropRecord()->pending) origin->StartDragging();
}

void Panel::StartDragging() {
    DragDropState& r = *m_pDragDrop;
    IInputService* input = GetInputService();
    // Needs the left button to be down at this moment, so a call made after the release leaves no
    // pending drag behind.
    if (!input || !input->IsMouseDown(MOUSE_LEFT) || !r.dragEnabled || r.pending) return;
    g_DraggedPanel = ToolkitHandleOf(m_hPanel);
    r.started = false;
    r.pending = true;
    CursorPos(r.pressX, r.pressY);
    r.lastX = r.pressX;
    r.lastY = r.pressY;
    // The cursor has hardly moved since the press point was read, so the start test normally fails
    // here and the drag stays pending until a later move.
    ContinueDragging();
}

// True only once the drag has started, so moves within the tolerance are not reported as taken. An
// Escape seen here aborts the drag, and that move still counts as taken.
bool Panel::DragTakesCursorMove() {
    Panel* dragged = DraggedPanel();
    if (!dragged) return false;
    dragged->ContinueDragging();
    DragDropState* r = dragged->DragDropRecord();
    if (!r->started) return false;
    IInputService* input = GetInputService();
    if (input && input->IsKeyDown(KEY_ESCAPE)) dragged->FinishDragging(true, -1, true);
    return true;
}

// Ends the drag in either case, but reports the release as taken only if the drag had started; a
// plain click on a draggable panel thus returns false.
bool Panel::DragTakesRelease() {
    Panel* dragged = DraggedPanel();
    if (!dragged) return false;
    const bool started = dragged->DragDropRecord()->started;
    dragged->FinishDragging(true, -1, false);
    return started;
}

// Searches the popups from the last index down, then the embedded root panel. Needs the feedback
// popup to exist and returns null without it, as it does when the window lacks focus or the cursor
// is outside it.
Panel* Panel::PanelUnderCursorForDrop() {
    Panel* feedback = FeedbackPanel();
    ISurfaceService* surface = GetSurfaceService();
    IPanelService* panels = GetPanelService();
    if (!feedback || !surface || !panels) return nullptr;
    int32_t x = 0, y = 0;
    CursorPos(x, y);
    if (!surface->HasWindowFocus() || !surface->IsCursorWithinWindow(x, y)) return nullptr;
    const PanelHandle root = surface->GetEmbeddedPanel();
    for (int32_t i = surface->GetPopupCount() - 1; i >= 0; --i) {
        const PanelHandle popup = surface->GetPopup(i);
        // The feedback popup spans the screen, so it is left out of the search for what lies
        // beneath it. The root is left out here because it is searched last.
        if (!popup || popup == root || popup == feedback->GetHandle() || !panels->IsVisible(popup)) continue;
        if (const PanelHandle hit = LastHitInSubtree(panels, popup, x, y, 0)) return FromHandle(hit);
    }
    return FromHandle(LastHitInSubtree(panels, root, x, y, 0));
}

// One step of the drag: reads the cursor, starts the drag once the start test passes, then finds
// the target again and tells old and new targets of a change. Does nothing unless a drag is
// pending.
void Panel::ContinueDragging() {
    DragDropState& r = *m_pDragDrop;
    if (!r.dragEnabled || !r.pending) return;
    CursorPos(r.lastX, r.lastY);
    if (!r.started) {
        if (!ShouldStartDrag(r.pressX, r.pressY, r.lastX, r.lastY)) return;
        r.started = true;
        // The data must exist before the target search below, which hands it to AcceptsDrop. Later
        // steps skip this, as started stays set until the drag finishes.
        BuildDragData();
    }

    // Made before the target search, because PanelUnderCursorForDrop finds nothing without it. A
    // popup left from an earlier drag is used again if it is still alive.
    CDragDropHelperPanel* feedback = FeedbackPanel();
    if (!feedback) {
        feedback = new CDragDropHelperPanel();
        g_FeedbackPanel = ToolkitHandleOf(feedback->GetHandle());
        feedback->SetKeyboardInputAccepted(false);
        feedback->SetMouseInputAccepted(false);
    }
    feedback->AddPanel(ToolkitHandleOf(m_hPanel));
    if (ISurfaceService* surface = GetSurfaceService()) {
        // The order matters: the popup goes to the top first, then a shown drop menu, so that the
        // feedback does not cover the menu.
        surface->MovePopupToTop(feedback->GetHandle());
        Panel* menu = FromToolkitHandle(r.dropMenu);
        if (menu && menu->IsShown()) surface->MovePopupToTop(menu->GetHandle());
    }

    Panel* oldTarget = FromToolkitHandle(r.dropTarget);
    // Cleared before the search, so that a step that finds nothing leaves no target to drop on.
    r.dropTarget = kInvalidToolkitHandle;
    ShowCursorShape(kCursorDrop);
    if (Panel* under = PanelUnderCursorForDrop()) {
        ShowCursorShape(kCursorNoDrop);
        Panel* target = under->FindDropTarget(r.data);
        // A panel is not its own drop target: dropTarget stays invalid, the panel's ordinary
        // cursor is shown, and a release here ends as a failed drag.
        if (target == this) {
            ShowCursorShape(GetCursorShape());
        } else if (target) {
            r.dropTarget = ToolkitHandleOf(target->GetHandle());
            ShowCursorShape(kCursorDrop);
        }
    }

    Panel* newTarget = FromToolkitHandle(r.dropTarget);
    if (newTarget != oldTarget) {
        // The old target hears of the leave before the new one hears of the enter; either may be
        // null. The hover clock restarts and the menu goes only on a change, so moving about
        // within one target keeps both.
        if (oldTarget) oldTarget->HandleDragLeave(r.data);
        if (newTarget) {
            newTarget->HandleDragEnter(r.data);
            newTarget->HandleDropMenuHidden(r.data);
        }
        r.targetEnteredMs = NowMs();
        r.menuShown = false;
        DiscardMenu(r.dropMenu);
    }

    // The cast holds because dropMenu is set only in OpenDropMenu, to the handle of a Menu.
    if (auto* menu = static_cast<Menu*>(FromToolkitHandle(r.dropMenu))) {
        const int32_t id = MenuItemAt(menu, r.lastX, r.lastY);
        if (id != Menu::kInvalidItemId)
            menu->HighlightAndScrollTo(id);
        else
            menu->ClearHighlight();
    }
}

// ---- The frame step and the drop menu -----------------------------------------

void Panel::RunDragFrame() {
    DragDropState& r = *m_pDragDrop;
    if (!r.dragEnabled || !r.pending || !r.started) return;
    IInputService* input = GetInputService();
    if (!input) return;
    if (input->IsKeyDown(KEY_ESCAPE)) {
        // Brings the target up to date with the final cursor position before the drag ends; the
        // release branch below does the same so that the drop lands on the panel now under the
        // cursor.
        ContinueDragging();
        FinishDragging(true, -1, true);
        return;
    }
    Panel* target = FromToolkitHandle(r.dropTarget);
    if (!target) return;
    if (!input->IsMouseDown(MOUSE_LEFT)) {
        ContinueDragging();
        FinishDragging(true, -1, false);
        return;
    }
    if (r.menuShown) return;
    // Milliseconds become seconds: a target entered at 1000 and checked at 1600 gives about 0.6,
    // which opens the menu for a delay of 0.5.
    const float elapsed = static_cast<float>(NowMs() - r.targetEnteredMs) * 0.001f;
    const float delay = target->DragDropRecord()->hoverDelay;
    if (delay != 0.0f && elapsed >= delay) {
        // Set before the menu is opened and whatever comes of it, so a target that offers no menu
        // is asked once per visit and not on every frame.
        r.menuShown = true;
        OpenDropMenu(target);
        // The menu's filling may have cost the target its life.
        if (Panel* still = FromToolkitHandle(r.dropTarget)) still->HandleDropMenuShown(r.data);
    }
}

void Panel::OpenDropMenu(Panel* target) {
    DragDropState& r = *m_pDragDrop;
    DiscardMenu(r.dropMenu);
    // FillDropMenu runs the target's code, which may delete the target or the menu, so both are
    // checked by handle afterwards.
    const ToolkitHandle targetHandle = ToolkitHandleOf(target->GetHandle());
    auto* menu = new Menu(target, "DropContext");
    const ToolkitHandle menuHandle = ToolkitHandleOf(menu->GetHandle());
    const bool offered = target->FillDropMenu(menu, r.data);
    // The menu pointer may be stale here and must not be touched until its handle is known to
    // resolve.
    if (!FromToolkitHandle(menuHandle)) return;
    if (!offered || !FromToolkitHandle(targetHandle)) {
        // DiscardMenu above has already reset dropMenu, so a menu that is given up here is not
        // seen by the later steps.
        menu->MarkForDeletion();
        return;
    }
    r.dropMenu = menuHandle;
    int32_t x = 0, y = 0;
    CursorPos(x, y);
    menu->SetPosition(x, y);
    menu->SetShown(true);
    menu->MakePopup(true, false);
    if (ISurfaceService* surface = GetSurfaceService()) surface->MovePopupToTop(menu->GetHandle());
    if (menu->GetItemCount() > 0) {
        const int32_t first = menu->GetItemIdAtRow(0);
        // Falls back to id 0 when the first row gives no valid id; GetItem may still return null,
        // so the item is tested before it is armed.
        const int32_t id = first != Menu::kInvalidItemId ? first : 0;
        menu->HighlightAndScrollTo(id);
        if (MenuItem* item = menu->GetItem(id)) item->ArmItem();
    }
}

// ---- Finishing ------------------------------------------------------------------

void Panel::FinishDragging(bool mouseReleased, int32_t, bool abort) {
    // Done before the checks, so even a call that returns early leaves no panel recorded as
    // dragged.
    g_DraggedPanel = kInvalidToolkitHandle;
    DragDropState& r = *m_pDragDrop;
    if (!r.dragEnabled || !r.pending) return;
    CursorPos(r.lastX, r.lastY);
    if (CDragDropHelperPanel* feedback = FeedbackPanel())
        feedback->RemovePanel(ToolkitHandleOf(m_hPanel));
    // Cleared before any handler is called, so a nested FinishDragging on this panel returns at
    // its first check instead of ending the drag twice.
    r.pending = false;

    bool dropped = false;
    if (r.started) {
        char command[kMaxCommandBytes];
        // The command stays "default" unless the button was released over a menu item whose user
        // data has a non-empty "command". Longer commands are cut to 255 characters.
        std::snprintf(command, sizeof(command), "%s", "default");
        auto* menu = static_cast<Menu*>(FromToolkitHandle(r.dropMenu));
        if (menu && mouseReleased) {
            const int32_t id = MenuItemAt(menu, r.lastX, r.lastY);
            MenuItem* item = id != Menu::kInvalidItemId ? menu->GetItem(id) : nullptr;
            if (KeyValues* userData = item ? item->GetUserData() : nullptr) {
                const char* chosen = userData->GetString("command", "");
                if (chosen[0]) std::snprintf(command, sizeof(command), "%s", chosen);
            }
        }
        // Must follow the choice above, since MenuItemAt finds nothing in a hidden menu. The
        // command is already copied into the local buffer, so it does not depend on the item any
        // more.
        DiscardMenu(r.dropMenu);
        for (KeyValues* tree : r.data) {
            tree->SetString("command", command);
            tree->SetInt("screenx", r.lastX);
            tree->SetInt("screeny", r.lastY);
        }
        Panel* target = FromToolkitHandle(r.dropTarget);
        // An abort fails the drag even over a valid target. The trees already carry the command
        // and the screen position at this point.
        if (!target || abort) {
            HandleDragFailed(r.data);
        } else {
            for (KeyValues* tree : r.data) {
                // Fresh copies for each tree, because ScreenToLocal changes its arguments in
                // place.
                int32_t x = r.lastX, y = r.lastY;
                target->ScreenToLocal(x, y);
                tree->SetInt("x", x);
                tree->SetInt("y", y);
            }
            dropped = true;
        }
    }

    // The target and the trees move into locals and the record is reset before HandleDrop runs.
    // The handler therefore sees no drag in progress, and nothing after it reads this panel's
    // record, so it may start a new drag or delete this panel.
    const ToolkitHandle targetHandle = r.dropTarget;
    r.started = false;
    r.dragged.RemoveAll();
    r.dropTarget = kInvalidToolkitHandle;
    CUtlVector<KeyValues*> data;
    for (KeyValues* tree : r.data) data.Append(tree);
    r.data.RemoveAll();

    if (dropped)
        if (Panel* target = FromToolkitHandle(targetHandle)) target->HandleDrop(data);
    // The trees die as soon as the handler returns, so a target must copy whatever it wants to
    // keep.
    for (KeyValues* tree : data) tree->Destroy();
}

// ---- Data --------------------------------------------------------------------------

void Panel::CollectDragData(CUtlVector<KeyValues*>& out) {
    // Hands out the record's own trees, not copies; they stay owned by the record and become
    // invalid when the drag finishes.
    for (KeyValues* tree : m_pDragDrop->data) out.Append(tree);
}

void Panel::BuildDragData() {
    DragDropState& r = *m_pDragDrop;
    // Data is built once per drag; FinishDragging empties the list, which lets the next drag build
    // its own.
    if (r.data.Count() > 0) return;
    r.dragged.RemoveAll();
    r.dragged.Append(ToolkitHandleOf(m_hPanel));
    CUtlVector<Panel*> extra;
    CollectExtraDragPanels(extra);
    // This panel comes first, then the extra ones. A null extra still takes a slot as an invalid
    // handle, so the list can be longer than the list of trees.
    for (Panel* panel : extra)
        r.dragged.Append(panel ? ToolkitHandleOf(panel->GetHandle()) : kInvalidToolkitHandle);
    for (int32_t i = 0; i < r.dragged.Count(); ++i) {
        // Resolved anew for each entry, since filling the data of one panel may delete another
        // that is still waiting in the list.
        Panel* panel = FromToolkitHandle(r.dragged[i]);
        if (!panel) continue;
        auto* tree = new KeyValues("DragDrop");
        tree->SetPtr("panel", panel);
        panel->FillDragData(tree);
        r.data.Append(tree);
    }
}

// ---- Painting the feedback ----------------------------------------------------------

void Panel::PaintDraggedPanelFeedback() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t cx = 0, cy = 0;
    CursorPos(cx, cy);
    int32_t wide = GetWidth(), tall = GetHeight();
    if (wide > kMaxFeedbackSide) wide = kMaxFeedbackSide;
    if (tall > kMaxFeedbackSide) tall = kMaxFeedbackSide;
    // Centres the capped outline on the cursor. A 200 by 30 panel with the cursor at (500, 300)
    // becomes 80 by 30, drawn from (460, 285) to (540, 315).
    const int32_t x = cx - wide / 2, y = cy - tall / 2;
    surface->DrawSetColor(m_clrDragFrame);
    surface->DrawOutlinedRect(x, y, x + wide, y + tall);
    const int32_t count = m_pDragDrop->dragged.Count();
    // The count appears only from two panels on, just inside the top left corner of the outline.
    if (count >= 2) DrawDragFeedbackText(count, x + 5, y + 2);
}

void Panel::DrawDragFeedbackText(int32_t count, int32_t x, int32_t y) {
    // Relies on the caller having checked that there is a surface service, as
    // PaintDraggedPanelFeedback does.
    ISurfaceService* surface = GetSurfaceService();
    char text[32];
    std::snprintf(text, sizeof(text), "[ %i ]", static_cast<int>(count));
    char16_t wide[32];
    int32_t length = 0;
    // The text is plain ASCII, so each byte widens to one character: a count of 3 gives "[ 3 ]"
    // with length 5. Stopping at 31 leaves room for the terminator.
    for (; text[length] && length < 31; ++length) wide[length] = static_cast<char16_t>(text[length]);
    wide[length] = u'\0';
    surface->DrawSetTextFont(m_hDragFont);
    surface->DrawSetTextColor(m_clrDragFrame);
    surface->DrawSetTextPos(x, y);
    surface->DrawPrintText(wide, length, 0);
}

void Panel::PaintDropTargetFeedback(CUtlVector<KeyValues*>&, CUtlVector<ToolkitHandle>& dragged) {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface || dragged.Count() == 0) return;
    int32_t x = 0, y = 0;
    // Turns the panel's own origin into screen coordinates, which match those of the feedback
    // popup, as that starts at (0, 0).
    LocalToScreen(x, y);
    const int32_t wide = GetWidth(), tall = GetHeight();
    surface->DrawSetColor(m_clrDropFrame);
    surface->DrawOutlinedRect(x, y, x + wide, y + tall);
    // A second outline one pixel further in makes the frame two pixels thick without reaching
    // outside the panel.
    surface->DrawOutlinedRect(x + 1, y + 1, x + wide - 1, y + tall - 1);
}

}  // namespace tessel
