// The toolkit's modal window for choosing a file to open or a name to save
// under: a folder box with the drives and the folders above the current one,
// folder-up and new-folder buttons, a sortable listing of the folder, a name
// field that completes from the listing, a file-type filter and Open (Save)
// and Cancel. The choice is only reported ("FileSelected"); nothing here
// opens, runs or writes the file.
//
// File names from a listing and typed names are outside data: every path is
// joined into a bounded buffer, and a path that would not fit is skipped or
// refused, never cut. The dialog's own steps (listing, "..", folder up,
// completion, new folder) never leave the drive roots the system offers; a
// path the user types as absolute is taken as typed, and then only as far as
// the directory layer can list it.
#pragma once
#include <cstdint>

#include "os/directory.h"
#include "tessel/frame.h"

class KeyValues;

namespace tessel {

class Button;
class ComboBox;
class FileCompletionEdit;
class InputDialog;
class Label;
class ListPanel;
struct ListPanelItem;

// The row texts, shared by the listing and its tests.
namespace filedialog {

// Bytes of a folder path the dialog keeps (the last good folder and every
// path built from it).
constexpr int32_t kPathBytes = 1024;
// A typed name is read into this many bytes (259 characters).
constexpr int32_t kNameBytes = 260;
// Bytes of a time text: "12/31/2026 11:59 PM" with room to spare.
constexpr int32_t kTimeTextBytes = 32;
// Attribute letters, at most seven and the terminator.
constexpr int32_t kAttributeBytes = 8;

// "A", "C", "D", "H", "R", "S", "T" for the set bits (the directory
// layer's attribute bits), in that order.
void AttributeLetters(uint32_t attributes, char* out, int32_t bytes);
// "month/dd/yyyy h:mm AM": hours 0 to 12 are "AM" and printed as they are
// (midnight is hour 0, noon hour 12), 13 to 23 are "PM" and printed less 12.
void TimeText(const os::LocalTime& time, char* out, int32_t bytes);

// The column orders. Folders come first whichever way the list is sorted.
int32_t CompareByName(ListPanel* list, const ListPanelItem& a, const ListPanelItem& b);
int32_t CompareBySize(ListPanel* list, const ListPanelItem& a, const ListPanelItem& b);
int32_t CompareByType(ListPanel* list, const ListPanelItem& a, const ListPanelItem& b);
int32_t CompareByModified(ListPanel* list, const ListPanelItem& a, const ListPanelItem& b);
int32_t CompareByCreated(ListPanel* list, const ListPanelItem& a, const ListPanelItem& b);
int32_t CompareByAttributes(ListPanel* list, const ListPanelItem& a, const ListPanelItem& b);

}  // namespace filedialog

class FileOpenDialog : public Frame {
public:
    // Width, height of a new dialog.
    static constexpr int32_t kWide = 600;
    static constexpr int32_t kTall = 384;
    // The folder box and the filter box drop this many lines.
    static constexpr int32_t kComboLines = 6;
    // Folder-creation candidates: the name, then the name and 2 .. 998.
    static constexpr int32_t kLastFolderSuffix = 998;

    // `context` (owned from here on) goes out with "FileSelected".
    FileOpenDialog(Panel* parent, const char* title, bool isOpenDialog, KeyValues* context = nullptr);
    ~FileOpenDialog() override;

    // ---- Overrides ----
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void Command(const char* command) override;
    void CloseHook() override;
    // Notes the sender of each message: "InputCompleted" is taken only from
    // the dialog's own prompt.
    void OnMessage(const KeyValues* message, PanelHandle from) override;

    // ---- New virtual operations, in slot order ----
    virtual void OnOpen();
    virtual void OnFolderUp();
    virtual void OnNewFolder();
    virtual void PopulateFileList();
    virtual void PopulateDriveList();
    virtual void PopulateFileNameCompletion();
    virtual void GoToParentFolder();
    virtual void ValidateFolder();
    virtual void OnItemSelected();
    virtual void OnListItemSelected();
    virtual void OnTextChanged(KeyValues* message);
    virtual void OnInputCanceled();
    virtual void OnInputCompleted(KeyValues* message);

    // ---- Non-virtual ----
    // `filterInfo` goes out with "FileSelected" while the filter is active.
    void AddFilter(const char* filter, const char* description, bool active, const char* filterInfo = nullptr);
    // The integer is not used.
    void RunModal(int32_t unused);
    using Frame::RunModal;
    void GetFolder(char* buffer, int32_t size);
    void GetFileName(char* buffer, int32_t size);
    void SetStartFolder(const char* path);

    bool IsOpenDialog() const { return m_bOpenDialog; }
    const char* LastGoodFolder() const { return m_LastGoodFolder; }
    KeyValues* Context() const { return m_pContext; }
    // Null once the panel tree deleted the child.
    ComboBox* FolderBox();
    ListPanel* FileList();
    FileCompletionEdit* FileNameField();
    ComboBox* FilterBox();
    // The new-folder prompt while it is open; null otherwise.
    InputDialog* NewFolderPrompt();

private:
    static const char* ClassName() { return "FileOpenDialog"; }
    // The folder box's text into the buffer.
    void FolderText(char* buffer, int32_t size);
    void SetFolderText(const char* text);
    // The active filter's "filter" ("*" without one), at most 255 characters.
    void ActivePatterns(char* buffer, int32_t size);
    // One row per entry of folder + pattern; folders only or files only.
    void AddRows(const char* folder, const char* pattern, bool folders);
    // Makes the folder, or the name and 2, 3, ...; false when nothing was made.
    bool CreateFolder(const char* name);
    void ReportSelected(const char* fullPath);
    void ClosePrompt();
    // Makes the panel modal again that was when the prompt opened.
    void RestoreSavedModal();

    bool m_bOpenDialog;
    KeyValues* m_pContext = nullptr;  // owned until handed over
    char m_LastGoodFolder[filedialog::kPathBytes];
    // Children, held by toolkit handle: the panel tree may delete them first.
    ToolkitHandle m_hFolderBox = kInvalidToolkitHandle;
    ToolkitHandle m_hFileList = kInvalidToolkitHandle;
    ToolkitHandle m_hFileName = kInvalidToolkitHandle;
    ToolkitHandle m_hFilterBox = kInvalidToolkitHandle;
    ToolkitHandle m_hOpenButton = kInvalidToolkitHandle;
    ToolkitHandle m_hFolderUpButton = kInvalidToolkitHandle;
    ToolkitHandle m_hNewFolderButton = kInvalidToolkitHandle;
    ToolkitHandle m_hPrompt = kInvalidToolkitHandle;          // the new-folder prompt
    // The open prompt as a sender: it may already be gone (it deletes itself
    // when answered) by the time its answer arrives. 0 while none is open.
    PanelHandle m_hPromptPanel = 0;
    ToolkitHandle m_hSavedModal = kInvalidToolkitHandle;      // modal when the prompt opened
    PanelHandle m_hMessageSender = 0;                         // of the message being handled
};

}  // namespace tessel
