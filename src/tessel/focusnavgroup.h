// The focus group of an editable panel: moves the keyboard focus among the
// panel's direct children in tab order, remembers which child has it, and
// tracks the default button (the one the panel names) and the current
// default button (the one Enter presses while the focus is elsewhere).
//
// Children are held by toolkit handle, never by pointer, so a child deleted
// behind the group's back simply resolves to none.
#pragma once
#include <cstdint>

#include "engine/tessel.h"

namespace tessel {

class Panel;

class FocusNavGroup {
public:
    // Forward steps nested deeper than this no longer climb to the parent:
    // a nested panel without a focusable child would otherwise bounce the
    // step between itself and its parent for ever.
    static constexpr int32_t kMaxNestedForwardSteps = 15;

    explicit FocusNavGroup(Panel* mainPanel);
    FocusNavGroup(const FocusNavGroup&) = delete;
    FocusNavGroup& operator=(const FocusNavGroup&) = delete;

    // The first child, in child order, whose tab position is exactly 1.
    virtual Panel* GetDefaultPanel();
    // Stores the button and makes it the current default (with messages)
    // when it differs from the stored one. Null clears the default and
    // makes no button current (with messages).
    virtual void SetDefaultButton(Panel* button);
    // The stored handles; 0 for none or a panel that is gone.
    virtual PanelHandle GetDefaultButton();
    virtual PanelHandle GetCurrentDefaultButton();
    // The first child's hotkey answer that is shown and enabled.
    virtual Panel* FindPanelWithHotkey(char16_t key);
    // Move the focus from the given child (0: from before the first); true
    // when the focus moved. Backward from no child moves nothing.
    virtual bool RequestFocusPrev(PanelHandle from);
    virtual bool RequestFocusNext(PanelHandle from);
    // The child last given the focus, looked up in this module; null when none.
    virtual Panel* GetCurrentFocus();
    // Records the focus and answers the default panel to use: the given one,
    // else the focused panel when it can be a default button, else the
    // default button. That handle becomes the current default (with messages).
    virtual PanelHandle SetCurrentFocus(PanelHandle focus, PanelHandle defaultPanel);
    // A top-level group never hands the focus on to its panel's parent.
    virtual void SetFocusTopLevel(bool state);
    // With `notify`, the old current default is posted
    // "SetAsCurrentDefaultButton" with "state" 0 and the new one "state" 1.
    virtual void SetCurrentDefaultButton(PanelHandle button, bool notify);

    virtual ~FocusNavGroup() = default;

private:
    // Among the shown, enabled children with a tab position other than 0
    // (the first in child order wins ties): the one at `after` + 1, else the
    // nearest above it; the one at `at`, else the nearest below it.
    Panel* FindNext(int32_t after);
    Panel* FindPrevious(int32_t at);
    // Asks the main panel's parent to move the focus on from the main panel;
    // true when it did, and then no button is current here.
    bool HandOverToParent(bool forward);
    // Gives the chosen child the focus and picks the current default.
    void FocusChild(Panel* child, int32_t direction);
    PanelHandle ToPanel(ToolkitHandle handle) const;

    ToolkitHandle m_hDefaultButton = kInvalidToolkitHandle;
    ToolkitHandle m_hCurrentDefaultButton = kInvalidToolkitHandle;
    ToolkitHandle m_hCurrentFocus = kInvalidToolkitHandle;
    Panel* m_pMainPanel;  // borrowed: the group lives inside it
    bool m_bTopLevel = false;
};

}  // namespace tessel
