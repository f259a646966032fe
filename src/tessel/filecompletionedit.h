// The file dialog's name field and the menu of completions it drops below
// itself while the user types. The menu never takes the keyboard focus: the
// user keeps typing into the field while it is open, and the arrow keys of
// the field walk its items.
#pragma once
#include <cstdint>

#include "tessel/menu.h"
#include "tessel/textentry.h"

namespace tessel {

class FileCompletionMenu : public Menu {
public:
    FileCompletionMenu(Panel* parent, const char* name);

    // The plain panel's show and hide: no focus, no open-menu list, no
    // "MenuClose", the highlight kept.
    void SetShown(bool shown) override;
};

class FileCompletionEdit : public TextEntry {
public:
    // Completions shown at one time; more scroll.
    static constexpr int32_t kVisibleCompletions = 6;
    // A highlighted item's text is read into this many bytes (79 characters).
    static constexpr int32_t kItemTextBytes = 80;
    // The current text is read into this many bytes when a "SetText" arrives
    // (126 characters): a longer text never compares equal.
    static constexpr int32_t kCompareTextBytes = 254;

    explicit FileCompletionEdit(Panel* parent);
    ~FileCompletionEdit() override;

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void KillFocus() override;
    void HandleKeyCodeTyped(int32_t code) override;
    void DoLayout() override;
    // "SetText" {"text"}: a text equal to the current one changes nothing.
    void OnSetText(const char16_t* text) override;

    // ---- New virtual operation ----
    // "MenuItemHighlight" {"itemID"}
    virtual void OnMenuItemHighlight(int32_t itemID);

    // ---- Non-virtual ----
    // Empties the menu (it stays as shown or hidden as it was).
    void ClearCompletions();
    // One completion: the item's command sets the field's text to `name`.
    int32_t AddCompletion(const char* name);
    int32_t CompletionCount();
    void OpenCompletions();
    void HideCompletions();
    bool CompletionsShown();
    // Null once the menu is gone (deleted with the panel tree).
    FileCompletionMenu* GetCompletionMenu();

private:
    static const char* ClassName() { return "FileCompletionEdit"; }

    ToolkitHandle m_hMenu = kInvalidToolkitHandle;  // owned child of the field
};

}  // namespace tessel
