// Every control the toolkit builds, under the host's stock scheme (the
// scheme service's default, as a shipped game's schemes stand behind the
// module's panels): each look-up a control makes while it is built, laid
// out and painted with content that shows its parts (scroll bars, arrows,
// icons, selections, an open cascade) finds its entry. A miss is a part a
// player would see in the toolkit's fallback white.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/fakewebview.h"
#include "host/stockscheme.h"
#include "lattice/keyvalues.h"
#include "lattice/utlvector.h"
#include "os/directory.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/buildgroup.h"
#include "tessel/combobox.h"
#include "tessel/directoryselectdialog.h"
#include "tessel/editablepanel.h"
#include "tessel/fileopendialog.h"
#include "tessel/frame.h"
#include "tessel/html.h"
#include "tessel/label.h"
#include "tessel/listpanel.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/panellistpanel.h"
#include "tessel/richtext.h"
#include "tessel/scrollbar.h"
#include "tessel/sectionedlistpanel.h"
#include "tessel/slider.h"
#include "tessel/textentry.h"
#include "tessel/tooltip.h"
#include "tessel/treeview.h"

namespace {

using tessel::Panel;

// A 1024 x 768 screen with the stock images, a sandbox of files for the
// dialogs, and a root panel on the default scheme.
struct StockWorld {
    StockWorld() {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        m_dir = std::filesystem::temp_directory_path() / ("qm_stock_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir / "maps");
        // The stream is a temporary, so the file is written and closed by the end of the
        // statement.
        std::ofstream(m_dir / "maps" / "anthill.txt") << "hill";
        std::ofstream(m_dir / "readme.txt") << "read me";
        engine.fileSystem.SetRoot(m_dir.string());
        // The sandbox stands in for drive C, so the dialogs see readme.txt and the maps folder at
        // "C:\\".
        engine.fileSystem.SetCurrentDirectory("C:\\");
        // This setting outlives the world unless it is undone, and it refers to a part of the
        // engine; the destructor resets it.
        os::UseDirectoryLayer(engine.fileSystem.FolderLayer());
        EXPECT_TRUE(engine.surface.SetScreenSize(1024, 768));
        EXPECT_TRUE(host::AddStockImages(engine.surface));
        root = new Panel(nullptr, "Root");
        root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        root->SetRect(0, 0, 1024, 768);
        root->SetMouseInputAccepted(true);
    }
    // The order matters. The tooltips' shared popup goes first, then the panels, then the
    // deletions they deferred, all while the engine is alive. The directory layer is let go before
    // the engine, a member, is destroyed after this body.
    ~StockWorld() {
        tessel::Tooltip::ReleaseSharedPopup();
        delete root;
        engine.toolkit.RunDeferredDeletes();
        os::UseDirectoryLayer(nullptr);
        std::error_code ignored;
        // The overload taking an error code does not throw, so a file that cannot be removed does
        // not end the program from a destructor.
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Runs whole frames and delivers the messages each one posts, in at most 8 rounds, so that
    // panels which keep posting cannot stall the test.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine.guiPump.RunFrame(16);
            for (int round = 0; round < 8 && engine.toolkit.PendingPosts() > 0; ++round)
                engine.toolkit.DeliverDuePosts();
        }
    }
    // Joins two records: look-ups the schemes could not answer and texture files the surface could
    // not find. The image prefix tells them apart in a failure message, and an empty list means
    // everything was found.
    std::vector<std::string> Misses() const {
        std::vector<std::string> misses = engine.schemes.Misses().Lines();
        for (const std::string& file : engine.surface.MissingTextureFiles()) misses.push_back("image \"" + file + "\"");
        return misses;
    }

    // Declared before the runtime, which is given a reference to it and so must be destroyed
    // first.
    host::FakeEngine engine;
    qmtest::GuiRuntime gui{engine};
    Panel* root = nullptr;
    std::filesystem::path m_dir;
};

// The caller owns the result and must call Destroy on it; the cases below do so once the control's
// AddItem has returned.
KeyValues* Row(const char* key, const char* text) {
    auto* data = new KeyValues("item");
    data->SetString(key, text);
    return data;
}

// The name appears in failure messages, and its letters alone become the test's name, so two cases
// must not differ only in spaces, digits or punctuation.
struct ControlCase {
    const char* name;
    std::function<void(StockWorld&)> build;
};

const ControlCase kControls[] = {
    {"vertical scroll bar with its arrows and slider",
     [](StockWorld& w) {
         auto* bar = new tessel::ScrollBar(w.root, "Bar", true);
         bar->SetRect(10, 10, 17, 200);
         bar->SetRange(0, 100);
         // A window of 20 in a range of 100 leaves something to scroll, and the value 30 sets the
         // bar away from both ends.
         bar->SetRangeWindow(20);
         bar->SetValue(30);
     }},
    {"combo box, its list open",
     [](StockWorld& w) {
         auto* combo = new tessel::ComboBox(w.root, "Combo", 5, false);
         combo->SetRect(10, 10, 160, 22);
         combo->AddItem("Ants", nullptr);
         combo->AddItem("Termites", nullptr);
         combo->AddItem("Wasps", nullptr);
         combo->ActivateItemByRow(0);
         // One frame runs between filling the box and opening its list, so the list opens from a
         // control that has already been through a frame.
         w.Frames(1);
         combo->ToggleMenu();
     }},
    {"frame with title, window icon and grip",
     [](StockWorld& w) {
         auto* frame = new tessel::Frame(w.root, "Frame");
         frame->SetTitle("Colony", true);
         frame->SetRect(20, 20, 300, 200);
         frame->SetResizable(true);
         frame->Activate();
     }},
    {"file dialog",
     [](StockWorld& w) {
         auto* dialog = new tessel::FileOpenDialog(nullptr, "Open", true);
         // The dialog is made without a parent and then moved under the root, so that it goes away
         // with the world.
         dialog->Reparent(w.root);
         dialog->AddFilter("*.txt", "Text files", true);
         dialog->SetPosition(10, 10);
         dialog->Activate();
     }},
    {"folder dialog",
     [](StockWorld& w) {
         auto* dialog = new tessel::DirectorySelectDialog(nullptr, "Choose a folder");
         dialog->Reparent(w.root);
         dialog->SetPosition(10, 10);
         dialog->SetRect(10, 10, 394, 384);
         // The constructor made this folder in the sandbox, so the tree has a real path to open.
         dialog->OpenTreeAlongPath("C:\\maps\\", true);
         dialog->Activate();
     }},
    {"tree view with a selection",
     [](StockWorld& w) {
         auto* tree = new tessel::TreeView(w.root, "Tree");
         tree->SetRect(10, 10, 200, 80);
         KeyValues* top = Row("Text", "Colony");
         // -1 stands for no parent and makes this the top item. The id returned is what the
         // children and the selection refer to.
         const int32_t parent = tree->AddItem(top, -1);
         top->Destroy();
         for (const char* name : {"Queen", "Workers", "Soldiers", "Nurses", "Foragers", "Builders"}) {
             KeyValues* data = Row("Text", name);
             tree->AddItem(data, parent);
             data->Destroy();
         }
         // The six children only show once their parent is expanded; with it they make seven rows
         // in a height of 80.
         tree->ExpandItem(parent, true);
         tree->AddSelectedItem(parent, true);
     }},
    {"list panel with more rows than show",
     [](StockWorld& w) {
         auto* list = new tessel::ListPanel(w.root, "List");
         list->SetRect(10, 10, 300, 100);
         list->AddColumn(0, "name", "Name", 150, 0);
         list->AddColumn(1, "score", "Score", 100, 0);
         for (int i = 0; i < 20; ++i) {
             KeyValues* data = Row("name", ("Ant " + std::to_string(i)).c_str());
             data->SetInt("score", i * 10);
             list->AddItem(data, 0, false, false);
             data->Destroy();
         }
         // Selection works on item ids and not on rows, so the second row's id is looked up first.
         list->SelectOnly(list->GetItemIDAtRow(1));
     }},
    {"rich text running past its bottom",
     [](StockWorld& w) {
         auto* text = new tessel::RichText(w.root, "Rich");
         text->SetRect(10, 10, 200, 60);
         std::u16string lines;
         // Twenty lines cannot fit in a height of 60, which brings the scroll bar into play.
         for (int i = 0; i < 20; ++i) lines += u"The queen lays another egg.\n";
         text->SetText(lines.c_str());
     }},
    {"multi-line entry running past its bottom",
     [](StockWorld& w) {
         auto* entry = new tessel::TextEntry(w.root, "Entry");
         entry->SetRect(10, 10, 200, 60);
         entry->SetMultiline(true);
         entry->ShowVerticalScrollBar(true);
         std::string lines;
         for (int i = 0; i < 20; ++i) lines += "Dig the tunnel deeper.\n";
         entry->SetText(lines.c_str());
         // With focus the entry is also painted in its focused state.
         entry->RequestFocus(0);
     }},
    {"slider with end captions",
     [](StockWorld& w) {
         auto* slider = new tessel::Slider(w.root, "Slider");
         slider->SetRect(10, 10, 200, 40);
         slider->SetValueRange(0, 100);
         slider->SetEndCaptions("Quiet", "Loud");
         slider->SetCurrentValue(40);
     }},
    {"menu with an open cascade",
     [](StockWorld& w) {
         auto* menu = new tessel::Menu(w.root, "Menu");
         auto* cascade = new tessel::Menu(menu, "Cascade");
         cascade->AddItem("Ants", "ants", w.root);
         cascade->AddItem("Termites", "termites", w.root);
         menu->AddItem("Open", "open", w.root);
         menu->AddSeparator();
         // The id is kept because the item is needed again after the frame below, to arm it and
         // open its submenu.
         const int32_t item = menu->AddCascadingItem("Colony", w.root, cascade);
         menu->SetPosition(10, 10);
         menu->SetShown(true);
         w.Frames(1);
         // The item is armed before its cascade opens, so the later frames paint both the
         // highlighted item and the submenu.
         menu->GetItem(item)->ArmItem();
         menu->GetItem(item)->OpenCascadeMenu();
     }},
    {"HTML view",
     [](StockWorld& w) {
         auto* html = new tessel::HTML(w.root, "Html");
         html->SetRect(10, 10, 300, 200);
         // A page larger than the view: both scroll bars show.
         html->OpenPage("http://colony.example/help", true);
         // The page size is set before the pending load is completed, so the view learns of a 1400
         // by 900 page against its own 300 by 200. Without a web view for this panel the step is
         // skipped.
         if (host::FakeWebView* view = w.engine.surface.WebViewOf(html->GetHandle())) {
             view->SetPageSize("http://colony.example/help", 1400, 900);
             view->LoadPending();
         }
     }},
    {"sectioned list with a header and a selection",
     [](StockWorld& w) {
         auto* list = new tessel::SectionedListPanel(w.root, "Sections");
         list->SetRect(10, 10, 300, 120);
         list->CreateSection(0, "Ants");
         list->AddSectionColumn(0, "name", "Name", 0, 150);
         // Twelve rows and a header in a height of 120 give the list more than it can show at
         // once.
         for (int i = 0; i < 12; ++i) {
             KeyValues* data = Row("name", ("Worker " + std::to_string(i)).c_str());
             list->AddItem(0, data);
             data->Destroy();
         }
         list->SetSelectedItem(1);
     }},
    {"panel list with more rows than show",
     [](StockWorld& w) {
         auto* list = new tessel::PanelListPanel(w.root, "Fields");
         list->SetRect(10, 10, 240, 80);
         for (int i = 0; i < 10; ++i) {
             auto* label = new tessel::Label(list, nullptr, ("Field " + std::to_string(i)).c_str());
             auto* entry = new tessel::TextEntry(list, nullptr);
             // Each row pairs a label with an entry. Ten of them overflow the height of 80.
             list->AddItem(label, entry);
         }
     }},
    {"tooltip shown",
     [](StockWorld& w) {
         auto* owner = new Panel(w.root, "Owner");
         owner->SetRect(100, 100, 200, 100);
         owner->SetMouseInputAccepted(true);
         tessel::Tooltip* tip = owner->GetTooltip();
         tip->SetText("Opens the map");
         tip->SetTooltipDelay(0);
         // The point lies inside the owner, which covers 100 to 300 across and 100 to 200 down.
         // The event is only queued here; the test's own frames handle it, and with a delay of 0
         // the tip can show within them.
         w.engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, 150, 150});
     }},
    {"build-mode window with a label's rows",
     [](StockWorld& w) {
         auto* panel = new tessel::EditablePanel(w.root, "Dialog");
         panel->SetRect(300, 50, 400, 300);
         auto* label = new tessel::Label(panel, "Title", "hello");
         label->SetRect(10, 10, 80, 20);
         panel->EnableBuildMode();
         w.Frames(1);
         // The press and release go straight to the build group, not through the event queue, to
         // select the label so that the window lists its settings.
         panel->BuildGroupOf()->MousePressed(tessel::MOUSE_LEFT, label);
         panel->BuildGroupOf()->MouseReleased(tessel::MOUSE_LEFT, label);
     }},
};

class StockSchemeControls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(StockSchemeControls, FindsEveryEntryItLooksUp) {
    // A new world for each case means that the recorded misses come from this one control.
    StockWorld world;
    GetParam().build(world);
    // Look-ups happen during layout and painting as well as on building, so the misses are read
    // only after these frames.
    world.Frames(3);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print each
    // missing entry.
    EXPECT_EQ(world.Misses(), std::vector<std::string>{}) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Toolkit, StockSchemeControls, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlCase>& info) {
                             std::string name;
                             // Googletest accepts only letters, digits and underscores in these
                             // names, so everything but letters is dropped: "HTML view" becomes
                             // "HTMLview".
                             for (const char* c = info.param.name; *c; ++c)
                                 if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')) name += *c;
                             return name;
                         });

// Each class a layout file can name, made as the factory makes it.
TEST(StockSchemeFactory, EachFactoryControlFindsEveryEntryItLooksUp) {
    CUtlVector<const char*> names;
    CBuildFactoryHelper::ListNames(names);
    // An empty list would let the loop below pass without testing anything.
    ASSERT_GT(names.Count(), 0);
    for (int32_t i = 0; i < names.Count(); ++i) {
        // The factory suite's own name, linked into this program, makes
        // nothing by design.
        if (std::string(names[i]) == "TestEmptyFactory") continue;
        // Adds the class name to any failure in this round, since all the classes share one test.
        SCOPED_TRACE(names[i]);
        StockWorld world;
        Panel* control = CBuildFactoryHelper::CreateControl(names[i]);
        // Stops the whole test here, because the next lines use the pointer; the remaining names
        // are then not tried.
        ASSERT_NE(control, nullptr);
        control->Reparent(world.root);
        control->SetRect(10, 10, 200, 60);
        // Asks for the control to be shown, so that one which starts hidden is painted too.
        control->SetShown(true);
        world.Frames(3);
        EXPECT_EQ(world.Misses(), std::vector<std::string>{});
    }
}

}  // namespace
