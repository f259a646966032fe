// The window for choosing a folder: a drive box, a folder tree that reads a
// folder's subfolders only when the folder is opened, and Create Folder,
// Select and Cancel buttons. The choice goes to the listeners as
// "DirectorySelected" {"dir"}, a full path ending in "\\".
//
// Folders are read through the platform's folder layer (os/directory.h) and
// only below the drives it offers. Folder names from the disk and typed
// names are outside data: every path is built in a bounded buffer, and a path
// that would not fit is skipped or refused, never cut.
#pragma once
#include <cstdint>

#include "tessel/frame.h"
#include "tessel/treeview.h"

class KeyValues;

namespace tessel {

class Button;
class ComboBox;
class DirectorySelectDialog;
class TextEntry;

// The folder tree: asked to open a node, it has the dialog fill it.
class DirectoryTreeView : public TreeView {
public:
    DirectoryTreeView(DirectorySelectDialog* dialog, Panel* parent, const char* name);
    void GenerateChildrenOfNode(int32_t itemIndex) override;

private:
    DirectorySelectDialog* m_pDialog;  // borrowed: the dialog owns the tree
};

class DirectorySelectDialog : public Frame {
public:
    // Longest full path of a node, characters (the buffer holds one more).
    static constexpr int32_t kMaxFullPathChars = 511;
    // Longest path OpenTreeAlongPath takes, characters.
    static constexpr int32_t kMaxOpenPathChars = 259;
    // Longest drive root kept, characters.
    static constexpr int32_t kMaxDriveChars = 15;

    DirectorySelectDialog(Panel* parent, const char* title);
    ~DirectorySelectDialog() override;

    // ---- Overrides ----
    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void Command(const char* command) override;
    void DoLayout() override;
    // Modal like any frame: the panel that was application-modal before is
    // noted and is modal again when the dialog closes.
    void RunModal() override;

    // ---- New virtual operations, in slot order ----
    // From the drive box: a different drive restarts the tree there.
    virtual void OnTextChanged();
    virtual void OnTreeViewItemSelected();
    // From the dialog's own name prompt only: creates the folder under the
    // selected one.
    virtual void OnCreateDirectory(const char* dir);

    // Empties the tree and starts it at the drive of `path`.
    void SetStartFolder(const char* path);
    // Opens the tree along a folder path ("/" or "\\"), filling each folder
    // on the way, and with selectFinalFolder selects the deepest one found.
    void OpenTreeAlongPath(const char* path, bool selectFinalFolder);
    // Fills a node with the subfolders of `path` (ending in "\\").
    void ExpandTreeNode(const char* path, int32_t nodeIndex);
    // The node's full path ending in "\\"; false (and empty) when it would
    // not fit `bytes` or the node is unknown.
    bool GetNodeFullPath(int32_t nodeIndex, char* buffer, int32_t bytes);

    const char* CurrentDrive() const { return m_szCurrentDrive; }
    DirectoryTreeView* GetTree() const { return m_pTree; }
    ComboBox* GetDriveBox() const { return m_pDriveBox; }
    Button* GetCreateButton() const { return m_pCreateButton; }

private:
    static const char* ClassName() { return "DirectorySelectDialog"; }
    // Whether the folder `path` + `name` holds a subfolder that is listed.
    bool DoesDirectoryHaveSubdirectories(const char* path, const char* name);
    void OpenCreatePrompt();
    void ShowCreateFailure();
    // The binding behind OnCreateDirectory: checks where it came from.
    void OnCreateDirectoryMessage(KeyValues* message);

    DirectoryTreeView* m_pTree = nullptr;  // children: the panel tree deletes them
    ComboBox* m_pDriveBox = nullptr;
    Button* m_pCancelButton = nullptr;
    Button* m_pSelectButton = nullptr;
    Button* m_pCreateButton = nullptr;
    char m_szCurrentDrive[kMaxDriveChars + 1] = {};
    // The name prompt this dialog opened last, compared by identity only
    // (it may be gone by the time its answer arrives).
    const void* m_pOpenPrompt = nullptr;
};

// Asks for a new folder's name and tells its listeners "CreateDirectory"
// {"dir"}.
class CreateDirectoryDialog : public Frame {
public:
    CreateDirectoryDialog(Panel* parent, const char* defaultName);
    ~CreateDirectoryDialog() override;

    MessageMap* GetMessageMap() override;
    void Command(const char* command) override;
    void DoLayout() override;
    void CloseHook() override;

    TextEntry* GetNameEntry() const { return m_pNameEntry; }

private:
    static const char* ClassName() { return "CreateDirectoryDialog"; }
    // Gives application modality back to the panel that held it when the
    // prompt took it.
    void RestoreNotedModal();

    TextEntry* m_pNameEntry = nullptr;
    Button* m_pOkButton = nullptr;
    Button* m_pCancelButton = nullptr;
    ToolkitHandle m_hNotedModal = kInvalidToolkitHandle;
    bool m_bTookModal = false;
};

}  // namespace tessel
