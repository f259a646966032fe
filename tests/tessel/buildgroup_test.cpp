// The build group's layout files as an editable panel loads them: where the
// file is looked for, how sections find or make their controls, what a
// second load leaves, and the pins the file gives for later resizes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/button.h"
#include "tessel/editablepanel.h"
#include "tessel/frame.h"
#include "tessel/messagebox.h"

namespace {

using tessel::EditablePanel;
using tessel::Panel;

struct Bounds {
    int32_t x, y, wide, tall;
    bool operator==(const Bounds&) const = default;
};

Bounds BoundsOf(Panel* panel) {
    Bounds b{};
    panel->GetRect(b.x, b.y, b.wide, b.tall);
    return b;
}

// A sandbox the engine's file system serves, with "SKIN" and "GAME" given
// folders of their own.
class LayoutFiles : public ::testing::Test {
protected:
    LayoutFiles() {
        m_dir = std::filesystem::temp_directory_path() / ("qm_layout_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir);
        m_engine.fileSystem.SetRoot(m_dir.string());
        m_engine.fileSystem.SetPathIdFolder("SKIN", "skin");
        m_engine.fileSystem.SetPathIdFolder("GAME", "game");
    }
    ~LayoutFiles() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = m_dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // The layout files the file system was asked to open since query
    // `from`, as "<path id>:<name>" (panels also open their textures).
    std::vector<std::string> LayoutOpensSince(size_t from) const {
        const std::vector<std::string>& all = m_engine.fileSystem.OpenQueries();
        std::vector<std::string> opens;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() > 4 && all[i].compare(all[i].size() - 4, 4, ".res") == 0) opens.push_back(all[i]);
        return opens;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    std::filesystem::path m_dir;
};

// Where the file is read from: under a given path id only; without one,
// under "SKIN" first and then every search path.
TEST_F(LayoutFiles, FileIsLookedForUnderThePathIdElseSkinThenEverywhere) {
    struct Case {
        const char* pathId;
        std::vector<const char*> folders;  // where a copy lies: "", "skin" or "game"
        std::vector<std::string> opens;    // what the file system was asked
        int32_t wide;                      // the copy applied (its folder's number), 50 for none
    };
    const auto widthOf = [](const std::string& folder) { return folder.empty() ? 11 : folder == "skin" ? 12 : 13; };
    const Case cases[] = {
        {nullptr, {""}, {"SKIN:ui/d.res", ":ui/d.res"}, 11},
        {nullptr, {"", "skin"}, {"SKIN:ui/d.res"}, 12},
        {nullptr, {}, {"SKIN:ui/d.res", ":ui/d.res"}, 50},
        {"GAME", {"", "skin", "game"}, {"GAME:ui/d.res"}, 13},
        {"GAME", {"", "skin"}, {"GAME:ui/d.res"}, 50},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_dir / "ui");
        std::filesystem::remove_all(m_dir / "skin");
        std::filesystem::remove_all(m_dir / "game");
        for (const std::string folder : c.folders)
            Write((folder.empty() ? "" : folder + "/") + "ui/d.res",
                  "\"d\" { \"Box\" { \"wide\" \"" + std::to_string(widthOf(folder)) + "\" } }");
        EditablePanel panel(nullptr, "dialog");
        auto* box = new Panel(&panel, "Box");
        box->SetWidth(50);
        const size_t before = m_engine.fileSystem.OpenQueries().size();

        panel.LoadLayoutFile("ui/d.res", c.pathId);

        const std::vector<std::string> opens = LayoutOpensSince(before);
        const std::string label = std::string(c.pathId ? c.pathId : "none") + " with " +
                                  std::to_string(c.folders.size()) + " copies";
        EXPECT_EQ(opens, c.opens) << label;
        EXPECT_EQ(box->GetWidth(), c.wide) << label;
        EXPECT_EQ(m_engine.fileSystem.OpenFiles(), 0) << label;
        EXPECT_EQ(m_engine.fileSystem.LiveReadBuffers(), 0) << label;
    }
}

// The group keeps the last file name, and the path id of the last load that
// gave one; a preloaded tree is applied without reading anything.
TEST_F(LayoutFiles, KeepsFileNameAndPathIdAndAppliesPreloadedTreesWithoutReading) {
    EditablePanel panel(nullptr, "dialog");
    auto* box = new Panel(&panel, "Box");
    tessel::BuildGroup* group = panel.BuildGroupOf();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSettingsFileName(), nullptr);
    EXPECT_EQ(group->GetSettingsPathId(), nullptr);

    panel.LoadLayoutFile("ui/a.res", "GAME");
    panel.LoadLayoutFile("ui/b.res");
    EXPECT_STREQ(group->GetSettingsFileName(), "ui/b.res");
    EXPECT_STREQ(group->GetSettingsPathId(), "GAME");

    KeyValues* tree = new KeyValues("tree");
    ASSERT_TRUE(tree->LoadFromText("tree", R"("tree" { "box" { "tall" "33" } })"));
    const size_t before = m_engine.fileSystem.OpenQueries().size();
    panel.LoadLayoutFile("ui/c.res", nullptr, tree);
    EXPECT_TRUE(LayoutOpensSince(before).empty());
    EXPECT_EQ(box->GetHeight(), 33);
    EXPECT_STREQ(group->GetSettingsFileName(), "ui/c.res");
    // The caller's tree is the caller's: still whole after the load.
    EXPECT_NE(tree->FindKey("box"), nullptr);
    tree->Destroy();

    // Every file loaded is registered once, in order; the names are global
    // symbols, so an equal text from elsewhere finds the same entry.
    EXPECT_EQ(group->GetRegisteredFileCount(), 3);
    EXPECT_EQ(panel.RegisterLayoutFile(std::string("ui/b.res").c_str(), nullptr), 1);
    EXPECT_EQ(panel.RegisterLayoutFile("ui/d.res", "GAME"), 3);
    EXPECT_EQ(group->GetRegisteredFileCount(), 4);
    EXPECT_STREQ(group->GetRegisteredFile(0), "ui/a.res");
    EXPECT_STREQ(group->GetRegisteredFile(3), "ui/d.res");
    EXPECT_EQ(group->GetRegisteredFile(4), nullptr);
}

constexpr const char* kDialogLayout = R"("dialog"
{
    "dialog" { "wide" "200" "tall" "100" }
    "Kept"   { "xpos" "3" "tall" "9" }
    "Made"   { "ControlName" "Panel" "xpos" "20" "ypos" "30" "wide" "40" }
    "Inner"  { "ControlName" "EditablePanel" "xpos" "60" "wide" "100" "tall" "50"
               "Deep" { "ControlName" "Panel" "wide" "7" }
             }
    "Ghost"  { "ControlName" "NoSuchClass" }
    "Nameless" { "wide" "5" }
    "Caption"  { "ControlName" "Panel" "fieldName" "Title" }
})";

// A second load replaces the controls the first one made and keeps the
// program's own, so every name has one child; nested sections lay out the
// nested editable panel's children.
TEST_F(LayoutFiles, LoadingTwiceLeavesOneChildPerName) {
    Write("ui/dialog.res", kDialogLayout);
    EditablePanel panel(nullptr, "dialog");
    auto* kept = new Panel(&panel, "Kept");

    for (int32_t load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        panel.LoadLayoutFile("ui/dialog.res");
        EXPECT_EQ(BoundsOf(&panel), (Bounds{0, 0, 200, 100}));
        ASSERT_EQ(panel.GetChildCount(), 4);
        EXPECT_EQ(panel.GetChild(0), kept);
        // Renamed by its section, so no later section finds it by name.
        EXPECT_NE(panel.LookupChild("Title"), nullptr);
        EXPECT_EQ(kept->GetHeight(), 9);
        EXPECT_FALSE(kept->IsDeletableInBuildMode());

        Panel* made = panel.LookupChild("Made");
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetClassName(), "Panel");
        EXPECT_EQ(BoundsOf(made), (Bounds{20, 30, 40, tessel::Panel::kInitialTall}));
        // Made for the layout: editable, deletable, deleted with its parent,
        // in the panel's group, and reporting to the panel.
        EXPECT_EQ(made->GetSettingsFlags() & (Panel::BUILDMODE_EDITABLE | Panel::BUILDMODE_DELETABLE),
                  Panel::BUILDMODE_EDITABLE | Panel::BUILDMODE_DELETABLE);
        EXPECT_TRUE(made->DeletesWithParent());
        EXPECT_EQ(made->GetBuildGroupHandle(), panel.BuildGroupOf()->GetHandle());
        ASSERT_EQ(made->GetListeners().Count(), 1);
        EXPECT_EQ(Panel::FromToolkitHandle(made->GetListeners()[0]), &panel);

        auto* inner = dynamic_cast<EditablePanel*>(panel.LookupChild("Inner"));
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(BoundsOf(inner), (Bounds{60, 0, 100, 50}));
        ASSERT_EQ(inner->GetChildCount(), 1);
        EXPECT_EQ(inner->GetChild(0)->GetWidth(), 7);
        EXPECT_STREQ(inner->GetChild(0)->GetName(), "Deep");
    }

    // The nested panel, made (and so deletable) by the outer file, loads a
    // file of its own: it replaces its own made children, never itself.
    auto* inner = dynamic_cast<EditablePanel*>(panel.LookupChild("Inner"));
    ASSERT_NE(inner, nullptr);
    KeyValues* own = new KeyValues("own");
    ASSERT_TRUE(own->LoadFromText("own", R"("own" { "Inner" { "tall" "44" } "Deep" { "ControlName" "Panel" "wide" "9" } })"));
    inner->LoadLayoutFile("ui/inner.res", nullptr, own);
    own->Destroy();
    ASSERT_EQ(panel.LookupChild("Inner"), inner);
    EXPECT_EQ(inner->GetHeight(), 44);
    ASSERT_EQ(inner->GetChildCount(), 1);
    EXPECT_EQ(inner->GetChild(0)->GetWidth(), 9);

    // Another file into the same group: what the first made is gone.
    KeyValues* other = new KeyValues("other");
    ASSERT_TRUE(other->LoadFromText("other", R"("other" { "Kept" { "tall" "8" } })"));
    panel.LoadLayoutFile("ui/other.res", nullptr, other);
    other->Destroy();
    ASSERT_EQ(panel.GetChildCount(), 1);
    EXPECT_EQ(panel.GetChild(0), kept);
    EXPECT_EQ(kept->GetHeight(), 8);
}

// A section whose name matches two members goes to the one that joined
// first; names compare without case.
TEST_F(LayoutFiles, SectionAppliesToTheFirstMemberOfItsName) {
    EditablePanel panel(nullptr, "dialog");
    auto* first = new Panel(&panel, "Twin");
    auto* second = new Panel(&panel, "twin");
    first->SetWidth(1);
    second->SetWidth(2);
    KeyValues* tree = new KeyValues("t");
    ASSERT_TRUE(tree->LoadFromText("t", R"("t" { "TWIN" { "wide" "30" } })"));
    panel.LoadLayoutFile("t.res", nullptr, tree);
    tree->Destroy();
    EXPECT_EQ(first->GetWidth(), 30);
    EXPECT_EQ(second->GetWidth(), 2);
    EXPECT_EQ(panel.GetChildCount(), 2);
}

// A class of its own, answered by an editable panel up the chain.
class Gauge : public Panel {
public:
    Gauge() : Panel(nullptr, nullptr) {}
};

class GaugeMaker : public EditablePanel {
public:
    GaugeMaker() : EditablePanel(nullptr, "maker") {}
    Panel* CreateChildByClass(const char* className) override {
        if (className && std::string(className) == "Gauge") return new Gauge();
        return EditablePanel::CreateChildByClass(className);
    }
};

// Missing controls come from their "ControlName": the factories, or an
// ancestor that makes the class; the new control is a child of the loading
// panel, named after its section.
TEST_F(LayoutFiles, MissingControlsAreMadeByTheirControlName) {
    GaugeMaker maker;
    auto* panel = new EditablePanel(&maker, "dialog");
    KeyValues* tree = new KeyValues("t");
    ASSERT_TRUE(tree->LoadFromText("t", R"("t"
    {
        "Fuel"  { "ControlName" "Gauge" "xpos" "4" }
        "Frame" { "ControlName" "panel" }
        "Ghost" { "ControlName" "NoSuchClass" }
        "Bare"  { "wide" "5" }
    })"));
    panel->LoadLayoutFile("t.res", nullptr, tree);
    tree->Destroy();

    ASSERT_EQ(panel->GetChildCount(), 2);
    auto* fuel = dynamic_cast<Gauge*>(panel->GetChild(0));
    ASSERT_NE(fuel, nullptr);
    EXPECT_STREQ(fuel->GetName(), "Fuel");
    EXPECT_EQ(fuel->GetParent(), panel);
    EXPECT_EQ(BoundsOf(fuel).x, 4);
    EXPECT_STREQ(panel->GetChild(1)->GetName(), "Frame");
    EXPECT_STREQ(panel->GetChild(1)->GetClassName(), "Panel");
    EXPECT_EQ(maker.GetChildCount(), 1) << "nothing is made beside the loading panel";
}

// Pins come from the file; a resize then places the children by them.
TEST_F(LayoutFiles, PinsFromTheFilePlaceChildrenOnResize) {
    Write("ui/pins.res", R"("pins"
    {
        "dialog" { "wide" "200" "tall" "100" }
        "Grow"   { "ControlName" "Panel" "xpos" "5"   "ypos" "5"  "wide" "190" "tall" "90" "AutoResize" "3" }
        "Home"   { "ControlName" "Panel" "xpos" "50"  "ypos" "60" "wide" "10"  "tall" "10" }
        "Corner" { "ControlName" "Panel" "xpos" "150" "ypos" "60" "wide" "40"  "tall" "30" "PinCorner" "3" }
    })");
    EditablePanel panel(nullptr, "dialog");
    panel.LoadLayoutFile("ui/pins.res");
    Panel* grow = panel.LookupChild("Grow");
    Panel* home = panel.LookupChild("Home");
    Panel* corner = panel.LookupChild("Corner");
    ASSERT_TRUE(grow && home && corner);
    int32_t ux = 0, uy = 0;
    grow->GetUnpinnedOffset(ux, uy);
    EXPECT_EQ(ux, -5);
    EXPECT_EQ(uy, -5);

    home->SetPosition(0, 0);
    panel.SetDimensions(400, 300);
    // Mode 3: stays 5 pixels inside the right and bottom edges.
    EXPECT_EQ(BoundsOf(grow), (Bounds{5, 5, 390, 290}));
    // Pin 0, mode 0: back at its pinned offset, size kept.
    EXPECT_EQ(BoundsOf(home), (Bounds{50, 60, 10, 10}));
    // Pin 3: the same distance to the bottom-right corner.
    EXPECT_EQ(BoundsOf(corner), (Bounds{350, 260, 40, 30}));
}

// Build mode is the group's; the panel's children see it through it.
TEST_F(LayoutFiles, EnableBuildModeSwitchesTheGroupOn) {
    EditablePanel panel(nullptr, "dialog");
    auto* child = new Panel(&panel, "Child");
    EXPECT_FALSE(child->IsBuildModeActive());
    panel.EnableBuildMode();
    EXPECT_TRUE(panel.BuildGroupOf()->IsBuildModeEnabled());
    EXPECT_TRUE(child->IsBuildModeActive());
}

// ---- Saving ----

// A layout read from a file is written back in the form it was read: the
// same prefixes, the class name of a control the file made.
TEST_F(LayoutFiles, SavingWritesPrefixesAndClassNamesBack) {
    ASSERT_TRUE(m_engine.surface.SetScreenSize(640, 480));
    Write("ui/save.res", R"("save"
    {
        "b1" { "ControlName" "Button" "xpos" "r100" "ypos" "c-20" "wide" "50" }
        "Ghost" { "ControlName" "Frame" "xpos" "7" }
    })");
    EditablePanel panel(nullptr, "dialog");
    panel.LoadSettingsFile("ui/save.res");
    ASSERT_EQ(panel.GetChildCount(), 1) << "\"Frame\" has no factory: nothing is made";
    auto* button = dynamic_cast<tessel::Button*>(panel.LookupChild("b1"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(BoundsOf(button).x, 540);
    EXPECT_EQ(BoundsOf(button).y, 220);
    EXPECT_EQ(button->GetWidth(), 50);

    EXPECT_TRUE(panel.BuildGroupOf()->SaveSettingsFile());
    KeyValues* saved = new KeyValues("saved");
    ASSERT_TRUE(saved->LoadFromFile(&m_engine.fileSystem, "ui/save.res"));
    KeyValues* b1 = saved->FindKey("b1");
    ASSERT_NE(b1, nullptr);
    EXPECT_STREQ(b1->GetString("ControlName"), "Button");
    EXPECT_STREQ(b1->GetString("xpos"), "r100");
    EXPECT_STREQ(b1->GetString("ypos"), "c-20");
    EXPECT_EQ(b1->GetInt("wide"), 50);
    EXPECT_EQ(saved->FindKey("Ghost"), nullptr);
    // The loading panel is a member of its own group and has a section too.
    EXPECT_STREQ(saved->GetString("dialog/ControlName"), "EditablePanel");
    saved->Destroy();

    // The saved file loads to the same layout, with one "b1".
    panel.LoadSettingsFile("ui/save.res");
    ASSERT_EQ(panel.GetChildCount(), 1);
    EXPECT_EQ(BoundsOf(panel.GetChild(0)).x, 540);
    EXPECT_EQ(BoundsOf(panel.GetChild(0)).y, 220);
}

// Writing a tree: members without a name and the editor window are left
// out; two members of one name share a section, the later one's keys win.
TEST_F(LayoutFiles, WriteSettingsSkipsNamelessAndEditorPanels) {
    EditablePanel panel(nullptr, "dialog");
    new Panel(&panel, nullptr);
    new Panel(&panel, "buildDIALOG");
    auto* first = new Panel(&panel, "Twin");
    auto* second = new Panel(&panel, "twin");
    first->SetWidth(10);
    second->SetWidth(20);
    second->SetShown(false);

    KeyValues* root = new KeyValues("root");
    panel.BuildGroupOf()->WriteSettings(root);
    // Key names are shared symbols that keep their first spelling: compare
    // without case.
    std::vector<std::string> sections;
    for (KeyValues* key = root->GetFirstChild(); key; key = key->GetNextSibling()) {
        std::string name = key->GetName();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sections.push_back(name);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"dialog", "twin"}));
    EXPECT_EQ(root->GetInt("Twin/wide"), 20);
    EXPECT_EQ(root->GetInt("Twin/visible"), 0);
    EXPECT_STREQ(root->GetString("Twin/fieldName"), "twin");
    root->Destroy();
}

// Without a file there is nothing to save to: false, and no one is told. A
// file that cannot be written is reported by the tree's warning and a modal
// box, and the save answers false.
TEST_F(LayoutFiles, SaveFailuresAnswerFalse) {
    EditablePanel panel(nullptr, "dialog");
    tessel::MessageBox::ResetShownRecord();
    EXPECT_FALSE(panel.BuildGroupOf()->SaveSettingsFile());
    EXPECT_EQ(tessel::MessageBox::ShownCount(), 0);

    Write("ui/locked.res", R"("locked" { "dialog" { "wide" "77" } })");
    m_engine.fileSystem.SetReadOnly("ui/locked.res", nullptr, true);
    panel.LoadSettingsFile("ui/locked.res");
    ASSERT_EQ(panel.GetWidth(), 77);

    static std::string s_spew;
    s_spew.clear();
    const int level = Spew_GetDeveloperLevel();
    Spew_SetDeveloperLevel(1);
    const SpewOutputFunc old = SpewOutput_Set([](SpewType, int, const char* text) { s_spew += text; });
    const bool saved = panel.BuildGroupOf()->SaveSettingsFile();
    SpewOutput_Set(old);
    Spew_SetDeveloperLevel(level);

    EXPECT_FALSE(saved);
    EXPECT_NE(s_spew.find("couldn't open file \"ui/locked.res\""), std::string::npos) << s_spew;
    ASSERT_EQ(tessel::MessageBox::ShownCount(), 1);
    tessel::MessageBox* box = tessel::MessageBox::LastShown();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->TitleText(), "BuildMode - Error saving file");
    EXPECT_STREQ(box->MessageText(), "Error: Could not save changes.  File is most likely read only.");
    EXPECT_TRUE(box->WasShownModal());
    EXPECT_EQ(box->GetParent(), nullptr);
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), box->GetHandle());
    // The file is as it was.
    KeyValues* kept = new KeyValues("kept");
    ASSERT_TRUE(kept->LoadFromFile(&m_engine.fileSystem, "ui/locked.res"));
    EXPECT_EQ(kept->GetInt("dialog/wide"), 77);
    EXPECT_EQ(kept->FindKey("dialog/ControlName"), nullptr);
    kept->Destroy();
    box->DeletePanel();
}

// ---- Keys the readers leave alone ----

// Values outside a key's meaning leave the state; a frame's file never
// shows or hides it.
TEST_F(LayoutFiles, OutOfRangeValuesLeaveStateAndFramesIgnoreVisible) {
    struct Case {
        const char* section;
        bool shown, background;  // before the read
        bool wantShown, wantBackground;
    };
    const Case cases[] = {
        {R"("visible" "2" "paintbackground" "-1")", true, true, true, true},
        {R"("visible" "2" "paintbackground" "-1")", false, false, false, false},
        {R"("visible" "0" "paintbackground" "0")", true, true, false, false},
        {R"("visible" "1" "paintbackground" "5")", false, false, true, true},
        {R"("wide" "3")", false, false, true, false},  // "visible" defaults to 1
    };
    for (const Case& c : cases) {
        EditablePanel panel(nullptr, "dialog");
        auto* box = new Panel(&panel, "box");
        box->SetShown(c.shown);
        box->SetBackgroundPainted(c.background);
        KeyValues* tree = new KeyValues("t");
        ASSERT_TRUE(tree->LoadFromText("t", (std::string(R"("t" { "box" { )") + c.section + " } }").c_str()));
        panel.LoadSettingsFile("t.res", nullptr, tree);
        tree->Destroy();
        EXPECT_EQ(box->IsShown(), c.wantShown) << c.section;
        EXPECT_EQ((box->GetFlags() & Panel::PAINT_BACKGROUND) != 0, c.wantBackground) << c.section;
    }

    tessel::Frame frame(nullptr, "frame");
    frame.SetShown(true);
    KeyValues* tree = new KeyValues("t");
    ASSERT_TRUE(tree->LoadFromText("t", R"("t" { "frame" { "visible" "0" "wide" "300" } })"));
    frame.LoadSettingsFile("t.res", nullptr, tree);
    EXPECT_TRUE(frame.IsShown());
    EXPECT_EQ(frame.GetWidth(), 300);
    // The reader wrote its -1 into the section itself.
    EXPECT_EQ(tree->GetInt("frame/visible"), -1);
    tree->Destroy();
}

// ---- The handle table ----

// Freed slots are taken oldest first; a handle whose group is gone finds
// nothing, even after its slot holds another group.
TEST(BuildGroupHandles, SlotsAreReusedOldestFreedFirstAndStaleHandlesFindNothing) {
    // Use up whatever slots other tests freed, so the table's end is known.
    std::vector<std::unique_ptr<tessel::BuildGroup>> filler;
    const int32_t before = tessel::BuildGroup::HandleTableSlots();
    do {
        filler.push_back(std::make_unique<tessel::BuildGroup>(nullptr, nullptr));
    } while (tessel::BuildGroup::HandleTableSlots() == before);
    const auto slotOf = [](const tessel::BuildGroup& g) { return g.GetHandle() & 0xFFFFFu; };
    const auto serialOf = [](tessel::BuildGroupHandle h) { return (h >> 20) & 0x7FFu; };

    auto a = std::make_unique<tessel::BuildGroup>(nullptr, nullptr);
    auto b = std::make_unique<tessel::BuildGroup>(nullptr, nullptr);
    auto c = std::make_unique<tessel::BuildGroup>(nullptr, nullptr);
    const tessel::BuildGroupHandle ha = a->GetHandle(), hb = b->GetHandle(), hc = c->GetHandle();
    EXPECT_EQ(slotOf(*b), slotOf(*a) + 1);
    EXPECT_EQ(ha & 0x80000000u, 0u);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(hb), b.get());

    c.reset();
    a.reset();
    EXPECT_EQ(tessel::BuildGroup::FromHandle(ha), nullptr);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(hc), nullptr);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(hb), b.get());

    // c's slot was freed first, so it is taken first, with the next serial.
    auto d = std::make_unique<tessel::BuildGroup>(nullptr, nullptr);
    auto e = std::make_unique<tessel::BuildGroup>(nullptr, nullptr);
    EXPECT_EQ(d->GetHandle() & 0xFFFFFu, hc & 0xFFFFFu);
    EXPECT_EQ(e->GetHandle() & 0xFFFFFu, ha & 0xFFFFFu);
    EXPECT_EQ(serialOf(d->GetHandle()), (serialOf(hc) + 1) & 0x7FFu);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(hc), nullptr);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(d->GetHandle()), d.get());
    // No new slot was needed.
    const int32_t slots = tessel::BuildGroup::HandleTableSlots();
    EXPECT_EQ(slotOf(*b) + 2, static_cast<uint32_t>(slots));

    // Handles that name no slot, or a slot with a serial from the future.
    EXPECT_EQ(tessel::BuildGroup::FromHandle(tessel::kInvalidBuildGroupHandle), nullptr);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(static_cast<uint32_t>(slots)), nullptr);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(hb + (1u << 20)), nullptr);
}

}  // namespace
