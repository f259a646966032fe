/*
 * Lets the user pick a folder from a tree that is read from disk as nodes are opened, and create a
 * folder in it through a small name prompt. A node stores just its own name, so full paths are
 * rebuilt by walking up to the root. The constructor fills neither tree nor drive box;
 * SetStartFolder or OpenTreeAlongPath does. Choosing a drive arrives as "TextChanged" and rebuilds
 * both, while selecting a node writes its path into the box; the drive kept in the item's user
 * data stops these two from setting each other off. Results leave as messages to listeners.
 */
#include "tessel/directoryselectdialog.h"

#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "os/directory.h"
#include "tessel/button.h"
#include "tessel/combobox.h"
#include "tessel/imageset.h"
#include "tessel/messagebox.h"
#include "tessel/pathtext.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// The surface's wait cursor, shown while a folder is read.
constexpr int32_t kWaitCursorShape = 5;
// Bytes the system service's drive list is read into: 26 drives of 4 bytes.
constexpr int32_t kDriveListBytes = 26 * 4;
// A typed name is read into this many bytes; one that fills them may have
// been cut and is not used.
constexpr int32_t kMaxDirectoryNameBytes = 1024;

}  // namespace

// ==== Folder tree ================================================================

DirectoryTreeView::DirectoryTreeView(DirectorySelectDialog* dialog, Panel* parent, const char* name)
    : TreeView(parent, name), m_pDialog(dialog) {}

void DirectoryTreeView::GenerateChildrenOfNode(int32_t itemIndex) {
    if (!m_pDialog) return;
    // The tree asks whenever an empty node is opened; only a folder seen to
    // hold listed subfolders is worth reading.
    KeyValues* data = GetItemData(itemIndex);
    // ExpandTreeNode sets "Expand" when it lists a folder. A node added by OnCreateDirectory has
    // no such key, so the default 0 applies and it is not read.
    if (!data || data->GetInt("Expand", 0) == 0) return;
    char path[DirectorySelectDialog::kMaxFullPathChars + 1];
    if (m_pDialog->GetNodeFullPath(itemIndex, path, sizeof path)) m_pDialog->ExpandTreeNode(path, itemIndex);
}

// ==== Dialog =====================================================================

DirectorySelectDialog::DirectorySelectDialog(Panel* parent, const char* title) : Frame(parent, nullptr) {
    // A virtual call in a constructor runs this class's own version, so the handlers are bound
    // before the dialog is added as a listener below.
    GetMessageMap();
    // Each use makes a new dialog: a closed one goes.
    SetDeleteWhenClosed(true);
    SetTitle(title ? title : "", true);
    SetDimensions(320, 360);
    // 300 is the narrowest width at which the button row of DoLayout fits: Create ends at 24 + 104
    // = 128, exactly where Select begins, 300 - 172 = 128.
    SetMinimumSize(300, 240);

    m_pTree = new DirectoryTreeView(this, this, "DirTree");
    m_pTree->AddListener(this);
    m_pDriveBox = new ComboBox(this, "DriveCombo", 6, false);
    m_pDriveBox->AddListener(this);
    m_pCancelButton = new Button(this, "CancelButton", "#Tessel_Cancel", this, "Cancel");
    m_pSelectButton = new Button(this, "SelectButton", "#Tessel_Select", this, "Select");
    m_pCreateButton = new Button(this, "CreateButton", "#Tessel_CreateFolder", this, "Create");
    // Creating needs a selected parent folder, and the tree is still empty. SetStartFolder and
    // OnTreeViewItemSelected update this state later.
    m_pCreateButton->SetEnabled(false);
}

DirectorySelectDialog::~DirectorySelectDialog() = default;

MessageMap* DirectorySelectDialog::GetMessageMap() {
    // Built once, on the first call, and shared by all instances. The base map is linked in so
    // that messages not bound here can still find the Frame handlers.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("DirectorySelectDialog");
        LinkMessageMap(m, Frame::GetMessageMap(), &DirectorySelectDialog::ClassName);
        AddMessageBinding<&DirectorySelectDialog::OnTextChanged>(m, "TextChanged");
        AddMessageBinding<&DirectorySelectDialog::OnTreeViewItemSelected>(m, "TreeViewItemSelected");
        // Bound to take the whole message, because the handler needs "panel" (who sent it) as well
        // as "dir".
        AddMessageBinding<&DirectorySelectDialog::OnCreateDirectoryMessage>(m, "CreateDirectory",
                                                                            MessageParamType::KeyValues);
        return m;
    }();
    return map;
}

void DirectorySelectDialog::ApplyScheme(IScheme* scheme) {
    auto* images = new ImageSet(false);  // the scheme keeps its images
    ISchemeService* schemes = GetSchemeService();
    // The nodes refer to these images by number ("Image" 1), so the order of the AddImage calls
    // matters.
    images->AddImage(schemes ? schemes->GetImage("Resource/icon_folder", false) : nullptr);
    images->AddImage(schemes ? schemes->GetImage("Resource/icon_folder_selected", false) : nullptr);
    if (m_pTree)
        m_pTree->SetImageList(images, true);
    else
        delete images;
    Frame::ApplyScheme(scheme);
}

void DirectorySelectDialog::DoLayout() {
    Frame::DoLayout();
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    m_pDriveBox->SetRect(24, 30, wide - 48, 24);
    // The tree starts at 64 and is tall - 128 high, so it ends at tall - 64, which leaves 16 above
    // the button row at tall - 48.
    m_pTree->SetRect(24, 64, wide - 48, tall - 128);
    m_pCreateButton->SetRect(24, tall - 48, 104, 24);
    m_pSelectButton->SetRect(wide - 172, tall - 48, 72, 24);
    m_pCancelButton->SetRect(wide - 96, tall - 48, 72, 24);
}

void DirectorySelectDialog::RunModal() { Frame::RunModal(); }

// ---- Paths -------------------------------------------------------------------------

bool DirectorySelectDialog::GetNodeFullPath(int32_t nodeIndex, char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return false;
    buffer[0] = '\0';
    if (!m_pTree->IsItemIndexValid(nodeIndex)) return false;
    // Ancestors from the node up, then written root first.
    int32_t chain[256];
    // Example: for "Maps" inside "Games" on drive C the chain is Maps, Games, root. The second
    // loop runs it backwards and writes "C:\\", "Games\\" and "Maps\\", giving
    // "C:\\Games\\Maps\\". The closing "\\" is relied on by callers, which append a name or "*.*"
    // directly.
    int32_t depth = 0;
    for (int32_t node = nodeIndex; node != -1; node = m_pTree->GetItemParent(node)) {
        // Deeper than any path that fits: every level adds at least 2 bytes.
        if (depth == static_cast<int32_t>(sizeof chain / sizeof chain[0])) return false;
        chain[depth++] = node;
    }
    int32_t length = 0;
    for (int32_t i = depth - 1; i >= 0; --i) {
        KeyValues* data = m_pTree->GetItemData(chain[i]);
        const char* text = data ? data->GetString("Text", "") : "";
        // The root's text is a drive root and ends in "\\" already.
        const char* tail = i == depth - 1 ? "" : "\\";
        // Each piece is written over the terminator of the one before, with just the remaining
        // bytes offered. If one does not fit, the buffer is emptied so that no partial path is
        // left behind.
        if (!JoinPathText(buffer + length, bytes - length, text, tail)) {
            buffer[0] = '\0';
            return false;
        }
        length += static_cast<int32_t>(std::strlen(buffer + length));
    }
    return true;
}

bool DirectorySelectDialog::DoesDirectoryHaveSubdirectories(const char* path, const char* name) {
    char pattern[kMaxFullPathChars + 1];
    // `path` must end in "\\": "C:\\" and "Games" give the pattern "C:\\Games\\*.*".
    if (!JoinPathText(pattern, sizeof pattern, path, name, "\\*.*")) return false;
    os::DirectorySearch search(pattern);
    os::DirectoryEntry entry;
    // Stops at the first match, since this runs once for every folder that ExpandTreeNode lists.
    // Names starting with '.' are passed over here as they are there, so the flag agrees with what
    // opening the node would show.
    while (search.Next(entry))
        if (entry.isFolder && entry.name[0] != '.') return true;
    return false;
}

// Adds the subfolders of `path` under the node. `path` must end in "\\" and name the same folder
// as the node, because later paths are rebuilt from the nodes alone. Existing children are not
// looked for, so filling a node twice would list its folders twice.
void DirectorySelectDialog::ExpandTreeNode(const char* path, int32_t nodeIndex) {
    if (ISurfaceService* surface = GetSurfaceService()) surface->SetCursorShape(kWaitCursorShape);
    char pattern[kMaxFullPathChars + 1];
    if (!path || !JoinPathText(pattern, sizeof pattern, path, "*.*")) return;
    os::DirectorySearch search(pattern);
    os::DirectoryEntry entry;
    while (search.Next(entry)) {
        if (!entry.isFolder || entry.name[0] == '.') continue;
        // A folder whose own path would not fit could never be read or
        // reported: it is left out.
        char full[kMaxFullPathChars + 1];
        if (!JoinPathText(full, sizeof full, path, entry.name, "\\")) continue;
        KeyValues* data = new KeyValues("item");
        data->SetString("Text", entry.name);
        data->SetInt("Image", 1);
        data->SetInt("SelectedImage", 1);
        // Looks one level ahead, so a folder without listed subfolders is not read when it is
        // opened.
        data->SetInt("Expand", DoesDirectoryHaveSubdirectories(path, entry.name) ? 1 : 0);
        m_pTree->AddItem(data, nodeIndex);
        data->Destroy();
    }
}

// ---- Start folder and path -----------------------------------------------------

void DirectorySelectDialog::SetStartFolder(const char* path) {
    if (!path) path = "";
    // The drive: up to and including the first "\\", at most 15 characters.
    int32_t n = 0;
    // "C:\\Games\\Maps" gives "C:\\". Without a "\\" the text is taken as it stands, up to the
    // limit, and an empty path gives an empty drive.
    while (n < kMaxDriveChars && path[n]) {
        m_szCurrentDrive[n] = path[n];
        if (path[n++] == '\\') break;
    }
    m_szCurrentDrive[n] = '\0';

    m_pTree->RemoveAll();
    KeyValues* data = new KeyValues("root");
    data->SetString("Text", m_szCurrentDrive);
    data->SetInt("Image", 1);
    data->SetInt("SelectedImage", 1);
    const int32_t root = m_pTree->AddItem(data, -1);
    data->Destroy();
    ExpandTreeNode(m_szCurrentDrive, root);
    // Filled already: opening it must not read the drive a second time.
    m_pTree->GetItemData(root)->SetInt("Expand", m_pTree->GetNumChildren(root) > 0 ? 1 : 0);
    m_pTree->ExpandItem(root, true);

    m_pDriveBox->RemoveAll();
    char drives[kDriveListBytes + 1] = {};
    ISystemService* system = GetSystemService();
    // Without a system service the count is 0 and the box stays empty.
    const int32_t bytes = system ? system->GetAvailableDrives(drives, kDriveListBytes) : 0;
    for (int32_t at = 0; at + 4 <= bytes; at += 4) {
        // Each drive takes 4 bytes, so a count of 8 gives two items, at 0 and 4. The fifth byte
        // guarantees a terminator whatever the record holds.
        char drive[5] = {drives[at], drives[at + 1], drives[at + 2], drives[at + 3], '\0'};
        KeyValues* item = new KeyValues("drive", "drive", drive);
        const int32_t id = m_pDriveBox->AddItem(drive, item);
        item->Destroy();
        // Activating the item sets the box's text and may post "TextChanged". OnTextChanged then
        // finds this item's drive equal to m_szCurrentDrive and does not rebuild again, which is
        // why the drive is stored before the box is filled.
        if (V_CompareNoCase(drive, m_szCurrentDrive) == 0) m_pDriveBox->ActivateItem(id);
    }
    // The old nodes are gone, so the button must follow the new tree's selection and not the
    // earlier one.
    m_pCreateButton->SetEnabled(m_pTree->IsItemIndexValid(m_pTree->GetFirstSelectedItem()));
}

void DirectorySelectDialog::OpenTreeAlongPath(const char* path, bool selectFinalFolder) {
    // A longer path is not cut to something else: it opens at the default.
    char copy[kMaxOpenPathChars + 1];
    // An over-long path is treated like null: the copy is empty, the walk below finds nothing to
    // follow, and the tree stays at the root of "C:\\".
    if (!path || std::strlen(path) > static_cast<size_t>(kMaxOpenPathChars)) path = "";
    V_CopyN(copy, path, sizeof copy);
    for (char* p = copy; *p; ++p)
        if (*p == '/') *p = '\\';

    SetStartFolder(copy);
    const int32_t root = m_pTree->GetRootItemIndex();
    if (!copy[0] || m_pTree->GetNumChildren(root) == 0) SetStartFolder("C:\\");

    int32_t node = m_pTree->GetRootItemIndex();
    const char* p = copy;
    if (*p == '\\') ++p;
    while (*p && *p != '\\') ++p;  // the drive part
    while (*p) {
        while (*p == '\\') ++p;
        const char* start = p;
        while (*p && *p != '\\') ++p;
        const int32_t length = static_cast<int32_t>(p - start);
        if (length == 0) break;
        const int32_t count = m_pTree->GetNumChildren(node);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t child = m_pTree->GetChild(node, i);
            KeyValues* data = m_pTree->GetItemData(child);
            const char* text = data ? data->GetString("Text", "") : "";
            // Lengths are compared first because the second test looks at `length` characters
            // only: a typed "Game" would otherwise match the folder "Games".
            if (static_cast<int32_t>(std::strlen(text)) != length ||
                V_CompareNoCaseN(text, start, length) != 0)
                continue;
            // Filled from the node's own path: the typed one may hold "..".
            char full[kMaxFullPathChars + 1];
            // The child must be filled before the walk moves to it, as the next name is searched
            // among its children.
            if (GetNodeFullPath(child, full, sizeof full)) ExpandTreeNode(full, child);
            node = child;
            break;
        }
    }

    // `node` is the deepest folder matched, or the root when none was. With selectFinalFolder
    // false the tree is filled along the path but nothing is selected here.
    if (selectFinalFolder && m_pTree->IsItemIndexValid(node)) {
        ScheduleLayout(true);
        m_pTree->AddSelectedItem(node, true, true);
    }
}

// ---- Commands and messages -------------------------------------------------------

void DirectorySelectDialog::Command(const char* command) {
    if (!command) return;
    if (V_CompareNoCase(command, "Cancel") == 0) {
        Close();
    } else if (V_CompareNoCase(command, "Select") == 0) {
        const int32_t selected = m_pTree->GetFirstSelectedItem();
        char path[kMaxFullPathChars + 1];
        // With no selection, or a path that does not fit, the dialog stays open and sends nothing.
        // The path sent ends in "\\".
        if (!m_pTree->IsItemIndexValid(selected) || !GetNodeFullPath(selected, path, sizeof path)) return;
        NotifyListeners(new KeyValues("DirectorySelected", "dir", path));
        Close();
    } else if (V_CompareNoCase(command, "Create") == 0) {
        if (m_pTree->IsItemIndexValid(m_pTree->GetFirstSelectedItem())) OpenCreatePrompt();
    } else {
        Frame::Command(command);
    }
}

void DirectorySelectDialog::OpenCreatePrompt() {
    auto* prompt = new CreateDirectoryDialog(this, "");
    prompt->AddListener(this);
    // Remembered so that OnCreateDirectoryMessage can tell this prompt's answer from others;
    // opening another prompt replaces it.
    m_pOpenPrompt = prompt;
    prompt->Activate();
}

void DirectorySelectDialog::OnCreateDirectoryMessage(KeyValues* message) {
    if (!message || !m_pOpenPrompt) return;
    // Only the answer of the prompt this dialog opened, and only once.
    if (message->GetPtr("panel", nullptr) != m_pOpenPrompt) return;
    m_pOpenPrompt = nullptr;
    OnCreateDirectory(message->GetString("dir", ""));
}

// Creates `dir` inside the selected folder: "C:\\Games\\" and "Maps" give "C:\\Games\\Maps". The
// tests run left to right, so the disk is touched only once the name and both paths have passed,
// and the node is added only after the folder exists.
void DirectorySelectDialog::OnCreateDirectory(const char* dir) {
    const int32_t selected = m_pTree->GetFirstSelectedItem();
    if (!m_pTree->IsItemIndexValid(selected)) return;
    char parent[kMaxFullPathChars + 1];
    char full[kMaxFullPathChars + 1];
    // A name that is not one folder of the selected one, or a path that
    // would not fit, is a failed creation.
    if (!IsSingleComponent(dir) || !GetNodeFullPath(selected, parent, sizeof parent) ||
        !JoinPathText(full, sizeof full, parent, dir) || !os::Directories().CreateFolder(full)) {
        ShowCreateFailure();
        return;
    }
    KeyValues* data = new KeyValues("item");
    data->SetString("Text", dir);
    data->SetInt("Image", 1);
    data->SetInt("SelectedImage", 1);
    const int32_t node = m_pTree->AddItem(data, selected);
    data->Destroy();
    m_pTree->AddSelectedItem(node, true, true);
}

void DirectorySelectDialog::ShowCreateFailure() {
    auto* box = new MessageBox("#tessel_CreateDirectoryFail_Title", "#tessel_CreateDirectoryFail_Info", this);
    box->DoModal(this);
}

void DirectorySelectDialog::OnTreeViewItemSelected() {
    const int32_t selected = m_pTree->GetFirstSelectedItem();
    if (!m_pTree->IsItemIndexValid(selected)) {
        m_pCreateButton->SetEnabled(false);
        return;
    }
    m_pCreateButton->SetEnabled(true);
    char path[kMaxFullPathChars + 1];
    if (!GetNodeFullPath(selected, path, sizeof path)) return;
    const int32_t active = m_pDriveBox->GetActiveItem();
    // No drive item is active, for example when the current drive was not among those listed, so
    // there is no item to carry the path.
    if (active < 0) return;
    // The item gets the same text as the box, so the list can still find the entry that matches
    // it. Null leaves the user data alone, and OnTextChanged needs the "drive" kept there.
    m_pDriveBox->UpdateItem(active, path, nullptr);
    m_pDriveBox->SetText(path);
}

void DirectorySelectDialog::OnTextChanged() {
    // The drive is read from the user data and not from the box's text, which may be a whole path
    // such as "C:\\Games\\". Selecting a folder on the same drive therefore changes nothing here.
    KeyValues* data = m_pDriveBox->GetActiveItemUserData();
    if (!data) return;
    const char* drive = data->GetString("drive", "");
    if (V_CompareNoCase(drive, m_szCurrentDrive) != 0) {
        char copy[kMaxDriveChars + 1];
        V_CopyN(copy, drive, sizeof copy);
        SetStartFolder(copy);  // rebuilds the box, which frees `data`
    }
}

// ==== Name prompt ================================================================

CreateDirectoryDialog::CreateDirectoryDialog(Panel* parent, const char* defaultName)
    : Frame(parent, nullptr) {
    GetMessageMap();
    SetDeleteWhenClosed(true);
    SetDimensions(320, 100);
    SetResizable(false);
    SetTitle("Choose directory name", false);
    CentreOnScreen();

    m_pOkButton = new Button(this, "OKButton", "#tessel_ok", this, "OK");
    m_pCancelButton = new Button(this, "CancelButton", "#tessel_cancel", this, "Close");
    m_pNameEntry = new TextEntry(this, "NameEntry");
    m_pNameEntry->SetText(defaultName ? defaultName : "");
    m_pNameEntry->RequestFocus(0);
    // The default name is selected so that typing replaces it.
    m_pNameEntry->SelectAllText(true);

    // Over a modal window the prompt must be answerable: it takes modality
    // and gives it back when it goes.
    if (IInputService* input = GetInputService()) {
        const PanelHandle modal = input->GetAppModalSurface();
        if (modal && modal != GetHandle()) {
            // Kept as a toolkit handle and looked up again in RestoreNotedModal; if that lookup
            // yields nothing, modality is released instead of handed back.
            m_hNotedModal = ToolkitHandleOf(modal);
            m_bTookModal = true;
            input->SetAppModalSurface(GetHandle());
        }
    }
}

// Covers a prompt destroyed without passing through CloseHook. After a normal close m_bTookModal
// is already false and the call does nothing.
CreateDirectoryDialog::~CreateDirectoryDialog() { RestoreNotedModal(); }

MessageMap* CreateDirectoryDialog::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("CreateDirectoryDialog");
        LinkMessageMap(m, Frame::GetMessageMap(), &CreateDirectoryDialog::ClassName);
        return m;
    }();
    return map;
}

void CreateDirectoryDialog::RestoreNotedModal() {
    if (!m_bTookModal) return;
    m_bTookModal = false;
    IInputService* input = GetInputService();
    if (!input) return;
    // Only while the prompt still holds modality: another window that took
    // it since keeps it.
    const PanelHandle current = input->GetAppModalSurface();
    // A current value of 0 means no window is modal, and the noted one is still restored.
    if (current && current != GetHandle()) return;
    IToolkitService* toolkit = GetToolkitService();
    const PanelHandle noted =
        toolkit && m_hNotedModal != kInvalidToolkitHandle ? toolkit->HandleToPanel(m_hNotedModal) : 0;
    if (noted)
        input->SetAppModalSurface(noted);
    else
        input->ReleaseAppModalSurface();
}

void CreateDirectoryDialog::CloseHook() {
    RestoreNotedModal();
    Frame::CloseHook();
}

void CreateDirectoryDialog::Command(const char* command) {
    if (command && V_CompareNoCase(command, "OK") == 0) {
        char name[kMaxDirectoryNameBytes];
        m_pNameEntry->GetText(name, sizeof name);
        // A name cut to fit would be another name: none is sent instead,
        // which the dialog reports as a failed creation.
        if (std::strlen(name) + 1 >= sizeof name) name[0] = '\0';
        // Sent before Close, while the prompt is still the one the dialog has on record.
        NotifyListeners(new KeyValues("CreateDirectory", "dir", name));
        Close();
    } else {
        // The Cancel button's "Close" ends up here, so cancelling sends no "CreateDirectory".
        Frame::Command(command);
    }
}

void CreateDirectoryDialog::DoLayout() {
    Frame::DoLayout();
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    m_pNameEntry->SetRect(24, 32, wide - 48, 24);
    m_pOkButton->SetRect(wide - 176, 64, 72, 24);
    m_pCancelButton->SetRect(wide - 94, 64, 72, 24);
}

}  // namespace tessel
