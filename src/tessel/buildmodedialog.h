// The layout editor window of build mode: a small frame over an editable
// panel whose build group is in build mode. It lists the editable fields of
// the selected control as the control describes them, applies edits to it,
// switches between the layout files registered with the group, creates new
// controls by class name, keeps one step of undo and one copied control,
// copies dialog variables to the clipboard, reloads localisation and saves
// the layout file. Its own controls never see build mode.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "tessel/combobox.h"
#include "tessel/frame.h"
#include "tessel/textentry.h"

class KeyValues;

namespace tessel {

class BuildGroup;
class Button;
class Divider;
class Label;
class Menu;
class MenuButton;
class PanelListPanel;

// A text entry in the editor's small font. Losing the focus tells its
// targets ("TextKillFocus"), so that leaving a field applies it.
class CSmallTextEntry : public TextEntry {
public:
    CSmallTextEntry(Panel* parent, const char* name);

    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void KillFocus() override;
};

// A list of the editable panels above (up) or below (down) a target panel,
// rebuilt each time it opens; choosing one puts that panel's own group into
// build mode.
class CBuildModeNavCombo : public ComboBox {
public:
    CBuildModeNavCombo(Panel* parent, const char* name, bool up, Panel* target);

    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void OnShowMenu() override;

    // The chosen item's panel while it is still one the list would offer;
    // null otherwise.
    EditablePanel* ChosenPanel();
    bool ListsAncestors() const { return m_bUp; }

private:
    // The panels the list offers now, nearest first (up) or in child order.
    void CollectTargets(CUtlVector<EditablePanel*>& out);

    bool m_bUp;
    ToolkitHandle m_hTarget;
};

class BuildModeDialog : public Frame {
public:
    // Field kinds of a row.
    enum FieldType : int32_t { TYPE_TEXT = 0, TYPE_ALIGNMENT = 3, TYPE_AUTORESIZE = 4, TYPE_CORNER = 5, TYPE_LOCALIZE = 6 };
    static constexpr int32_t kMaxFieldName = 64;     // bytes with the terminator
    static constexpr int32_t kMaxClassName = 256;    // bytes with the terminator
    static constexpr const char* kNothingSelected = "[nothing currently selected]";

    explicit BuildModeDialog(BuildGroup* group);
    ~BuildModeDialog() override;

    MessageMap* GetMessageMap() override;
    // Its own controls behave normally while the panel under it is edited.
    bool IsBuildModeActive() override { return false; }
    void ApplyScheme(IScheme* scheme) override;
    void DoLayout() override;
    void Command(const char* command) override;
    void HandleKeyCodeTyped(int32_t code) override;
    // While build mode is on, closing leaves it (which closes the window
    // again); otherwise the frame closes and the window goes.
    void Close() override;
    // The rows go first, while the field list can still reach them: when
    // the engine deletes the window's tree it deletes children before
    // their parents.
    void ScheduleDeletion() override;

    // ---- Message handlers ----
    void SetActiveControl(void* panel);
    void OnUpdateControlData(void* panel);
    void StoreUndo();
    void ShowNewControlMenu();
    void ApplyDataToControls();
    void OnTextChanged(void* panel);
    void DeletePanels();
    void Undo();
    void Copy();
    void Paste();
    void EnableSaveButton();
    void OnPanelMoved();
    void OnTextKillFocus();
    void ReloadLocalization();
    void OnCreateNewControl(const char* className);
    void OnSetClipboardText(const char* text);

    // Applies the fields to the current panel; refused (with a box) when the
    // new name is another member's.
    void Apply();
    // Shows the current panel's settings in the rows.
    void FillFields();

    // ---- For tests and the host ----
    int32_t RowCount() const { return m_Rows.Count(); }
    const char* RowFieldName(int32_t row) const;
    int32_t RowFieldType(int32_t row) const;
    // The row's editing control (text entry, choice or "..." button).
    Panel* RowControl(int32_t row) const;
    // The row's shown value.
    void RowText(int32_t row, char* buffer, int32_t bytes) const;
    Panel* GetCurrentPanel() const;
    BuildGroup* GetBuildGroup() const { return m_pBuildGroup; }
    bool HasUndoData() const { return m_pUndoData != nullptr; }
    bool HasCopyData() const { return m_pCopyData != nullptr; }
    void SetAutoApply(bool state) { m_bAutoApply = state; }
    Menu* GetNewControlMenu() const;

private:
    struct Row {
        Label* label = nullptr;     // children; deleted with the row
        Panel* editor = nullptr;
        ComboBox* combo = nullptr;  // choice rows
        Button* button = nullptr;   // "localize" rows
        char name[kMaxFieldName] = {};
        int32_t type = TYPE_TEXT;
    };

    void CreateControls();
    void RemoveAllRows();
    void AddRow(const char* type, const char* name);
    // The field values as a tree named after the current panel; the caller
    // releases it.
    KeyValues* StoreSettings();
    void CreateControl(const char* className, int32_t x, int32_t y);
    // Every factory name, sorted by byte value.
    static void SortedFactoryNames(CUtlVector<const char*>& out);
    bool NameTakenByAnother(const char* name);

    ToolkitHandle m_hCurrentPanel = kInvalidToolkitHandle;
    BuildGroup* m_pBuildGroup;  // borrowed
    Label* m_pStatusLabel = nullptr;
    ComboBox* m_pFileSelection = nullptr;
    Divider* m_pDivider = nullptr;
    CUtlVector<Row> m_Rows;
    PanelListPanel* m_pFieldList = nullptr;
    KeyValues* m_pPanelSettings = nullptr;  // owned: "BuildDialog", scratch for WriteSettings
    Button* m_pSaveButton = nullptr;
    Button* m_pApplyButton = nullptr;
    Button* m_pExitButton = nullptr;
    Button* m_pDeleteButton = nullptr;
    Button* m_pReloadLocalization = nullptr;
    MenuButton* m_pVarsButton = nullptr;
    Menu* m_pVarsMenu = nullptr;
    ComboBox* m_pAddNewControlCombo = nullptr;
    bool m_bAutoApply = false;
    KeyValues* m_pUndoData = nullptr;  // owned
    KeyValues* m_pCopyData = nullptr;  // owned
    char m_szCopyClassName[kMaxClassName] = {};
    int32_t m_nContextMenuX = 0, m_nContextMenuY = 0;  // context panel pixels
    ToolkitHandle m_hContextMenu = kInvalidToolkitHandle;
    CBuildModeNavCombo* m_pNavUp = nullptr;
    CBuildModeNavCombo* m_pNavDown = nullptr;
};

}  // namespace tessel
