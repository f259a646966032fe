/*
 * Moves the keyboard focus among a panel's direct children in tab order and keeps track of which
 * button is the current default. A step clears the recorded focus, searches the children for the
 * next or previous tab position, then tries the parent panel, and wraps round within its own
 * children only when the parent does not take over. The chosen child goes through FocusChild,
 * which records it, gives it the focus and settles the current default button. Changes of that
 * button run through SetCurrentDefaultButton, which posts the state messages to the old and the
 * new one. Stored panels are toolkit handles resolved at use, while the forward-step counter is
 * shared by all groups.
 */
#include "tessel/focusnavgroup.h"

#include "lattice/keyvalues.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Forward steps in progress, toolkit-wide: a step that hands over to the
// parent runs the parent's step inside its own.
int32_t s_nNestedForwardSteps = 0;

// Counts by scope, so that each early return in RequestFocusNext takes its step off again.
class NestedForwardStep {
public:
    NestedForwardStep() { ++s_nNestedForwardSteps; }
    ~NestedForwardStep() { --s_nNestedForwardSteps; }
    NestedForwardStep(const NestedForwardStep&) = delete;
    NestedForwardStep& operator=(const NestedForwardStep&) = delete;
};

// The search bounds: above and below any tab position a panel can hold.
constexpr int32_t kNoNextPosition = 999999;
constexpr int32_t kWrapToHighest = 9999998;

bool TakesPartInTabOrder(Panel* child) {
    return child && child->GetTabPosition() != 0 && child->IsShown() && child->IsEnabled();
}

// Posted without sender and without delay.
void Post(PanelHandle target, KeyValues* message) {
    // The message is destroyed here when it cannot be posted; once posted, it must not be touched
    // by the caller.
    IToolkitService* toolkit = GetToolkitService();
    if (!target || !toolkit) {
        message->Destroy();
        return;
    }
    toolkit->PostMessage(target, message, 0, 0.0f);
}

// Whether the panel answers the query "CanBeDefaultButton" with "result" 1.
bool CanBeDefaultButton(PanelHandle panel) {
    IPanelService* panels = GetPanelService();
    if (!panel || !panels) return false;
    KeyValues* query = new KeyValues("CanBeDefaultButton");
    // A panel that answers without setting "result" counts as a no, because the default is 0.
    const bool can = panels->RequestInfo(panel, query) && query->GetInt("result", 0) == 1;
    query->Destroy();
    return can;
}

}  // namespace

FocusNavGroup::FocusNavGroup(Panel* mainPanel) : m_pMainPanel(mainPanel) {}

PanelHandle FocusNavGroup::ToPanel(ToolkitHandle handle) const {
    IToolkitService* toolkit = GetToolkitService();
    return handle != kInvalidToolkitHandle && toolkit ? toolkit->HandleToPanel(handle) : 0;
}

Panel* FocusNavGroup::GetDefaultPanel() {
    for (int32_t i = 0, n = m_pMainPanel->GetChildCount(); i < n; ++i) {
        Panel* child = m_pMainPanel->GetChild(i);
        // Unlike the tab search, this also returns a hidden or disabled child.
        if (child && child->GetTabPosition() == 1) return child;
    }
    return nullptr;
}

void FocusNavGroup::SetDefaultButton(Panel* button) {
    if (!button) {
        if (m_hDefaultButton == kInvalidToolkitHandle) return;
        // Clearing the default leaves no button current, whichever was: a
        // stale current default would still take Enter.
        m_hDefaultButton = kInvalidToolkitHandle;
        SetCurrentDefaultButton(0, true);
        return;
    }
    const ToolkitHandle handle = Panel::ToolkitHandleOf(button->GetHandle());
    if (handle == m_hDefaultButton) return;
    m_hDefaultButton = handle;
    SetCurrentDefaultButton(button->GetHandle(), true);
}

PanelHandle FocusNavGroup::GetDefaultButton() { return ToPanel(m_hDefaultButton); }
PanelHandle FocusNavGroup::GetCurrentDefaultButton() { return ToPanel(m_hCurrentDefaultButton); }

Panel* FocusNavGroup::FindPanelWithHotkey(char16_t key) {
    for (int32_t i = 0, n = m_pMainPanel->GetChildCount(); i < n; ++i) {
        Panel* child = m_pMainPanel->GetChild(i);
        if (!child) continue;
        Panel* hot = child->PanelForHotkey(key);
        // A hidden or disabled match does not end the search; a later child may still answer to
        // the same key.
        if (hot && hot->IsShown() && hot->IsEnabled()) return hot;
    }
    return nullptr;
}

// ---- Tab steps ----------------------------------------------------------------

Panel* FocusNavGroup::FindNext(int32_t after) {
    Panel* best = nullptr;
    int32_t bestPosition = kNoNextPosition;
    for (int32_t i = 0, n = m_pMainPanel->GetChildCount(); i < n; ++i) {
        Panel* child = m_pMainPanel->GetChild(i);
        if (!TakesPartInTabOrder(child)) continue;
        const int32_t position = child->GetTabPosition();
        // An exact successor ends the search at once; otherwise the nearest higher position wins.
        // With children at 1, 3 and 7, a step from 1 looks for 2, finds none and settles on 3. The
        // strict comparison below keeps the earlier child when two share a position.
        if (position == after + 1) return child;
        if (position > after + 1 && position < bestPosition) {
            best = child;
            bestPosition = position;
        }
    }
    return best;
}

Panel* FocusNavGroup::FindPrevious(int32_t at) {
    Panel* best = nullptr;
    int32_t bestPosition = 0;
    for (int32_t i = 0, n = m_pMainPanel->GetChildCount(); i < n; ++i) {
        Panel* child = m_pMainPanel->GetChild(i);
        if (!TakesPartInTabOrder(child)) continue;
        const int32_t position = child->GetTabPosition();
        if (position == at) return child;
        // With children at 1, 3 and 7, a step back from 7 arrives with `at` 6 and settles on 3.
        // Starting the best position at 0 keeps negative positions from being chosen here.
        if (position < at && position > bestPosition) {
            best = child;
            bestPosition = position;
        }
    }
    return best;
}

bool FocusNavGroup::HandOverToParent(bool forward) {
    if (m_bTopLevel) return false;
    IPanelService* panels = GetPanelService();
    const PanelHandle parent = m_pMainPanel->GetParentHandle();
    if (!panels || !parent) return false;
    // The surface's root has no tab order of its own to continue in.
    ISurfaceService* surface = GetSurfaceService();
    if (surface && parent == surface->GetEmbeddedPanel()) return false;
    // The count already includes the running step, so the fourteenth nested step may still climb
    // and the fifteenth stays in its own group.
    if (forward && s_nNestedForwardSteps >= kMaxNestedForwardSteps) return false;
    const PanelHandle self = m_pMainPanel->GetHandle();
    const bool moved = forward ? panels->RequestFocusNext(parent, self) : panels->RequestFocusPrev(parent, self);
    if (moved) SetCurrentDefaultButton(0, true);
    return moved;
}

bool FocusNavGroup::RequestFocusNext(PanelHandle from) {
    NestedForwardStep step;
    // Cleared before the search, so no child stays recorded when the focus goes to the parent or
    // nothing can take it.
    m_hCurrentFocus = kInvalidToolkitHandle;
    Panel* start = Panel::FromHandle(from);
    Panel* next = FindNext(start ? start->GetTabPosition() : 0);
    if (!next) {
        if (HandOverToParent(true)) return true;
        // Wraps to the lowest position, which may be the child the step started from if it is the
        // sole candidate.
        next = FindNext(0);
        if (!next) return false;
    }
    FocusChild(next, 1);
    return true;
}

bool FocusNavGroup::RequestFocusPrev(PanelHandle from) {
    if (!from) return false;
    m_hCurrentFocus = kInvalidToolkitHandle;
    Panel* start = Panel::FromHandle(from);
    const int32_t at = (start ? start->GetTabPosition() : 0) - 1;
    // From position 1, or from a panel outside the tab order, nothing lies before, so the search
    // is skipped and the parent is tried first.
    Panel* previous = at >= 1 ? FindPrevious(at) : nullptr;
    if (!previous) {
        if (HandOverToParent(false)) return true;
        previous = FindPrevious(kWrapToHighest);
        if (!previous) return false;
    }
    FocusChild(previous, -1);
    return true;
}

void FocusNavGroup::FocusChild(Panel* child, int32_t direction) {
    // The child may pass the focus on inside itself, or be deleted by what
    // it does: from here on only its handle is used.
    const PanelHandle handle = child->GetHandle();
    // Recorded before the request, so that a SetCurrentFocus made while the child takes the focus
    // is not overwritten afterwards.
    m_hCurrentFocus = Panel::ToolkitHandleOf(handle);
    child->RequestFocus(direction);

    // A focused button takes Enter itself; otherwise the group's default button gets it back. With
    // neither, no button is current here and the parent is asked to find one.
    if (CanBeDefaultButton(handle)) {
        SetCurrentDefaultButton(handle, true);
    } else if (const PanelHandle defaultButton = GetDefaultButton()) {
        SetCurrentDefaultButton(defaultButton, true);
    } else {
        SetCurrentDefaultButton(0, true);
        if (const PanelHandle parent = m_pMainPanel->GetParentHandle()) Post(parent, new KeyValues("FindDefaultButton"));
    }
}

// ---- Current focus and default ----------------------------------------------

Panel* FocusNavGroup::GetCurrentFocus() { return Panel::FromToolkitHandle(m_hCurrentFocus); }

// Only records the focus; it does not move it. The result is 0 when no default was given, the
// focused panel cannot be one and the group has none.
PanelHandle FocusNavGroup::SetCurrentFocus(PanelHandle focus, PanelHandle defaultPanel) {
    m_hCurrentFocus = Panel::ToolkitHandleOf(focus);
    if (!defaultPanel) defaultPanel = CanBeDefaultButton(focus) ? focus : GetDefaultButton();
    SetCurrentDefaultButton(defaultPanel, true);
    return defaultPanel;
}

void FocusNavGroup::SetFocusTopLevel(bool state) { m_bTopLevel = state; }

void FocusNavGroup::SetCurrentDefaultButton(PanelHandle button, bool notify) {
    const ToolkitHandle handle = Panel::ToolkitHandleOf(button);
    // Setting the same button again posts nothing, so repeated focus changes do not send duplicate
    // messages.
    if (handle == m_hCurrentDefaultButton) return;
    if (notify) {
        // The old button must be resolved before the member is overwritten. Going from button A to
        // B posts state 0 to A, then state 1 to B; if A has been deleted, only B is told.
        if (const PanelHandle old = ToPanel(m_hCurrentDefaultButton))
            Post(old, new KeyValues("SetAsCurrentDefaultButton", "state", 0));
    }
    m_hCurrentDefaultButton = handle;
    if (notify && handle != kInvalidToolkitHandle)
        Post(button, new KeyValues("SetAsCurrentDefaultButton", "state", 1));
}

}  // namespace tessel
