// The file dialog: row texts, the listing and its column orders, opening
// (folders, "..", typed paths, the save dialog's extension), completion, new
// folders and closing. The listing tests run on the in-memory folder layer
// with chosen sizes and times; the rest on a temporary folder mapped to the
// host's drive "C:\", so the engine file system and the folder layer agree.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "os/directory.h"
#include "os/memorydirectories.h"
#include "support/guiruntime.h"
#include "tessel/combobox.h"
#include "tessel/filecompletionedit.h"
#include "tessel/fileopendialog.h"
#include "tessel/pathtext.h"
#include "tessel/inputdialog.h"
#include "tessel/keycode.h"
#include "tessel/listpanel.h"

namespace {

using tessel::FileOpenDialog;
namespace fd = tessel::filedialog;

// Hears "FileSelected" as the dialog's listener.
class Listener : public tessel::Panel {
public:
    Listener() : Panel(nullptr, "listener") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        auto* m = const_cast<KeyValues*>(message);
        if (std::strcmp(m->GetName(), "FileSelected") == 0) {
            paths.emplace_back(m->GetString("fullpath", ""));
            infos.emplace_back(m->GetString("filterinfo", "<none>"));
            KeyValues* context = m->FindKey("Context");
            contexts.emplace_back(context ? context->GetString("tag", "") : "<none>");
        }
        Panel::OnMessage(message, from);
    }
    std::vector<std::string> paths, infos, contexts;
};

// 1 January 2026 at the given hour and minute, UTC, as a file time.
uint64_t FileTimeAt(int32_t hour, int32_t minute, int32_t day = 2) {
    // Value initialisation zeroes the fields not set here. Day 2 is the default, which is why the
    // expected row texts read "1/02/2026", month before day.
    os::LocalTime t{};
    t.year = 2026;
    t.month = 1;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return os::UtcToFileTime(t);
}

// The fixture owns the dialog through m_dialog, while the engine and listener are members that
// live until the destructor's body has ended. Make builds the dialog, so a test sets the current
// folder and writes its files first, then acts through Open or the dialog's own methods and reads
// back with Folder, Field and Rows.
class FileDialogTest : public ::testing::Test {
protected:
    FileDialogTest() {
        m_engine.surface.SetScreenSize(1024, 768);
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        m_root = std::filesystem::temp_directory_path() / ("qm_filedialog_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_root);
        m_engine.fileSystem.SetRoot(m_root.string());
        // The directory layer is set through a free function and so outlives this object. It
        // points into m_engine, which is why the destructor sets it back to null.
        os::UseDirectoryLayer(m_engine.fileSystem.FolderLayer());
        // A drive root lists no "." entries: an empty one could not be
        // listed at all.
        Write("readme.md");
    }
    // The order matters: the dialog goes while the engine and the folder layer still exist, the
    // deferred deletes finish it, and then the layer is unset and the folder removed. The error
    // code keeps a failed removal from throwing out of a destructor, which would end the whole
    // test run.
    ~FileDialogTest() override {
        if (m_dialog) m_dialog->DeletePanel();
        m_engine.toolkit.RunDeferredDeletes();
        os::UseDirectoryLayer(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Names as the dialog writes them, with "\\" separators.
    static std::string Native(std::string name) {
        // "games\\maps\\one.map" becomes "games/maps/one.map". On hosts where a backslash is an
        // ordinary character, the unchanged text would make one oddly named file instead of nested
        // folders.
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    }
    // Parent folders are made first because an output stream does not create them, so one call can
    // lay out a whole branch. The stream is a temporary, closed at the end of its statement, so
    // the text is on disk before the test goes on.
    void Write(const std::string& name, const std::string& text = "x") {
        const std::filesystem::path path = m_root / Native(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // With a name this makes a folder on disk; the overload without arguments further down asks
    // the dialog for its current folder.
    void Folder(const std::string& name) { std::filesystem::create_directories(m_root / Native(name)); }
    bool OnDisk(const std::string& name) { return std::filesystem::exists(m_root / Native(name)); }

    // m_dialog is overwritten without deleting what it held, so a test that makes several dialogs
    // deletes the previous one first. True makes an open dialog, false a save dialog. The context
    // tree is passed on to the dialog, and the final Deliver handles what construction has posted.
    FileOpenDialog* Make(bool open, KeyValues* context = nullptr) {
        m_dialog = new FileOpenDialog(nullptr, "Files", open, context);
        m_dialog->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog->AddActionTarget(&m_listener);
        Deliver();
        return m_dialog;
    }
    // Handling one message can post another, as when a filter change leads to a new listing, so a
    // single pass may not be enough. The bound of eight rounds ends the loop even if posts stay
    // pending.
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    std::string Folder() {
        char text[fd::kPathBytes];
        m_dialog->GetFolder(text, sizeof(text));
        return text;
    }
    std::string Field() {
        char text[fd::kNameBytes];
        m_dialog->GetFileName(text, sizeof(text));
        return text;
    }
    void Type(const char* name) { m_dialog->FileNameField()->SetText(name); }
    // Calls the handler directly instead of clicking the button, then delivers, so that the
    // listener's vectors and the dialog's folder can be checked as soon as this returns.
    void Open(const char* name) {
        Type(name);
        m_dialog->OnOpen();
        Deliver();
    }
    // The listed names, in row order.
    std::vector<std::string> Rows() {
        // Rows are display positions and change with sorting, while the item data is found by item
        // id, so each row is first turned into its id.
        std::vector<std::string> names;
        tessel::ListPanel* list = m_dialog->FileList();
        for (int32_t row = 0; row < list->GetItemCount(); ++row)
            names.emplace_back(list->ItemData(list->GetItemIDAtRow(row))->GetString("text", ""));
        return names;
    }
    // The name is compared with case, and null means no row has it. Tests use that null to show
    // that a name is not listed.
    KeyValues* Row(const char* name) {
        tessel::ListPanel* list = m_dialog->FileList();
        for (int32_t row = 0; row < list->GetItemCount(); ++row) {
            KeyValues* data = list->ItemData(list->GetItemIDAtRow(row));
            if (std::strcmp(data->GetString("text", ""), name) == 0) return data;
        }
        return nullptr;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    std::filesystem::path m_root;
    Listener m_listener;
    FileOpenDialog* m_dialog = nullptr;
};

// ---- Row texts ----

TEST(FileDialogTextTest, TimeTextKeepsTheTwelveHourClockOfTheListing) {
    // Hours above 12 lose 12 and get "PM", so 13:00 gives "1:00 PM"; hours from 0 to 12 are
    // printed unchanged with "AM". Minutes and days are padded to two digits, hours and months are
    // not.
    struct Case {
        int32_t hour, minute;
        const char* text;
    } const cases[] = {
        {12, 30, "1/02/2026 12:30 AM"},  // noon is printed as it is, with "AM"
        {0, 5, "1/02/2026 0:05 AM"},     // midnight is hour 0
        {13, 0, "1/02/2026 1:00 PM"},
        {23, 59, "1/02/2026 11:59 PM"},
        {9, 7, "1/02/2026 9:07 AM"},
    };
    for (const Case& c : cases) {
        os::LocalTime t{};
        t.year = 2026;
        t.month = 1;
        t.day = 2;
        t.hour = c.hour;
        t.minute = c.minute;
        char text[fd::kTimeTextBytes];
        fd::TimeText(t, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.hour << ":" << c.minute;
    }
}

// The flags are passed as temporary, read-only, archive and still come out as "ART": the order
// belongs to the function, not to the caller.
TEST(FileDialogTextTest, AttributeLettersComeInTheirFixedOrder) {
    char text[fd::kAttributeBytes];
    fd::AttributeLetters(0, text, sizeof(text));
    EXPECT_STREQ(text, "");
    fd::AttributeLetters(os::kAttributeTemporary | os::kAttributeReadOnly | os::kAttributeArchive, text, sizeof(text));
    EXPECT_STREQ(text, "ART");
    // With every bit set, the seven known attributes give their letters and the remaining bits
    // print nothing.
    fd::AttributeLetters(0xFFFFFFFFu, text, sizeof(text));
    EXPECT_STREQ(text, "ACDHRST");
    // Three bytes hold two letters and the terminator.
    char small[3];
    fd::AttributeLetters(0xFFFFFFFFu, small, sizeof(small));
    EXPECT_STREQ(small, "AC") << "cut to the buffer, terminated";
}

TEST(FileDialogTextTest, OnlyOnePathComponentCountsAsAFolderName) {
    // "..." counts as a name although it is made of dots alone; just "." and ".." are refused as
    // dot segments. A colon is refused wherever it stands in these samples, since "c:x" names a
    // drive as well as a file.
    for (const char* good : {"notes", "a.b", "...", "New Folder"}) EXPECT_TRUE(tessel::IsSingleComponent(good)) << good;
    for (const char* bad : {"", ".", "..", "a\\b", "a/b", "C:", "c:x", "\\", "..\\x"})
        EXPECT_FALSE(tessel::IsSingleComponent(bad)) << bad;
}

// ---- Listing and column orders (in-memory folders) ----

class FileListingTest : public FileDialogTest {
protected:
    // The base constructor has already installed the engine's folder layer; the last line here
    // replaces it, so "readme.md" on disk does not appear in these listings. The first time is the
    // creation time and the second the modification time. They are chosen so that sorting by
    // modification gives c, a, b while name and size both give a, b, c, and so that the two
    // folders swap places as well.
    FileListingTest() {
        m_layer.AddFile("C:\\b.txt", 1536, FileTimeAt(9, 0), FileTimeAt(13, 0), os::kAttributeArchive);
        m_layer.AddFile("C:\\a.txt", 500, FileTimeAt(8, 0), FileTimeAt(12, 30),
                        os::kAttributeArchive | os::kAttributeReadOnly);
        m_layer.AddFile("C:\\c.dat", 2000000, FileTimeAt(7, 0), FileTimeAt(0, 5), 0);
        m_layer.AddFolder("C:\\zeta", FileTimeAt(1, 0), FileTimeAt(1, 0));
        m_layer.AddFolder("C:\\alpha", FileTimeAt(2, 0), FileTimeAt(2, 0));
        m_layer.AddFolder("C:\\.hidden");
        os::UseDirectoryLayer(&m_layer);
    }
    // Clicks the header at a display position.
    void SortBy(int32_t column) { m_dialog->FileList()->OnSetSortColumn(column); }

    os::MemoryDirectoryLayer m_layer;
};

TEST_F(FileListingTest, ListsFoldersFirstWithSizeTypeAndTimeTexts) {
    Make(true);
    EXPECT_EQ(Folder(), "C:\\");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "zeta", "a.txt", "b.txt", "c.dat"}))
        << "folders first, \".\" folders left out";

    KeyValues* b = Row("b.txt");
    ASSERT_NE(b, nullptr);
    // Sizes are rounded, not cut: 1536 bytes are 1.5 KB and show as "2 KB", and 2000000 bytes,
    // about 1.9 MB, show as "2 MB". The exact number stays in "filesizeint".
    EXPECT_STREQ(b->GetString("filesize"), "2 KB");
    EXPECT_EQ(b->GetInt("filesizeint"), 1536);
    EXPECT_STREQ(b->GetString("modified"), "1/02/2026 1:00 PM");
    EXPECT_STREQ(b->GetString("created"), "1/02/2026 9:00 AM");
    EXPECT_STREQ(b->GetString("attributes"), "A");
    EXPECT_EQ(b->GetInt("directory"), 0);
    EXPECT_EQ(b->GetInt("image"), 1);
    // A file time has 64 bits and GetInt returns 32, so the row keeps two halves. They are
    // compared as unsigned because a half with its top bit set comes back as a negative integer.
    const uint64_t written = FileTimeAt(13, 0);
    EXPECT_EQ(static_cast<uint32_t>(b->GetInt("modifiedint_low")), static_cast<uint32_t>(written));
    EXPECT_EQ(static_cast<uint32_t>(b->GetInt("modifiedint_high")), static_cast<uint32_t>(written >> 32));

    KeyValues* a = Row("a.txt");
    EXPECT_STREQ(a->GetString("filesize"), "500 bytes");
    EXPECT_STREQ(a->GetString("modified"), "1/02/2026 12:30 AM");
    EXPECT_STREQ(a->GetString("attributes"), "AR");
    EXPECT_STREQ(Row("c.dat")->GetString("filesize"), "2 MB");
    EXPECT_STREQ(Row("c.dat")->GetString("modified"), "1/02/2026 0:05 AM");

    KeyValues* folder = Row("alpha");
    EXPECT_EQ(folder->GetInt("directory"), 1);
    EXPECT_STREQ(folder->GetString("filesize"), "");
    // The row holds the localisation token itself, not its translated text.
    EXPECT_STREQ(folder->GetString("type"), "#FileOpenDialog_FileType_Folder");
    EXPECT_STREQ(folder->GetString("attributes"), "D");
    // A folder has separate images for its normal and selected state, and both differ from the
    // image 1 of a file.
    EXPECT_EQ(folder->GetInt("image"), 2);
    EXPECT_EQ(folder->GetInt("imageSelected"), 3);
}

// Folders compare as the smaller in every column, and a descending sort is
// the ascending one reversed: they lead an ascending list and close a
// descending one. A click on the sorted column turns the direction; a click
// on another column keeps it.
TEST_F(FileListingTest, FoldersLeadAnAscendingSortAndCloseADescendingOne) {
    Make(true);
    // The clicks build on one another: the sort column and direction left by one row are the
    // starting point of the next, so the rows cannot be reordered or removed singly. The dialog
    // starts sorted by name, ascending. In the first "modified" row, c.dat at 0:05 is older than
    // zeta at 1:00 and still comes after it, because folders lead before times are compared.
    const struct {
        int32_t column;
        const char* what;
        std::vector<std::string> rows;
    } clicks[] = {
        // Folders are all size 0 and fall back to their names.
        {1, "size, ascending", {"alpha", "zeta", "a.txt", "b.txt", "c.dat"}},
        {1, "size, descending", {"c.dat", "b.txt", "a.txt", "zeta", "alpha"}},
        {0, "name, descending still", {"c.dat", "b.txt", "a.txt", "zeta", "alpha"}},
        {0, "name, ascending", {"alpha", "zeta", "a.txt", "b.txt", "c.dat"}},
        {3, "modified, ascending", {"zeta", "alpha", "c.dat", "a.txt", "b.txt"}},
        {3, "modified, descending", {"b.txt", "a.txt", "c.dat", "alpha", "zeta"}},
        {1, "size, descending still", {"c.dat", "b.txt", "a.txt", "zeta", "alpha"}},
    };
    for (const auto& click : clicks) {
        SortBy(click.column);
        EXPECT_EQ(Rows(), click.rows) << click.what;
    }
}

TEST_F(FileListingTest, NumberedNamesSortByNumberAheadOfOtherNames) {
    // Compared as text, "10.log" would come before "9.log"; compared as numbers the order is -3,
    // 2, 2, 9, 10. The tie between "02.log" and "2.log" goes to the name, where "0" comes before
    // "2". "abc.log" has no number and goes last.
    for (const char* name : {"C:\\10.log", "C:\\9.log", "C:\\abc.log", "C:\\02.log", "C:\\2.log", "C:\\-3.log"})
        m_layer.AddFile(name, 1);
    Make(true);
    m_dialog->AddFilter("*.log", "Logs", true);
    // The listing was built in Make, before the filter existed, so it is rebuilt here. The pattern
    // removes the .txt and .dat files but leaves the folders in place.
    m_dialog->PopulateFileList();
    // Equal numbers ("02", "2") are told apart by their names.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "zeta", "-3.log", "02.log", "2.log", "9.log", "10.log",
                                                "abc.log"}));
}

TEST_F(FileListingTest, FilterPatternsAndAFilterChangeRebuildTheListing) {
    Make(true);
    m_dialog->AddFilter("*.txt", "Text", true);
    // Patterns are separated by semicolons and matched without regard to case, so "*.TXT" finds
    // a.txt. The false leaves the first filter chosen, which is why c.dat is missing until item 1
    // is activated.
    m_dialog->AddFilter("*.dat;*.TXT", "Both", false, "both");
    m_dialog->PopulateFileList();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "zeta", "a.txt", "b.txt"}));
    // Choosing another filter reaches the dialog as the box's "TextChanged".
    m_dialog->FilterBox()->ActivateItem(1);
    Deliver();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "zeta", "a.txt", "b.txt", "c.dat"}));
}

TEST_F(FileListingTest, NamesThatAreNoSingleComponentAreNeverListed) {
    // A layer may hand back anything; such names would lead out of the folder.
    m_layer.AddFolder("C:\\..x");
    Make(true);
    for (const std::string& name : Rows()) EXPECT_TRUE(tessel::IsSingleComponent(name.c_str())) << name;
    EXPECT_EQ(Row("..x"), nullptr) << "folders beginning with '.' are left out";
}

TEST_F(FileListingTest, AFolderThatCannotBeListedGivesWayToTheLastGoodOne) {
    Make(true);
    m_dialog->SetStartFolder("C:\\alpha\\");  // empty, but it lists "." and ".."
    // This successful listing makes alpha the last good folder. The failures that follow do not
    // change it, so they fall back to alpha and not to the root where the dialog began.
    EXPECT_EQ(Folder(), "C:\\alpha\\");
    m_dialog->SetStartFolder("C:\\omega\\");  // missing
    EXPECT_EQ(Folder(), "C:\\alpha\\");
    m_dialog->SetStartFolder("D:\\");  // no such drive
    EXPECT_EQ(Folder(), "C:\\alpha\\");
    // zeta exists and the first ".." leads back to the root; it is the second one that has nowhere
    // to go. The path is refused as a whole, not stopped at the root.
    m_dialog->SetStartFolder("C:\\zeta\\..\\..\\");  // above the root
    EXPECT_EQ(Folder(), "C:\\alpha\\");
    EXPECT_STREQ(m_dialog->LastGoodFolder(), "C:\\alpha\\");
}

// ---- Opening (a folder on disk mapped to "C:\") ----

TEST_F(FileDialogTest, DotDotMovesUpAndClearsTheFieldButStaysAtTheRoot) {
    Write("games\\maps\\one.map");
    // Set before Make, because a new dialog starts in the file system's current folder.
    m_engine.fileSystem.SetCurrentDirectory("C:\\games\\maps\\");
    Make(true);
    EXPECT_EQ(Folder(), "C:\\games\\maps\\");
    Open("..");
    EXPECT_EQ(Folder(), "C:\\games\\");
    EXPECT_EQ(Field(), "");
    // A trailing separator changes nothing: "..\\" moves up just as ".." does.
    Open("..\\");
    EXPECT_EQ(Folder(), "C:\\");
    Open("..");
    EXPECT_EQ(Folder(), "C:\\");
    EXPECT_EQ(Field(), "");
    m_dialog->OnFolderUp();
    EXPECT_EQ(Folder(), "C:\\");
    EXPECT_TRUE(m_listener.paths.empty());
}

TEST_F(FileDialogTest, AFolderNameEntersItAndAMissingFolderOnlyRefreshes) {
    Write("docs\\old\\a.txt");
    Write("docs\\b.txt");
    Make(true);
    Open("docs");
    EXPECT_EQ(Folder(), "C:\\docs\\");
    EXPECT_EQ(Field(), "");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"old", "b.txt"}));

    // Written after the folder was listed, so its appearance below proves that the failed open
    // rebuilt the list.
    Write("docs\\late.txt");
    Open("nothing\\");
    EXPECT_EQ(Folder(), "C:\\docs\\");
    EXPECT_EQ(Field(), "nothing\\") << "a refresh keeps what was typed";
    EXPECT_EQ(Rows(), (std::vector<std::string>{"old", "b.txt", "late.txt"}));
    Open("missing.txt");
    EXPECT_TRUE(m_listener.paths.empty()) << "an open dialog reports only existing files";

    Open("C:\\docs\\old");  // absolute, taken as typed
    EXPECT_EQ(Folder(), "C:\\docs\\old\\");
}

TEST_F(FileDialogTest, TypedPathsNeverLeaveTheDrive) {
    Write("top\\a.txt");
    Write("b.txt");
    m_engine.fileSystem.SetCurrentDirectory("C:\\top\\");
    Make(true);
    // From C:\top the first ".." reaches the root and the second would pass it. Were the extra
    // steps dropped instead of refused, the name would resolve to C:\b.txt, which exists, and the
    // listener would have a path.
    Open("..\\..\\..\\b.txt");
    EXPECT_TRUE(m_listener.paths.empty()) << "a relative name cannot climb above the root";
    EXPECT_EQ(Folder(), "C:\\top\\");
    Open("Q:\\");
    EXPECT_EQ(Folder(), "C:\\top\\") << "the layer knows no other drive";
    // One ".." stays inside the drive and is accepted, and the reported path has it resolved.
    Open("..\\b.txt");
    ASSERT_EQ(m_listener.paths.size(), 1u);
    EXPECT_EQ(m_listener.paths[0], "C:\\b.txt");
}

TEST_F(FileDialogTest, OpeningAnExistingFileReportsItWithTheFilterInfoAndTheContext) {
    Write("save1.sav");
    // The dialog takes this tree and sends it along as the message's "Context" sub-key, where the
    // listener reads "tag". Afterwards the dialog holds none, and the test does not free it
    // either.
    KeyValues* context = new KeyValues("Context", "tag", "load");
    Make(true, context);
    m_dialog->AddFilter("*.sav", "Saves", true, "saves");
    Open("save1.sav");
    ASSERT_EQ(m_listener.paths.size(), 1u);
    EXPECT_EQ(m_listener.paths[0], "C:\\save1.sav");
    EXPECT_EQ(m_listener.infos[0], "saves");
    EXPECT_EQ(m_listener.contexts[0], "load");
    EXPECT_EQ(m_dialog->Context(), nullptr) << "handed over";
}

TEST_F(FileDialogTest, ASaveDialogAddsTheFiltersExtensionWhenTheNameLacksIt) {
    // "*" and "*.*" name no extension, so the typed name stays as it is. An extension that matches
    // one of the patterns is kept in the case it was typed in; another one is replaced, so
    // "notes.doc" under "*.txt" becomes "notes.txt".
    struct Case {
        const char* filter;
        const char* typed;
        const char* path;
    } const cases[] = {
        {"*.txt", "notes", "C:\\notes.txt"},
        {"*", "notes", "C:\\notes"},
        {"*.*", "notes", "C:\\notes"},
        {"*.txt", "notes.TXT", "C:\\notes.TXT"},
        {"*.txt;*.md", "notes.md", "C:\\notes.md"},
        {"*.txt", "notes.doc", "C:\\notes.txt"},
    };
    for (const Case& c : cases) {
        // The listener outlives the dialogs of this loop, so paths from an earlier round would
        // upset the count. The other two vectors are left to grow and are not read here.
        m_listener.paths.clear();
        Make(false);
        m_dialog->AddFilter(c.filter, "Files", true);
        Open(c.typed);
        ASSERT_EQ(m_listener.paths.size(), 1u) << c.filter << " " << c.typed;
        EXPECT_EQ(m_listener.paths[0], c.path) << c.filter << " " << c.typed;
        m_dialog->DeletePanel();
        // Cleared so that the fixture's destructor does not delete the same dialog again.
        m_dialog = nullptr;
    }
}

// A run of dots loses its last dot to the new extension; what is left is a
// dot segment, a folder and not a name to save to.
TEST_F(FileDialogTest, ASaveDialogNeverReportsADotSegmentLeftByTheExtension) {
    // The folder exists, so "docs\\..." is refused for its dots and not for a missing parent.
    Folder("docs");
    for (const char* typed : {"...", "docs\\..."}) {
        m_listener.paths.clear();
        Make(false);
        m_dialog->AddFilter("*.txt", "Text", true);
        Open(typed);
        // The text after the check is evaluated just when the check fails, that is, when there is
        // an entry. Otherwise paths[0] would index an empty vector.
        EXPECT_TRUE(m_listener.paths.empty()) << typed << " reported " << m_listener.paths[0];
        EXPECT_EQ(Folder(), "C:\\") << typed;
        EXPECT_EQ(Field(), typed) << "a refresh keeps what was typed";
        m_dialog->DeletePanel();
        m_dialog = nullptr;
    }
}

TEST_F(FileDialogTest, ASaveDialogWithAnEmptyNameReportsNothing) {
    Make(false);
    Open("");
    EXPECT_TRUE(m_listener.paths.empty());
    EXPECT_EQ(Folder(), "C:\\");
}

// ---- Choosing from the list ----

TEST_F(FileDialogTest, ASingleSelectedRowFillsTheField) {
    Write("a.txt");
    Write("b.txt");
    Make(true);
    tessel::ListPanel* list = m_dialog->FileList();
    // Rows sort by name, so row 1 is "b.txt", ahead of the fixture's "readme.md". The selection is
    // set in code and the handler called by hand.
    list->SelectOnly(list->GetItemIDAtRow(1));
    m_dialog->OnItemSelected();
    EXPECT_EQ(Field(), "b.txt");
    // Two selected rows give no single name, so the field is emptied instead of keeping "b.txt".
    list->AddToSelection(list->GetItemIDAtRow(0));
    m_dialog->OnListItemSelected();
    EXPECT_EQ(Field(), "");
}

// ---- Completion ----

TEST_F(FileDialogTest, TypedTextOffersTheListedNamesItBegins) {
    for (const char* name : {"notes.txt", "North.txt", "nova.txt", "other.txt"}) Write(name);
    Folder("nothing");
    Make(true);
    tessel::FileCompletionEdit* field = m_dialog->FileNameField();
    // "NO" matches notes.txt, North.txt, nova.txt and the folder "nothing": case is ignored and
    // folders are offered too.
    Type("NO");
    m_dialog->PopulateFileNameCompletion();
    EXPECT_EQ(field->CompletionCount(), 4);
    EXPECT_TRUE(field->CompletionsShown());

    // "nothing" contains "oth" but does not begin with it, so other.txt is the one match.
    Type("oth");
    m_dialog->PopulateFileNameCompletion();
    ASSERT_EQ(field->CompletionCount(), 1);
    char16_t text[40] = {};
    // The size is passed in bytes, as sizeof gives it, not as the 40 characters of the buffer.
    field->GetCompletionMenu()->GetItemText(field->GetCompletionMenu()->GetItemIdAtRow(0), text, sizeof(text));
    EXPECT_EQ(std::u16string(text), u"other.txt");

    Type("zz");
    m_dialog->PopulateFileNameCompletion();
    EXPECT_EQ(field->CompletionCount(), 0);
    EXPECT_FALSE(field->CompletionsShown());
    // An empty text begins every name, yet it must not open the menu.
    Type("");
    m_dialog->PopulateFileNameCompletion();
    EXPECT_FALSE(field->CompletionsShown());
}

TEST_F(FileDialogTest, AtMostSixCompletionsShowAndTheArrowKeysWalkThem) {
    for (int32_t i = 0; i < 9; ++i) Write("file" + std::to_string(i) + ".txt");
    Make(true);
    m_dialog->SetShown(true);
    tessel::FileCompletionEdit* field = m_dialog->FileNameField();
    Type("file");
    m_dialog->PopulateFileNameCompletion();
    tessel::FileCompletionMenu* menu = field->GetCompletionMenu();
    ASSERT_EQ(menu->GetItemCount(), 9);
    // The menu holds all nine names; the limit applies to the rows on view, which are read after a
    // layout.
    menu->DoLayout();
    EXPECT_EQ(menu->GetVisibleRowCount(), tessel::FileCompletionEdit::kVisibleCompletions);

    field->HandleKeyCodeTyped(tessel::KEY_DOWN);
    Deliver();
    EXPECT_EQ(menu->HighlightedItemId(), menu->GetItemIdAtRow(0));
    // "file0.txt" begins just one listed name. Filling the field must therefore not rebuild the
    // completions, or the menu would shrink to one item and row 8 below would be gone.
    EXPECT_EQ(Field(), "file0.txt") << "a highlighted item fills the field";
    field->HandleKeyCodeTyped(tessel::KEY_UP);
    Deliver();
    EXPECT_EQ(menu->HighlightedItemId(), menu->GetItemIdAtRow(8)) << "up from the first wraps to the last";
    field->HandleKeyCodeTyped(tessel::KEY_DOWN);
    Deliver();
    EXPECT_EQ(menu->HighlightedItemId(), menu->GetItemIdAtRow(0)) << "down from the last wraps to the first";
    field->HandleKeyCodeTyped(tessel::KEY_ESCAPE);
    EXPECT_FALSE(field->CompletionsShown());
}

TEST_F(FileDialogTest, TheFieldsSetTextReportsOnlyAChange) {
    Write("notes.txt");
    Make(true);
    tessel::FileCompletionEdit* field = m_dialog->FileNameField();
    field->OnSetText(u"no");
    Deliver();  // "TextChanged" from the field asks for completions
    EXPECT_EQ(field->CompletionCount(), 1);
    // Sets the count back to 0, so that a second report for the same text would show as a count of
    // 1.
    field->ClearCompletions();
    field->OnSetText(u"no");
    Deliver();
    EXPECT_EQ(field->CompletionCount(), 0) << "the same text changes nothing";
}

// ---- New folder ----

TEST_F(FileDialogTest, ANewFolderOverAnExistingNameTakesTheNextFreeNumber) {
    Folder("New");
    Make(true);
    // Answers the prompt as its own OK would, with a message posted from the prompt. Running the
    // deferred deletes afterwards clears the answered prompt away before the next one opens. A
    // failed ASSERT in here leaves the lambda, not the test.
    auto answer = [this](const char* text) {
        m_dialog->OnNewFolder();
        tessel::InputDialog* prompt = m_dialog->NewFolderPrompt();
        ASSERT_NE(prompt, nullptr);
        prompt->PostActionMessage(new KeyValues("InputCompleted", "text", text));
        Deliver();
        m_engine.toolkit.RunDeferredDeletes();
    };
    // Numbering starts at 2: "New" is taken, so "New2" is made, and the same answer then finds
    // both taken and gets "New3". A free name is used without a number.
    answer("New");
    EXPECT_TRUE(OnDisk("New2"));
    answer("New");
    EXPECT_TRUE(OnDisk("New3"));
    answer("Fresh");
    EXPECT_TRUE(OnDisk("Fresh"));
    EXPECT_EQ(m_dialog->NewFolderPrompt(), nullptr);
}

TEST_F(FileDialogTest, NewFolderNamesComeOnlyFromTheOpenPromptAndAsOneComponent) {
    Folder("sub");
    m_engine.fileSystem.SetCurrentDirectory("C:\\sub\\");
    Make(true);
    // From another panel: nothing.
    Listener stranger;
    // No prompt is open at this point and the sender is an unrelated panel, so a well-formed name
    // creates nothing.
    stranger.PostMessage(m_dialog, new KeyValues("InputCompleted", "text", "Stranger"));
    Deliver();
    EXPECT_FALSE(OnDisk("sub\\Stranger"));

    for (const char* bad : {"..", ".", "a\\b", "..\\up", "C:x", ""}) {
        // These answers do come from the open prompt, so the name alone is the reason for refusing
        // them. An answer ends the prompt, hence a new one in each round.
        m_dialog->OnNewFolder();
        m_dialog->NewFolderPrompt()->PostActionMessage(new KeyValues("InputCompleted", "text", bad));
        Deliver();
        m_engine.toolkit.RunDeferredDeletes();
    }
    // The engine file system lists the folders it was asked to create. Empty means no creation was
    // even tried; "sub" is not in it because the fixture made it directly on disk.
    EXPECT_TRUE(m_engine.fileSystem.CreatedHierarchies().empty());

    // A cancelled prompt answers no more.
    m_dialog->OnNewFolder();
    tessel::InputDialog* prompt = m_dialog->NewFolderPrompt();
    prompt->PostActionMessage(new KeyValues("InputCanceled"));
    // Both answers are queued before either is delivered. The dialog has to drop the prompt while
    // handling the cancellation, or "Late" would be accepted in the same delivery.
    prompt->PostActionMessage(new KeyValues("InputCompleted", "text", "Late"));
    Deliver();
    EXPECT_FALSE(OnDisk("sub\\Late"));
    EXPECT_EQ(Folder(), "C:\\sub\\");
}

TEST_F(FileDialogTest, TheNewFolderPromptGivesModalityBackWhenAnswered) {
    Make(true);
    m_dialog->RunModal(0);
    const tessel::PanelHandle dialog = m_dialog->GetHandle();
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), dialog);
    m_dialog->OnNewFolder();
    EXPECT_NE(m_engine.input.GetAppModalSurface(), dialog) << "the prompt runs modally";
    m_dialog->NewFolderPrompt()->PostActionMessage(new KeyValues("InputCanceled"));
    Deliver();
    // Modality returns to the dialog and is not simply released, since the dialog is still open
    // and was modal before the prompt.
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), dialog);
}

// ---- Closing ----

TEST_F(FileDialogTest, ClosingEmptiesTheFieldAndReleasesModality) {
    Write("notes.txt");
    Make(true);
    m_dialog->RunModal(0);
    Type("no");
    // Opens the completion menu first, so that the check after closing has something to hide.
    m_dialog->PopulateFileNameCompletion();
    m_dialog->Command("Cancel");
    Deliver();
    EXPECT_EQ(Field(), "");
    EXPECT_FALSE(m_dialog->FileNameField()->CompletionsShown());
    EXPECT_NE(m_engine.input.GetAppModalSurface(), m_dialog->GetHandle());
    EXPECT_FALSE(m_dialog->IsShown());
}

TEST_F(FileDialogTest, ChoosingAFileClosesTheDialog) {
    Write("a.txt");
    Make(true);
    m_dialog->RunModal(0);
    Open("a.txt");
    EXPECT_EQ(m_listener.paths.size(), 1u);
    EXPECT_FALSE(m_dialog->IsShown());
    // Handle 0 means that no panel is modal any more.
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), 0);
}

// ---- Construction ----

TEST_F(FileDialogTest, ANewDialogShowsItsControlsWhereTheLayoutPinsThem) {
    Make(false);
    EXPECT_EQ(m_dialog->GetWidth(), 600);
    EXPECT_EQ(m_dialog->GetHeight(), 384);
    // The rectangles are read after a layout at the 600 by 384 size checked above; the right-hand
    // controls are pinned from that width, so FileList ends at 10 + 580 = 590, ten short of the
    // edge.
    m_dialog->DoLayout();
    struct Case {
        const char* name;
        int32_t x, y, wide, tall;
    } const cases[] = {
        {"FullPathEdit", 67, 32, 463, 24}, {"FolderUpButton", 536, 32, 24, 24},
        {"NewFolderButton", 566, 32, 24, 24}, {"FileList", 10, 60, 580, 254},
        {"OpenButton", 510, 318, 74, 24},  {"CancelButton", 510, 348, 74, 24},
        {"FileTypeCombo", 84, 348, 412, 24}, {"FileTypeLabel", 10, 348, 72, 24},
    };
    for (const Case& c : cases) {
        tessel::Panel* child = m_dialog->LookupChild(c.name);
        ASSERT_NE(child, nullptr) << c.name;
        int32_t x, y, w, t;
        child->GetRect(x, y, w, t);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(w, c.wide) << c.name;
        EXPECT_EQ(t, c.tall) << c.name;
    }
    char text[64];
    // The lookup cannot be null here, because the loop above would have ended the test. The cast
    // itself is unchecked and relies on the button being a label.
    static_cast<tessel::Label*>(m_dialog->LookupChild("OpenButton"))->GetText(text, sizeof(text));
    EXPECT_STRNE(text, "");
    tessel::ListPanel* list = m_dialog->FileList();
    EXPECT_EQ(list->GetColumnCount(), 6);
    EXPECT_FALSE(list->IsColumnShown(4));
    EXPECT_FALSE(list->IsColumnShown(5));
    EXPECT_EQ(list->ColumnAlignment(1), 5);
}

TEST_F(FileDialogTest, TheFolderBoxListsTheDriveAndTheFoldersDownToTheCurrentOne) {
    Folder("games\\maps");
    Write("games\\maps\\m.map");
    m_engine.fileSystem.SetCurrentDirectory("C:\\games\\maps\\");
    Make(true);
    tessel::ComboBox* box = m_dialog->FolderBox();
    // Item ids are not reused, so the items of the last rebuild are found by
    // trying ids.
    std::vector<std::string> items;
    std::vector<int32_t> ids;
    // An id not in use must yield an empty string, since the buffer is not initialised and its
    // first character decides whether the id counts. The range has to cover the ids used up by
    // earlier rebuilds of the box.
    for (int32_t id = 0; id < 64; ++id) {
        char text[64];
        box->GetItemText(id, text, sizeof(text));
        if (!text[0]) continue;
        items.emplace_back(text);
        ids.push_back(id);
    }
    EXPECT_EQ(box->GetItemCount(), 3);
    // Items are indented by two spaces for each level below the drive and show the full path, not
    // just the last folder.
    EXPECT_EQ(items, (std::vector<std::string>{"C:\\", "  C:\\games", "    C:\\games\\maps"}));
    // Stops the test before ids[1] could index past the end; that entry is the "C:\games" item.
    ASSERT_EQ(ids.size(), 3u);
    // Choosing one opens it.
    box->ActivateItem(ids[1]);
    Deliver();
    EXPECT_EQ(Folder(), "C:\\games\\");
}

}  // namespace
