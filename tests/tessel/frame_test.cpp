// Frames: construction and layout, the grips and the caption (snapping),
// closing with and without a fade, the two-step focus look, keys, flashing,
// modality, settings, the window title and the remembered place.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/guifocusrequests.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/animationcontroller.h"
#include "tessel/button.h"
#include "tessel/frame.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/textimage.h"

namespace {

using tessel::Frame;
using Kind = host::GuiEvent::Kind;

// Hears the commands its children send and may offer a first position.
class RecordingFrame : public Frame {
public:
    explicit RecordingFrame(tessel::Panel* parent = nullptr) : Frame(parent, "frame") {}
    void Command(const char* command) override {
        // A null command is stored as an empty string, because building a std::string from a null
        // pointer is undefined. The command is recorded before it goes on to Frame, so it is kept
        // whatever the base then does with it, closing included.
        commands.emplace_back(command ? command : "");
        Frame::Command(command);
    }
    bool GetDefaultPosition(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) override {
        // Returning false leaves the four outputs untouched and tells the caller that there is no
        // default place.
        if (!offersDefault) return false;
        x = 30;
        y = 40;
        wide = 300;
        tall = 200;
        return true;
    }
    // A plain counter, so a test can check that a close finished exactly once, and not merely that
    // the frame went away.
    void OnCloseFinished() override { ++closesFinished; }

    std::vector<std::string> commands;
    bool offersDefault = false;
    int32_t closesFinished = 0;
};

// "Lit" and "Dim" are far apart so that the focus tests can tell the two backgrounds by colour
// alone. The transition time of 0.5 makes closing a fade for the frames that apply this scheme.
// Tests that want Close to hide at once leave it out.
constexpr const char* kScheme = R"("Scheme"
{
    "Colors" { "Lit" "200 210 220 255" "Dim" "50 60 70 255" }
    "BaseSettings"
    {
        "Frame.BgColor"                 "Lit"
        "Frame.OutOfFocusBgColor"       "Dim"
        "FrameTitleBar.TextColor"       "255 255 255 255"
        "FrameTitleBar.DisabledTextColor" "90 90 90 255"
        "FrameTitleBar.Font"            "Title"
        "Frame.TransitionEffectTime"    "0.5"
    }
    "Fonts" { "Title" { "1" { "name" "Default" "tall" "20" } } }
})";

class FrameTest : public ::testing::Test {
protected:
    // The feature is set before a test builds its frame, so the default state here is a frame with
    // its Minimise button shown. A test that needs the other state sets the feature again before
    // constructing.
    FrameTest() {
        m_engine.surface.SetFeature(tessel::SURFACE_FEATURE_MINIMIZE_MAXIMIZE, true);
        m_scheme = m_engine.schemes.AddIdentityScheme("FrameTest", kScheme);
    }
    tessel::PanelHandle Root() { return m_engine.guiRoots.Get(ENGINE_PANEL_ROOT); }
    // A top-level frame on the root, laid out at the given bounds.
    std::unique_ptr<RecordingFrame> MakeFrame(int32_t x, int32_t y, int32_t wide, int32_t tall) {
        // Built without a parent and attached to the root afterwards. The Minimise button stays
        // hidden for a frame constructed under a parent, and the layout tests count on it being
        // there.
        auto frame = std::make_unique<RecordingFrame>();
        frame->ReparentToHandle(Root());
        frame->SetRect(x, y, wide, tall);
        // Lays out at once, so that child bounds can be read, and grips hit by the pointer,
        // without waiting for a pump frame.
        frame->DoLayout();
        return frame;
    }
    tessel::IScheme* Scheme() { return m_engine.schemes.GetIScheme(m_scheme); }
    void Run(std::initializer_list<host::GuiEvent> events) {
        // The whole list is queued first and then handled by one pump frame, in the order given.
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        m_engine.guiPump.RunFrame(16);
    }
    // A left-button drag from one screen point to another; the pause first
    // keeps two drags from counting as a double press.
    void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
        m_engine.guiPump.RunFrame(1000);
        // The move is handled in the same pump frame as the press. The release gets a frame of its
        // own, so the drag has been processed with the button still down before it ends.
        Run({{Kind::CursorMove, fromX, fromY}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}, {Kind::CursorMove, toX, toY}});
        Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    }
    void Deliver() {
        // Delivering a message can post another, hence the rounds. They are capped at 8 because a
        // post with a delay stays pending until the clock advances, as the flash repeat does, and
        // waiting for zero would then loop forever.
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    static void ExpectRect(tessel::Panel* panel, int32_t x, int32_t y, int32_t wide, int32_t tall) {
        // A fatal assertion in a helper leaves the helper, not the calling test. It prevents the
        // null dereference below, and the test goes on with its next check.
        ASSERT_NE(panel, nullptr);
        int32_t px, py, pw, pt;
        panel->GetRect(px, py, pw, pt);
        EXPECT_EQ(px, x) << panel->GetName();
        EXPECT_EQ(py, y) << panel->GetName();
        EXPECT_EQ(pw, wide) << panel->GetName();
        EXPECT_EQ(pt, tall) << panel->GetName();
    }
    static void ExpectPosition(Frame& frame, int32_t x, int32_t y) {
        int32_t fx, fy;
        frame.GetPosition(fx, fy);
        EXPECT_EQ(fx, x);
        EXPECT_EQ(fy, y);
    }

    // Declared before m_gui, which is built from a reference to it. Members are destroyed in
    // reverse order, so the runtime goes before the engine it refers to.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::SchemeHandle m_scheme = 0;
};

// ---- Construction and layout ----

TEST_F(FrameTest, NewFrameIsAHiddenPopupWithItsNamedChildrenAndMinimumSize) {
    auto frame = MakeFrame(0, 0, 400, 300);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(frame->IsPopup());
    const char* const names[] = {"frame_topGrip",  "frame_bottomGrip", "frame_leftGrip",   "frame_rightGrip",
                                 "frame_tlGrip",   "frame_trGrip",     "frame_blGrip",     "frame_brGrip",
                                 "frame_caption",  "frame_minimize",   "frame_maximize",   "frame_mintosystray",
                                 "frame_close",    "frame_menu"};
    // Fourteen matches the length of the list above, so a child added under another name fails
    // here even though each lookup succeeds. The system menu is not in the count, since it belongs
    // to its button.
    EXPECT_EQ(frame->GetChildCount(), 14);
    for (const char* name : names) EXPECT_NE(frame->LookupChild(name), nullptr) << name;
    // The system menu hangs under its button.
    EXPECT_NE(frame->GetSystemMenu(), nullptr);
    EXPECT_EQ(frame->GetSystemMenu()->GetParent(), frame->LookupChild("frame_menu"));
    // A request below the minimum is raised to it in each direction: 10 by 10 becomes 128 by 66.
    frame->SetDimensions(10, 10);
    int32_t wide, tall;
    frame->GetDimensions(wide, tall);
    EXPECT_EQ(wide, 128);
    EXPECT_EQ(tall, 66);
    EXPECT_EQ(m_engine.surface.Title(frame->GetHandle()), u"");  // no token known: empty
}

TEST_F(FrameTest, MinimiseAndMaximiseShowOnlyForATopLevelFrameWithTheFeature) {
    // The button needs both conditions, so each of the last two cases breaks exactly one of them:
    // no feature without a parent, then the feature with a parent.
    struct Case {
        bool feature;
        bool withParent;
        bool minimiseShown;
    } const cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    tessel::Panel parent(nullptr, "parent");
    for (const Case& c : cases) {
        // Set before the frame is constructed, because the button's state is read straight after
        // construction with no layout or update between.
        m_engine.surface.SetFeature(tessel::SURFACE_FEATURE_MINIMIZE_MAXIMIZE, c.feature);
        RecordingFrame frame(c.withParent ? &parent : nullptr);
        EXPECT_EQ(frame.LookupChild("frame_minimize")->IsShown(), c.minimiseShown)
            << c.feature << " " << c.withParent;
        EXPECT_FALSE(frame.LookupChild("frame_maximize")->IsShown());
        EXPECT_FALSE(frame.LookupChild("frame_mintosystray")->IsShown());
        EXPECT_TRUE(frame.LookupChild("frame_close")->IsShown());
    }
}

TEST_F(FrameTest, LayoutPlacesGripsAndPacksShownTitleButtonsFromTheRight) {
    auto frame = MakeFrame(0, 0, 400, 300);
    // The top grip leaves 8 px for each corner: 400 - 16 = 384. The bottom and right grips stop
    // earlier, where the 18 px bottom-right grip begins: 400 - 8 - 18 = 374 and 300 - 8 - 18 =
    // 274.
    ExpectRect(frame->LookupChild("frame_topGrip"), 8, 0, 384, 5);
    ExpectRect(frame->LookupChild("frame_bottomGrip"), 8, 295, 374, 5);
    ExpectRect(frame->LookupChild("frame_leftGrip"), 0, 8, 5, 284);
    ExpectRect(frame->LookupChild("frame_rightGrip"), 395, 8, 5, 274);
    ExpectRect(frame->LookupChild("frame_brGrip"), 382, 282, 18, 18);
    ExpectRect(frame->LookupChild("frame_close"), 375, 8, 18, 18);
    // Title buttons are 18 px wide on a pitch of 20, so the second slot from the right is 375 - 20
    // = 355.
    ExpectRect(frame->LookupChild("frame_minimize"), 355, 8, 18, 18);
    ExpectRect(frame->LookupChild("frame_menu"), 7, 8, 18, 18);

    // Hiding two buttons and showing the other two must reuse the same two slots, 375 and 355: a
    // hidden button leaves no gap. The tray button takes the slot nearer the edge.
    frame->ShowMinimiseButton(false);
    frame->ShowCloseButton(false);
    frame->ShowMaximiseButton(true);
    frame->ShowTrayButton(true);
    frame->DoLayout();
    ExpectRect(frame->LookupChild("frame_mintosystray"), 375, 8, 18, 18);
    ExpectRect(frame->LookupChild("frame_maximize"), 355, 8, 18, 18);
}

TEST_F(FrameTest, ProportionalFrameScalesTheTitleButtons) {
    // 1024 / 640 and 768 / 480 both give 1.6, so the expected numbers do not depend on which axis
    // supplies the scale. Products are cut to whole pixels: 18 * 1.6 = 28.8 becomes 28, and the
    // top of 8 * 1.6 = 12.8 becomes 12.
    m_engine.surface.SetScreenSize(1024, 768);
    m_engine.surface.SetProportionalBase(640, 480);
    auto frame = MakeFrame(0, 0, 400, 300);
    frame->SetProportionalMode(true);
    frame->DoLayout();
    // s = 1.6: pitch 32, top 12, margin 8, side 28.
    ExpectRect(frame->LookupChild("frame_close"), 400 - 8 - 32, 12, 28, 28);
    // Two pitches of 32 from the right margin. The pitch is scaled as one value, 20 * 1.6, and not
    // rebuilt from the rounded side plus a rounded gap.
    ExpectRect(frame->LookupChild("frame_minimize"), 400 - 8 - 64, 12, 28, 28);
}

TEST_F(FrameTest, SystemMenuItemsFollowTheTitleButtons) {
    auto frame = MakeFrame(0, 0, 400, 300);
    frame->ShowMinimiseButton(false);
    tessel::Menu* menu = frame->GetSystemMenu();
    ASSERT_EQ(menu->GetItemCount(), 3);
    // Rows and item ids are separate, so the row is turned into an id before the item is fetched.
    auto enabled = [&](int32_t row) { return menu->GetItem(menu->GetItemIdAtRow(row))->IsEnabled(); };
    EXPECT_FALSE(enabled(0));  // Minimize
    EXPECT_FALSE(enabled(1));  // Maximize: never shown
    EXPECT_TRUE(enabled(2));   // Close
    menu->ActivateItem(menu->GetItemIdAtRow(2));
    Deliver();
    EXPECT_FALSE(frame->IsShown());
    // Choosing Close in the menu ends in the same completion callback as a direct Close, and calls
    // it once.
    EXPECT_EQ(frame->closesFinished, 1);
}

// ---- Grips and caption ----

TEST_F(FrameTest, LeftGripDragMovesTheLeftEdgeAndStopsAtTheMinimumWidth) {
    auto frame = MakeFrame(100, 100, 300, 200);
    frame->Activate();
    // Left grip at screen (100..105, 108..); drag it 20 to the left.
    Drag(102, 150, 82, 150);
    // The left edge moves by -20 to 80 and the width grows by the same 20, so the right edge stays
    // at 400.
    ExpectRect(frame.get(), 80, 100, 320, 200);

    // At the minimum width a drag to the right keeps the right edge.
    frame->SetRect(100, 100, 128, 200);
    frame->DoLayout();
    Drag(102, 150, 132, 150);
    // The drag of 30 to the right would leave a width of 98, below the minimum of 128. The left
    // edge is therefore held at 228 - 128 = 100, and the frame is not pushed along.
    ExpectRect(frame.get(), 100, 100, 128, 200);

    // Not resizable: nothing moves.
    frame->SetResizable(false);
    Drag(102, 150, 60, 150);
    ExpectRect(frame.get(), 100, 100, 128, 200);
    // The grip also drops its resize cursor, so the pointer does not promise a resize that will
    // not happen.
    EXPECT_EQ(frame->LookupChild("frame_leftGrip")->GetCursorShape(), tessel::kCursorDefault);
}

TEST_F(FrameTest, ResizeCursorsFollowTheResizableFlag) {
    auto frame = MakeFrame(0, 0, 300, 200);
    const struct {
        const char* grip;
        int32_t cursor;
    } expected[] = {{"frame_topGrip", 11}, {"frame_leftGrip", 10}, {"frame_tlGrip", 8},
                    {"frame_trGrip", 9},   {"frame_brGrip", 8},    {"frame_caption", 2}};
    // Opposite corners share a cursor, 8 for top left and bottom right, while the top right has 9.
    // The caption has 2, the shape that the top grip takes below once the frame cannot be resized.
    for (const auto& e : expected) EXPECT_EQ(frame->LookupChild(e.grip)->GetCursorShape(), e.cursor) << e.grip;
    // The bottom-right grip's PAINT flag follows the resizable flag too, so a fixed-size frame
    // does not draw a handle.
    EXPECT_TRUE(frame->LookupChild("frame_brGrip")->GetFlags() & tessel::Panel::PAINT);
    frame->SetResizable(false);
    EXPECT_EQ(frame->LookupChild("frame_topGrip")->GetCursorShape(), 2);
    EXPECT_FALSE(frame->LookupChild("frame_brGrip")->GetFlags() & tessel::Panel::PAINT);
}

TEST_F(FrameTest, CaptionDragSnapsToTheWorkspaceEdgeWithinRange) {
    m_engine.surface.SetWorkspace(50, 40, 900, 700);
    auto frame = MakeFrame(200, 200, 200, 150);
    frame->Activate();
    // Grab the caption clear of the grips and buttons; end 7 px right of
    // the workspace's left edge.
    Drag(260, 212, 117, 312);
    // The pointer travels -143, which would put the left edge at 57. That is within range of the
    // workspace edge at 50, so x snaps. Vertically 200 + 100 = 300 is far from both edges and
    // stays as dragged.
    ExpectPosition(*frame, 50, 300);

    // "Frame.AutoSnapRange" "0" turns snapping off.
    const tessel::SchemeHandle noSnap = m_engine.schemes.AddIdentityScheme(
        "NoSnap", R"("Scheme" { "BaseSettings" { "Frame.AutoSnapRange" "0" } })");
    auto* caption = static_cast<tessel::GripPanel*>(frame->LookupChild("frame_caption"));
    // The scheme is applied to the caption alone, since the snap range is held by the grip panel
    // and not by the frame.
    caption->ApplyScheme(m_engine.schemes.GetIScheme(noSnap));
    EXPECT_EQ(caption->SnapRange(), 0);
    // Back to the first starting place, so the same drag shows the unsnapped result, 57, for
    // comparison.
    frame->SetPosition(200, 200);
    Drag(260, 212, 117, 312);
    ExpectPosition(*frame, 57, 300);
}

TEST_F(FrameTest, CaptionDragSnapsBesideAnotherShownPopup) {
    auto other = MakeFrame(400, 100, 200, 300);
    other->Activate();
    auto frame = MakeFrame(700, 150, 200, 150);
    frame->Activate();
    // Ends with the left edge 4 px right of the other's right edge (600),
    // overlapping it vertically.
    Drag(760, 162, 664, 172);
    // The drag of -96 gives x = 604, which snaps to the other popup's right edge at 400 + 200 =
    // 600. The frame's span of 160 to 310 lies within the other's 100 to 400, so the two really
    // would sit side by side.
    ExpectPosition(*frame, 600, 160);

    // A hidden popup is no edge to snap to.
    other->SetShown(false);
    frame->SetPosition(700, 150);
    Drag(760, 162, 664, 172);
    ExpectPosition(*frame, 604, 160);
}

TEST_F(FrameTest, KeepInsideScreenHoldsADraggedFrameOnTheScreen) {
    auto frame = MakeFrame(100, 100, 200, 150);
    frame->SetKeepInsideScreen(true);
    frame->Activate();
    // The target lies far beyond the screen, so both axes are held at once: the frame ends with
    // its right and bottom edges on those of the screen.
    Drag(160, 112, 5000, 5000);
    int32_t sw, st;
    m_engine.surface.GetScreenSize(sw, st);
    ExpectPosition(*frame, sw - 200, st - 150);
}

// ---- Closing, fades, modality ----

TEST_F(FrameTest, CloseWithoutTransitionHidesAtOnceAndDeletesWhenAsked) {
    // A bare pointer, because the frame is to delete itself once closed. An owning pointer would
    // delete it a second time.
    auto* frame = new RecordingFrame();
    frame->ReparentToHandle(Root());
    frame->Activate();
    ASSERT_TRUE(frame->IsShown());
    frame->SetDeleteWhenClosed(true);
    // Taken while the panel exists, since the pointer cannot be used to ask about the panel after
    // its deletion. The handle can still be looked up then, and must give null.
    const tessel::ToolkitHandle handle = tessel::Panel::ToolkitHandleOf(frame->GetHandle());
    frame->Close();
    // The frame can still be read here: Close marks it for deletion, and the deletion itself waits
    // for RunDeferredDeletes below.
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(frame->IsFadingOut());
    EXPECT_EQ(frame->closesFinished, 1);
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(tessel::Panel::FromToolkitHandle(handle), nullptr);
}

TEST_F(FrameTest, FadesInOnceShownAndFadesOutOnClose) {
    auto frame = MakeFrame(0, 0, 300, 200);
    frame->ApplyScheme(Scheme());
    ASSERT_FLOAT_EQ(frame->TransitionTime(), 0.5f);
    tessel::AnimationController* controller = tessel::GetSharedAnimationController();
    ASSERT_NE(controller, nullptr);
    // AdvanceTime takes an absolute time, not a step, so this variable follows the controller's
    // clock and is raised before each call.
    float now = controller->CurrentTime();

    frame->Activate();
    // Activate shows the frame, and this step starts the fade-in, which sets the opacity to 0. One
    // second later the fade of 0.5 is over and the opacity is full.
    frame->RunDragFrame();
    EXPECT_TRUE(frame->FadeInStarted());
    EXPECT_EQ(frame->GetOpacity(), 0);
    controller->AdvanceTime(now += 1.0f);
    EXPECT_EQ(frame->GetOpacity(), 255);

    frame->Close();
    EXPECT_TRUE(frame->IsFadingOut());
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(m_engine.surface.GetPopup(0), frame->GetHandle());  // sent to the back
    // Half of the 0.5 transition. The frame must remain shown, because hiding is left to the step
    // that finds the fade finished.
    controller->AdvanceTime(now += 0.25f);
    frame->RunDragFrame();
    EXPECT_TRUE(frame->IsShown());  // half way: still fading

    // Activate during the fade-out fades in again from 0.
    frame->Activate();
    EXPECT_FALSE(frame->IsFadingOut());
    frame->RunDragFrame();
    EXPECT_EQ(frame->GetOpacity(), 0);
    controller->AdvanceTime(now += 1.0f);
    EXPECT_EQ(frame->GetOpacity(), 255);

    frame->Close();
    // Passing the end of the fade is not enough by itself. The RunDragFrame that follows is what
    // hides the frame and resets the fade flags.
    controller->AdvanceTime(now += 1.0f);
    frame->RunDragFrame();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(frame->IsFadingOut());
    EXPECT_FALSE(frame->FadeInStarted());
    // Close was called twice, but the first fade was broken off by Activate, so one close has
    // finished.
    EXPECT_EQ(frame->closesFinished, 1);
}

TEST_F(FrameTest, RunModalRestoresThePreviousModalPanelOnlyWhileItLives) {
    auto first = MakeFrame(0, 0, 300, 200);
    first->RunModal();
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), first->GetHandle());
    auto second = MakeFrame(0, 0, 300, 200);
    second->RunModal();
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), second->GetHandle());
    EXPECT_EQ(second->PreviousModalPanel(), first->GetHandle());
    second->CloseModal();
    // Modality passes back to the first frame within CloseModal itself, while the second is
    // checked to be hidden after its posted messages have been delivered.
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), first->GetHandle());
    Deliver();
    EXPECT_FALSE(second->IsShown());

    // The panel that was modal is deleted before the close: no one is
    // made modal again, and a new panel in its slot is not either.
    second->RunModal();
    first.reset();
    // The new frame is made right after the deletion so that it can take over the freed slot.
    // Remembering the previous panel by slot alone would then make this stranger modal.
    auto newcomer = MakeFrame(0, 0, 300, 200);
    second->Close();
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), 0u);
}

TEST_F(FrameTest, RunModalCentresOnTheWorkspaceWithoutItsOrigin) {
    m_engine.surface.SetWorkspace(100, 50, 800, 600);
    // The odd width fixes the rounding: (800 - 301) / 2 = 249.5 becomes 249. Vertically (600 -
    // 200) / 2 = 200. Adding the workspace's origin would have given 349 and 250.
    auto frame = MakeFrame(0, 0, 301, 200);
    frame->RunModal();
    ExpectPosition(*frame, 249, 200);
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(FrameTest, EscapeClosesTheModalFrameOnlyWithTheFeature) {
    auto frame = MakeFrame(0, 0, 300, 200);
    frame->RunModal();
    frame->HandleKeyCodeTyped(tessel::KEY_ESCAPE);
    Deliver();
    EXPECT_TRUE(frame->IsShown());
    // Without the feature the key counts as unused, so it is reported and the frame stays open and
    // modal.
    EXPECT_EQ(m_engine.input.UnhandledKeys().back(), tessel::KEY_ESCAPE);
    m_engine.surface.SetFeature(tessel::SURFACE_FEATURE_ESCAPE_KEY, true);
    frame->HandleKeyCodeTyped(tessel::KEY_ESCAPE);
    Deliver();
    EXPECT_FALSE(frame->IsShown());
    // Closing by key also has to give up modality, or a hidden frame would go on holding the
    // input.
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), 0u);
}

// ---- Focus look ----

TEST_F(FrameTest, FocusChangeTakesEffectOnTheSecondStepThatSeesIt) {
    auto frame = MakeFrame(0, 0, 300, 200);
    frame->ApplyScheme(Scheme());
    frame->Activate();
    // The focus goes to a child, not to the frame itself: a frame counts as focused when a panel
    // inside it has the focus.
    auto* field = new tessel::Panel(frame.get(), "field");
    const Color lit(200, 210, 220, 255), dim(50, 60, 70, 255);
    // Sets a known starting look, as activating the frame may have changed it.
    frame->SetFocusLook(false);
    ASSERT_EQ(frame->GetBackgroundColor(), dim);

    // Gained and lost again between two steps: nothing changes.
    m_engine.input.SetKeyFocus(field->GetHandle());
    frame->RunDragFrame();
    m_engine.input.SetKeyFocus(0);
    frame->RunDragFrame();
    m_engine.input.SetKeyFocus(field->GetHandle());
    frame->RunDragFrame();
    // The three steps saw focus, no focus, focus. No two in a row agreed on the new state, so the
    // last one counts as a first sighting and the look stays dim.
    EXPECT_FALSE(frame->HasSettledFocus());
    EXPECT_EQ(frame->GetBackgroundColor(), dim);

    // The second step in a row to see the focus settles it, and the colour, menu button and close
    // button change together.
    frame->RunDragFrame();
    EXPECT_TRUE(frame->HasSettledFocus());
    EXPECT_EQ(frame->GetBackgroundColor(), lit);
    EXPECT_TRUE(frame->LookupChild("frame_menu")->IsEnabled());
    EXPECT_FALSE(static_cast<tessel::FrameButton*>(frame->LookupChild("frame_close"))->HasInactiveLook());

    // Another panel being application-modal takes the focus away.
    tessel::Panel modal(nullptr, "modal");
    // The key focus stays on the field. The modal panel alone makes the frame count as unfocused,
    // again after two steps.
    m_engine.input.SetAppModalSurface(modal.GetHandle());
    frame->RunDragFrame();
    frame->RunDragFrame();
    EXPECT_FALSE(frame->HasSettledFocus());
    EXPECT_EQ(frame->GetBackgroundColor(), dim);
    EXPECT_FALSE(frame->LookupChild("frame_menu")->IsEnabled());
    EXPECT_TRUE(static_cast<tessel::FrameButton*>(frame->LookupChild("frame_close"))->HasInactiveLook());
    // The modal panel is a local and is destroyed at the end of the test, so the input is told to
    // let go of it first.
    m_engine.input.ReleaseAppModalSurface();
}

// A press on a frame that does not hold the focus asks the engine's root
// for it. The press also brings the frame forward, after which the root's
// popup rule would give it the focus anyway: only the count of requests
// tells a frame that stopped asking.
TEST_F(FrameTest, APressOnAFrameWithoutTheFocusAsksTheEngineRootForIt) {
    // The two frames do not overlap: the first ends at x = 300 and the second starts at 350. The
    // press at (150, 120) can therefore land in the first alone.
    auto back = MakeFrame(0, 0, 300, 200);
    auto front = MakeFrame(350, 0, 200, 200);
    back->Activate();
    // Activated last, so the front frame has the focus. The pump frame that follows lets the focus
    // settle before it is checked.
    front->Activate();
    m_engine.guiPump.RunFrame(16);
    auto focusInBack = [&] {
        const tessel::PanelHandle focus = m_engine.input.GetFocus();
        return focus && m_engine.panels.HasParent(focus, back->GetHandle());
    };
    ASSERT_FALSE(focusInBack());

    // The counter keeps running across requests, so the difference is compared and not the total.
    const int32_t before = host::RootFocusRequests();
    m_engine.guiPump.RunFrame(1000);
    Run({{Kind::CursorMove, 150, 120}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(host::RootFocusRequests() - before, 1);
    EXPECT_EQ(host::LastRootFocusRequest(), back->GetHandle());
    EXPECT_TRUE(focusInBack());

    // Holding the focus, the frame asks nothing on the next press.
    const int32_t holding = host::RootFocusRequests();
    // The pause keeps this press from joining the previous one as a double press, which would take
    // another path.
    m_engine.guiPump.RunFrame(1000);
    Run({{Kind::CursorMove, 160, 130}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(host::RootFocusRequests(), holding);
}

// ---- Keys ----

TEST_F(FrameTest, AltF4ClosesEvenWhenKeysChainToTheParent) {
    auto frame = MakeFrame(0, 0, 300, 200);
    // With chaining on, an unused key would go to the parent. Alt+F4 must be caught before that
    // choice is made.
    frame->SetChainKeysToParent(true);
    frame->Activate();
    // The key handler receives F4 alone and learns of Alt from the input state, so Alt has to be
    // down during the call.
    m_engine.input.KeyPressed(tessel::KEY_LALT);
    frame->HandleKeyCodeTyped(tessel::KEY_F4);
    m_engine.input.KeyReleased(tessel::KEY_LALT);
    Deliver();
    EXPECT_FALSE(frame->IsShown());
    // The close travels as a "Close" command, so a subclass that overrides Command sees it. It
    // must arrive once.
    EXPECT_EQ(frame->commands, (std::vector<std::string>{"Close"}));
}

TEST_F(FrameTest, EnterPressesOnlyAShownEnabledDefaultButton) {
    auto frame = MakeFrame(0, 0, 300, 200);
    auto* ok = new tessel::Button(frame.get(), "ok", "OK", frame.get(), "ok");
    frame->FocusGroupOf()->SetDefaultButton(ok);
    // Clears the messages posted by setting the default button, so that later deliveries carry the
    // result of the key alone.
    Deliver();
    // A disabled default button must swallow the press without a command. The same key after
    // enabling it gives exactly one, which shows that the first was not merely delayed.
    ok->SetEnabled(false);
    frame->HandleKeyCodeTyped(tessel::KEY_ENTER);
    Deliver();
    EXPECT_TRUE(frame->commands.empty());
    ok->SetEnabled(true);
    frame->HandleKeyCodeTyped(tessel::KEY_ENTER);
    Deliver();
    EXPECT_EQ(frame->commands, (std::vector<std::string>{"ok"}));
    // Enter is never reported unhandled.
    for (int32_t key : m_engine.input.UnhandledKeys()) EXPECT_NE(key, tessel::KEY_ENTER);
}

// Hears the key codes its children pass up.
class KeyParent : public tessel::Panel {
public:
    KeyParent() : Panel(nullptr, "keyParent") {}
    // Does not forward to Panel, so a key passed up stops here and is not reported as unhandled by
    // this parent.
    void HandleKeyCodeTyped(int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

TEST_F(FrameTest, UnusedKeysAreReportedUnlessChainedToTheParent) {
    // Declared before the frame, so that it is destroyed after its child.
    KeyParent parent;
    parent.ReparentToHandle(Root());
    RecordingFrame frame(&parent);
    // Counted from here, so that keys reported earlier do not matter.
    const size_t before = m_engine.input.UnhandledKeys().size();
    frame.HandleKeyCodeTyped(tessel::KEY_B);
    ASSERT_EQ(m_engine.input.UnhandledKeys().size(), before + 1);
    EXPECT_EQ(m_engine.input.UnhandledKeys().back(), tessel::KEY_B);
    EXPECT_TRUE(parent.codes.empty());
    frame.SetChainKeysToParent(true);
    frame.HandleKeyCodeTyped(tessel::KEY_B);
    // A key goes one way or the other: when chained it reaches the parent, and the unhandled list
    // does not grow.
    EXPECT_EQ(m_engine.input.UnhandledKeys().size(), before + 1);
    EXPECT_EQ(parent.codes, std::vector<int32_t>{tessel::KEY_B});
}

// ---- Flashing and minimising ----

TEST_F(FrameTest, FlashingRepeatsUntilStoppedAndFocusStopsIt) {
    auto frame = MakeFrame(0, 0, 300, 200);
    const tessel::PanelHandle handle = frame->GetHandle();
    frame->StartFlashing();
    EXPECT_TRUE(m_engine.surface.IsFlashing(handle));
    // Clears the window's flash state by hand, so that a later true can come from nothing but the
    // repeat.
    m_engine.surface.FlashWindow(handle, false);
    m_engine.guiClock.Advance(1700);
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_FALSE(m_engine.surface.IsFlashing(handle));  // not yet due
    // Brings the total to 1850 ms. The repeat is thus due after more than 1700 and at most 1850.
    m_engine.guiClock.Advance(150);
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_TRUE(m_engine.surface.IsFlashing(handle));
    // One pending post means that the repeat scheduled its successor once. Two would make the
    // flashing speed up with each round.
    EXPECT_EQ(m_engine.toolkit.PendingPosts(), 1);

    frame->SetFocusLook(true);
    EXPECT_FALSE(frame->IsFlashing());
    EXPECT_FALSE(m_engine.surface.IsFlashing(handle));
    // Longer than the repeat interval, so a post left over from before the stop would have run by
    // now and set the flash again.
    m_engine.guiClock.Advance(2000);
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_FALSE(m_engine.surface.IsFlashing(handle));
    EXPECT_EQ(m_engine.toolkit.PendingPosts(), 0);
}

TEST_F(FrameTest, ShowMinimizedMinimisesAndFlashesAHiddenFrame) {
    auto frame = MakeFrame(0, 0, 300, 200);
    frame->ShowMinimized();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->IsMinimized());
    EXPECT_TRUE(frame->IsFlashing());
    // Ends the first flashing, so that the last check speaks for the second ShowMinimized alone.
    frame->StopFlashing();
    // Shown and not minimised: an activation, which restores the window.
    frame->Activate();
    EXPECT_FALSE(frame->IsMinimized());
    frame->ShowMinimized();
    EXPECT_FALSE(frame->IsMinimized());
    EXPECT_FALSE(frame->IsFlashing());
}

// ---- Settings and client area ----

TEST_F(FrameTest, SettingsNeverShowTheFrameAndMayHideTheTitleBar) {
    auto frame = MakeFrame(0, 0, 400, 300);
    frame->ApplyScheme(Scheme());
    // The client area depends on the height of the title font, so the height is read from the
    // surface and not assumed.
    const int32_t font = m_engine.surface.GetFontTall(frame->TitleFont());
    ASSERT_GT(font, 0);
    // The odd y of -3 is a marker: it shows below whether ClientRectangle wrote the value or left
    // it as it was.
    int32_t x = 0, y = -3, wide = 0, tall = 0;
    frame->ClientRectangle(x, y, wide, tall);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, font + 13);
    EXPECT_EQ(wide, 390);
    // What remains below the title, less a border of 5: 300 - (font + 13) - 5. The width loses 5
    // on each side, giving 390.
    EXPECT_EQ(tall, 300 - font - 18);

    // "visible" is 1 on purpose: reading settings must not show a hidden frame.
    KeyValues* settings = new KeyValues("frame", "visible", 1, "settitlebarvisible", 0);
    settings->SetString("title", "Options");
    frame->ReadSettings(settings);
    // Destroyed before the checks, so the title and the flags must already have been taken over by
    // the frame.
    settings->Destroy();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(frame->IsTitleBarShown());
    for (const char* name : {"frame_menu", "frame_minimize", "frame_maximize", "frame_close"})
        EXPECT_FALSE(frame->LookupChild(name)->IsShown()) << name;
    EXPECT_EQ(m_engine.surface.Title(frame->GetHandle()), u"Options");
    y = -3;
    frame->ClientRectangle(x, y, wide, tall);
    // Without a title bar y is left as the caller passed it, and the client area has the full
    // height of 300.
    EXPECT_EQ(y, -3);
    EXPECT_EQ(tall, 300);

    KeyValues* written = new KeyValues("written");
    frame->WriteSettings(written);
    // The default of -1 tells a missing key from a written 0.
    EXPECT_EQ(written->GetInt("settitlebarvisible", -1), 0);
    EXPECT_STREQ(written->GetString("title"), "Options");
    written->Destroy();
    const std::string description = frame->DescribeSettings();
    // The compared tail is 14 characters long, the length of ", string title". The frame's own
    // entry has to close the description.
    EXPECT_EQ(description.substr(description.size() - 14), ", string title");
}

TEST_F(FrameTest, WrittenTitleKeepsTheTokenAndLongTitlesAreCutOnCharacterBoundaries) {
    m_engine.localize.AddString("Dialog_Title", u"Settings", "");
    auto frame = MakeFrame(0, 0, 400, 300);
    frame->SetTitle("#Dialog_Title", true);
    EXPECT_EQ(m_engine.surface.Title(frame->GetHandle()), u"Settings");
    KeyValues* written = new KeyValues("written");
    frame->WriteSettings(written);
    // The token is written and not its translation, so settings saved in one language still work
    // in another.
    EXPECT_STREQ(written->GetString("title"), "#Dialog_Title");

    // 254 bytes of 'a' then a two-byte character: 256 bytes, cut whole.
    auto plain = MakeFrame(0, 0, 400, 300);
    std::string narrow(254, 'a');
    narrow += "\xC3\xA9";
    plain->SetTitle(narrow.c_str(), false);
    plain->WriteSettings(written);
    // A plain cut at 255 bytes would keep the first byte of the last character and leave invalid
    // UTF-8. The character is dropped whole, which leaves 254.
    EXPECT_EQ(std::string(written->GetString("title")), std::string(254, 'a'));
    written->Destroy();

    // The window title holds 127 characters, never half a surrogate pair.
    std::u16string wide(126, u'x');
    wide += u"\U0001F600";
    frame->SetTitle(wide.c_str(), true);
    EXPECT_EQ(m_engine.surface.Title(frame->GetHandle()), std::u16string(126, u'x'));
    std::u16string longer(300, u'y');
    frame->SetTitle(longer.c_str(), true);
    EXPECT_EQ(m_engine.surface.Title(frame->GetHandle()), std::u16string(127, u'y'));
}

TEST_F(FrameTest, DialogVariablesRebuildATokenTitle) {
    m_engine.localize.AddString("Dialog_Named", u"Hello %name%", "");
    auto frame = MakeFrame(0, 0, 400, 300);
    frame->SetTitle("#Dialog_Named", false);
    // Setting the variable has to rebuild the title by itself, as SetTitle is not called again.
    frame->SetDialogVar("name", "Ann");
    EXPECT_EQ(m_engine.surface.Title(frame->GetHandle()), u"Hello Ann");
    char16_t shown[64];
    // The size is given in bytes, 128 for these 64 characters, and not as a count of characters.
    frame->TitleImage()->GetText(shown, static_cast<int32_t>(sizeof(shown)));
    EXPECT_EQ(std::u16string(shown), u"Hello Ann");
}

// ---- User configuration ----

TEST_F(FrameTest, UserConfigurationIsHeldInsideTheWorkspace) {
    m_engine.surface.SetWorkspace(10, 20, 800, 600);
    struct Case {
        const char* name;
        // The stored values come first, then the expected bounds. The workspace runs from (10, 20)
        // to (810, 620), so a 300 by 200 frame starts at 510, 420 at the most.
        int32_t xpos, ypos, wide, tall;
        int32_t x, y, w, t;
    } const cases[] = {
        {"inside", 100, 120, 300, 200, 100, 120, 300, 200},
        {"past the far edges", 700, 500, 300, 200, 510, 420, 300, 200},
        {"before the origin", -50, 0, 300, 200, 10, 20, 300, 200},
        {"larger than the workspace", 0, 0, 5000, 5000, 10, 20, 800, 600},
        {"below the minimum", 100, 100, 1, -7, 100, 100, 128, 66},
        {"extremes", INT_MAX, INT_MIN, INT_MAX, INT_MIN, 10, 20, 800, 66},
    };
    for (const Case& c : cases) {
        // Each case has a record under its own name, filled before the frame reads it, so no case
        // inherits values from another.
        KeyValues* record = m_engine.system.GetUserConfigFileData(c.name, 0);
        record->SetInt("xpos", c.xpos);
        record->SetInt("ypos", c.ypos);
        record->SetInt("wide", c.wide);
        record->SetInt("tall", c.tall);
        auto frame = MakeFrame(0, 0, 300, 200);
        // The size has to be limited before the position. In the last case the width drops from
        // INT_MAX to 800, which leaves x = 810 - 800 = 10, while adding the raw values would
        // overflow.
        frame->ReadUserConfig(c.name);
        SCOPED_TRACE(c.name);
        ExpectRect(frame.get(), c.x, c.y, c.w, c.t);
    }
}

TEST_F(FrameTest, ConfigurationWithoutXposCentresUnlessADefaultPositionIsOffered) {
    m_engine.surface.SetWorkspace(0, 0, 800, 600);
    KeyValues* record = m_engine.system.GetUserConfigFileData("fresh", 0);
    record->SetInt("wide", 400);
    record->SetInt("tall", 300);
    auto frame = MakeFrame(5, 5, 300, 200);
    frame->ReadUserConfig("fresh");
    // Centred with the stored size, not the one the frame had: (800 - 400) / 2 = 200 and (600 -
    // 300) / 2 = 150.
    ExpectRect(frame.get(), 200, 150, 400, 300);

    auto offered = MakeFrame(5, 5, 300, 200);
    offered->offersDefault = true;
    offered->ReadUserConfig("fresh");
    // An offered default replaces the size as well as the position, so the stored 400 by 300 is
    // not used.
    ExpectRect(offered.get(), 30, 40, 300, 200);
}

TEST_F(FrameTest, ClosingSavesThePlaceForTheNextReading) {
    auto frame = MakeFrame(0, 0, 300, 200);
    // Nothing is stored yet. The call matters because it gives the frame the name and number under
    // which Close later saves.
    frame->ReadUserConfig("Saved", 3);
    frame->SetRect(140, 90, 350, 250);
    frame->Activate();
    frame->Close();
    // Looked up with the same name and number, as the pair identifies the record.
    KeyValues* record = m_engine.system.FindConfigRecord("Saved", 3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetInt("xpos"), 140);
    EXPECT_EQ(record->GetInt("tall"), 250);

    auto again = MakeFrame(0, 0, 300, 200);
    again->ReadUserConfig("Saved", 3);
    ExpectRect(again.get(), 140, 90, 350, 250);

    // An immovable, fixed-size frame keeps neither.
    auto fixed = MakeFrame(0, 0, 300, 200);
    fixed->SetMovable(false);
    fixed->SetResizable(false);
    KeyValues* other = new KeyValues("other");
    // Writes into a loose record directly, so no close is needed. The position is left out because
    // the frame cannot be moved, the size because it cannot be resized.
    fixed->StoreUserValues(other);
    EXPECT_EQ(other->FindKey("xpos"), nullptr);
    EXPECT_EQ(other->FindKey("wide"), nullptr);
    other->Destroy();
}

TEST_F(FrameTest, ScreenSizeChangeBringsAFixedFrameBackOnScreen) {
    auto frame = MakeFrame(900, 700, 300, 200);
    // The surface already has the new size when the frame is told. The result follows it, 800 -
    // 300 = 500 and 600 - 200 = 400, and not the 1024 by 768 passed in the call.
    m_engine.surface.SetScreenSize(800, 600);
    frame->OnScreenSizeChanged(1024, 768);
    ExpectPosition(*frame, 500, 400);
}

TEST_F(FrameTest, ForwardersReachTheFramesOwnOperations) {
    auto frame = MakeFrame(0, 0, 400, 300);
    frame->SetCloseButtonShown(false);
    EXPECT_FALSE(frame->LookupChild("frame_close")->IsShown());
    frame->SetDeleteOnClose(true);
    EXPECT_TRUE(frame->DeletesWhenClosed());
    // Switched off again before the Close below, because the unique_ptr still owns the frame and
    // would delete it a second time.
    frame->SetDeleteOnClose(false);
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
    frame->GetClientArea(a, b, c, d);
    frame->ClientRectangle(e, f, g, h);
    EXPECT_EQ(std::vector<int32_t>({a, b, c, d}), std::vector<int32_t>({e, f, g, h}));
    frame->DoModal();
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), frame->GetHandle());
    // Ends the modal state while the frame still exists.
    frame->Close();
}

}  // namespace
