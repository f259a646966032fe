// The file open/save dialog.
//
// Sections: folder access (the directory layer and the engine's file
// system) -- row texts and column orders -- the file list -- construction
// and scheme -- folders and listing -- opening -- completion -- new folder.
#include "tessel/fileopendialog.h"

#include <cstdio>
#include <cstring>

#include "engine/filesystem.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "os/directory.h"
#include "tessel/button.h"
#include "tessel/combobox.h"
#include "tessel/filecompletionedit.h"
#include "tessel/focusnavgroup.h"
#include "tessel/imageset.h"
#include "tessel/inputdialog.h"
#include "tessel/label.h"
#include "tessel/listpanel.h"
#include "tessel/pathtext.h"
#include "tessel/toolkit.h"
#include "tessel/tooltip.h"

namespace tessel {

namespace {

// ---- Folder access ------------------------------------------------------------

// The engine file system's current directory is read into this many bytes.
constexpr int32_t kCurrentDirectoryBytes = 256;
// A pattern list from a filter, at most 255 characters.
constexpr int32_t kPatternBytes = 256;
// The file system's type description: 160 bytes of wide text.
constexpr int32_t kTypeBytes = 160;
// Drive roots: 4 bytes each ("C:\" and the terminator).
constexpr int32_t kDriveRootBytes = 4;
// One root for each letter from A to Z. It also sizes the root arrays the callers pass in.
constexpr int32_t kMaxDrives = 26;

// Joins the text with nothing, for the sake of the bool result: callers refuse a path that does
// not fit instead of going on with a cut one.
bool CopyFits(char* out, int32_t size, const char* text) { return JoinPathText(out, size, text, ""); }

// Drive roots from a list of 4-byte records; at most maxRoots.
template <class Fill>
int32_t ReadRoots(Fill fill, char (*roots)[kDriveRootBytes], int32_t maxRoots) {
    // The buffer has 4 * 26 + 1 = 105 bytes and the fill is told 104, so the last byte stays zero.
    char buffer[kDriveRootBytes * kMaxDrives + 1] = {};
    int32_t bytes = fill(buffer, static_cast<int32_t>(sizeof(buffer) - 1));
    // The reported count is clamped to 0..104, because a fill that answers with an error value or
    // with the size it would have needed must not drive the loop past the buffer.
    if (bytes < 0) bytes = 0;
    if (bytes > kDriveRootBytes * kMaxDrives) bytes = kDriveRootBytes * kMaxDrives;
    int32_t count = 0;
    // Only whole records are read: with 10 bytes reported, those at 0 and 4 are taken and the 2
    // bytes left over are dropped. Empty records are skipped without advancing count, so the roots
    // come out packed.
    for (int32_t at = 0; at + kDriveRootBytes <= bytes && count < maxRoots; at += kDriveRootBytes) {
        if (!buffer[at]) continue;
        std::memcpy(roots[count], buffer + at, kDriveRootBytes);
        // The terminator is forced, since callers use strlen on a root.
        roots[count][kDriveRootBytes - 1] = '\0';
        ++count;
    }
    return count;
}

// The drive roots the directory layer answers: no step of the dialog's own
// leaves them.
int32_t LayerRoots(char (*roots)[kDriveRootBytes], int32_t maxRoots) {
    return ReadRoots([](char* buffer, int32_t bytes) { return os::Directories().DriveRoots(buffer, bytes); }, roots,
                     maxRoots);
}

// The drive roots the system service lists for the folder box.
int32_t SystemRoots(char (*roots)[kDriveRootBytes], int32_t maxRoots) {
    // Without the service there are no roots, and the folder box is then left without items.
    ISystemService* system = GetSystemService();
    if (!system) return 0;
    return ReadRoots([system](char* buffer, int32_t bytes) { return system->GetAvailableDrives(buffer, bytes); },
                     roots, maxRoots);
}

// The path begins with one of the drive roots (ignoring case) and holds no
// ".." segment.
bool InsideDriveRoots(const char* path) {
    // Without roots from the directory layer nothing passes, so the dialog lists no folder at all.
    // For the root "C:\" the first three characters are compared, and "c:\games" passes.
    char roots[kMaxDrives][kDriveRootBytes];
    const int32_t count = LayerRoots(roots, kMaxDrives);
    bool inside = false;
    for (int32_t i = 0; i < count && !inside; ++i) {
        const int32_t n = static_cast<int32_t>(std::strlen(roots[i]));
        inside = n > 0 && V_CompareNoCaseN(path, roots[i], n) == 0;
    }
    if (!inside) return false;
    for (const char* p = path; *p; ++p) {
        // Two dots count only when they fill a whole segment: "c:\a..b" passes, while "c:\a\..\b"
        // and "c:\a\.." do not. Callers that want to accept such a path fold it with
        // V_CollapseDotSegments first.
        if (p[0] == '.' && p[1] == '.' && (p == path || IsPathSeparator(p[-1])) && (!p[2] || IsPathSeparator(p[2])))
            return false;
    }
    return true;
}

// Calls visit(entry) for every entry the layer finds for the pattern; true
// when it found any.
template <class Visit>
bool ForEachEntry(const char* pattern, Visit visit) {
    os::DirectoryEntry entry;
    os::DirectorySearch search(pattern);
    bool any = false;
    while (search.Next(entry)) {
        // The last byte is forced to zero before the visit, so visitors can treat the name as a
        // string even when it fills the whole array.
        entry.name[sizeof(entry.name) - 1] = '\0';
        any = true;
        visit(entry);
    }
    return any;
}

// Without a file service this and PathIsFile both answer false, so a path then counts as neither
// folder nor file.
bool PathIsFolder(const char* path) {
    IFileSystem* files = GetFileService();
    return files && files->IsDirectory(path);
}

bool PathIsFile(const char* path) {
    IFileSystem* files = GetFileService();
    return files && files->FileExists(path);
}

// ---- Row texts and column orders ------------------------------------------------

bool IsFolderRow(const ListPanelItem& item) { return item.data && item.data->GetInt("directory", 0) != 0; }

// A folder always compares as the smaller: the list reverses its order for
// a descending sort, so folders lead an ascending list and close a
// descending one, as in the desktop's own file lists.
int32_t FolderOrder(const ListPanelItem& a, const ListPanelItem& b) {
    // Zero means that both rows are of the same kind, and the caller goes on to its own key.
    const bool fa = IsFolderRow(a), fb = IsFolderRow(b);
    if (fa == fb) return 0;
    return fa ? -1 : 1;
}

const char* TextOf(const ListPanelItem& item, const char* key) {
    return item.data ? item.data->GetString(key, "") : "";
}

// Names that parse to a nonzero number come before the others and are ordered by value: "2"
// precedes "10", which plain text order would reverse. Equal numbers, and names that both parse to
// 0, are settled by the text, ignoring case.
int32_t NameOrderOnly(const ListPanelItem& a, const ListPanelItem& b) {
    const char* na = TextOf(a, "text");
    const char* nb = TextOf(b, "text");
    const int32_t ia = V_ParseInt(na), ib = V_ParseInt(nb);
    if (ia != 0 && ib != 0) {
        if (ia != ib) return ia < ib ? -1 : 1;
    } else if (ia != 0) {
        return -1;
    } else if (ib != 0) {
        return 1;
    }
    return SignOf(V_CompareNoCase(na, nb));
}

uint64_t TimeOf(const ListPanelItem& item, const char* high, const char* low) {
    if (!item.data) return 0;
    // Rejoins the two halves AddRows stores. Each goes through uint32_t first: a low half of
    // 0x80000000 is kept as a negative int, and widening it directly would set all the upper 32
    // bits and wipe out the high half.
    return (uint64_t{static_cast<uint32_t>(item.data->GetInt(high, 0))} << 32) |
           static_cast<uint32_t>(item.data->GetInt(low, 0));
}

// Three keys in turn: folder or file, then the time, then the name. The name as last key gives
// rows with the same time a steady order. CompareTexts follows the same scheme.
int32_t CompareTimes(const ListPanelItem& a, const ListPanelItem& b, const char* high, const char* low) {
    if (const int32_t folders = FolderOrder(a, b)) return folders;
    const uint64_t ta = TimeOf(a, high, low), tb = TimeOf(b, high, low);
    if (ta != tb) return ta < tb ? -1 : 1;
    return NameOrderOnly(a, b);
}

int32_t CompareTexts(const ListPanelItem& a, const ListPanelItem& b, const char* key) {
    if (const int32_t folders = FolderOrder(a, b)) return folders;
    if (const int32_t texts = SignOf(V_CompareNoCase(TextOf(a, key), TextOf(b, key)))) return texts;
    return NameOrderOnly(a, b);
}

// The cast keeps bytes above 0x7F from turning negative and passing as separators. The terminator
// is itself <= ' ' and so counts as one, which is why the loops in ForEachPattern test for the end
// of the list separately.
bool IsPatternSeparator(char c) { return c == ',' || c == ';' || static_cast<unsigned char>(c) <= ' '; }

// Calls visit(pattern) for each pattern of a list; false from visit stops.
template <class Visit>
void ForEachPattern(const char* list, Visit visit) {
    // Any run of commas, semicolons, spaces or control characters divides two patterns, so "*.txt,
    // *.cfg;" gives "*.txt" and "*.cfg" and no empty pattern at the end.
    char pattern[kPatternBytes];
    const char* p = list;
    while (*p) {
        while (*p && IsPatternSeparator(*p)) ++p;
        int32_t n = 0;
        while (p[n] && !IsPatternSeparator(p[n])) ++n;
        if (n == 0) break;
        // A pattern too long for the buffer is passed over whole; cut short, it could match other
        // files.
        if (n < kPatternBytes) {
            std::memcpy(pattern, p, static_cast<size_t>(n));
            pattern[n] = '\0';
            if (!visit(static_cast<const char*>(pattern))) return;
        }
        p += n;
    }
}

// A wildcard pattern that names entries of one folder only.
bool IsFolderPattern(const char* pattern) {
    // AddRows joins the pattern to the folder, so one such as "sub\*.txt" or "c:*" would make the
    // search leave that folder. "." and ".." are refused because they name folders themselves.
    for (const char* p = pattern; *p; ++p)
        if (IsPathSeparator(*p) || *p == ':') return false;
    return std::strcmp(pattern, ".") != 0 && std::strcmp(pattern, "..") != 0;
}

// Case folding of 7-bit letters, for names compared as typed.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// ---- The file list ----------------------------------------------------------------

// The dialog's list. Its column orders depend on the sort direction (folders
// stay first), so when a header click flips the direction the rows are put
// in again under the new direction: an index built under the old one would
// no longer be ordered.
class FileListPanel : public ListPanel {
public:
    FileListPanel(Panel* parent, const char* name) : ListPanel(parent, name) {}

    void OnSetSortColumn(int32_t column) override {
        // Read before the base call, which may flip it. Picking another column with the direction
        // unchanged needs no new insertion.
        const bool ascending = IsSortAscending();
        ListPanel::OnSetSortColumn(column);
        if (IsSortAscending() != ascending) ReinsertRows();
    }

private:
    void ReinsertRows() {
        CUtlVector<KeyValues*> rows;
        CUtlVector<bool> selected;
        for (int32_t id = FirstItemID(); id != NoItemID(); id = NextItemID(id)) {
            KeyValues* data = ItemData(id);
            if (!data) continue;
            // The rows are cloned because RemoveAllItems runs before they are put back. Row and
            // selection flag are appended together, so the same index in both arrays belongs to
            // one row; a row without data is skipped in both.
            rows.Append(data->Clone());
            selected.Append(IsItemSelected(id));
        }
        RemoveAllItems();
        for (int32_t i = 0; i < rows.Count(); ++i) {
            // Items get new ids here, so the selection is carried over by position and not by the
            // old id. The clone is destroyed after AddItem, just as AddRows does with its rows.
            const int32_t id = AddItem(rows[i], 0, false, false);
            if (selected[i]) AddToSelection(id);
            rows[i]->Destroy();
        }
        // Sorted once at the end, after all rows are in.
        SortItems();
    }
};

}  // namespace

// ---- Row texts ----------------------------------------------------------------------

namespace filedialog {

void AttributeLetters(uint32_t attributes, char* out, int32_t bytes) {
    if (!out || bytes <= 0) return;
    // The table's order is the order of the letters in the text: a read-only archive file gives
    // "AR" however its bits are arranged. CompareByAttributes sorts by this text, so changing the
    // order here changes that column's sorting too.
    static constexpr struct {
        uint32_t bit;
        char letter;
    } kLetters[] = {{os::kAttributeArchive, 'A'}, {os::kAttributeCompressed, 'C'}, {os::kAttributeFolder, 'D'},
                    {os::kAttributeHidden, 'H'},  {os::kAttributeReadOnly, 'R'},   {os::kAttributeSystem, 'S'},
                    {os::kAttributeTemporary, 'T'}};
    int32_t n = 0;
    // The test n + 1 < bytes keeps one byte for the terminator. All seven letters need 8 bytes; a
    // smaller buffer drops the later ones.
    for (const auto& l : kLetters)
        if ((attributes & l.bit) && n + 1 < bytes) out[n++] = l.letter;
    out[n] = '\0';
}

void TimeText(const os::LocalTime& time, char* out, int32_t bytes) {
    const bool pm = time.hour > 12;
    V_FormatN(out, bytes, "%d/%02d/%04d %d:%02d %s", static_cast<int>(time.month), static_cast<int>(time.day),
              static_cast<int>(time.year), static_cast<int>(pm ? time.hour - 12 : time.hour),
              static_cast<int>(time.minute), pm ? "PM" : "AM");
}

int32_t CompareByName(ListPanel*, const ListPanelItem& a, const ListPanelItem& b) {
    if (const int32_t folders = FolderOrder(a, b)) return folders;
    return NameOrderOnly(a, b);
}

int32_t CompareBySize(ListPanel*, const ListPanelItem& a, const ListPanelItem& b) {
    if (const int32_t folders = FolderOrder(a, b)) return folders;
    const int32_t sa = a.data ? a.data->GetInt("filesizeint", 0) : 0;
    const int32_t sb = b.data ? b.data->GetInt("filesizeint", 0) : 0;
    if (sa != sb) return sa < sb ? -1 : 1;
    return NameOrderOnly(a, b);
}

int32_t CompareByType(ListPanel*, const ListPanelItem& a, const ListPanelItem& b) {
    return CompareTexts(a, b, "type");
}

// Uses the raw time halves and not the text shown in the column, where "10/01/2020" would sort
// before "9/01/2020".
int32_t CompareByModified(ListPanel*, const ListPanelItem& a, const ListPanelItem& b) {
    return CompareTimes(a, b, "modifiedint_high", "modifiedint_low");
}

int32_t CompareByCreated(ListPanel*, const ListPanelItem& a, const ListPanelItem& b) {
    return CompareTimes(a, b, "createdint_high", "createdint_low");
}

int32_t CompareByAttributes(ListPanel*, const ListPanelItem& a, const ListPanelItem& b) {
    return CompareTexts(a, b, "attributes");
}


}  // namespace filedialog

// ---- Construction and scheme ----------------------------------------------------------

namespace {

// One column of the file list. The names are the keys under which AddRows stores a row's values,
// so the two must be changed together.
struct ColumnSpec {
    const char* name;
    const char* header;
    int32_t width;
    int32_t flags;
    ListSortFunc sort;
    int32_t alignment;
};

// The position in this table becomes the column's index in the list. The constructor sorts by
// column 0, so the name column has to stay first.
constexpr ColumnSpec kColumns[] = {
    {"text", "#FileOpenDialog_Col_Name", 175, ListPanel::COLUMN_UNHIDABLE, &filedialog::CompareByName, 3},
    {"filesize", "#FileOpenDialog_Col_Size", 100, 0, &filedialog::CompareBySize, 5},
    {"type", "#FileOpenDialog_Col_Type", 150, 0, &filedialog::CompareByType, 3},
    {"modified", "#FileOpenDialog_Col_DateModified", 125, 0, &filedialog::CompareByModified, 3},
    {"created", "#FileOpenDialog_Col_DateCreated", 125, ListPanel::COLUMN_HIDDEN, &filedialog::CompareByCreated, 3},
    {"attributes", "#FileOpenDialog_Col_Attributes", 50, ListPanel::COLUMN_HIDDEN, &filedialog::CompareByAttributes,
     3},
};

// Bounds in the 600 x 260 frame the layout was drawn for, then the pin
// corner (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right), the
// resize mode (0 none, 1 width, 3 width and height) and the offsets.
struct Placement {
    int32_t x, y, wide, tall;
    int32_t corner, mode, pinX, pinY, resizeX, resizeY;
};

void Place(Panel* panel, const Placement& p) {
    if (!panel) return;
    panel->SetRect(p.x, p.y, p.wide, p.tall);
    panel->SetAutoResize(p.corner, p.mode, p.pinX, p.pinY, p.resizeX, p.resizeY);
}

}  // namespace

// The dialog takes over the context: it is destroyed with the dialog unless ReportSelected has
// handed it on with a chosen file.
FileOpenDialog::FileOpenDialog(Panel* parent, const char* title, bool isOpenDialog, KeyValues* context)
    : Frame(parent, "FileOpenDialog"), m_bOpenDialog(isOpenDialog), m_pContext(context) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // Set before SetStartFolder runs below, because ValidateFolder falls back to this folder when
    // the starting one cannot be used.
    V_CopyN(m_LastGoodFolder, "c:\\", filedialog::kPathBytes);

    SetTitle(title ? title : "", true);
    ShowMinimiseButton(false);

    auto* folderBox = new ComboBox(this, "FullPathEdit", kComboLines, false);
    folderBox->GetTooltip()->SetSingleLineForm(true);
    folderBox->AddActionTarget(this);

    auto* list = new FileListPanel(this, "FileList");
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kColumns) / sizeof(kColumns[0])); ++i) {
        const ColumnSpec& c = kColumns[i];
        list->AddColumnWithLimits(i, c.name, c.header, c.width, ListPanel::kDefaultMinWidth,
                                  ListPanel::kDefaultMaxWidth, c.flags);
        list->SetColumnSortFunction(i, c.sort);
        list->SetColumnAlignment(i, c.alignment);
    }
    list->SetPrimarySortColumn(0);
    list->AddActionTarget(this);

    auto* nameField = new FileCompletionEdit(this);
    nameField->AddActionTarget(this);

    auto* filterBox = new ComboBox(this, "FileTypeCombo", kComboLines, false);
    filterBox->AddActionTarget(this);

    auto* open = new Button(this, "OpenButton", isOpenDialog ? "#FileOpenDialog_Open" : "#FileOpenDialog_Save");
    // The message names given to the buttons must match the bindings in GetMessageMap, and the
    // dialog has to be an action target of each button for the message to arrive.
    open->SetCommandMessage(new KeyValues("OnOpen"));
    open->AddActionTarget(this);
    auto* cancel = new Button(this, "CancelButton", "#FileOpenDialog_Cancel", this, "CloseModal");
    auto* up = new Button(this, "FolderUpButton", "");
    up->GetTooltip()->SetText("#FileOpenDialog_ToolTip_Up");
    up->SetCommandMessage(new KeyValues("OnFolderUp"));
    up->AddActionTarget(this);
    auto* newFolder = new Button(this, "NewFolderButton", "");
    newFolder->GetTooltip()->SetText("#FileOpenDialog_ToolTip_NewFolder");
    newFolder->SetCommandMessage(new KeyValues("OnNewFolder"));
    newFolder->AddActionTarget(this);

    auto* lookIn = new Label(this, "LookInLabel", "#FileOpenDialog_Look_in");
    auto* fileNameLabel = new Label(this, "FileNameLabel", "#FileOpenDialog_File_name");
    auto* fileTypeLabel = new Label(this, "FileTypeLabel", "#FileOpenDialog_File_type");
    lookIn->SetContentAlignment(3);
    fileNameLabel->SetContentAlignment(3);
    fileTypeLabel->SetContentAlignment(3);
    lookIn->SetAssociate(folderBox);
    fileNameLabel->SetAssociate(nameField);
    fileTypeLabel->SetAssociate(filterBox);

    // The rows of the layout repeat in the pin offsets: the Open and Cancel buttons stand at 194
    // and 224, 30 apart, and are pinned at -42 and -12, also 30 apart. Moving a control means
    // changing both its bounds and its offsets.
    Place(folderBox, {67, 32, 310, 24, 0, 1, 67, 32, -70, 0});
    Place(up, {362, 32, 24, 24, 1, 0, -40, 32, 0, 0});
    Place(newFolder, {392, 32, 24, 24, 1, 0, -10, 32, 0, 0});
    Place(list, {10, 60, 406, 130, 0, 3, 10, 60, -10, -70});
    Place(nameField, {84, 194, 238, 24, 2, 1, 84, -42, -104, 0});
    Place(filterBox, {84, 224, 238, 24, 2, 1, 84, -12, -104, 0});
    Place(open, {336, 194, 74, 24, 3, 0, -16, -42, 0, 0});
    Place(cancel, {336, 224, 74, 24, 3, 0, -16, -12, 0, 0});
    Place(lookIn, {10, 32, 55, 24, 0, 0, 10, 32, 0, 0});
    Place(fileNameLabel, {10, 194, 72, 24, 2, 0, 10, -42, 0, 0});
    Place(fileTypeLabel, {10, 224, 72, 24, 2, 0, 10, -12, 0, 0});

    if (FocusNavGroup* group = FocusGroupOf()) group->SetDefaultButton(open);
    nameField->SetTabPosition(1);
    filterBox->SetTabPosition(2);
    open->SetTabPosition(3);
    cancel->SetTabPosition(4);
    folderBox->SetTabPosition(5);
    list->SetTabPosition(6);

    // The accessors such as FolderBox look the controls up through these handles, so they must be
    // set before SetStartFolder below. With a handle still unset, SetFolderText would return
    // without doing anything.
    m_hFolderBox = ToolkitHandleOf(folderBox->GetHandle());
    m_hFileList = ToolkitHandleOf(list->GetHandle());
    m_hFileName = ToolkitHandleOf(nameField->GetHandle());
    m_hFilterBox = ToolkitHandleOf(filterBox->GetHandle());
    m_hOpenButton = ToolkitHandleOf(open->GetHandle());
    m_hFolderUpButton = ToolkitHandleOf(up->GetHandle());
    m_hNewFolderButton = ToolkitHandleOf(newFolder->GetHandle());

    SetDimensions(kWide, kTall);

    // Stays empty without a file service; ValidateFolder then refuses it and puts the last good
    // folder in the box.
    char start[kCurrentDirectoryBytes] = {};
    if (IFileSystem* files = GetFileService()) files->GetCurrentDirectory(start, kCurrentDirectoryBytes);
    SetStartFolder(start);
    // Posted and not called, so the list is filled when the message is delivered. A filter the
    // caller adds and activates before then is already taken into account.
    PostMessage(this, new KeyValues("PopulateFileList"));
    PostMessage(this, new KeyValues("PopulateDriveList"));
}

FileOpenDialog::~FileOpenDialog() {
    // Still set only when no file was reported: ReportSelected clears the pointer once the message
    // owns the context, which keeps it from being destroyed twice.
    if (m_pContext) m_pContext->Destroy();
    m_pContext = nullptr;
}

MessageMap* FileOpenDialog::GetMessageMap() {
    static MessageMap* map = [this] {
        using T = MessageParamType;
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        LinkMessageMap(m, Frame::GetMessageMap(), &ClassName);
        // The first three names are sent by the buttons, and the "Populate" messages let the lists
        // be refilled later through the message queue, as the constructor does.
        AddMessageBinding<&FileOpenDialog::OnOpen>(m, "OnOpen");
        AddMessageBinding<&FileOpenDialog::OnFolderUp>(m, "OnFolderUp");
        AddMessageBinding<&FileOpenDialog::OnNewFolder>(m, "OnNewFolder");
        AddMessageBinding<&FileOpenDialog::PopulateFileList>(m, "PopulateFileList");
        AddMessageBinding<&FileOpenDialog::PopulateDriveList>(m, "PopulateDriveList");
        AddMessageBinding<&FileOpenDialog::PopulateFileNameCompletion>(m, "PopulateFileNameCompletion");
        AddMessageBinding<&FileOpenDialog::OnItemSelected>(m, "ItemSelected");
        AddMessageBinding<&FileOpenDialog::OnListItemSelected>(m, "ListItemSelected");
        // Bound with the whole message, because OnTextChanged reads from it which control has
        // changed.
        AddMessageBinding<&FileOpenDialog::OnTextChanged>(m, "TextChanged", T::KeyValues);
        AddMessageBinding<&FileOpenDialog::OnInputCanceled>(m, "InputCanceled");
        AddMessageBinding<&FileOpenDialog::OnInputCompleted>(m, "InputCompleted", T::KeyValues);
        return m;
    }();
    return map;
}

AnimationVarMap* FileOpenDialog::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, Frame::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* FileOpenDialog::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, Frame::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

void FileOpenDialog::ApplyScheme(IScheme* scheme) {
    Frame::ApplyScheme(scheme);
    ISchemeService* schemes = GetSchemeService();
    auto image = [schemes](const char* name) -> IImage* { return schemes ? schemes->GetImage(name, false) : nullptr; };
    if (auto* up = static_cast<Button*>(FromToolkitHandle(m_hFolderUpButton)))
        up->SetImageAtIndex(0, image("resource/icon_folderup"), -3);
    if (auto* add = static_cast<Button*>(FromToolkitHandle(m_hNewFolderButton)))
        add->SetImageAtIndex(0, image("resource/icon_newfolder"), -3);
    if (ListPanel* list = FileList()) {
        auto* images = new ImageSet(false);
        // AddRows refers to these pictures by number, 1 for a file, 2 for a folder and 3 for a
        // selected folder, so the order of these three calls must not change.
        images->AddImage(image("resource/icon_file"));
        images->AddImage(image("resource/icon_folder"));
        images->AddImage(image("resource/icon_folder_selected"));
        list->SetImageSet(images, true);
    }
}

void FileOpenDialog::Command(const char* command) {
    // Only "Cancel" is handled here, ignoring case. A null command and all others go to Frame,
    // including the "CloseModal" that the Cancel button sends.
    if (command && V_CompareNoCase(command, "Cancel") == 0) {
        Close();
        return;
    }
    Frame::Command(command);
}

void FileOpenDialog::CloseHook() {
    // Leaves no typed name and no open completion menu behind when the dialog closes.
    if (FileCompletionEdit* field = FileNameField()) {
        field->SetText("");
        field->HideCompletions();
    }
    // The modal surface is released only if this dialog holds it, so closing does not end the
    // modal state of some other panel.
    if (IInputService* input = GetInputService(); input && GetHandle() && input->GetAppModalSurface() == GetHandle())
        input->ReleaseAppModalSurface();
    Frame::CloseHook();
}

void FileOpenDialog::OnMessage(const KeyValues* message, PanelHandle from) {
    // The sender is valid only while a message is being handled. Saving and restoring it keeps the
    // outer sender right when handling one message causes another to be handled inside it.
    // OnInputCanceled and OnInputCompleted depend on it to recognise their prompt.
    const PanelHandle previous = m_hMessageSender;
    m_hMessageSender = from;
    Frame::OnMessage(message, from);
    m_hMessageSender = previous;
}

ComboBox* FileOpenDialog::FolderBox() { return static_cast<ComboBox*>(FromToolkitHandle(m_hFolderBox)); }
ListPanel* FileOpenDialog::FileList() { return static_cast<ListPanel*>(FromToolkitHandle(m_hFileList)); }
FileCompletionEdit* FileOpenDialog::FileNameField() {
    return static_cast<FileCompletionEdit*>(FromToolkitHandle(m_hFileName));
}
ComboBox* FileOpenDialog::FilterBox() { return static_cast<ComboBox*>(FromToolkitHandle(m_hFilterBox)); }
InputDialog* FileOpenDialog::NewFolderPrompt() { return static_cast<InputDialog*>(FromToolkitHandle(m_hPrompt)); }

void FileOpenDialog::AddFilter(const char* filter, const char* description, bool active, const char* filterInfo) {
    ComboBox* box = FilterBox();
    if (!box) return;
    // The item's data is what ActivePatterns, OnOpen and ReportSelected read back later: "filter"
    // holds the pattern list and "filterinfo" goes into the result. Null texts are stored as empty
    // ones, and ReportSelected leaves an empty "filterinfo" out.
    KeyValues* data = new KeyValues("item");
    data->SetString("filter", filter ? filter : "");
    data->SetString("filterinfo", filterInfo ? filterInfo : "");
    const int32_t id = box->AddItem(description ? description : "", data);
    data->Destroy();
    if (active) box->ActivateItem(id);
}

void FileOpenDialog::RunModal(int32_t) {
    if (FileCompletionEdit* field = FileNameField()) field->RequestFocus(0);
    Frame::RunModal();
}

void FileOpenDialog::GetFolder(char* buffer, int32_t size) { FolderText(buffer, size); }

void FileOpenDialog::GetFileName(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    if (FileCompletionEdit* field = FileNameField()) field->GetText(buffer, size);
}

void FileOpenDialog::SetStartFolder(const char* path) {
    // The order matters: ValidateFolder corrects the text in the box or replaces it, and the drive
    // list is then built from the result. The file list is not refilled here; callers do that
    // themselves.
    SetFolderText(path ? path : "");
    ValidateFolder();
    PopulateDriveList();
}

void FileOpenDialog::FolderText(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    // Emptied first, so that the callers get a terminated string even when the folder box is gone.
    buffer[0] = '\0';
    if (ComboBox* box = FolderBox()) box->GetText(buffer, size);
}

void FileOpenDialog::SetFolderText(const char* text) {
    ComboBox* box = FolderBox();
    if (!box) return;
    box->SetText(text);
    // The tooltip repeats the path, so it can be read in full when it is wider than the box.
    box->GetTooltip()->SetText(text);
}

// ---- Folders and listing -----------------------------------------------------------

void FileOpenDialog::ValidateFolder() {
    // Brings the folder box to a state the rest of the dialog can rely on: a folder with a final
    // separator, on a drive root, in which a search finds something. When any step fails, the last
    // good folder goes back into the box, so a mistyped path never stays there.
    char text[filedialog::kPathBytes];
    FolderText(text, filedialog::kPathBytes);
    // The items PopulateDriveList puts in the box are indented by level, so a chosen one begins
    // with spaces.
    const char* start = text;
    while (*start == ' ') ++start;

    // The folder, with its final separator and dot segments folded; it is
    // checked to lie on a drive root before anything lists it.
    char folder[filedialog::kPathBytes];
    char pattern[filedialog::kPathBytes];
    // One byte less than the buffer is offered, which leaves room for the backslash that may be
    // added below. An empty text counts as bad.
    bool good = CopyFits(folder, filedialog::kPathBytes - 1, start) && folder[0];
    if (good) {
        const size_t n = std::strlen(folder);
        if (folder[n - 1] != '\\' && folder[n - 1] != '/') {
            folder[n] = '\\';
            folder[n + 1] = '\0';
        }
        // The dot segments are folded before the root check, which refuses any ".." it still
        // finds. The && chain also keeps pattern from being searched unless it was really built.
        good = V_CollapseDotSegments(folder) && InsideDriveRoots(folder) &&
               JoinPathText(pattern, filedialog::kPathBytes, folder, "*");
    }
    if (good) {
        // One entry is enough to show that the folder can be listed. A search that finds nothing
        // makes the folder count as bad.
        os::DirectorySearch search(pattern);
        os::DirectoryEntry first;
        good = search.Next(first);
    }
    if (good)
        V_CopyN(m_LastGoodFolder, folder, filedialog::kPathBytes);
    else
        V_CopyN(folder, m_LastGoodFolder, filedialog::kPathBytes);
    SetFolderText(folder);
}

void FileOpenDialog::ActivePatterns(char* buffer, int32_t size) {
    // "*" stands when there is no filter box, no active item or no "filter" key, so the list then
    // shows files of every kind.
    V_CopyN(buffer, "*", size);
    ComboBox* box = FilterBox();
    KeyValues* data = box ? box->GetActiveItemUserData() : nullptr;
    if (data && data->FindKey("filter")) V_CopyN(buffer, data->GetString("filter", "*"), size);
}

void FileOpenDialog::AddRows(const char* folder, const char* pattern, bool folders) {
    ListPanel* list = FileList();
    char search[filedialog::kPathBytes];
    // The pattern and the joined length are checked before the search, so a path that does not fit
    // adds no rows instead of listing some other folder.
    if (!list || !IsFolderPattern(pattern) || !JoinPathText(search, filedialog::kPathBytes, folder, pattern))
        return;
    ISurfaceService* surface = GetSurfaceService();
    IFileSystem* files = GetFileService();
    ForEachEntry(search, [&](const os::DirectoryEntry& entry) {
        // Each call adds either files or folders, and entries of the other kind are passed over.
        // Names that are not a single path component are refused, since they are joined to the
        // folder here and again in OnOpen.
        if (entry.isFolder != folders || !IsSingleComponent(entry.name)) return;
        // Drops "." and "..", and with them every other folder whose name begins with a dot.
        if (folders && entry.name[0] == '.') return;
        char fullPath[filedialog::kPathBytes];
        if (!JoinPathText(fullPath, filedialog::kPathBytes, folder, entry.name)) return;

        // Built anew for each entry and destroyed after AddItem. The keys must agree with the
        // names in kColumns and with those the sort functions read.
        KeyValues* row = new KeyValues("item");
        row->SetString("text", entry.name);
        row->SetInt("image", folders ? 2 : 1);
        row->SetInt("imageSelected", folders ? 3 : 1);
        row->SetPtr("iconImage", !folders && surface ? surface->GetIconImageForFullPath(fullPath) : nullptr);
        row->SetInt("directory", folders ? 1 : 0);
        row->SetInt("filesizeint", folders ? 0 : static_cast<int32_t>(static_cast<uint32_t>(entry.size)));
        row->SetString("filesize", folders ? "" : V_PrettyMemorySize(entry.size, 0, true));
        if (folders) {
            row->SetString("type", "#FileOpenDialog_FileType_Folder");
        } else {
            // The type text has room for 160 / 2 = 80 wide characters including the terminator,
            // which is forced below in case the service fills the array. It stays empty without a
            // file service.
            char16_t type[kTypeBytes / sizeof(char16_t)] = {};
            V_ReplaceSlashes(fullPath, '\\');
            if (files) files->GetFileTypeForFullPath(fullPath, type, kTypeBytes);
            type[kTypeBytes / sizeof(char16_t) - 1] = u'\0';
            row->SetWString("type", type);
        }
        char attributes[filedialog::kAttributeBytes];
        filedialog::AttributeLetters(entry.attributes, attributes, filedialog::kAttributeBytes);
        row->SetString("attributes", attributes);
        char time[filedialog::kTimeTextBytes];
        auto setTime = [&](const char* key, uint64_t fileTime) {
            os::LocalTime local{};
            os::Directories().FileTimeToLocal(fileTime, local);
            filedialog::TimeText(local, time, filedialog::kTimeTextBytes);
            row->SetString(key, time);
        };
        setTime("modified", entry.lastWriteTime);
        setTime("created", entry.creationTime);
        // The 64-bit times are split into two 32-bit halves to be stored with SetInt, and TimeOf
        // joins them again for sorting. The displayed text alone would not do, as it holds no
        // seconds.
        row->SetInt("modifiedint_low", static_cast<int32_t>(static_cast<uint32_t>(entry.lastWriteTime)));
        row->SetInt("modifiedint_high", static_cast<int32_t>(static_cast<uint32_t>(entry.lastWriteTime >> 32)));
        row->SetInt("createdint_low", static_cast<int32_t>(static_cast<uint32_t>(entry.creationTime)));
        row->SetInt("createdint_high", static_cast<int32_t>(static_cast<uint32_t>(entry.creationTime >> 32)));
        list->AddItem(row, 0, false, false);
        row->Destroy();
    });
}

void FileOpenDialog::PopulateFileList() {
    ListPanel* list = FileList();
    if (!list) return;
    // Cleared before the folder is checked, so a refused folder shows an empty list and not the
    // rows of the previous one.
    list->RemoveAllItems();
    char folder[filedialog::kPathBytes];
    FolderText(folder, filedialog::kPathBytes);
    // The dialog lists only what its validation accepted.
    if (!InsideDriveRoots(folder)) return;
    char patterns[kPatternBytes];
    ActivePatterns(patterns, kPatternBytes);
    // One search for each pattern of the active filter, files only. Returning true keeps
    // ForEachPattern going to the end of the list.
    ForEachPattern(patterns, [&](const char* pattern) {
        AddRows(folder, pattern, false);
        return true;
    });
    // Folders are added in one pass with "*" and not with the filter's patterns, so a filter such
    // as "*.txt" does not hide the folders the user needs to move through.
    AddRows(folder, "*", true);
    // The rows go in unsorted and are sorted once here.
    list->SortItems();
}

void FileOpenDialog::PopulateDriveList() {
    ComboBox* box = FolderBox();
    if (!box) return;
    box->RemoveAll();
    char folder[filedialog::kPathBytes];
    FolderText(folder, filedialog::kPathBytes);
    char roots[kMaxDrives][kDriveRootBytes];
    const int32_t count = SystemRoots(roots, kMaxDrives);
    for (int32_t i = 0; i < count; ++i) {
        // The system service and the directory layer may list different drives. A root only the
        // former knows is left out, because ValidateFolder would refuse it when chosen.
        if (!InsideDriveRoots(roots[i])) continue;
        box->AddItem(roots[i], nullptr);
        // Only the drive of the current folder is opened out into its levels, found by comparing
        // the letter and the colon. Other drives get just their root.
        if (V_CompareNoCaseN(roots[i], folder, 2) != 0 || std::strlen(folder) < 3) continue;
        // One item per folder on the way down: two spaces per level.
        int32_t level = 0;
        // Starts behind the root. For "c:\games\maps\" the separator at 8 gives "  c:\games" and
        // the one at 13 gives "    c:\games\maps". Each item holds the full path, so choosing it
        // is enough to go there; the last level appears only because ValidateFolder ends the
        // folder with a separator.
        for (int32_t at = 3; folder[at]; ++at) {
            if (folder[at] != '\\') continue;
            ++level;
            char item[filedialog::kPathBytes];
            const int32_t indent = 2 * level;
            // Every deeper level needs a longer item, so the first one that does not fit ends the
            // walk.
            if (indent + at + 1 > filedialog::kPathBytes) break;
            std::memset(item, ' ', static_cast<size_t>(indent));
            std::memcpy(item + indent, folder, static_cast<size_t>(at));
            item[indent + at] = '\0';
            box->AddItem(item, nullptr);
        }
    }
}

void FileOpenDialog::GoToParentFolder() {
    char folder[filedialog::kPathBytes];
    FolderText(folder, filedialog::kPathBytes);
    // The final separator is removed first, or the search for the last one would find it again and
    // the folder would not change. "c:\games\maps\" becomes "c:\games\". For "c:\" only "c:" is
    // left, with no further separator to cut at, and the line that adds one back makes it "c:\"
    // again.
    char* last = std::strrchr(folder, '\\');
    if (last && !last[1]) {
        *last = '\0';
        last = std::strrchr(folder, '\\');
    }
    if (last) *last = '\0';
    const size_t n = std::strlen(folder);
    if (n + 1 < sizeof(folder)) {
        folder[n] = '\\';
        folder[n + 1] = '\0';
    }
    // Checks the new folder and rebuilds the drive list; the file list has to be refilled
    // separately below.
    SetStartFolder(folder);
    PopulateFileList();
    ScheduleLayout();
    Repaint();
}

// ---- Opening ------------------------------------------------------------------------------

namespace {

// The extension of the path's last component, "" when it has none.
const char* LastExtension(const char* path) {
    // Only the last component is searched for a dot: "c:\v1.2\readme" gives "" and not "2\readme".
    // The result points into path, so it is valid only as long as that buffer is unchanged.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (IsPathSeparator(*p)) name = p + 1;
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

// The last component is "." or "..": a name of dots loses its final dot to a
// new extension and would then name a folder, or climb out of one.
bool EndsInDotSegment(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (IsPathSeparator(*p)) name = p + 1;
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

void FileOpenDialog::OnOpen() {
    // Runs first because the box may hold a path that has not been checked yet, and the relative
    // names below are joined to it. From here on, the typed name is resolved to a full path, which
    // is then opened as a folder, completed with an extension or reported as the chosen file.
    // Whatever leads to none of these ends in refresh, which leaves the dialog open with its lists
    // up to date.
    ValidateFolder();
    FileCompletionEdit* field = FileNameField();
    auto refresh = [this] {
        PopulateDriveList();
        PopulateFileList();
        ScheduleLayout();
    };

    char name[filedialog::kNameBytes] = {};
    if (field) field->GetText(name, filedialog::kNameBytes);
    size_t length = std::strlen(name);
    // A final separator says that a folder is meant. It is removed for the comparisons below but
    // remembered, so that "maps\" opens a folder or does nothing and is never reported as a file
    // or given an extension.
    const bool endedWithSeparator = length > 0 && IsPathSeparator(name[length - 1]);
    if (endedWithSeparator) name[--length] = '\0';

    if (std::strcmp(name, "..") == 0) {
        GoToParentFolder();
        if (field) field->SetText("");
        return;
    }
    if (std::strcmp(name, ".") == 0) {
        if (field) field->SetText("");
        return;
    }

    char folder[filedialog::kPathBytes];
    FolderText(folder, filedialog::kPathBytes);
    char fullPath[filedialog::kPathBytes];
    bool fits;
    if (V_PathIsAbsolute(name)) {
        fits = CopyFits(fullPath, filedialog::kPathBytes, name);
    } else if (!name[0]) {
        // An empty name means the current folder itself, so opening it takes the folder branch
        // below and shows the folder again. OnTextChanged relies on this after a new choice in the
        // folder box.
        fits = CopyFits(fullPath, filedialog::kPathBytes, folder);
        V_RemoveTrailingSeparator(fullPath);
    } else {
        // A relative name stays below the drive root it starts from.
        fits = JoinPathText(fullPath, filedialog::kPathBytes, folder, name) &&
               V_CollapseDotSegments(fullPath) && InsideDriveRoots(fullPath);
    }
    if (!fits) {
        refresh();
        return;
    }

    // Tested before any extension is added, so a folder named "maps" can be entered while a
    // "*.txt" filter is active.
    if (PathIsFolder(fullPath)) {
        if (!endedWithSeparator && !JoinPathText(fullPath, filedialog::kPathBytes, fullPath, "\\")) {
            refresh();
            return;
        }
        SetStartFolder(fullPath);
        if (field) {
            field->SetText("");
            field->HideCompletions();
        }
        refresh();
        return;
    }
    if (endedWithSeparator) {
        refresh();
        return;
    }

    // A name without an extension the active filter accepts takes the
    // filter's first real extension.
    ComboBox* filters = FilterBox();
    KeyValues* active = filters ? filters->GetActiveItemUserData() : nullptr;
    if (active) {
        char patterns[kPatternBytes];
        V_CopyN(patterns, active->GetString("filter", "*"), kPatternBytes);
        // Taken before the patterns are visited. It points into fullPath, which does not change
        // until V_ReplaceExtension below, when it is no longer needed.
        const char* extension = LastExtension(fullPath);
        bool accepted = false;
        char defaultExtension[kPatternBytes] = {};
        ForEachPattern(patterns, [&](const char* pattern) {
            // Either wildcard accepts every name, also one without an extension, and supplies no
            // default extension itself.
            const bool any = std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0;
            // Skips the "*." of the pattern, so "*.txt" compares "txt" with the name's extension,
            // ignoring case. The length test keeps pattern + 2 within the string. The default
            // below skips only the "*" and keeps the dot: for "*.txt;*.cfg" and the name "level",
            // neither pattern accepts, the default is ".txt" and the path ends in "level.txt".
            if (any || (std::strlen(pattern) >= 2 && V_CompareNoCase(pattern + 2, extension) == 0)) accepted = true;
            if (!any && !defaultExtension[0]) V_CopyN(defaultExtension, pattern + 1, kPatternBytes);
            return true;
        });
        if (!accepted) {
            // Room for the new extension is checked first: a cut name would
            // be a different file.
            if (std::strlen(fullPath) + std::strlen(defaultExtension) + 1 >
                static_cast<size_t>(filedialog::kPathBytes)) {
                refresh();
                return;
            }
            V_ReplaceExtension(fullPath, defaultExtension, filedialog::kPathBytes);
            if (EndsInDotSegment(fullPath)) {
                refresh();
                return;
            }
        }
    }

    // To open, the file must exist. To save, any name that was typed will do, since the file may
    // yet have to be written.
    if (PathIsFile(fullPath) || (!m_bOpenDialog && name[0])) {
        ReportSelected(fullPath);
        return;
    }
    refresh();
}

// Ends the dialog with a result: the path, the active filter's "filterinfo" if it is not empty,
// and the caller's context go out in one message.
void FileOpenDialog::ReportSelected(const char* fullPath) {
    KeyValues* message = new KeyValues("FileSelected", "fullpath", fullPath);
    ComboBox* filters = FilterBox();
    KeyValues* active = filters ? filters->GetActiveItemUserData() : nullptr;
    if (active && active->GetString("filterinfo", "")[0])
        message->SetString("filterinfo", active->GetString("filterinfo", ""));
    // The context becomes a child of the message and belongs to it from then on. Clearing the
    // pointer keeps the destructor from destroying it as well.
    if (m_pContext) {
        message->AppendChild(m_pContext);
        m_pContext = nullptr;
    }
    PostActionMessage(message);
    CloseModal();
}

void FileOpenDialog::OnFolderUp() {
    GoToParentFolder();
    OnOpen();
}

void FileOpenDialog::OnItemSelected() {
    ListPanel* list = FileList();
    FileCompletionEdit* field = FileNameField();
    if (!list || !field) return;
    // Only a single selected row puts its name in the field. With none or several selected the
    // field is emptied, as it can hold just one name.
    KeyValues* data = list->GetSelectedCount() == 1 ? list->ItemData(list->GetSelectedItemID(0)) : nullptr;
    field->SetText(data ? data->GetString("text", "") : "");
    ScheduleLayout();
}

void FileOpenDialog::OnListItemSelected() { OnItemSelected(); }

void FileOpenDialog::OnTextChanged(KeyValues* message) {
    if (!message) return;
    // Compared with the children, never followed.
    void* sender = message->GetPtr("panel", nullptr);
    FileCompletionEdit* field = FileNameField();
    // The name is cleared before OnOpen, which then sees an empty name and simply moves to the
    // chosen folder. A name left in the field could be found there and reported as the user's
    // choice.
    if (sender && sender == FolderBox()) {
        if (field) {
            field->HideCompletions();
            field->SetText("");
        }
        OnOpen();
    } else if (sender && sender == field) {
        PopulateFileNameCompletion();
    } else if (sender && sender == FilterBox()) {
        // The folder is unchanged, so only the file list is rebuilt with the new patterns. The
        // menu is hidden because its names came from the old list.
        if (field) field->HideCompletions();
        PopulateFileList();
    }
}

// ---- Completion -------------------------------------------------------------------------

void FileOpenDialog::PopulateFileNameCompletion() {
    FileCompletionEdit* field = FileNameField();
    ListPanel* list = FileList();
    if (!field || !list) return;
    char16_t typed[FileCompletionEdit::kItemTextBytes / sizeof(char16_t)] = {};
    field->GetText(typed, static_cast<int32_t>(sizeof(typed)));
    // Emptied before matching, so the count tested below covers only the names that match the
    // present text.
    field->ClearCompletions();
    if (typed[0]) {
        const int32_t rows = list->GetItemCount();
        for (int32_t row = 0; row < rows; ++row) {
            // Candidates come from the rows already in the list, folders included, and not from a
            // new search; the active filter therefore limits them too.
            KeyValues* data = list->ItemData(list->GetItemIDAtRow(row));
            const char* name = data ? data->GetString("text", "") : "";
            int32_t i = 0;
            // Stops at the first difference or at the end of either text. If typed is used up by
            // then, it is a prefix of the name: "ma" matches "Maps", and a name typed in full
            // still matches itself. The name's bytes are widened as in WidenBytes, and only the
            // letters a to z are folded.
            while (typed[i] && name[i] &&
                   UpperAscii(typed[i]) ==
                       UpperAscii(static_cast<char16_t>(static_cast<unsigned char>(name[i]))))
                ++i;
            if (!typed[i]) field->AddCompletion(name);
        }
    }
    if (typed[0] && field->CompletionCount() > 0)
        field->OpenCompletions();
    else
        field->HideCompletions();
    // The field's DoLayout places the menu below it and fits its width.
    field->ScheduleLayout();
}

// ---- New folder -----------------------------------------------------------------------------

void FileOpenDialog::ClosePrompt() {
    // Does nothing when no prompt is open. Both handles are cleared at once, so a message that
    // still arrives from the old prompt no longer matches and is ignored.
    if (InputDialog* prompt = NewFolderPrompt()) prompt->MarkForDeletion();
    m_hPrompt = kInvalidToolkitHandle;
    m_hPromptPanel = 0;
}

void FileOpenDialog::RestoreSavedModal() {
    IInputService* input = GetInputService();
    // The handle gives null if the saved panel has been deleted in the meantime, and the modal
    // surface is then left alone. It is cleared in either case, so a second call changes nothing.
    if (Panel* saved = FromToolkitHandle(m_hSavedModal); input && saved) input->SetAppModalSurface(saved->GetHandle());
    m_hSavedModal = kInvalidToolkitHandle;
}

void FileOpenDialog::OnNewFolder() {
    // Closes a prompt that is still open, so the dialog keeps track of one at a time.
    ClosePrompt();
    auto* prompt = new InputDialog(this, "#FileOpenDialog_NewFolder_InputTitle", "#FileOpenDialog_NewFolderPrompt",
                                   "#FileOpenDialog_NewFolder_DefaultName");
    IInputService* input = GetInputService();
    // Read before DoModal makes the prompt modal; afterwards the surface to return to could no
    // longer be found here.
    const PanelHandle modal = input ? input->GetAppModalSurface() : 0;
    m_hSavedModal = modal ? ToolkitHandleOf(modal) : kInvalidToolkitHandle;
    prompt->UseSmallCaption(true);
    prompt->SetMultiline(false);
    prompt->AddActionTarget(this);
    // Kept in two forms: the toolkit handle leads back to the panel for ClosePrompt, and the plain
    // panel handle is compared with the sender of a message.
    m_hPrompt = ToolkitHandleOf(prompt->GetHandle());
    m_hPromptPanel = prompt->GetHandle();
    prompt->DoModal(new KeyValues("NewFolder"));
}

void FileOpenDialog::OnInputCanceled() {
    // The test for zero comes first, because a message without a sender would otherwise match the
    // cleared handle.
    if (!m_hPromptPanel || m_hMessageSender != m_hPromptPanel) return;
    m_hPrompt = kInvalidToolkitHandle;
    m_hPromptPanel = 0;
    RestoreSavedModal();
}

void FileOpenDialog::OnInputCompleted(KeyValues* message) {
    // Only the dialog's own open prompt names a new folder.
    if (!message || !m_hPromptPanel || m_hMessageSender != m_hPromptPanel) return;
    ClosePrompt();
    RestoreSavedModal();
    char name[filedialog::kNameBytes];
    // A name that is too long or has more than one component creates nothing. OnOpen runs in
    // either case and works from the folder box and the name field as usual.
    if (CopyFits(name, filedialog::kNameBytes, message->GetString("text", "")) && IsSingleComponent(name))
        CreateFolder(name);
    OnOpen();
}

bool FileOpenDialog::CreateFolder(const char* name) {
    IFileSystem* files = GetFileService();
    if (!files || !IsSingleComponent(name)) return false;
    // Makes sure the folder in the box is usable before it is read. The root check below still
    // matters, since the last good folder may lie on a drive that is no longer listed.
    ValidateFolder();
    char folder[filedialog::kPathBytes];
    FolderText(folder, filedialog::kPathBytes);
    if (!InsideDriveRoots(folder)) return false;
    // The first round tries the plain name and later ones add a number: if "New" and "New2" are
    // taken, the third round tries "New3". When all suffixes up to kLastFolderSuffix are used,
    // nothing is created and the result is false.
    for (int32_t suffix = 1; suffix <= kLastFolderSuffix; ++suffix) {
        char candidate[filedialog::kNameBytes];
        if (suffix == 1) {
            V_CopyN(candidate, name, filedialog::kNameBytes);
        } else if (V_FormatN(candidate, filedialog::kNameBytes, "%s%d", name, static_cast<int>(suffix)) >=
                   filedialog::kNameBytes) {
            return false;
        }
        // Resolved only when the whole path fits: a cut path would name
        // another folder.
        if (std::strlen(folder) + std::strlen(candidate) + 2 > static_cast<size_t>(filedialog::kPathBytes))
            return false;
        char path[filedialog::kPathBytes];
        V_MakeAbsolutePath(path, filedialog::kPathBytes, candidate, folder);
        // A file of that name blocks the folder as much as another folder does, so both are
        // checked.
        if (PathIsFile(path) || PathIsFolder(path)) continue;
        // No result is looked at here: true means that a free name was found and the folder was
        // asked for, not that it exists now.
        files->CreateDirHierarchy(path);
        return true;
    }
    return false;
}

}  // namespace tessel
