// The folder dialog over an in-memory drive: lazy reading, opening along a
// path, selection, folder creation through its own prompt, and modality.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "os/memorydirectories.h"
#include "support/guiruntime.h"
#include "tessel/button.h"
#include "tessel/combobox.h"
#include "tessel/directoryselectdialog.h"
#include "tessel/messagebox.h"
#include "tessel/textentry.h"

namespace {

using tessel::CreateDirectoryDialog;
using tessel::DirectorySelectDialog;
using tessel::Panel;

// Keeps every message it is sent, by name and with its "dir".
class Listener : public Panel {
public:
    Listener() : Panel(nullptr, "listener") {}
    // The cast is there because the accessors are called through a non-const pointer; the message
    // is read and not changed. A message without "dir" records an empty string, so both lists grow
    // by one entry per message.
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        auto* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        dirs.emplace_back(m->GetString("dir", ""));
    }
    // Parallel lists: names[i] and dirs[i] come from the same message, in the order of arrival.
    std::vector<std::string> names, dirs;
};

class DirectoryDialogTest : public ::testing::Test {
protected:
    // The drive is filled and installed as the directory layer before the dialog is constructed,
    // so what the dialog reads comes from memory and not from the real disk.
    void SetUp() override {
        // The tree is picked for its edge cases: a deep chain under a, siblings b and B2 that
        // differ in case, a folder whose sole child starts with a dot, and one that is empty.
        for (const char* folder : {"C:\\a\\b\\c\\d\\e", "C:\\a\\B2", "C:\\a\\.hidden\\inner", "C:\\x\\y\\z",
                                   "C:\\dots\\.only", "C:\\empty"})
            ASSERT_TRUE(drive.AddFolder(folder));
        ASSERT_TRUE(drive.AddFile("C:\\a\\file.txt", 10));
        ASSERT_TRUE(drive.AddFile("C:\\x\\notes", 10));
        os::UseDirectoryLayer(&drive);
        // The record of shown boxes is shared by all tests in the process, so it is reset here;
        // otherwise the ShownCount checks would include boxes of an earlier test.
        tessel::MessageBox::ResetShownRecord();
        // A raw pointer, because an open dialog deletes itself once it is closed. After a close
        // this pointer dangles, and Alive() must be asked instead.
        dialog = new DirectorySelectDialog(nullptr, "Pick");
        dialog->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        dialog->AddListener(&listener);
        // The toolkit handle can still be looked up after the panel has died, when it resolves to
        // null. That is how the tests see that the dialog is gone.
        handle = Panel::ToolkitHandleOf(dialog->GetHandle());
    }
    // Pending posts are delivered first, so that a close already under way finishes before Alive()
    // decides whether the dialog still has to be deleted. The directory layer is taken away last,
    // when no dialog is left to read from it.
    void TearDown() override {
        Deliver();
        // Windows still open go before the toolkit does.
        if (Panel* open = Alive()) delete open;
        if (tessel::MessageBox* box = tessel::MessageBox::LastShown()) delete box;
        m_engine.toolkit.RunDeferredDeletes();
        os::UseDirectoryLayer(nullptr);
    }
    // A delivered message may post another one, so delivery is repeated, but for at most four
    // rounds so that an endless chain of posts cannot hang the test. Deferred deletes run last,
    // which is what makes a closed panel really disappear.
    void Deliver() {
        for (int i = 0; i < 4 && m_engine.toolkit.PendingPosts() > 0; ++i) m_engine.toolkit.DeliverDuePosts();
        m_engine.toolkit.RunDeferredDeletes();
    }
    Panel* Alive() { return Panel::FromToolkitHandle(handle); }

    tessel::TreeView* Tree() { return dialog->GetTree(); }
    std::string Text(int32_t node) { return Tree()->GetItemData(node)->GetString("Text", ""); }
    // Keeps the order of the tree, so comparing the result also checks how the folders are sorted.
    std::vector<std::string> ChildTexts(int32_t node) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Tree()->GetNumChildren(node); ++i)
            out.push_back(Text(Tree()->GetChild(node, i)));
        return out;
    }
    // The comparison is exact, case included. Returns -1 when no direct child has that text, which
    // callers must rule out before using the result as a node.
    int32_t ChildNamed(int32_t node, const std::string& text) {
        for (int32_t i = 0; i < Tree()->GetNumChildren(node); ++i)
            if (Text(Tree()->GetChild(node, i)) == text) return Tree()->GetChild(node, i);
        return -1;
    }
    std::string FullPath(int32_t node) {
        char path[512];
        return dialog->GetNodeFullPath(node, path, sizeof path) ? path : "<none>";
    }
    std::string SelectedPath() { return FullPath(Tree()->GetFirstSelectedItem()); }
    // Looks through the dialog's direct children by type, so it needs no name and returns null
    // when no prompt is open. Call it again after a Deliver(), since a closed prompt is deleted
    // there.
    CreateDirectoryDialog* Prompt() {
        for (int32_t i = 0; i < dialog->GetChildCount(); ++i)
            if (auto* prompt = dynamic_cast<CreateDirectoryDialog*>(dialog->GetChild(i))) return prompt;
        return nullptr;
    }
    // Creates a folder named `name` under the selected node, as a user does.
    void CreateThroughPrompt(const char* name) {
        dialog->Command("Create");
        CreateDirectoryDialog* prompt = Prompt();
        // A fatal assertion leaves just this helper. The calling test goes on and then fails on
        // its own checks.
        ASSERT_NE(prompt, nullptr);
        prompt->GetNameEntry()->SetText(name);
        prompt->Command("OK");
        // The prompt's answer reaches the dialog as a message, so the folder is created, or
        // refused, during this delivery and not inside the "OK" command.
        Deliver();
    }

    // The order of these members matters. They are destroyed in reverse, so the listener, itself a
    // panel, goes while the GUI runtime and the engine still exist, and the runtime is built on an
    // engine that is already there.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    os::MemoryDirectoryLayer drive;
    Listener listener;
    DirectorySelectDialog* dialog = nullptr;
    tessel::ToolkitHandle handle = tessel::kInvalidToolkitHandle;
};

TEST_F(DirectoryDialogTest, ReadsOnlyTheFoldersItOpens) {
    dialog->OpenTreeAlongPath("C:/a/b/c", true);
    // Each filled folder is listed once, and each of its subfolders once for
    // the "Expand" test; nothing deeper.
    EXPECT_EQ(drive.SearchesOf("C:\\"), 1);
    EXPECT_EQ(drive.SearchesOf("C:\\a\\"), 2);
    EXPECT_EQ(drive.SearchesOf("C:\\a\\b\\c\\"), 2);
    // Filling c tested d for subfolders, but d itself was never filled, so its child e below is
    // not searched at all.
    EXPECT_EQ(drive.SearchesOf("C:\\a\\b\\c\\d\\"), 1);
    EXPECT_EQ(drive.SearchesOf("C:\\a\\b\\c\\d\\e\\"), 0);
    EXPECT_EQ(drive.SearchesOf("C:\\x\\"), 1);
    EXPECT_EQ(drive.SearchesOf("C:\\x\\y\\"), 0);
    // Each search that was begun has also been closed.
    EXPECT_EQ(drive.OpenSearches(), 0);

    // Opening a folder reads it then; closing throws its subfolders away and
    // opening again reads it again.
    const int32_t x = ChildNamed(Tree()->GetRootItemIndex(), "x");
    ASSERT_NE(x, -1);
    // x does contain y, yet it has no child node before it is opened; at this point the tree knows
    // no more than its "Expand" value.
    EXPECT_EQ(Tree()->GetNumChildren(x), 0);
    Tree()->ExpandItem(x, true);
    EXPECT_EQ(ChildTexts(x), std::vector<std::string>{"y"});
    // The second search is the one that fills x. The same fill tests y, which accounts for its
    // single search.
    EXPECT_EQ(drive.SearchesOf("C:\\x\\"), 2);
    EXPECT_EQ(drive.SearchesOf("C:\\x\\y\\"), 1);
    Tree()->ExpandItem(x, false);
    EXPECT_EQ(Tree()->GetNumChildren(x), 0);
    Tree()->ExpandItem(x, true);
    EXPECT_EQ(drive.SearchesOf("C:\\x\\"), 3);
    EXPECT_EQ(ChildTexts(x), std::vector<std::string>{"y"});
    // Filling shows the wait cursor.
    const std::vector<int32_t>& shapes = m_engine.surface.CursorShapes();
    // Searches the record of shapes and not the current one, since the wait cursor need not still
    // be showing when the filling is over.
    EXPECT_NE(std::find(shapes.begin(), shapes.end(), 5), shapes.end());
}

TEST_F(DirectoryDialogTest, ForwardSlashPathSelectsTheThirdLevelAndSelectReportsIt) {
    dialog->OpenTreeAlongPath("C:/a/b/c", true);
    const int32_t selected = Tree()->GetFirstSelectedItem();
    ASSERT_TRUE(Tree()->IsItemIndexValid(selected));
    EXPECT_EQ(Text(selected), "c");
    EXPECT_EQ(ChildTexts(selected), std::vector<std::string>{"d"});
    // d holds e, so it is marked as openable although its own children have not been read.
    EXPECT_EQ(Tree()->GetItemData(ChildNamed(selected, "d"))->GetInt("Expand"), 1);
    Deliver();  // the tree's "TreeViewItemSelected"
    EXPECT_TRUE(dialog->GetCreateButton()->IsEnabled());

    dialog->Command("Select");
    Deliver();
    // Comparing the whole list proves that exactly one message came, and makes the index into dirs
    // below valid. The reported path has backslashes and a trailing one, although the dialog was
    // opened with forward slashes.
    ASSERT_EQ(listener.names, std::vector<std::string>{"DirectorySelected"});
    EXPECT_EQ(listener.dirs[0], "C:\\a\\b\\c\\");
    EXPECT_EQ(Alive(), nullptr);  // closed and gone
}

TEST_F(DirectoryDialogTest, DescentSkipsWhatItCannotFind) {
    // Traced for the first case: a is found under the drive, "missing" matches nothing and is
    // passed over, and b is then found under a, giving C:\a\b\.
    struct Case {
        const char* path;
        const char* selected;
    } cases[] = {
        {"C:\\a\\missing\\b", "C:\\a\\b\\"},   // later parts are sought under the last match
        {"c:\\A\\B\\", "c:\\a\\b\\"},          // names compare without case; the drive is as given
        {"C:\\a\\.hidden\\inner", "C:\\a\\"},  // dot folders are never in the tree
        {"C:\\a\\..\\x", "C:\\a\\"},           // ".." is no folder of the tree, and x is no child of a
        {"C:\\a\\file.txt", "C:\\a\\"},        // files are not folders
        {"C:\\\\a\\\\\\b2", "C:\\a\\B2\\"},
    };
    // The same dialog is opened anew for each path, so each call must also replace the selection
    // left by the one before.
    for (const Case& c : cases) {
        dialog->OpenTreeAlongPath(c.path, true);
        EXPECT_EQ(SelectedPath(), c.selected) << c.path;
    }
}

TEST_F(DirectoryDialogTest, DotFoldersNeverShowNorCountForExpand) {
    dialog->OpenTreeAlongPath("C:\\a", true);
    const int32_t root = Tree()->GetRootItemIndex();
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"a", "dots", "empty", "x"}));
    // b stands before B2 because the order ignores case; plain byte order would put the capital
    // first. file.txt is absent because files get no node.
    EXPECT_EQ(ChildTexts(ChildNamed(root, "a")), (std::vector<std::string>{"b", "B2"}));
    // The default of -1 tells a missing "Expand" key apart from one that is present with the value
    // 0.
    EXPECT_EQ(Tree()->GetItemData(ChildNamed(root, "dots"))->GetInt("Expand", -1), 0);
    EXPECT_EQ(Tree()->GetItemData(ChildNamed(root, "empty"))->GetInt("Expand", -1), 0);
    EXPECT_EQ(Tree()->GetItemData(ChildNamed(root, "x"))->GetInt("Expand", -1), 1);
    // A node without listed subfolders does not read anything when opened.
    const int32_t searches = drive.Searches();
    // The total number of searches is compared, so a read of any folder, not just of this one,
    // would fail the test.
    Tree()->ExpandItem(ChildNamed(root, "dots"), true);
    EXPECT_EQ(drive.Searches(), searches);
}

TEST_F(DirectoryDialogTest, SelectAndCreateWithoutANodeDoNothing) {
    // With false as the second argument the tree is opened along the path but nothing is selected,
    // the state in which both commands must be ignored.
    dialog->OpenTreeAlongPath("C:\\a", false);
    EXPECT_EQ(Tree()->GetFirstSelectedItem(), -1);
    EXPECT_FALSE(dialog->GetCreateButton()->IsEnabled());
    dialog->Command("Select");
    dialog->Command("Create");
    // Delivered before the checks, because a message still waiting in the queue would let them
    // pass wrongly.
    Deliver();
    EXPECT_TRUE(listener.names.empty());
    EXPECT_EQ(Prompt(), nullptr);
    EXPECT_EQ(Alive(), dialog);  // still open
}

TEST_F(DirectoryDialogTest, EmptyOrUnknownStartFallsBackToDriveC) {
    const std::string tooLong = "C:\\a\\" + std::string(300, 'b');
    for (const std::string& path : {std::string(""), std::string("Q:\\a"), std::string("\\\\server\\share"),
                                    std::string("C:\\empty\\..\\..\\..\\"), tooLong}) {
        dialog->OpenTreeAlongPath(path.c_str(), true);
        EXPECT_STREQ(dialog->CurrentDrive(), "C:\\") << path;
        const int32_t root = Tree()->GetRootItemIndex();
        EXPECT_EQ(Text(root), "C:\\") << path;
        EXPECT_EQ(Tree()->GetItemData(root)->GetName(), std::string("root"));
        EXPECT_EQ(Tree()->GetNumChildren(root), 4) << path;
    }
    // A drive the layer does not offer is never listed.
    EXPECT_EQ(drive.SearchesOf("Q:\\"), 1);
    EXPECT_EQ(drive.SearchesOf("\\"), 1);
}

TEST_F(DirectoryDialogTest, DriveBoxFollowsTheSelection) {
    dialog->OpenTreeAlongPath("C:\\x", false);
    tessel::ComboBox* box = dialog->GetDriveBox();
    ASSERT_EQ(box->GetItemCount(), 1);
    ASSERT_EQ(box->GetActiveItem(), 0);
    EXPECT_STREQ(box->GetActiveItemUserData()->GetString("drive"), "C:\\");
    Deliver();  // the box's own "TextChanged": same drive, tree kept

    // Selecting a node changes the text of the box and of its item to the full path, while the
    // item's "drive" value stays C:\. The drive must therefore be read from the data and not from
    // the text.
    Tree()->AddSelectedItem(ChildNamed(Tree()->GetRootItemIndex(), "x"), true, true);
    Deliver();
    char text[64];
    box->GetText(text, sizeof text);
    EXPECT_STREQ(text, "C:\\x\\");
    box->GetItemText(0, text, sizeof text);
    EXPECT_STREQ(text, "C:\\x\\");
    EXPECT_STREQ(box->GetActiveItemUserData()->GetString("drive"), "C:\\");  // the data stays
    EXPECT_TRUE(dialog->GetCreateButton()->IsEnabled());
    EXPECT_EQ(SelectedPath(), "C:\\x\\");  // not restarted

    // Choosing another drive starts the tree there.
    drive.AddDrive("D:\\");
    ASSERT_TRUE(drive.AddFolder("D:\\music\\rock"));
    KeyValues* data = new KeyValues("drive", "drive", "D:\\");
    const int32_t d = box->AddItem("D:\\", data);
    // The test still owns its tree after AddItem and frees it here.
    data->Destroy();
    box->ActivateItem(d);
    Deliver();
    EXPECT_STREQ(dialog->CurrentDrive(), "D:\\");
    EXPECT_EQ(ChildTexts(Tree()->GetRootItemIndex()), std::vector<std::string>{"music"});
    // Starting on a new drive drops the old selection, and the Create button goes off with it.
    EXPECT_EQ(Tree()->GetFirstSelectedItem(), -1);
    EXPECT_FALSE(dialog->GetCreateButton()->IsEnabled());
}

TEST_F(DirectoryDialogTest, CreatesFoldersAndReportsFailures) {
    dialog->OpenTreeAlongPath("C:\\a", true);
    CreateThroughPrompt("New");
    EXPECT_TRUE(drive.IsFolder("C:\\a\\New"));
    // The new folder appears in the tree and becomes the selected one.
    EXPECT_EQ(SelectedPath(), "C:\\a\\New\\");
    EXPECT_EQ(tessel::MessageBox::ShownCount(), 0);

    // An existing name fails: the box shows, modal over the dialog, and the
    // tree is unchanged.
    dialog->OpenTreeAlongPath("C:\\a", true);
    // Counted before the attempt, to show that a failed creation neither adds nor removes nodes.
    const int32_t nodes = Tree()->GetItemCount();
    CreateThroughPrompt("b");
    ASSERT_EQ(tessel::MessageBox::ShownCount(), 1);
    tessel::MessageBox* box = tessel::MessageBox::LastShown();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->TitleText(), "#tessel_CreateDirectoryFail_Title");
    EXPECT_STREQ(box->MessageText(), "#tessel_CreateDirectoryFail_Info");
    EXPECT_TRUE(box->WasShownModal());
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), box->GetHandle());
    EXPECT_EQ(Tree()->GetItemCount(), nodes);
    box->Command("OK");
    Deliver();
}

TEST_F(DirectoryDialogTest, CreateDirectoryTakesOnlyOneFolderNameFromItsOwnPrompt) {
    dialog->OpenTreeAlongPath("C:\\a", true);
    // Not one component of the selected folder, or a path that would not
    // fit: refused, shown as a failure, nothing asked of the disk.
    const std::string longName(520, 'n');
    int32_t failures = 0;
    // The names cover the empty name, both dot names, either kind of slash, a climb out of the
    // folder, a drive prefix, and 520 characters that would follow the 5 of C:\a\.
    for (const char* name : {"", ".", "..", "b\\c", "..\\..\\up", "d/e", "C:x", longName.c_str()}) {
        CreateThroughPrompt(name);
        // ShownCount adds up since SetUp, so the increment demands exactly one new box for each
        // name.
        EXPECT_EQ(tessel::MessageBox::ShownCount(), ++failures) << name;
        // Deleted in each round, because TearDown deletes no more than the one box that LastShown
        // gives it.
        if (tessel::MessageBox* box = tessel::MessageBox::LastShown()) delete box;
    }
    EXPECT_TRUE(drive.CreateRequests().empty());

    // Another panel's "CreateDirectory", or the prompt's answer a second
    // time, creates nothing.
    Listener other;
    other.AddListener(dialog);
    // The dialog listens to this panel, so the message does arrive, but it carries no "panel"
    // pointer to the dialog's own prompt.
    other.NotifyListeners(new KeyValues("CreateDirectory", "dir", "forged"));
    Deliver();
    dialog->Command("Create");
    CreateDirectoryDialog* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    KeyValues* answer = new KeyValues("CreateDirectory", "dir", "once");
    answer->SetPtr("panel", prompt);
    // Both posts name the real prompt and are queued before it closes. The first is accepted and
    // the second must be ignored, which leaves one request. The clone gives each post a tree of
    // its own.
    dialog->PostMessage(dialog, answer->Clone());
    dialog->PostMessage(dialog, answer);
    prompt->Close();
    Deliver();
    EXPECT_EQ(drive.CreateRequests(), std::vector<std::string>{"C:\\a\\once"});
    EXPECT_FALSE(drive.Exists("C:\\a\\forged"));
}

TEST_F(DirectoryDialogTest, NamePromptLayoutButtonsAndModality) {
    dialog->OpenTreeAlongPath("C:\\a", true);
    tessel::Panel other(nullptr, "other");
    other.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    // Another panel holds modality before the dialog runs, so the test can follow it from other to
    // dialog to prompt and back again.
    m_engine.input.SetAppModalSurface(other.GetHandle());
    dialog->RunModal();
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), dialog->GetHandle());

    dialog->Command("Create");
    CreateDirectoryDialog* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    // The prompt takes modality from the modal dialog and gives it back.
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), prompt->GetHandle());
    EXPECT_FALSE(prompt->IsResizable());
    // Layout is run by hand so that the rectangles can be read without a frame.
    prompt->DoLayout();
    struct Place {
        const char* name;
        int32_t x, y, wide, tall;
        const char* command;
    } places[] = {{"NameEntry", 24, 32, 272, 24, nullptr},
                  {"OKButton", 144, 64, 72, 24, "OK"},
                  {"CancelButton", 226, 64, 72, 24, "Close"}};
    for (const Place& p : places) {
        Panel* child = prompt->LookupChild(p.name);
        ASSERT_NE(child, nullptr) << p.name;
        int32_t x, y, w, t;
        child->GetRect(x, y, w, t);
        EXPECT_EQ((std::vector<int32_t>{x, y, w, t}), (std::vector<int32_t>{p.x, p.y, p.wide, p.tall}))
            << p.name;
        if (p.command) {
            // The button writes its command into the query tree, which the test keeps and destroys
            // itself. The name entry has no command and skips this step.
            KeyValues* query = new KeyValues("GetCommand");
            ASSERT_TRUE(child->QueryValues(query));
            EXPECT_STREQ(query->GetString("command"), p.command) << p.name;
            query->Destroy();
        }
    }
    prompt->Command("Close");
    Deliver();
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), dialog->GetHandle());

    // Closing the dialog gives modality back to the panel that had it.
    dialog->Command("Cancel");
    Deliver();
    EXPECT_EQ(Alive(), nullptr);
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), other.GetHandle());
    // other is a local panel that dies at the end of this test, so it must not be left as the
    // modal surface.
    m_engine.input.ReleaseAppModalSurface();
}

TEST_F(DirectoryDialogTest, LayoutFollowsTheFrameSize) {
    int32_t wide, tall, minWide, minTall;
    dialog->GetDimensions(wide, tall);
    dialog->GetMinimumSize(minWide, minTall);
    EXPECT_EQ((std::vector<int32_t>{wide, tall, minWide, minTall}),
              (std::vector<int32_t>{320, 360, 300, 240}));
    dialog->SetDimensions(400, 500);
    dialog->DoLayout();
    // Worked for a frame of 400 by 500 with margins of 24: the box and tree are 400 - 48 = 352
    // wide, Cancel ends at 304 + 72 = 376, and the button row ends at 452 + 24 = 476. The tree
    // takes the height between, from 64 to 436, which leaves 16 above the buttons.
    struct Place {
        const char* name;
        int32_t x, y, wide, tall;
    } places[] = {{"DriveCombo", 24, 30, 352, 24},
                  {"DirTree", 24, 64, 352, 372},
                  {"CreateButton", 24, 452, 104, 24},
                  {"SelectButton", 228, 452, 72, 24},
                  {"CancelButton", 304, 452, 72, 24}};
    for (const Place& p : places) {
        Panel* child = dialog->LookupChild(p.name);
        ASSERT_NE(child, nullptr) << p.name;
        int32_t x, y, w, t;
        child->GetRect(x, y, w, t);
        EXPECT_EQ((std::vector<int32_t>{x, y, w, t}), (std::vector<int32_t>{p.x, p.y, p.wide, p.tall}))
            << p.name;
    }
}

}  // namespace
