// Panel drag and drop: the start tolerance, release over nothing and over a
// target, Escape, the hover drop menu and its commands, the feedback popup
// and its count, cursor shapes, the window tests, and panels that die in
// the middle of a drag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/dragdrophelper.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/panel.h"

namespace {

using Kind = host::GuiEvent::Kind;

// What one hook saw of one data tree.
struct Seen {
    // Numbers start at -1, the same value Copy uses for a missing key, so an absent coordinate
    // cannot be mistaken for position 0.
    std::string command;
    int32_t screenX = -1, screenY = -1, x = -1, y = -1;
    std::string name;
};

// Takes the values out while the hook is running, so the tests can look at them after the drag
// without holding pointers to its data trees.
std::vector<Seen> Copy(CUtlVector<KeyValues*>& data) {
    std::vector<Seen> out;
    for (KeyValues* tree : data) {
        Seen s;
        s.command = tree->GetString("command", "");
        s.screenX = tree->GetInt("screenx", -1);
        s.screenY = tree->GetInt("screeny", -1);
        s.x = tree->GetInt("x", -1);
        s.y = tree->GetInt("y", -1);
        s.name = tree->GetString("name", "");
        out.push_back(s);
    }
    return out;
}

// A panel that records every drag-and-drop hook.
class Probe : public tessel::Panel {
public:
    Probe(tessel::Panel* parent, const char* name) : Panel(parent, name) { SetMouseInputAccepted(true); }

    // Each call adds one entry, and that entry holds one Seen per dragged panel. So failed.size()
    // counts reports, and failed[0].size() counts the panels in the first one.
    void HandleDragFailed(CUtlVector<KeyValues*>& data) override { failed.push_back(Copy(data)); }
    void HandleDrop(CUtlVector<KeyValues*>& data) override { dropped.push_back(Copy(data)); }
    void HandleDragEnter(CUtlVector<KeyValues*>&) override { ++entered; }
    void HandleDragLeave(CUtlVector<KeyValues*>&) override { ++left; }
    void HandleDropMenuShown(CUtlVector<KeyValues*>&) override { ++menusShown; }
    // Puts the panel's name into its data, which lets a test tell whose tree it received and in
    // what order.
    void FillDragData(KeyValues* data) override { data->SetString("name", GetName()); }
    void CollectExtraDragPanels(CUtlVector<tessel::Panel*>& panels) override {
        for (tessel::Panel* p : extra) panels.Append(p);
    }
    // Each command serves as name, text and command of its item, with this panel as the target.
    // Returning false when there are no commands reports that the menu has nothing to offer. The
    // data tree stays with the caller, who destroys it after AddItem.
    bool FillDropMenu(tessel::Menu* menu, CUtlVector<KeyValues*>&) override {
        for (const char* command : menuCommands) {
            auto* data = new KeyValues("data", "command", command);
            menu->AddItem(command, command, command, this, data);
            data->Destroy();
        }
        return !menuCommands.empty();
    }
    void RequirePanelExit(bool state) { SetFlag(DRAG_REQUIRES_PANEL_EXIT, state); }

    std::vector<std::vector<Seen>> failed, dropped;
    int32_t entered = 0, left = 0, menusShown = 0;
    std::vector<tessel::Panel*> extra;
    std::vector<const char*> menuCommands;
};

}  // namespace

class DragDropTest : public ::testing::Test {
protected:
    // The layout behind the coordinates in the tests: the source covers x 20 to 120 and y 20 to
    // 80, the target x 300 to 500 and y 20 to 170, the plain panel x 20 to 120 and y 250 to 310.
    // The point (200, 300) is inside the dialog but in none of the three.
    DragDropTest() {
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 600, 400);
        m_source = new Probe(&m_dialog, "source");
        m_source->SetPanelBounds(20, 20, 100, 60);
        m_source->EnableDragging(true);
        m_target = new Probe(&m_dialog, "target");
        m_target->SetPanelBounds(300, 20, 200, 150);
        m_target->EnableDropping(true);
        m_plain = new Probe(&m_dialog, "plain");
        m_plain->SetPanelBounds(20, 250, 100, 60);
        Frame();
    }
    // Runs one frame of the given length, then delivers posts for at most eight rounds, since a
    // delivered message may post another. The length matters to the hover delay, which counts
    // frame time.
    void Frame(uint32_t ms = 16) {
        m_engine.guiPump.RunFrame(ms);
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // Events in one list share a frame; separate calls fall into separate frames.
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    void MoveTo(int32_t x, int32_t y) { Run({{Kind::CursorMove, x, y}}); }
    // Press on the source at (50, 50) and move to (x, y).
    void DragTo(int32_t x, int32_t y) {
        // Move, press and move are three frames, so the press finds the cursor already on the
        // source and the drag is measured from (50, 50).
        MoveTo(50, 50);
        Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}});
        MoveTo(x, y);
    }
    void Release() { Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}}); }
    // "started" is set once the drag has passed its tolerance, while "pending" holds from the
    // press on. This reads the source's record, so it must not be called once a test has deleted
    // the source.
    bool Dragging() { return m_source->DragDropRecord()->started; }
    // Joins the text drawn so far and ends each piece with a bar, so a search can also pin down
    // where a piece ends.
    std::u16string DrawnText() {
        std::u16string out;
        for (const auto& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text) out += m_engine.surface.LogText(op) + u"|";
        return out;
    }

    // Members are destroyed in reverse order: the dialog goes first, with its child probes, while
    // the GUI runtime and the engine are still alive.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::EditablePanel m_dialog{nullptr, "dialog"};
    Probe* m_source = nullptr;  // children of the dialog
    Probe* m_target = nullptr;
    Probe* m_plain = nullptr;
};

TEST_F(DragDropTest, ADragStartsOnlyPastTheToleranceOnEitherAxis) {
    struct Case {
        // Eight pixels is still within the tolerance and nine is past it. The case (8, 8) is about
        // 11 pixels away in a straight line yet does not start, which shows that the axes are
        // compared one by one.
        int32_t dx, dy;
        bool starts;
    } cases[] = {{8, 0, false}, {0, 8, false}, {8, 8, false}, {-8, -8, false},
                 {9, 0, true},  {0, 9, true},  {-9, 0, true}, {0, -9, true}};
    for (const Case& c : cases) {
        DragTo(50 + c.dx, 50 + c.dy);
        EXPECT_EQ(Dragging(), c.starts) << c.dx << "," << c.dy;
        // The press alone makes the drag pending, whether or not it goes on to start.
        EXPECT_TRUE(m_source->DragDropRecord()->pending);
        Release();
        EXPECT_FALSE(m_source->DragDropRecord()->pending);
        EXPECT_EQ(tessel::Panel::FromToolkitHandle(tessel::Panel::DraggedPanelHandle()), nullptr);
    }
    // Only the drags that started report their end, released over nothing.
    EXPECT_EQ(m_source->failed.size(), 4u);
}

TEST_F(DragDropTest, TheExitFlagStartsTheDragOnlyOutsideThePanel) {
    m_source->RequirePanelExit(true);
    DragTo(110, 70);  // far past the tolerance, still inside
    EXPECT_FALSE(Dragging());
    // The source's right edge is at 120, so the cursor has now left the panel.
    MoveTo(130, 70);
    EXPECT_TRUE(Dragging());
    Release();
}

TEST_F(DragDropTest, ReleaseOverNothingFailsWithTheDefaultCommandAndScreenPosition) {
    DragTo(200, 300);
    Release();
    ASSERT_EQ(m_source->failed.size(), 1u);
    ASSERT_EQ(m_source->failed[0].size(), 1u);
    const Seen& s = m_source->failed[0][0];
    EXPECT_EQ(s.command, "default");
    EXPECT_EQ(s.screenX, 200);
    EXPECT_EQ(s.screenY, 300);
    EXPECT_EQ(s.x, -1);  // no target coordinates without a target
    EXPECT_EQ(s.name, "source");
    EXPECT_TRUE(m_target->dropped.empty());
}

TEST_F(DragDropTest, ReleaseOverATargetDropsInItsCoordinates) {
    DragTo(350, 60);
    EXPECT_EQ(m_target->entered, 1);
    Release();
    EXPECT_TRUE(m_source->failed.empty());
    ASSERT_EQ(m_target->dropped.size(), 1u);
    // The target's corner is at (300, 20), so the screen position (350, 60) becomes (50, 40) in
    // its own coordinates.
    const Seen& s = m_target->dropped[0][0];
    EXPECT_EQ(s.command, "default");
    EXPECT_EQ(s.screenX, 350);
    EXPECT_EQ(s.screenY, 60);
    EXPECT_EQ(s.x, 50);
    EXPECT_EQ(s.y, 40);
    EXPECT_EQ(s.name, "source");
}

TEST_F(DragDropTest, LeavingATargetTellsItAndTheDropFails) {
    DragTo(350, 60);
    MoveTo(200, 300);
    EXPECT_EQ(m_target->entered, 1);
    // The target is told once that the cursor left, and from then on it no longer counts as the
    // place to drop.
    EXPECT_EQ(m_target->left, 1);
    Release();
    EXPECT_TRUE(m_target->dropped.empty());
    EXPECT_EQ(m_source->failed.size(), 1u);
}

TEST_F(DragDropTest, EscapeAbortsWithoutADrop) {
    DragTo(350, 60);
    Run({{Kind::KeyPress, tessel::KEY_ESCAPE, 0}});
    Frame();  // the frame step sees the key held
    EXPECT_FALSE(m_source->DragDropRecord()->pending);
    Run({{Kind::KeyRelease, tessel::KEY_ESCAPE, 0}});
    // The mouse button is still down after the abort. Letting it go over the target must neither
    // drop nor report a second failure.
    Release();
    EXPECT_TRUE(m_target->dropped.empty());
    ASSERT_EQ(m_source->failed.size(), 1u);
    EXPECT_EQ(m_source->failed[0][0].command, "default");
}

TEST_F(DragDropTest, TheHoverMenuOpensOnceAfterItsDelayAndItsItemChoosesTheCommand) {
    m_target->EnableDropping(true, 0.5f);
    m_target->menuCommands = {"copy", "move"};
    DragTo(350, 60);
    // 20 frames of 20 ms make 400 ms, short of the delay of 500 ms; the 10 frames that follow
    // bring it to 600 ms.
    for (int32_t i = 0; i < 20; ++i) Frame(20);  // 0.4 s
    EXPECT_EQ(m_target->menusShown, 0);
    for (int32_t i = 0; i < 10; ++i) Frame(20);  // past 0.5 s
    EXPECT_EQ(m_target->menusShown, 1);
    auto* menu = static_cast<tessel::Menu*>(tessel::Panel::FromToolkitHandle(m_source->DragDropRecord()->dropMenu));
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "DropContext");
    EXPECT_TRUE(menu->IsShown());
    // The first item is highlighted before the cursor has touched the menu.
    EXPECT_EQ(menu->HighlightedItemId(), menu->GetItemIdAtRow(0));
    // Another 1.2 s of hovering, more than twice the delay, must not open a second menu.
    for (int32_t i = 0; i < 60; ++i) Frame(20);
    EXPECT_EQ(m_target->menusShown, 1);

    // Over the second item, then release there.
    tessel::MenuItem* second = menu->GetItem(menu->GetItemIdAtRow(1));
    ASSERT_NE(second, nullptr);
    // A point just inside the item, in its own coordinates; LocalToScreen converts both values in
    // place.
    int32_t x = 2, y = 2;
    second->LocalToScreen(x, y);
    MoveTo(x, y);
    EXPECT_EQ(menu->HighlightedItemId(), menu->GetItemIdAtRow(1));
    Release();
    ASSERT_EQ(m_target->dropped.size(), 1u);
    // The drop still goes to the target although the cursor is over the menu, and the chosen
    // item's command replaces "default".
    EXPECT_EQ(m_target->dropped[0][0].command, "move");
    // The menu is gone after one more frame.
    Frame();
    EXPECT_EQ(tessel::Panel::FromToolkitHandle(m_source->DragDropRecord()->dropMenu), nullptr);
}

TEST_F(DragDropTest, AnEmptyDropMenuIsNotKept) {
    m_target->EnableDropping(true, 0.1f);
    DragTo(350, 60);
    // 200 ms, past the delay of 100 ms.
    for (int32_t i = 0; i < 10; ++i) Frame(20);
    // The hook is still called for a menu without items, but no menu stays in the record, and the
    // release then drops on the target as usual.
    EXPECT_EQ(m_target->menusShown, 1);
    EXPECT_EQ(tessel::Panel::FromToolkitHandle(m_source->DragDropRecord()->dropMenu), nullptr);
    Release();
    EXPECT_EQ(m_target->dropped.size(), 1u);
}

TEST_F(DragDropTest, ThreeDraggedPanelsPaintTheirCountAndThePopupGoesAfterTheDrag) {
    auto* second = new Probe(&m_dialog, "second");
    auto* third = new Probe(&m_dialog, "third");
    // These two are never pressed and have no bounds set; they join the drag just because the
    // source names them.
    m_source->extra = {second, third};
    DragTo(200, 300);
    EXPECT_EQ(m_source->DragDropRecord()->data.Count(), 3);
    Frame();
    EXPECT_NE(DrawnText().find(u"[ 3 ]|"), std::u16string::npos);
    // Kept as a handle and not as a pointer, so it can still be looked up after the popup has been
    // deleted.
    const tessel::ToolkitHandle feedback = tessel::Panel::DragFeedbackHandle();
    ASSERT_NE(tessel::Panel::FromToolkitHandle(feedback), nullptr);
    Release();
    ASSERT_EQ(m_source->failed.size(), 1u);
    std::vector<std::string> names;
    // One report carries all three trees, the pressed panel first and the extra ones in the order
    // they were added.
    for (const Seen& s : m_source->failed[0]) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"source", "second", "third"}));
    // The popup outlives the release for a moment, so frames are run before it is looked up again.
    Frame();
    Frame();
    EXPECT_EQ(tessel::Panel::FromToolkitHandle(feedback), nullptr);
}

TEST_F(DragDropTest, OneDraggedPanelPaintsACappedOutlineAndNoCount) {
    // The outline is centred on the cursor at (200, 300). The panel's width of 300 is cut to 80,
    // giving x 160 to 240, while its height of 60 is kept, giving y 270 to 330.
    m_source->SetPanelBounds(20, 20, 300, 60);
    DragTo(200, 300);
    Frame();
    EXPECT_EQ(DrawnText().find(u"[ "), std::u16string::npos);
    bool outline = false;
    for (const auto& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Outline && op.x0 == 160 && op.x1 == 240 && op.y0 == 270 &&
            op.y1 == 330)
            outline = true;
    EXPECT_TRUE(outline);
    Release();
}

TEST_F(DragDropTest, CursorShapesTellOpenSpaceTargetsAndRefusingPanels) {
    DragTo(350, 60);
    EXPECT_EQ(m_engine.surface.CursorShape(), 14);
    // The cursor shape must change from the one for a target that accepts to the one for a panel
    // that refuses.
    MoveTo(50, 270);  // over the plain panel, which takes no drop
    EXPECT_EQ(m_engine.surface.CursorShape(), 13);
    Release();
}

TEST_F(DragDropTest, WithoutTheWindowTestsNoTargetIsFound) {
    // With the cursor reported outside the window the drag still starts, but the target under it
    // is not found, so the release counts as a failure.
    m_engine.surface.SetCursorInWindow(false);
    DragTo(350, 60);
    EXPECT_EQ(m_target->entered, 0);
    Release();
    EXPECT_TRUE(m_target->dropped.empty());
    EXPECT_EQ(m_source->failed.size(), 1u);
}

TEST_F(DragDropTest, ATargetDyingMidDragIsSkipped) {
    DragTo(350, 60);
    delete m_target;
    m_target = nullptr;
    // This point lies where the deleted target was, so a stale reference to it would be used here
    // or at the release.
    MoveTo(360, 70);
    Release();
    EXPECT_EQ(m_source->failed.size(), 1u);
}

TEST_F(DragDropTest, TheDraggedPanelDyingEndsItsDrag) {
    DragTo(200, 300);
    delete m_source;
    m_source = nullptr;
    // The handle of the dragged panel stops resolving as soon as the panel is deleted, without
    // waiting for a frame.
    EXPECT_EQ(tessel::Panel::FromToolkitHandle(tessel::Panel::DraggedPanelHandle()), nullptr);
    MoveTo(350, 60);
    Release();
    Frame();
    // The cursor passed over a live target and the button was released there, but with the source
    // gone nothing may be dropped.
    EXPECT_TRUE(m_target->dropped.empty());
}

TEST_F(DragDropTest, DisablingDraggingWhilePendingFinishesTheDrag) {
    DragTo(200, 300);
    // Ends the drag inside this call: the failure is reported before the button is released, and
    // the later release finds nothing to finish.
    m_source->EnableDragging(false);
    EXPECT_FALSE(m_source->DragDropRecord()->pending);
    EXPECT_EQ(m_source->failed.size(), 1u);
    Release();
}

TEST_F(DragDropTest, AChildDragsItsParentUnlessTheChainIsStopped) {
    // The child covers the whole source, so the press at (50, 50) lands on the child. Dragging is
    // not enabled on it, so the drag passes up to its parent, and the child counts as being in
    // that drag.
    auto* child = new Probe(m_source, "child");
    child->SetPanelBounds(0, 0, 100, 60);
    EXPECT_EQ(child->DragOriginPanel(), m_source);
    DragTo(200, 300);
    EXPECT_TRUE(Dragging());
    EXPECT_TRUE(child->InDrag());
    Release();
    // With the chain stopped the search for a panel to drag no longer goes up to the parent, so
    // the same press leaves the source untouched.
    child->SetDragChainStop(true);
    EXPECT_EQ(child->DragOriginPanel(), nullptr);
    DragTo(200, 300);
    EXPECT_FALSE(m_source->DragDropRecord()->pending);
    Release();
}
