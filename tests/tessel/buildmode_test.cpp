// Build mode in place: selecting, dragging, resizing, nudging and snapping
// controls, the keys handed to the editor, the cursor shapes, the rulers,
// nested panels, new controls and reverting to the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildgroup.h"
#include "tessel/buildmodedialog.h"
#include "tessel/editablepanel.h"
#include "tessel/frame.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/menu.h"

namespace {

using tessel::BuildGroup;
using tessel::BuildModeDialog;
using tessel::EditablePanel;
using tessel::Panel;
using Kind = host::GuiEvent::Kind;

struct Rect {
    int32_t x, y, wide, tall;
    bool operator==(const Rect&) const = default;
};

Rect RectOf(Panel* panel) {
    Rect r{};
    panel->GetRect(r.x, r.y, r.wide, r.tall);
    return r;
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.wide << ", " << r.tall << ")";
}

// Three controls on a 400 x 300 panel at screen (100, 50): A (10, 10, 50,
// 20), B (100, 10, 50, 20), C (10, 100, 50, 20); build mode on, the editor
// moved out of their way.
class BuildModeTest : public ::testing::Test {
protected:
    BuildModeTest() {
        m_panel = std::make_unique<EditablePanel>(nullptr, "dialog");
        m_panel->ReparentToHandle(Root());
        m_panel->SetRect(100, 50, 400, 300);
        m_a = new Panel(m_panel.get(), "A");
        m_a->SetRect(10, 10, 50, 20);
        m_b = new Panel(m_panel.get(), "B");
        m_b->SetRect(100, 10, 50, 20);
        m_c = new Panel(m_panel.get(), "C");
        m_c->SetRect(10, 100, 50, 20);
    }
    ~BuildModeTest() override {
        for (int32_t key : {tessel::KEY_LSHIFT, tessel::KEY_LCONTROL, tessel::KEY_LALT})
            m_engine.input.KeyReleased(key);
    }

    tessel::PanelHandle Root() { return m_engine.guiRoots.Get(ENGINE_PANEL_ROOT); }
    BuildGroup* Group() { return m_panel->BuildGroupOf(); }
    BuildModeDialog* Editor() { return static_cast<BuildModeDialog*>(Group()->GetBuildDialog()); }

    void EnterBuildMode() {
        m_panel->EnableBuildMode();
        ASSERT_NE(Editor(), nullptr);
        Editor()->SetPosition(600, 400);
        Deliver();
    }
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        m_engine.guiPump.RunFrame(16);
        Deliver();
    }
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // A press with the given button at a point of the panel (its pixels),
    // after a pause so that presses never pair into double presses.
    void PressAt(int32_t x, int32_t y, int32_t code = tessel::MOUSE_LEFT) {
        m_engine.guiPump.RunFrame(1000);
        Run({{Kind::CursorMove, 100 + x, 50 + y}, {Kind::MousePress, code, 0}});
    }
    void MoveTo(int32_t x, int32_t y) { Run({{Kind::CursorMove, 100 + x, 50 + y}}); }
    void Release(int32_t code = tessel::MOUSE_LEFT) { Run({{Kind::MouseRelease, code, 0}}); }
    void Hold(int32_t key) { m_engine.input.KeyPressed(key); }
    void Let(int32_t key) { m_engine.input.KeyReleased(key); }

    std::vector<Panel*> Selected() {
        std::vector<Panel*> out;
        const CUtlVector<tessel::ToolkitHandle>& group = *Group()->GetControlGroup();
        for (int32_t i = 0; i < group.Count(); ++i) out.push_back(Panel::FromToolkitHandle(group[i]));
        return out;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    std::unique_ptr<EditablePanel> m_panel;
    Panel* m_a;
    Panel* m_b;
    Panel* m_c;
};

// ---- Entering and leaving ----

TEST_F(BuildModeTest, EnteringOpensTheEditorOverTheContextPanelAndLeavingClosesIt) {
    EXPECT_EQ(Group()->GetBuildDialog(), nullptr);
    m_panel->EnableBuildMode();
    BuildModeDialog* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->GetClassName(), "BuildModeDialog");
    EXPECT_STREQ(editor->GetName(), "BuildModeDialog");
    EXPECT_EQ(editor->GetParent(), m_panel.get());
    EXPECT_EQ(editor->GetBuildGroup(), Group());
    EXPECT_TRUE(editor->IsShown());
    EXPECT_EQ(Group()->GetCurrentPanel(), m_panel.get());
    Deliver();
    EXPECT_EQ(editor->GetCurrentPanel(), m_panel.get());
    // The editor's own controls are never in build mode.
    EXPECT_TRUE(m_a->IsBuildModeActive());
    EXPECT_FALSE(editor->IsBuildModeActive());

    // The editor is no control of the layout.
    KeyValues* root = new KeyValues("root");
    Group()->WriteSettings(root);
    EXPECT_EQ(root->FindKey("BuildModeDialog"), nullptr);
    root->Destroy();

    const tessel::ToolkitHandle editorHandle = Panel::ToolkitHandleOf(editor->GetHandle());
    Group()->SetBuildModeEnabled(false);
    EXPECT_EQ(Group()->GetCurrentPanel(), nullptr);
    Deliver();
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(Panel::FromToolkitHandle(editorHandle), nullptr);
    EXPECT_FALSE(m_a->IsBuildModeActive());
}

// Ctrl+Shift+Alt+B typed in a frame through the engine's input opens the
// editor; with one of the three keys missing nothing happens.
TEST_F(BuildModeTest, ControlShiftAltBInAFrameEntersBuildMode) {
    tessel::Frame frame(nullptr, "frame");
    frame.ReparentToHandle(Root());
    frame.SetRect(50, 50, 200, 150);
    frame.SetShown(true);
    frame.RequestFocus(0);
    m_engine.guiPump.RunFrame(16);
    ASSERT_EQ(m_engine.input.GetFocus(), frame.GetHandle());

    Run({{Kind::KeyPress, tessel::KEY_LCONTROL}, {Kind::KeyPress, tessel::KEY_LSHIFT}, {Kind::KeyPress, tessel::KEY_B},
         {Kind::KeyRelease, tessel::KEY_B}});
    EXPECT_FALSE(frame.BuildGroupOf()->IsBuildModeEnabled());
    EXPECT_EQ(frame.BuildGroupOf()->GetBuildDialog(), nullptr);

    Run({{Kind::KeyPress, tessel::KEY_RALT}, {Kind::KeyPress, tessel::KEY_B}});
    Run({{Kind::KeyRelease, tessel::KEY_B}, {Kind::KeyRelease, tessel::KEY_RALT}, {Kind::KeyRelease, tessel::KEY_LSHIFT},
         {Kind::KeyRelease, tessel::KEY_LCONTROL}});
    EXPECT_TRUE(frame.BuildGroupOf()->IsBuildModeEnabled());
    ASSERT_NE(frame.BuildGroupOf()->GetBuildDialog(), nullptr);
    EXPECT_STREQ(frame.BuildGroupOf()->GetBuildDialog()->GetClassName(), "BuildModeDialog");
}

// ---- Selecting and dragging ----

TEST_F(BuildModeTest, ClickSelectsOneShiftClickAddsAndADragMovesTheSelection) {
    EnterBuildMode();
    PressAt(20, 15);
    Release();
    EXPECT_EQ(Selected(), std::vector<Panel*>{m_a});
    EXPECT_EQ(Group()->GetCurrentPanel(), m_a);
    EXPECT_EQ(Editor()->GetCurrentPanel(), m_a);

    PressAt(110, 15);
    Release();
    EXPECT_EQ(Selected(), std::vector<Panel*>{m_b});

    Hold(tessel::KEY_LSHIFT);
    PressAt(20, 15);
    EXPECT_EQ(Selected(), (std::vector<Panel*>{m_b, m_a}));
    // The drag moves both by the cursor's travel, and nothing else.
    MoveTo(27, 20);
    Release();
    Let(tessel::KEY_LSHIFT);
    EXPECT_EQ(RectOf(m_a), (Rect{17, 15, 50, 20}));
    EXPECT_EQ(RectOf(m_b), (Rect{107, 15, 50, 20}));
    EXPECT_EQ(RectOf(m_c), (Rect{10, 100, 50, 20}));
    EXPECT_FALSE(Group()->IsDragging());
    // Moving without a button changes nothing.
    MoveTo(200, 200);
    EXPECT_EQ(RectOf(m_a), (Rect{17, 15, 50, 20}));

    // The selection is framed: black outlines, in pairs, inside each
    // selected panel and no other.
    const size_t from = m_engine.surface.Log().size();
    m_panel->PaintTree(true, true);
    auto frames = [&](Panel* panel) {
        int32_t count = 0;
        for (size_t i = from; i < m_engine.surface.Log().size(); ++i)
            if (const host::SurfaceOp& op = m_engine.surface.Log()[i]; op.kind == host::SurfaceOp::Kind::Outline &&
                                                                       op.panel == panel->GetHandle() &&
                                                                       op.colour.r == 0 && op.colour.a == 255)
                ++count;
        return count;
    };
    EXPECT_GE(frames(m_a), 2);
    EXPECT_EQ(frames(m_a) % 2, 0);
    EXPECT_EQ(frames(m_b), frames(m_a));
    EXPECT_EQ(frames(m_c), 0);
}

TEST_F(BuildModeTest, DragsSnapToTheGrid) {
    EnterBuildMode();
    Group()->SetSnapGrid(8, 8);
    PressAt(20, 15);
    MoveTo(33, 30);  // A would go to (23, 25)
    Release();
    EXPECT_EQ(RectOf(m_a), (Rect{16, 24, 48, 16}));
}

// The right button resizes the pressed control, never below 1 x 1; shift
// keeps its width, control its height.
TEST_F(BuildModeTest, RightDragResizesWithinItsLimits) {
    struct Case {
        const char* what;
        int32_t key;  // held during the drag, or KEY_NONE
        int32_t toX, toY;
        Rect expected;
    } const cases[] = {
        {"grows", tessel::KEY_NONE, 50, 25, {10, 10, 80, 30}},
        {"stops at 1 x 1", tessel::KEY_NONE, -200, -200, {10, 10, 1, 1}},
        {"shift keeps the width", tessel::KEY_LSHIFT, 50, 25, {10, 10, 50, 30}},
        {"control keeps the height", tessel::KEY_LCONTROL, 50, 25, {10, 10, 80, 20}},
    };
    EnterBuildMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_a->SetRect(10, 10, 50, 20);
        PressAt(20, 15, tessel::MOUSE_RIGHT);
        if (c.key != tessel::KEY_NONE) Hold(c.key);
        MoveTo(c.toX, c.toY);
        Release(tessel::MOUSE_RIGHT);
        if (c.key != tessel::KEY_NONE) Let(c.key);
        EXPECT_EQ(RectOf(m_a), c.expected);
    }
}

// Releasing shift during a resize lets the width follow the cursor again.
TEST_F(BuildModeTest, ReleasingAModifierUpdatesAHeldResize) {
    EnterBuildMode();
    PressAt(20, 15, tessel::MOUSE_RIGHT);
    Hold(tessel::KEY_LSHIFT);
    m_a->RequestFocus(0);
    MoveTo(50, 25);
    EXPECT_EQ(RectOf(m_a), (Rect{10, 10, 50, 30}));
    Let(tessel::KEY_LSHIFT);
    m_a->KeyCodeReleased(tessel::KEY_LSHIFT);
    EXPECT_EQ(RectOf(m_a), (Rect{10, 10, 80, 30}));
    Release(tessel::MOUSE_RIGHT);
}

TEST_F(BuildModeTest, PressesThatSelectNothing) {
    EnterBuildMode();
    auto* nameless = new Panel(m_panel.get(), nullptr);
    nameless->SetRect(200, 200, 30, 30);
    PressAt(20, 15);
    Release();
    ASSERT_EQ(Selected(), std::vector<Panel*>{m_a});
    // A control without a name is left alone, and so is the selection.
    PressAt(210, 210);
    Release();
    EXPECT_EQ(Selected(), std::vector<Panel*>{m_a});
    EXPECT_EQ(RectOf(nameless), (Rect{200, 200, 30, 30}));

    // The right button on the context panel opens the new-control menu.
    EXPECT_EQ(Editor()->GetNewControlMenu(), nullptr);
    PressAt(300, 250, tessel::MOUSE_RIGHT);
    Release(tessel::MOUSE_RIGHT);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Group()->GetCurrentPanel(), m_a);
    tessel::Menu* menu = Editor()->GetNewControlMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "NewControls");
    EXPECT_TRUE(menu->IsShown());
}

// ---- Keys ----

TEST_F(BuildModeTest, ArrowsMoveShiftArrowsResizeAndTheGridSetsTheStep) {
    struct Case {
        int32_t grid;
        bool shift;
        int32_t key;
        Rect expected;
    } const cases[] = {
        {1, false, tessel::KEY_RIGHT, {11, 10, 50, 20}}, {1, false, tessel::KEY_LEFT, {9, 10, 50, 20}},
        {1, false, tessel::KEY_UP, {10, 9, 50, 20}},     {1, false, tessel::KEY_DOWN, {10, 11, 50, 20}},
        {1, true, tessel::KEY_RIGHT, {10, 10, 51, 20}},  {1, true, tessel::KEY_UP, {10, 10, 50, 19}},
        {5, false, tessel::KEY_DOWN, {10, 15, 50, 20}},  {5, true, tessel::KEY_RIGHT, {10, 10, 55, 20}},
    };
    EnterBuildMode();
    PressAt(20, 15);
    Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << (c.shift ? " shift " : " ") << c.key);
        m_a->SetRect(10, 10, 50, 20);
        Group()->SetSnapGrid(c.grid, c.grid);
        if (c.shift) Hold(tessel::KEY_LSHIFT);
        m_a->KeyCodeTyped(c.key);
        if (c.shift) Let(tessel::KEY_LSHIFT);
        EXPECT_EQ(RectOf(m_a), c.expected);
    }
    // A nudge tells the editor; the editor then offers Apply.
    Deliver();
    EXPECT_TRUE(Editor()->LookupChild("ApplyButton")->IsEnabled());
}

// Delete, copy, paste and undo are the editor's: the keys only ask.
TEST_F(BuildModeTest, EditingKeysAreHandedToTheEditor) {
    KeyValues* layout = new KeyValues("layout");
    KeyValues* made = layout->FindKey("Made", true);
    made->SetString("ControlName", "Label");
    made->SetInt("xpos", 30);
    made->SetInt("ypos", 200);
    m_panel->LoadSettingsFile("ui/made.res", nullptr, layout);
    layout->Destroy();
    Panel* control = m_panel->LookupChild("Made");
    ASSERT_NE(control, nullptr);
    EnterBuildMode();

    // Control+Z undoes a move.
    PressAt(35, 205);
    MoveTo(45, 215);
    Release();
    EXPECT_EQ(RectOf(control).x, 40);
    Hold(tessel::KEY_LCONTROL);
    control->KeyCodeTyped(tessel::KEY_Z);
    Let(tessel::KEY_LCONTROL);
    Deliver();
    EXPECT_EQ(RectOf(control).x, 30);
    EXPECT_EQ(RectOf(control).y, 200);

    // Delete keeps a control the program made and deletes one the file made.
    PressAt(20, 15);
    Release();
    m_a->KeyCodeTyped(tessel::KEY_DELETE);
    Deliver();
    EXPECT_EQ(m_panel->LookupChild("A"), m_a);
    const tessel::ToolkitHandle madeHandle = Panel::ToolkitHandleOf(control->GetHandle());
    PressAt(35, 205);
    Release();
    control->KeyCodeTyped(tessel::KEY_DELETE);
    Deliver();
    EXPECT_EQ(Panel::FromToolkitHandle(madeHandle), nullptr);
    EXPECT_EQ(Group()->FindPanelByName("made"), nullptr);
    EXPECT_EQ(Editor()->GetCurrentPanel(), m_panel.get());
}

// ---- The cursor ----

TEST_F(BuildModeTest, CursorShapeFollowsThePointWithinThePanel) {
    struct Case {
        int32_t x, y;  // A's pixels
        int32_t shape;
    } const cases[] = {{2, 0, 12}, {40, 19, 12}, {1, 3, 8}, {0, 4, 10}, {1, 15, 10}, {1, 16, 9}, {0, 19, 9}};
    EnterBuildMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        m_engine.input.SetCursorPos(110 + c.x, 60 + c.y);
        EXPECT_EQ(Group()->CursorForPanel(m_a), c.shape);
    }
    // Over a control in build mode the surface shows the group's shape.
    Run({{Kind::CursorMove, 111, 62}});
    m_engine.guiPump.RunFrame(16);
    EXPECT_EQ(m_engine.surface.CursorShape(), 8);
}

// ---- Rulers ----

TEST_F(BuildModeTest, RulersShowTheFourGapsToTheContextPanelsBorders) {
    EnterBuildMode();
    EXPECT_FALSE(Group()->RulersShown());
    Group()->ToggleRulers();
    EXPECT_TRUE(Group()->RulersShown());
    PressAt(20, 15);
    Release();
    m_a->SetRect(10, 20, 50, 30);

    const size_t from = m_engine.surface.Log().size();
    Group()->DrawRulers();
    std::vector<std::string> numbers;
    std::vector<Panel*> labels;
    for (int32_t i = 0; i < m_panel->GetChildCount(); ++i) {
        auto* label = dynamic_cast<tessel::Label*>(m_panel->GetChild(i));
        if (!label || *label->GetName()) continue;
        char text[16];
        label->GetText(text, sizeof text);
        numbers.emplace_back(text);
        labels.push_back(label);
        EXPECT_TRUE(label->IsShown());
    }
    // Left, top, right, bottom.
    EXPECT_EQ(numbers, (std::vector<std::string>{"10", "20", "340", "250"}));
    // Eight white lines continue A's edges to the borders.
    int32_t lines = 0;
    for (size_t i = from; i < m_engine.surface.Log().size(); ++i)
        if (const host::SurfaceOp& op = m_engine.surface.Log()[i]; op.kind == host::SurfaceOp::Kind::Line && op.colour.r == 255 && op.colour.a == 255) ++lines;
    EXPECT_EQ(lines, 8);
    ASSERT_EQ(labels.size(), 4u);

    // With the context panel current the numbers go; toggling hides them.
    Group()->DeleteSelectedControls();
    Group()->DrawRulers();
    for (Panel* label : labels) EXPECT_FALSE(label->IsShown());
    Group()->ToggleRulers();
    EXPECT_FALSE(Group()->RulersShown());
    // Nothing is drawn while they are off.
    const size_t after = m_engine.surface.Log().size();
    Group()->DrawRulers();
    EXPECT_EQ(m_engine.surface.Log().size(), after);
}

// ---- Nested panels ----

// A nested editable panel's own group is not in build mode: its children's
// events go on to the enclosing group, which selects and drags them.
TEST_F(BuildModeTest, EventsInANestedPanelReachTheEnclosingGroup) {
    auto* inner = new EditablePanel(m_panel.get(), "Inner");
    inner->SetRect(200, 150, 150, 100);
    auto* deep = new Panel(inner, "Deep");
    deep->SetRect(10, 10, 40, 20);
    ASSERT_NE(inner->BuildGroupOf(), Group());
    EnterBuildMode();
    EXPECT_FALSE(inner->BuildGroupOf()->IsBuildModeEnabled());

    PressAt(215, 165);
    EXPECT_EQ(Selected(), std::vector<Panel*>{deep});
    MoveTo(220, 168);
    Release();
    EXPECT_EQ(RectOf(deep), (Rect{15, 13, 40, 20}));
    EXPECT_EQ(inner->BuildGroupOf()->GetControlGroup()->Count(), 0);
}

// The engine deletes a tree's children before their parents: the editor's
// rows, the field list holding them and the window each go once.
TEST_F(BuildModeTest, DeletingATreeWithTheEditorOpenFreesEachPanelOnce) {
    auto* holder = new Panel(nullptr, "holder");
    holder->ReparentToHandle(Root());
    auto* dialog = new EditablePanel(holder, "nested");
    new tessel::Label(dialog, "Caption", "text");
    dialog->EnableBuildMode();
    Deliver();
    auto* editor = static_cast<BuildModeDialog*>(dialog->BuildGroupOf()->GetBuildDialog());
    ASSERT_NE(editor, nullptr);
    ASSERT_GT(editor->RowCount(), 0);
    const tessel::PanelHandle editorHandle = editor->GetHandle();
    delete holder;
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(Panel::FromHandle(editorHandle), nullptr);
}

// ---- What the editor uses ----

TEST_F(BuildModeTest, NewControlsGetUniqueNamesAndTheGroupsFlags) {
    new tessel::Label(m_panel.get(), "Label1", "");
    new tessel::Label(m_panel.get(), "label3", "");
    Panel* made = Group()->AddNewControl("Label", 5, 6);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "Label");
    EXPECT_STREQ(made->GetName(), "Label2");
    EXPECT_EQ(made->GetParent(), m_panel.get());
    EXPECT_EQ(RectOf(made).x, 5);
    EXPECT_EQ(RectOf(made).y, 6);
    EXPECT_TRUE(made->IsDeletableInBuildMode());
    EXPECT_TRUE(made->DeletesWithParent());
    EXPECT_EQ(Group()->FindPanelByName("LABEL2"), made);
    EXPECT_EQ(Group()->AddNewControl("Label", 0, 0)->GetName(), std::string("Label4"));
    EXPECT_EQ(Group()->AddNewControl("NoSuchControl", 0, 0), nullptr);

    // The class name is cut to 24 characters.
    class LongClassNamePanelForNaming : public Panel {
    public:
        using Panel::Panel;
        const char* GetClassName() override { return "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; }
    } longName(nullptr, "x");
    char name[64];
    Group()->MakeUniqueFieldName(name, sizeof name, &longName);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOPQRSTUVWX1");
}

// Reverting: the surface is told first, the old editor goes, the file is
// read again (controls it made come back as saved) and a fresh editor opens.
TEST_F(BuildModeTest, RevertToSavedReloadsTheFileAndOpensAFreshEditor) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qm_buildmode_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir / "ui");
    m_engine.fileSystem.SetRoot(dir.string());
    std::ofstream(dir / "ui" / "saved.res", std::ios::binary)
        << R"("saved" { "Made" { "ControlName" "Label" "xpos" "30" "ypos" "200" "wide" "40" } "A" { "xpos" "12" } })";
    m_panel->LoadSettingsFile("ui/saved.res");
    ASSERT_EQ(RectOf(m_a).x, 12);
    EnterBuildMode();
    Panel* made = m_panel->LookupChild("Made");
    ASSERT_NE(made, nullptr);
    made->SetPosition(90, 90);
    m_a->SetPosition(70, 70);
    auto* extra = Group()->AddNewControl("Label", 1, 1);
    const tessel::ToolkitHandle extraHandle = Panel::ToolkitHandleOf(extra->GetHandle());

    BuildModeDialog* old = Editor();
    const tessel::PanelHandle oldHandle = old->GetHandle();
    old->Command("RevertToSaved");
    ASSERT_EQ(m_engine.surface.RevertNotices().size(), 1u);
    EXPECT_EQ(m_engine.surface.RevertNotices()[0], std::make_pair(oldHandle, 0));
    EXPECT_FALSE(old->IsShown());
    ASSERT_NE(Editor(), nullptr);
    EXPECT_NE(Editor(), old);
    EXPECT_EQ(Panel::FromToolkitHandle(extraHandle), nullptr);
    Panel* again = m_panel->LookupChild("Made");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(RectOf(again), (Rect{30, 200, 40, again->GetHeight()}));
    EXPECT_EQ(RectOf(m_a).x, 12);
    EXPECT_TRUE(Selected().empty());
    Deliver();
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(Panel::FromHandle(oldHandle), nullptr);
    EXPECT_EQ(Editor()->GetCurrentPanel(), m_panel.get());

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
