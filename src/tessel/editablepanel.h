// The editable panel: loads its children from resource layout files through
// its own build group, re-places them by their pins when resized, keeps
// per-user layout records through the system service, reaches its children
// by name and holds the dialog variables labels substitute into their text.
// Its focus group moves the keyboard focus among the children in tab order
// and keeps the default button that Enter presses. Also two image controls
// with a text, which the in-world screens make.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/ownedstring.h"
#include "tessel/focusnavgroup.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class EditablePanel : public Panel {
public:
    EditablePanel(Panel* parent, const char* name);
    ~EditablePanel() override;

    // Re-places every direct child by its pin corner and auto-resize mode
    // for the new size, then repaints.
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    MessageMap* GetMessageMap() override;

    // ---- Layout files, user configuration, build mode ----
    // The build group loads the file (or applies `preloaded` instead), then
    // the dialog variables go to the children and a layout is scheduled.
    virtual void LoadLayoutFile(const char* resourceName, const char* pathId = nullptr,
                                KeyValues* preloaded = nullptr);
    // Applies the system service's record of that name and id, when it has
    // one, and keeps both for WriteUserConfig.
    virtual void ReadUserConfig(const char* configName, int32_t dialogId = 0);
    // Fills the record kept by name; the system service writes it out.
    virtual void WriteUserConfig();
    virtual void LoadLayoutAndUserConfig(const char* resourceName, int32_t dialogId = 0);
    virtual void EnableBuildMode();
    virtual BuildGroup* BuildGroupOf();

    // A new control of the class through the build factories, owned by the
    // caller; null for a class no factory makes. Panels with controls of
    // their own override it.
    virtual Panel* CreateChildByClass(const char* className);
    // Children by name (direct children only): setters do nothing and
    // getters answer the default for a name not found.
    virtual void SetChildText(const char* childName, const char* text);
    virtual void SetChildState(const char* childName, int32_t state);
    virtual int32_t GetChildState(const char* childName, int32_t defaultState);
    virtual void GetChildText(const char* childName, char* buffer, int32_t bufferSize, const char* defaultText);
    // Into one module-wide buffer (at most 510 characters), valid until the
    // next call.
    virtual const char* GetChildTextShared(const char* childName, const char* defaultText);
    virtual void SetChildEnabled(const char* childName, bool state);
    virtual void SetChildShown(const char* childName, bool state);
    // Sets one dialog variable and pushes the whole set to the children.
    virtual void SetDialogVar(const char* name, float value);
    virtual void SetDialogVar(const char* name, int32_t value);
    virtual void SetDialogVar(const char* name, const char16_t* value);
    virtual void SetDialogVar(const char* name, const char* value);
    // Adds the file to the build group's list unless it is there; answers
    // its index there.
    virtual int32_t RegisterLayoutFile(const char* resourceName, const char* pathId);

    // The older name of CreateChildByClass.
    Panel* MakeControl(const char* controlName) { return CreateChildByClass(controlName); }
    // The dialog variables; null before the first SetDialogVar.
    KeyValues* DialogVariables() const { return m_pDialogVariables; }

    static void ApplyLayoutEntry(Panel* control, KeyValues* section);

    // ---- Keyboard, focus and the default button ------------------------------
    // A child made in this module joins the panel's build group and reports
    // to the panel, so buttons from a layout send their commands here.
    void NotifyChildAdded(PanelHandle child) override;
    // "ControlFactory" makes the control named by "ControlName" and answers
    // it as "PanelPtr"; "BuildDialog" makes the layout editor for the live
    // group in "BuildGroupPtr" and answers it as "PanelPtr"; anything else
    // is the panel's own query.
    bool QueryValues(KeyValues* outputData) override;
    // Direction 1 and -1 step through this panel's own tab order, from
    // before its first (after its last) control.
    void RequestFocus(int32_t direction) override;
    bool RequestPreviousFocus(PanelHandle from) override;
    bool RequestNextFocus(PanelHandle from) override;
    PanelHandle CurrentKeyFocus() override;
    // Only while this panel is shown and enabled.
    Panel* PanelForHotkey(char16_t key) override;
    // Passes the focus on to the remembered child, else the default panel.
    void SetFocus() override;
    // Enter presses the current default button while it is shown and
    // enabled; other keys are the panel's own.
    void HandleKeyCodeTyped(int32_t code) override;
    void PaintBackground() override;
    void OnRequestFocus(PanelHandle subFocus, PanelHandle defaultPanel) override;

    virtual FocusNavGroup* FocusGroupOf();
    // The message handlers of "DefaultButtonSet", "CurrentDefaultButtonSet"
    // and "FindDefaultButton". The current default climbs to the top panel.
    virtual void DefaultButtonSet(Panel* button);
    virtual void CurrentDefaultButtonSet(Panel* button);
    virtual void FindDefaultButton();
    // Run by a frame when it closes.
    virtual void CloseHook();

    // ---- Layout and user values ----
    // The panel's own keys, then its build group applies the section's
    // sub-sections to this panel's children.
    void ReadSettings(KeyValues* settings) override;
    // Each direct child with user values and a name gets the sub-record of
    // its name (made when missing).
    void ApplyUserValues(KeyValues* record) override;
    void StoreUserValues(KeyValues* record) override;
    // The names other parts of the module use.
    void LoadLayoutSettings(const char* resourceName, const char* pathId, KeyValues* preloaded) {
        LoadLayoutFile(resourceName, pathId, preloaded);
    }
    void LoadSettingsFile(const char* resourceName, const char* pathId = nullptr, KeyValues* preloaded = nullptr) {
        LoadLayoutFile(resourceName, pathId, preloaded);
    }
    Panel* CreateControlByName(const char* className) { return CreateChildByClass(className); }
    // The user configuration name held; null before ReadUserConfig.
    const char* UserConfigName() const { return m_pszConfigName.get(); }
    int32_t UserConfigDialogId() const { return m_nConfigDialogId; }

private:
    // Sends the dialog variables to this panel and each direct child.
    void PushDialogVariables();
    KeyValues* DialogVariablesForWriting();

    KeyValues* m_pDialogVariables = nullptr;  // owned; released with Destroy

    // The button pointers of the default-button messages were posted some
    // time ago: the button may have been deleted since. They are only
    // compared against this panel's live descendants, never followed.
    void OnDefaultButtonSetMessage(void* button);
    void OnCurrentDefaultButtonSetMessage(void* button);
    Panel* LiveDescendant(const void* pointer);
    static void AddFocusBindings(MessageMap* map);

    // Tab order, the remembered focus and the default buttons.
    FocusNavGroup m_NavGroup{this};

    std::unique_ptr<BuildGroup> m_pBuildGroup;  // this panel is its owner and parent
    std::unique_ptr<char[]> m_pszConfigName;    // null until ReadUserConfig
    int32_t m_nConfigDialogId = 0;
};

}  // namespace tessel
