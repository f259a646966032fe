// The host's GUI services as a module's panels meet them, through test
// client panels: the tree and its geometry, posts on the GUI clock, handles
// that die with their panels, deletion, input routing, focus and the frame
// pump's order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/guiinput.h"
#include "host/guipanels.h"
#include "host/guipump.h"
#include "host/guisurface.h"
#include "host/guitestpanel.h"
#include "host/guitoolkit.h"
#include "lattice/keyvalues.h"
#include "trellis/keyvaluessystem.h"

namespace {

using host::GuiEvent;
using host::TestClientPanel;
using Lines = std::vector<std::string>;

// Wires a real panel service, toolkit, input and frame pump together around one fake clock, so a
// test exercises their cooperation rather than each alone. A test makes panels with Make, queues
// events or posts messages, runs Frame, then reads the journal. All test panels write to that one
// journal, so its line order also shows which panel was reached before another. GoogleTest builds
// a fresh fixture for each TEST_F, so no panel, focus or queued event carries over.
class GuiServicesTest : public ::testing::Test {
protected:
    // Panels and input refer to each other, so neither can take the other in its constructor; they
    // are linked here, once both members exist. Root() is usable at this point because roots was
    // built during member initialisation.
    GuiServicesTest() {
        panels.AttachInput(&input);
        input.AttachPanels(&panels);
        roots.SetScreenSize(640, 480);
        pump.SetRoot(Root());
    }

    tessel::PanelHandle Root() const { return roots.Get(ENGINE_PANEL_ROOT); }
    // The client root lies below the engine root: HasParent answers true for a panel made here
    // when asked about Root().
    tessel::PanelHandle ClientRoot() const { return roots.Get(ENGINE_PANEL_CLIENT_MODULE); }

    // Registers a panel and returns a reference the test may keep. The object lives until owned is
    // cleared or the fixture ends, so it can still be questioned after the panel service has
    // deleted its panel.
    TestClientPanel& Make(const char* name, tessel::PanelHandle parent, int32_t x, int32_t y, int32_t wide,
                          int32_t tall, const char* module = "CLIENT") {
        // Each panel sits in its own heap object, so references returned earlier stay valid when
        // the vector grows and moves its pointers.
        owned.push_back(
            std::make_unique<TestClientPanel>(panels, journal, name, parent, x, y, wide, tall, module));
        return *owned.back();
    }
    // Names in the service's sibling order, from the back (index 0) to the front (last). Each
    // child needs a client panel, because its name is read through one.
    Lines Children(tessel::PanelHandle panel) {
        Lines names;
        for (int32_t i = 0; i < panels.GetChildCount(panel); ++i)
            names.push_back(panels.Client(panels.GetChild(panel, i))->GetName());
        return names;
    }
    // Moves the GUI clock on by ms before delivering what is due, so a post 100 ms away arrives in
    // the second of two 50 ms frames.
    void Frame(uint32_t ms = 16) { pump.RunFrame(ms); }
    // Only stores the event; panels see it when the next Frame runs. Several queued events are
    // delivered in the order they were queued.
    void Queue(GuiEvent::Kind kind, int32_t a, int32_t b = 0) { pump.Queue(GuiEvent{kind, a, b}); }
    // The count comes from the global key-values system, not from this fixture, so tests compare
    // it with a value taken earlier instead of with zero.
    static int32_t LiveKeyValues() { return KeyValuesSystem()->LiveNodeCount(); }

    // Declaration order matters from here down: members are built top to bottom, and toolkit,
    // input, roots and pump take references to the ones above them. Moving a service above
    // something it refers to would hand it an object not yet built.
    host::GuiJournal journal;
    host::FakeCursor cursor;
    host::ScreenCallLog screenLog;
    host::GuiClock clock;
    host::HostPanelService panels;
    host::HostToolkitService toolkit{panels, clock};
    host::HostInput input{cursor, screenLog};
    host::EngineRootPanels roots{panels, input};
    host::GuiPump pump{panels, toolkit, input, clock};
    // Declared last so that it is destroyed first: the test panels hold references to the panel
    // service and the journal, and both must still exist while the panels go.
    std::vector<std::unique_ptr<TestClientPanel>> owned;
};

// ---- tree and geometry ----

TEST_F(GuiServicesTest, ClipRectanglesIntersectUpTheTreeAndVanishUnderAHiddenAncestor) {
    // Covers 10..110 on both axes. b then starts at 10 + 50 = 60 and would reach 160, but is cut
    // at 110.
    TestClientPanel& a = Make("a", ClientRoot(), 10, 10, 100, 100);
    TestClientPanel& b = Make("b", a.Handle(), 50, 50, 100, 100);
    // Its own box is x 80..110, y 50..80, since 60 - 10 = 50. The top is above b's edge at 60,
    // which leaves 80,60 to 110,80.
    TestClientPanel& c = Make("c", b.Handle(), 20, -10, 30, 30);
    TestClientPanel& hidden = Make("hidden", ClientRoot(), 200, 200, 100, 100);
    TestClientPanel& under = Make("under", hidden.Handle(), 0, 0, 50, 50);
    TestClientPanel& deeper = Make("deeper", under.Handle(), 5, 5, 10, 10);
    // Although a is its parent, a popup's position counts from the screen: it starts at 300, not
    // at 10 + 300.
    TestClientPanel& popup = Make("popup", a.Handle(), 300, 300, 50, 50);
    // Starts at x 10 + 200 = 210, beyond a's right edge at 110. The empty intersection is reported
    // as four zeros, not as a rectangle with crossed edges.
    TestClientPanel& outside = Make("outside", a.Handle(), 200, 0, 10, 10);
    TestClientPanel& onPopup = Make("onPopup", popup.Handle(), 10, 10, 100, 100);
    // Only this panel's own flag is cleared. under and deeper are still marked visible, so their
    // empty clips have to come from the walk up the tree.
    panels.SetVisible(hidden.Handle(), false);
    panels.SetPopup(popup.Handle(), true);

    struct Case {
        const char* what;
        tessel::PanelHandle panel;
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {"inside the screen", a.Handle(), 10, 10, 110, 110},
        {"cut by its parent", b.Handle(), 60, 60, 110, 110},
        {"cut by parent and grandparent", c.Handle(), 80, 60, 110, 80},
        {"hidden itself", hidden.Handle(), 0, 0, 0, 0},
        {"shown under a hidden parent", under.Handle(), 0, 0, 0, 0},
        {"shown two levels under it", deeper.Handle(), 0, 0, 0, 0},
        {"a popup is placed and cut on the screen", popup.Handle(), 300, 300, 350, 350},
        {"wholly outside its parent", outside.Handle(), 0, 0, 0, 0},
        {"on a popup: cut by the popup, not by the popup's parent", onPopup.Handle(), 310, 310, 350, 350},
    };
    for (const Case& k : cases) {
        // Left without values on purpose to the comparison: GetClipRect has to write all four,
        // also for a hidden or wholly clipped panel.
        int32_t x0, y0, x1, y1;
        panels.GetClipRect(k.panel, x0, y0, x1, y1);
        EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{k.x0, k.y0, k.x1, k.y1}))
            << k.what;
    }
    int32_t x, y;
    // The absolute position ignores clipping: y is 10 + 50 - 10 = 50, while the clip rectangle of
    // the same panel begins at 60.
    panels.GetAbsPos(c.Handle(), x, y);
    EXPECT_EQ(x, 80);
    EXPECT_EQ(y, 50);
}

TEST_F(GuiServicesTest, HasAncestorHoldsForItselfAndEveryPanelAboveIt) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 10, 10);
    TestClientPanel& b = Make("b", a.Handle(), 0, 0, 10, 10);
    TestClientPanel& sibling = Make("sibling", ClientRoot(), 0, 0, 10, 10);
    struct Case {
        // Handle 0 stands for no panel. It is no ancestor of a live panel, and the pair 0, 0 is
        // false too, although a live panel does count as its own ancestor.
        tessel::PanelHandle panel, ancestor;
        bool expected;
    } cases[] = {
        {b.Handle(), b.Handle(), true},   {b.Handle(), a.Handle(), true},
        {b.Handle(), ClientRoot(), true}, {b.Handle(), Root(), true},
        {a.Handle(), b.Handle(), false},  {b.Handle(), sibling.Handle(), false},
        {b.Handle(), 0, false},           {0, 0, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(panels.HasParent(k.panel, k.ancestor), k.expected) << k.panel << " in " << k.ancestor;
    // A parent inside the panel itself would make a cycle: refused.
    panels.SetParent(a.Handle(), b.Handle());
    EXPECT_EQ(panels.GetParent(a.Handle()), ClientRoot());
}

TEST_F(GuiServicesTest, SiblingOrderFollowsZThenFrontAndBackWithinEqualZ) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 10, 10);
    TestClientPanel& b = Make("b", ClientRoot(), 0, 0, 10, 10);
    TestClientPanel& c = Make("c", ClientRoot(), 0, 0, 10, 10);
    EXPECT_EQ(Children(ClientRoot()), (Lines{"a", "b", "c"}));
    // The front is the end of the list, so moving a there turns a, b, c into b, c, a.
    panels.MoveToFront(a.Handle());
    EXPECT_EQ(Children(ClientRoot()), (Lines{"b", "c", "a"}));
    panels.MoveToBack(a.Handle());
    EXPECT_EQ(Children(ClientRoot()), (Lines{"a", "b", "c"}));
    // Changing z re-sorts at once, with no further call: a has z 5 and goes behind the two z-0
    // panels in the list, which puts it in front on screen.
    panels.SetZPos(a.Handle(), 5);
    EXPECT_EQ(Children(ClientRoot()), (Lines{"b", "c", "a"}));
    // Front among the z-0 panels stays below a higher z; back likewise.
    panels.MoveToFront(b.Handle());
    EXPECT_EQ(Children(ClientRoot()), (Lines{"c", "b", "a"}));
    // a is alone at z 5, so moving it to the back has nothing to pass and the order stays c, b, a.
    panels.MoveToBack(a.Handle());
    EXPECT_EQ(Children(ClientRoot()), (Lines{"c", "b", "a"}));
    // With z -1 for c, 5 for a and 9 for b, order is decided by z alone; the earlier moves to
    // front and back no longer show.
    panels.SetZPos(c.Handle(), -1);
    panels.SetZPos(b.Handle(), 9);
    EXPECT_EQ(Children(ClientRoot()), (Lines{"c", "a", "b"}));
    EXPECT_EQ(panels.GetZPos(b.Handle()), 9);
}

TEST_F(GuiServicesTest, SizesAreRaisedToTheMinimum) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 30, 60);
    // Taken after construction, because making a panel may itself have sent size notices.
    const int32_t noticesBefore = a.SizeNotices();
    // Raises 30 x 60 to 50 x 60 at once: only the width is below its minimum, so the height stays
    // as it was.
    panels.SetMinimumSize(a.Handle(), 50, 40);
    int32_t w, h;
    panels.GetSize(a.Handle(), w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 60);
    // Each side is raised on its own: 10 x 10 becomes 50 x 40, so the height drops from 60 to its
    // minimum.
    panels.SetSize(a.Handle(), 10, 10);
    panels.GetSize(a.Handle(), w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 40);
    panels.SetSize(a.Handle(), 50, 40);  // no change: no notice
    // The two notices are the widening by SetMinimumSize and the change from 50 x 60 to 50 x 40.
    // The check stands before the calls below, which change the size again.
    EXPECT_EQ(a.SizeNotices(), noticesBefore + 2);
    // A negative minimum sets no bound above zero, so the 0 x 0 asked for next is accepted as it
    // is.
    panels.SetMinimumSize(a.Handle(), -5, -5);
    panels.SetSize(a.Handle(), 0, 0);
    panels.GetSize(a.Handle(), w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(GuiServicesTest, CallsReachTheClientPanelOfTheMatchingModuleOnly) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 10, 10);
    TestClientPanel& other = Make("other", ClientRoot(), 0, 0, 10, 10, "OTHER");
    // The module name acts as a check on who may have the raw pointer: a name that differs from
    // the panel's own yields null, and so does the engine's root when asked for "CLIENT".
    EXPECT_EQ(panels.GetClientPanel(a.Handle(), "CLIENT"), &a);
    EXPECT_EQ(panels.GetClientPanel(a.Handle(), "OTHER"), nullptr);
    EXPECT_EQ(panels.GetClientPanel(other.Handle(), "CLIENT"), nullptr);
    EXPECT_EQ(panels.GetClientPanel(Root(), "CLIENT"), nullptr);

    // A send is handled before the call returns.
    KeyValues* message = new KeyValues("SetText", "text", "go");
    // SendMessage leaves the message with the sender, who destroys it below. PostMessage differs:
    // there the toolkit takes the message over and destroys it.
    panels.SendMessage(a.Handle(), message, other.Handle());
    EXPECT_EQ(journal.lines, (Lines{"a:SetText text=go"}));
    message->Destroy();

    KeyValues* info = new KeyValues("info");
    // The panel writes its answer into the caller's own key values, so these must stay alive until
    // the result has been read.
    EXPECT_TRUE(panels.RequestInfo(a.Handle(), info));
    EXPECT_STREQ(info->GetString("name"), "a");
    info->Destroy();
    journal.Clear();
    // The first handle is the panel that is asked; other is only passed along as an argument and
    // writes nothing to the journal.
    EXPECT_TRUE(panels.RequestFocusNext(a.Handle(), other.Handle()));
    EXPECT_TRUE(panels.RequestFocusPrev(a.Handle(), other.Handle()));
    EXPECT_EQ(journal.lines, (Lines{"a:next focus", "a:previous focus"}));
}

// ---- posts, handles and deletion ----

TEST_F(GuiServicesTest, ADelayedPostIsDeliveredAtItsTimeThenDestroyed) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 10, 10);
    Frame();  // the pump's own messages exist from its first frame on
    journal.Clear();
    // The baseline is taken after the first frame; otherwise the pump's own messages would be
    // counted as leaks of this post.
    const int32_t live = LiveKeyValues();

    // The delay is in seconds, so this falls due 100 ms from now. The first 50 ms frame is too
    // early; the second reaches exactly 100 ms, which already counts as due.
    toolkit.PostMessage(a.Handle(), new KeyValues("Ping", "n", 1), 0, 0.1f);
    EXPECT_GT(LiveKeyValues(), live);
    Frame(50);
    EXPECT_TRUE(journal.lines.empty()) << "not yet due";
    Frame(50);
    EXPECT_EQ(journal.lines, (Lines{"a:Ping n=1"}));
    EXPECT_EQ(LiveKeyValues(), live);
    EXPECT_EQ(toolkit.PendingPosts(), 0);
    Frame(1000);
    EXPECT_EQ(journal.lines.size(), 1u) << "delivered once";
}

TEST_F(GuiServicesTest, PostsGoByDueTimeThenInPostingOrder) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 10, 10);
    toolkit.PostMessage(a.Handle(), new KeyValues("Ping", "n", 1), 0, 0.2f);
    toolkit.PostMessage(a.Handle(), new KeyValues("Ping", "n", 2), 0, 0.1f);
    toolkit.PostMessage(a.Handle(), new KeyValues("Ping", "n", 3), 0, 0.1f);
    toolkit.PostMessage(a.Handle(), new KeyValues("Ping", "n", 4), 0, -1.0f);
    // One long frame makes all four due together, so the order cannot come from separate frames.
    // The negative delay sorts first, the two at 0.1 s keep their posting order, and the one at
    // 0.2 s comes last.
    Frame(500);
    EXPECT_EQ(journal.lines, (Lines{"a:Ping n=4", "a:Ping n=2", "a:Ping n=3", "a:Ping n=1"}));
}

TEST_F(GuiServicesTest, APostToAPanelThatDiesIsDestroyedUndelivered) {
    Frame();
    const int32_t live = LiveKeyValues();
    // Held outside owned so that it alone can be destroyed in the middle of the test.
    auto doomed = std::make_unique<TestClientPanel>(panels, journal, "doomed", ClientRoot(), 0, 0, 10, 10);
    toolkit.PostMessage(doomed->Handle(), new KeyValues("Ping"), 0, 0.0f);
    // A post to no panel is still taken over by the toolkit and must be destroyed, or the live
    // count below would stay one too high.
    toolkit.PostMessage(0, new KeyValues("Ping"), 0, 0.0f);
    doomed.reset();
    // The slot comes back for a new panel, which must not get the old post.
    TestClientPanel& heir = Make("heir", ClientRoot(), 0, 0, 10, 10);
    Frame();
    EXPECT_TRUE(journal.lines.empty());
    EXPECT_EQ(LiveKeyValues(), live);
    (void)heir;
}

TEST_F(GuiServicesTest, AToolkitHandleConvertsToZeroOnceItsPanelIsGone) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 10, 10);
    // A toolkit handle names one life of a panel, not just its slot. That makes it fit for keeping
    // across frames, where a plain panel handle may come to mean another panel.
    const tessel::ToolkitHandle handle = toolkit.PanelToHandle(a.Handle());
    ASSERT_NE(handle, tessel::kInvalidToolkitHandle);
    EXPECT_EQ(toolkit.HandleToPanel(handle), a.Handle());

    // Deletion is only requested here and carried out by the next frame, so code still running
    // inside the panel can finish first.
    toolkit.MarkPanelForDeletion(a.Handle());
    EXPECT_EQ(toolkit.HandleToPanel(handle), a.Handle()) << "deletion waits for the frame";
    Frame();
    // Readable because the object still belongs to owned: being deleted by the service is recorded
    // by the test panel and does not free it.
    EXPECT_TRUE(a.Deleted());
    EXPECT_EQ(toolkit.HandleToPanel(handle), 0u);

    // A new panel may take the same slot; the old handle stays dead.
    TestClientPanel& b = Make("b", ClientRoot(), 0, 0, 10, 10);
    // Both panels have the same panel handle value, so comparing those cannot tell old from new;
    // only the toolkit handles differ.
    EXPECT_EQ(b.Handle(), a.Handle());
    EXPECT_EQ(toolkit.HandleToPanel(handle), 0u);
    EXPECT_NE(toolkit.PanelToHandle(b.Handle()), handle);
    EXPECT_EQ(toolkit.PanelToHandle(0), tessel::kInvalidToolkitHandle);
    EXPECT_EQ(toolkit.HandleToPanel(tessel::kInvalidToolkitHandle), 0u);
}

TEST_F(GuiServicesTest, DeletingAPanelTakesAutoDeleteChildrenAndDetachesTheRest) {
    TestClientPanel& parent = Make("parent", ClientRoot(), 0, 0, 100, 100);
    TestClientPanel& goes = Make("goes", parent.Handle(), 0, 0, 10, 10);
    TestClientPanel& grandchild = Make("grandchild", goes.Handle(), 0, 0, 5, 5);
    TestClientPanel& stays = Make("stays", parent.Handle(), 0, 0, 10, 10);
    TestClientPanel& keptUnderGoes = Make("kept", goes.Handle(), 0, 0, 5, 5);
    // The flag counts against the direct parent. goes and grandchild carry it in an unbroken line
    // down from parent; stays and kept do not, so each is cut loose where it hangs.
    goes.SetDeletesWithParent(true);
    grandchild.SetDeletesWithParent(true);
    EXPECT_TRUE(panels.IsAutoDeleteSet(goes.Handle()));
    EXPECT_FALSE(panels.IsAutoDeleteSet(stays.Handle()));
    const tessel::PanelHandle parentHandle = parent.Handle();
    const int32_t liveBefore = panels.LiveCount();

    // Called on the service directly, this deletes before it returns, unlike MarkPanelForDeletion,
    // which waits for a frame.
    panels.DeletePanel(parentHandle);

    // Children go before their parent's object.
    EXPECT_EQ(journal.lines, (Lines{"grandchild:deleted", "goes:deleted", "parent:deleted"}));
    EXPECT_FALSE(panels.IsLive(parentHandle));
    EXPECT_FALSE(panels.IsLive(goes.Handle()));
    EXPECT_FALSE(panels.IsLive(grandchild.Handle()));
    EXPECT_TRUE(panels.IsLive(stays.Handle()));
    // A panel that outlives its parent has parent 0, so it is alive but no longer part of any
    // tree.
    EXPECT_EQ(panels.GetParent(stays.Handle()), 0u);
    EXPECT_TRUE(panels.IsLive(keptUnderGoes.Handle()));
    EXPECT_EQ(panels.GetParent(keptUnderGoes.Handle()), 0u);
    // The three are parent, goes and grandchild.
    EXPECT_EQ(panels.LiveCount(), liveBefore - 3);
    EXPECT_FALSE(stays.Deleted());
}

TEST_F(GuiServicesTest, DebugPrintsAreCapturedFormattedAndCut) {
    EXPECT_FALSE(toolkit.IsRunning());
    toolkit.Connect(nullptr, 0);
    EXPECT_TRUE(toolkit.IsRunning());
    toolkit.DPrintf("panel %s at %d\n", "menu", 12);
    // Must stay longer than kPrintBytes, or nothing would be cut. The result is one short of that
    // size because the last byte holds the terminator.
    const std::string longText(5000, 'x');
    toolkit.DPrintf("%s", longText.c_str());
    ASSERT_EQ(toolkit.Prints().size(), 2u);
    EXPECT_EQ(toolkit.Prints()[0], "panel menu at 12\n");
    EXPECT_EQ(toolkit.Prints()[1].size(), static_cast<size_t>(host::HostToolkitService::kPrintBytes - 1));
}

// ---- input ----

TEST_F(GuiServicesTest, CaptureTakesTheMouseWhateverLiesUnderIt) {
    TestClientPanel& left = Make("left", ClientRoot(), 0, 0, 100, 100);
    TestClientPanel& right = Make("right", ClientRoot(), 100, 0, 100, 100);
    // Puts the cursor over left in a frame of its own, so the entering it causes is cleared from
    // the journal before the part under test.
    Queue(GuiEvent::Kind::CursorMove, 10, 10);
    Frame();
    input.SetMouseCapture(left.Handle());
    journal.Clear();

    Queue(GuiEvent::Kind::CursorMove, 150, 10);
    Queue(GuiEvent::Kind::MousePress, 0);
    Queue(GuiEvent::Kind::Wheel, -1);
    Frame();
    // Entering and leaving still follow what lies under the cursor, so right is entered. Movement,
    // presses and the wheel go to left, which holds the capture.
    EXPECT_EQ(journal.lines,
              (Lines{"left:CursorExited", "right:CursorEntered", "left:CursorMoved xpos=150 ypos=10",
                     "left:MousePressed code=0", "left:MouseWheeled delta=-1"}));
    EXPECT_EQ(input.GetMouseOver(), right.Handle());
    EXPECT_TRUE(input.IsMouseDown(0));
    EXPECT_TRUE(input.WasMousePressed(0));

    journal.Clear();
    // Ends the capture before the release is delivered: left is told it lost the mouse, and the
    // release goes to right, the panel under the cursor, though left got the press.
    input.SetMouseCapture(0);
    Queue(GuiEvent::Kind::MouseRelease, 0);
    Frame();
    EXPECT_EQ(journal.lines, (Lines{"left:MouseCaptureLost", "right:MouseReleased code=0"}));
    // The Was... answers cover the latest frame only: the press from the frame before is no longer
    // reported, while the release is.
    EXPECT_FALSE(input.IsMouseDown(0));
    EXPECT_FALSE(input.WasMousePressed(0));
    EXPECT_TRUE(input.WasMouseReleased(0));
}

TEST_F(GuiServicesTest, ModalPanelsKeepInputInsideOrOutside) {
    TestClientPanel& dialog = Make("dialog", ClientRoot(), 0, 0, 100, 100);
    // The presses land on these two; the journal names them.
    Make("button", dialog.Handle(), 10, 10, 20, 20);
    Make("other", ClientRoot(), 200, 0, 100, 100);
    enum class Modal { AppModal, Restricting, Excluding };
    struct Case {
        const char* what;
        Modal modal;
        Lines expected;
    } cases[] = {
        {"application-modal dialog", Modal::AppModal, {"button:MousePressed code=0"}},
        {"restricting subtree", Modal::Restricting, {"button:MousePressed code=0"}},
        {"excluding subtree", Modal::Excluding, {"other:MousePressed code=0"}},
    };
    for (const Case& k : cases) {
        // Both kinds of modality are cleared first, since the input object is shared by all cases
        // and a leftover would decide the next one.
        input.ReleaseAppModalSurface();
        input.SetModalSubTree(0, true);
        if (k.modal == Modal::AppModal) input.SetAppModalSurface(dialog.Handle());
        if (k.modal != Modal::AppModal) input.SetModalSubTree(dialog.Handle(), k.modal == Modal::Restricting);
        journal.Clear();
        // The first point lies in button (10..30), inside the dialog; the second lies in other
        // (200..300). Each case lets exactly one of the two presses through.
        for (const auto& [x, y] : {std::pair{15, 15}, std::pair{250, 50}}) {
            Queue(GuiEvent::Kind::CursorMove, x, y);
            Queue(GuiEvent::Kind::MousePress, 0);
            Queue(GuiEvent::Kind::MouseRelease, 0);
            // A second between presses keeps them from pairing up. A double press is logged as
            // MouseDoublePressed, which the filter below would not pick up.
            Frame(1000);
        }
        Lines presses;
        for (const std::string& line : journal.lines)
            if (line.find("MousePressed") != std::string::npos) presses.push_back(line);
        EXPECT_EQ(presses, k.expected) << k.what;
    }
}

TEST_F(GuiServicesTest, FocusMovesWithKillFocusBeforeSetFocusAndKeysFollowIt) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 10, 10);
    TestClientPanel& b = Make("b", ClientRoot(), 0, 0, 10, 10);
    // A focus request travels up the tree; the engine's root answers it.
    auto request = [&](tessel::PanelHandle from) {
        // The asking panel travels in subFocus as an integer, because the message is sent to the
        // client root and not to the panel that wants the focus.
        KeyValues* message =
            new KeyValues("OnRequestFocus", "subFocus", static_cast<int>(from), "defaultPanel", 0);
        panels.SendMessage(ClientRoot(), message, from);
        message->Destroy();
    };
    request(a.Handle());
    EXPECT_EQ(input.GetFocus(), a.Handle());
    EXPECT_EQ(journal.lines, (Lines{"a:SetFocus"}));
    journal.Clear();
    request(b.Handle());
    EXPECT_EQ(journal.lines, (Lines{"a:KillFocus", "b:SetFocus"}));
    // The answer is limited to the subtree asked about: b lies below the client root, but not
    // below a, which therefore gets 0.
    EXPECT_EQ(panels.GetCurrentKeyFocus(ClientRoot()), b.Handle());
    EXPECT_EQ(panels.GetCurrentKeyFocus(a.Handle()), 0u);

    journal.Clear();
    // One key press produces two messages, KeyCodePressed and KeyCodeTyped. The character is a
    // separate event and arrives as KeyTyped, with 107 for 'k'.
    Queue(GuiEvent::Kind::KeyPress, 11);
    Queue(GuiEvent::Kind::Char, 'k');
    Queue(GuiEvent::Kind::KeyRelease, 11);
    Frame();
    EXPECT_EQ(journal.lines, (Lines{"b:KeyCodePressed code=11", "b:KeyCodeTyped code=11",
                                    "b:KeyTyped unichar=107", "b:KeyCodeReleased code=11"}));
    EXPECT_TRUE(input.WasKeyReleased(11));
    EXPECT_FALSE(input.IsKeyDown(11));

    // A key the panels pass up reaches the root and is reported unhandled;
    // so is one pressed with no focus at all.
    KeyValues* typed = new KeyValues("KeyCodeTyped", "code", 42);
    panels.SendMessage(ClientRoot(), typed, b.Handle());
    typed->Destroy();
    // a and b are dangling references from here on; the rest of the test uses only the input
    // object.
    owned.clear();  // the focused panel dies: the focus goes with it
    EXPECT_EQ(input.GetFocus(), 0u);
    Queue(GuiEvent::Kind::KeyPress, 12);
    Frame();
    EXPECT_EQ(input.UnhandledKeys(), (std::vector<int32_t>{42, 12}));
}

// While popups are shown the key focus belongs to the frontmost one: a
// popup that comes to the front takes it, a request from behind it lands in
// it, the focus goes back when it closes, and a press in a popup behind
// brings that one (with the popups opened from inside it) to the front.
TEST_F(GuiServicesTest, TheFrontmostPopupHoldsTheKeyFocus) {
    host::GuiSurface surface;
    // The popup list belongs to the surface, while placement and clipping belong to the panel
    // service. This callback keeps the two in step whenever a popup is created.
    surface.SetPopupMarker([this](tessel::PanelHandle panel) { panels.SetPopup(panel, true); });
    input.AttachSurface(&surface);
    TestClientPanel& window = Make("window", ClientRoot(), 0, 0, 200, 200);
    TestClientPanel& field = Make("field", window.Handle(), 10, 10, 50, 20);
    TestClientPanel& list = Make("list", field.Handle(), 20, 40, 60, 60);
    TestClientPanel& other = Make("other", ClientRoot(), 300, 0, 100, 100);
    for (tessel::PanelHandle popup : {window.Handle(), other.Handle(), list.Handle()})
        surface.CreatePopup(popup, false, false, false, true, true);
    panels.SetVisible(list.Handle(), false);
    // Popups were added as window, other, list; this makes the order other, list, window. The
    // hidden list is not considered for focus.
    surface.MovePopupToFront(window.Handle());
    auto request = [&](tessel::PanelHandle from) {
        KeyValues* message =
            new KeyValues("OnRequestFocus", "subFocus", static_cast<int>(from), "defaultPanel", 0);
        panels.SendMessage(ClientRoot(), message, from);
        message->Destroy();
    };
    // Lists popups from back to front, so the last name is the frontmost.
    auto popups = [&] {
        Lines names;
        for (int32_t i = 0; i < surface.GetPopupCount(); ++i)
            names.push_back(panels.Client(surface.GetPopup(i))->GetName());
        return names;
    };

    request(field.Handle());
    EXPECT_EQ(input.GetFocus(), field.Handle());
    input.FollowTopPopup();
    EXPECT_EQ(input.GetFocus(), field.Handle()) << "already inside the frontmost popup";

    // The list opens in front and takes the focus; a request from the window
    // behind it leaves the focus in the list.
    panels.SetVisible(list.Handle(), true);
    surface.MovePopupToFront(list.Handle());
    journal.Clear();
    input.FollowTopPopup();
    EXPECT_EQ(journal.lines, (Lines{"field:KillFocus", "list:SetFocus"}));
    request(window.Handle());
    EXPECT_EQ(input.GetFocus(), list.Handle());
    // A popup that takes no keys is passed over.
    panels.SetKeyBoardInputEnabled(list.Handle(), false);
    // The list is still frontmost and visible; only its refusal of keys makes the search go on to
    // the next popup behind it.
    EXPECT_EQ(input.TopKeyPopup(), window.Handle());
    panels.SetKeyBoardInputEnabled(list.Handle(), true);

    // Closed, it gives the focus back to the window in front.
    panels.SetVisible(list.Handle(), false);
    // The focus goes to the window itself, not to field, which held it before the list opened.
    input.FollowTopPopup();
    EXPECT_EQ(input.GetFocus(), window.Handle());

    // A press in the popup behind brings it forward; one in the window
    // brings the window forward with the list opened from inside it.
    panels.SetVisible(list.Handle(), true);
    input.SetPopups(nullptr, 0);
    // No frame runs in this test, so input gets its popup order by hand, back to front. It matches
    // the surface's own order at this point.
    const tessel::PanelHandle order[] = {other.Handle(), window.Handle(), list.Handle()};
    input.SetPopups(order, 3);
    input.CursorMoved(350, 50);
    input.MousePressed(0, 1000);
    input.MouseReleased(0);
    EXPECT_EQ(popups(), (Lines{"window", "list", "other"}));
    input.FollowTopPopup();
    EXPECT_EQ(input.GetFocus(), other.Handle());
    // The point is inside window (0..200) but outside the list, which as a popup covers 20..80 by
    // 40..100 on the screen.
    input.CursorMoved(150, 150);
    input.MousePressed(0, 3000);
    input.MouseReleased(0);
    EXPECT_EQ(popups(), (Lines{"other", "window", "list"}));
    input.FollowTopPopup();
    EXPECT_EQ(input.GetFocus(), list.Handle());
    // The surface is local and dies with this function, while input is a fixture member that
    // outlives it, so the pointer must be taken back.
    input.AttachSurface(nullptr);
}

TEST_F(GuiServicesTest, TwoQuickPressesMakeADoublePressAndAThirdStartsOver) {
    Make("a", ClientRoot(), 0, 0, 100, 100);
    Queue(GuiEvent::Kind::CursorMove, 5, 5);
    Frame();
    journal.Clear();
    // Each gap is the time since the press before. The third press is quick but follows a double,
    // so it counts as a first. The last two rows mark the limit: kDoublePressMs itself still
    // pairs, one millisecond more does not.
    const struct {
        uint32_t gapMs;
        const char* expected;
    } presses[] = {{1000, "a:MousePressed code=1"},
                   {100, "a:MouseDoublePressed code=1"},
                   {100, "a:MousePressed code=1"},
                   {host::HostInput::kDoublePressMs + 1, "a:MousePressed code=1"},
                   {host::HostInput::kDoublePressMs, "a:MouseDoublePressed code=1"}};
    for (const auto& p : presses) {
        journal.Clear();
        Queue(GuiEvent::Kind::MousePress, 1);
        Queue(GuiEvent::Kind::MouseRelease, 1);
        Frame(p.gapMs);
        ASSERT_EQ(journal.lines.size(), 2u);
        EXPECT_EQ(journal.lines[0], p.expected) << "after " << p.gapMs << " ms";
    }
}

TEST_F(GuiServicesTest, InputMethodsAreEnglishOnly) {
    // Starts with a letter that is not in the answer, so a call that wrote nothing could not pass.
    char16_t code[10] = {u'x'};
    input.GetIMELanguageShortName(code, 10);
    EXPECT_EQ(std::u16string(code), u"EN");
    // With no buffer the call only reports how many entries there are, so a caller can size its
    // array before the second call.
    EXPECT_EQ(input.GetIMELanguageList(nullptr, 0), 1);
    tessel::InputLanguageItem item{};
    ASSERT_EQ(input.GetIMELanguageList(&item, 1), 1);
    EXPECT_EQ(item.handle, input.GetEnglishIMEHandle());
    EXPECT_TRUE(item.active);
    EXPECT_EQ(input.GetIMEConversionModes(nullptr, 0), 0);
    EXPECT_EQ(input.GetCandidateListCount(), 0);
}

// ---- the frame ----

TEST_F(GuiServicesTest, AFrameRunsPostsSchemesFramesInputTicksThenPaint) {
    TestClientPanel& a = Make("a", ClientRoot(), 0, 0, 100, 100);
    TestClientPanel& child = Make("child", a.Handle(), 10, 10, 10, 10);
    TestClientPanel& hidden = Make("hidden", ClientRoot(), 0, 0, 10, 10);
    // A hidden panel is left out of the whole frame: it gets no scheme, frame or paint line below.
    panels.SetVisible(hidden.Handle(), false);
    // The post and the cursor event are both waiting before the frame starts, so their places in
    // the journal come from the pump's order of stages.
    toolkit.PostMessage(a.Handle(), new KeyValues("Ping"), 0, 0.0f);
    Queue(GuiEvent::Kind::CursorMove, 50, 50);
    // Both switches are off by default, which keeps these once-a-frame lines out of the journals
    // other tests compare.
    journal.keepTicks = true;
    journal.keepFrames = true;
    Frame();
    // Within a stage the parent comes before its child. The point 50,50 is inside a but outside
    // child (10..20), so only a gets cursor messages and the tick.
    EXPECT_EQ(journal.lines,
              (Lines{"a:Ping", "a:scheme", "child:scheme", "a:frame", "child:frame", "a:CursorEntered",
                     "a:CursorMoved xpos=50 ypos=50", "a:MouseFocusTicked", "a:paint", "child:paint"}));
    (void)child;
}

}  // namespace
