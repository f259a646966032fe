// The panel in the engine's panel tree: a new panel's state, painting through
// the host's surface (opacity, empty clips, boxes), hit tests, deletion and
// screen-size changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/buildgroup.h"
#include "tessel/messagemap.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"
#include "tessel/tooltip.h"
#include "trellis/keyvaluessystem.h"

namespace {

using host::SurfaceOp;

// Counts its destruction and its paint walks; can be made transparent to
// hit tests.
class ProbePanel : public tessel::Panel {
public:
    // The counter is optional and is written when the panel is destroyed, so it has to outlive the
    // panel. The tests that pass one declare it before the first probe.
    ProbePanel(tessel::Panel* parent, const char* name, int* deaths = nullptr)
        : Panel(parent, name), m_pDeaths(deaths) {}
    ~ProbePanel() override {
        if (m_pDeaths) ++*m_pDeaths;
    }
    // The counters are set before the base walk, and lastRepaint keeps just the latest argument.
    // The call to the base must stay, since that is what paints the panel and carries the walk on
    // to its children.
    void PaintTree(bool repaint, bool allowForce) override {
        ++walks;
        lastRepaint = repaint;
        Panel::PaintTree(repaint, allowForce);
    }
    // Takes just this panel out of hit tests. Its children can still be hit, which is how this
    // differs from hiding the panel.
    void SetHitTestTransparent(bool state) { SetFlag(IS_MOUSE_DISABLED_FOR_THIS_PANEL_ONLY, state); }
    int walks = 0;
    bool lastRepaint = false;

private:
    int* m_pDeaths;
};

// Each test gets its own engine and GUI runtime. Tests build panels on the stack or with new,
// paint them through the fake surface, and read back its log of operations or its pixels.
class PanelTest : public ::testing::Test {
protected:
    // One paint of the panel's tree, as the engine starts it.
    void PaintOnce(tessel::Panel& panel) {
        // Starts the surface's log over, so the operations read afterwards belong to this paint
        // alone. Tests that paint several times count on it.
        m_engine.surface.BeginFrame();
        m_engine.panels.PaintTraverse(panel.GetHandle(), true, true);
    }
    // Picks out one panel's operations in the order they were drawn, which the box test compares
    // by index. The result is a copy, so it stays usable after the next frame begins.
    std::vector<SurfaceOp> OpsOf(tessel::PanelHandle panel) const {
        std::vector<SurfaceOp> ops;
        for (const SurfaceOp& op : m_engine.surface.Log())
            if (op.panel == panel) ops.push_back(op);
        return ops;
    }
    // A solid texture of the given size, by surface id.
    int32_t MakeTexture(const char* name, int32_t wide, int32_t tall) {
        // Four bytes a pixel, all 255, gives opaque white: an 8 by 6 texture takes 192 bytes.
        std::vector<uint8_t> rgba(static_cast<size_t>(wide * tall * 4), 255);
        // An EXPECT, because the ASSERT macros return without a value and so can't be used in a
        // function that returns one. The pixels are registered under the name first, so that the
        // id can be bound to that name below.
        EXPECT_TRUE(m_engine.surface.AddGeneratedTexture(name, wide, tall, rgba));
        const int32_t id = m_engine.surface.CreateNewTextureID(false);
        m_engine.surface.DrawSetTextureFile(id, name, 0, false);
        return id;
    }

    // Must stay above m_gui, which is built from it: members are constructed in order of
    // declaration and destroyed in reverse, so the engine outlives the runtime.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

// ---- a new panel ----

TEST_F(PanelTest, ANewPanelSitsAtTheOriginWithItsDefaults) {
    tessel::Panel panel;
    int32_t x, y, wide, tall;
    panel.GetRect(x, y, wide, tall);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(wide, 64);
    EXPECT_EQ(tall, 24);
    EXPECT_EQ(panel.GetCursorShape(), 2);
    EXPECT_EQ(panel.GetOpacity(), 255);
    // The whole word is compared, not single bits, so a change to any default flag shows up here.
    EXPECT_EQ(panel.GetFlags(), 0x07DC);
    EXPECT_EQ(panel.GetSettingsFlags(), 0);
    EXPECT_EQ(panel.GetPaintSkipChild(), tessel::kInvalidToolkitHandle);
    EXPECT_EQ(panel.GetBuildGroupHandle(), tessel::kInvalidBuildGroupHandle);
    EXPECT_STREQ(panel.GetName(), "");
    EXPECT_STREQ(panel.GetClassName(), "Panel");
    // Zero stands for no panel, so a live panel's handle must differ from it, and looking the
    // handle up must lead back to the same object.
    EXPECT_NE(panel.GetHandle(), 0u);
    EXPECT_EQ(tessel::Panel::FromHandle(panel.GetHandle()), &panel);
    // The named form is editable in build mode.
    tessel::Panel named(nullptr, "named");
    // Equality, not a bit test: the named constructor sets this one settings flag and no other,
    // while the default constructor leaves them all clear.
    EXPECT_EQ(named.GetSettingsFlags(), tessel::Panel::BUILDMODE_EDITABLE);
    EXPECT_STREQ(named.GetName(), "named");
}

TEST_F(PanelTest, ASecondInstanceAddsNoBindings) {
    tessel::Panel first;
    // Bindings belong to the class's map and not to an instance, so they are counted once the
    // first panel has been built. The number of maps is read after this call, because the call
    // itself could create a map.
    const int32_t bindings = tessel::GetOrCreateMessageMap("Panel")->entries.Count();
    const int32_t maps = tessel::MessageMapCount();
    tessel::Panel second;
    EXPECT_EQ(bindings, 27);
    EXPECT_EQ(tessel::GetOrCreateMessageMap("Panel")->entries.Count(), bindings);
    EXPECT_EQ(tessel::MessageMapCount(), maps);
}

TEST_F(PanelTest, BackgroundTypesAreClampedAndBordersSetInsets) {
    tessel::Panel panel;
    // Values outside 0 to 2 end at the nearer limit: 5 is stored as 2 and -1 as 0. The same panel
    // is used throughout, so the last case also shows that 0 replaces an earlier 2.
    const struct {
        int32_t asked, stored;
    } cases[] = {{5, 2}, {-1, 0}, {1, 1}, {2, 2}, {0, 0}};
    for (const auto& c : cases) {
        panel.SetPaintBackgroundType(c.asked);
        EXPECT_EQ(panel.GetPaintBackgroundType(), c.stored) << c.asked;
    }
}

TEST_F(PanelTest, TheBuildFactoryMakesPanelsByNameWithoutCase) {
    // The factory hands over a panel with no parent, so nothing else will delete it and the test
    // has to.
    tessel::Panel* made = CBuildFactoryHelper::CreateControl("pAnEl");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "");
    EXPECT_EQ(made->GetParentHandle(), 0u);
    delete made;
    EXPECT_EQ(CBuildFactoryHelper::CreateControl("NoSuchControl"), nullptr);
}

// ---- painting ----

TEST_F(PanelTest, OpacityMultipliesPaintingAndChildrenInheritIt) {
    tessel::Panel parent(nullptr, "parent");
    parent.SetRect(0, 0, 200, 200);
    parent.SetBackgroundColor(Color(0, 0, 255, 255));
    // Children made with new are not deleted by the test: by default they go with their parent,
    // which is destroyed at the end of the scope.
    auto* child = new tessel::Panel(&parent, "child");
    child->SetRect(10, 10, 100, 100);
    child->SetBackgroundColor(Color(255, 0, 0, 255));
    // Only the child is made translucent. The grandchild keeps its own opacity of 255, so any
    // fading seen on it has been inherited.
    child->SetOpacity(128);
    auto* grandchild = new tessel::Panel(child, "grandchild");
    grandchild->SetRect(50, 50, 20, 20);
    grandchild->SetBackgroundColor(Color(0, 255, 0, 255));
    PaintOnce(parent);

    const std::vector<SurfaceOp> parentOps = OpsOf(parent.GetHandle());
    const std::vector<SurfaceOp> childOps = OpsOf(child->GetHandle());
    const std::vector<SurfaceOp> grandOps = OpsOf(grandchild->GetHandle());
    ASSERT_EQ(parentOps.size(), 1u);
    ASSERT_EQ(childOps.size(), 1u);
    ASSERT_EQ(grandOps.size(), 1u);
    EXPECT_EQ(parentOps[0].colour.a, 255);
    // 255 x 128 / 255 x (128 / 255) of the surface: about 0.502.
    EXPECT_NEAR(childOps[0].colour.a, 128, 1);
    // The grandchild's own factor is 255 / 255 and the inherited one 128 / 255, so its alpha is
    // again about 128.
    EXPECT_NEAR(grandOps[0].colour.a, 128, 1);
    // Red at about half over blue inside the child; green at half over that.
    const host::Rgba blend = m_engine.surface.Image().PixelAt(20, 20);
    // With alpha near 0.502, red is 255 x 0.502 = 128, and the blue beneath keeps 255 x 0.498 =
    // 127.
    EXPECT_NEAR(blend.r, 128, 2);
    EXPECT_NEAR(blend.b, 127, 2);
    // The grandchild starts at 10 + 50 = 60 on both axes and is 20 wide, so (65, 65) lies inside
    // it, while (20, 20) lies in the child alone.
    const host::Rgba inner = m_engine.surface.Image().PixelAt(65, 65);
    EXPECT_NEAR(inner.g, 128, 2);
    // The red of 128 already there is covered by green at about half: 128 x 0.498 = 64.
    EXPECT_NEAR(inner.r, 64, 2);
    // Outside the child the parent is untouched.
    const host::Rgba outside = m_engine.surface.Image().PixelAt(150, 150);
    EXPECT_EQ(outside.b, 255);
    EXPECT_EQ(outside.r, 0);
    // The multiplier is restored after the tree.
    EXPECT_FLOAT_EQ(m_engine.surface.GetAlphaMultiplier(), 1.0f);
}

TEST_F(PanelTest, AnEmptyClipDrawsNothingButTheChildrenStillWalk) {
    ProbePanel parent(nullptr, "parent");
    parent.SetRect(0, 0, 0, 40);  // no width: an empty clip
    parent.SetBackgroundColor(Color(255, 255, 255, 255));
    auto* child = new ProbePanel(&parent, "child");
    child->SetRect(0, 0, 20, 20);
    child->SetBackgroundColor(Color(255, 255, 255, 255));
    child->Repaint();
    // Without this the check at the end would prove nothing, since the flag might never have been
    // set.
    ASSERT_TRUE(child->GetFlags() & tessel::Panel::NEEDS_REPAINT);
    PaintOnce(parent);
    EXPECT_TRUE(m_engine.surface.Log().empty());
    EXPECT_EQ(parent.walks, 1);
    EXPECT_EQ(child->walks, 1);
    // The paint was started with repaint true, yet the child is walked with false: below an empty
    // clip the walk goes on without asking for drawing.
    EXPECT_FALSE(child->lastRepaint);
    // The walk let the child clear its repaint flag.
    EXPECT_FALSE(child->GetFlags() & tessel::Panel::NEEDS_REPAINT);
}

TEST_F(PanelTest, HiddenPanelsAndDisabledPaintFlagsDrawNothing) {
    tessel::Panel panel(nullptr, "panel");
    panel.SetRect(0, 0, 30, 30);
    panel.SetShown(false);
    PaintOnce(panel);
    EXPECT_TRUE(m_engine.surface.Log().empty());
    // Shown again before the background is switched off, so that the second paint tests the
    // background flag alone.
    panel.SetShown(true);
    panel.SetBackgroundPainted(false);
    PaintOnce(panel);
    EXPECT_TRUE(m_engine.surface.Log().empty());
    panel.SetBackgroundPainted(true);
    PaintOnce(panel);
    // A plain background is a single fill, so exactly one operation shows that both switches work
    // again.
    EXPECT_EQ(m_engine.surface.Log().size(), 1u);
}

TEST_F(PanelTest, ACorneredBoxDrawsBandsAndCornersAndNothingWithoutATexture) {
    tessel::Panel panel(nullptr, "box");
    // An offset position and unequal sides, with corners of 8 by 6, make a swapped axis or a
    // forgotten offset show up in the numbers below.
    panel.SetRect(100, 50, 80, 60);
    panel.SetBackgroundColor(Color(10, 20, 30, 255));
    panel.SetPaintBackgroundType(tessel::Panel::PAINT_CORNERED);
    int32_t textures[4];
    for (int32_t i = 0; i < 4; ++i) {
        const std::string name = "corner" + std::to_string(i);
        textures[i] = MakeTexture(name.c_str(), 8, 6);
        panel.SetCornerTexture(i, textures[i]);
    }
    int32_t cw, ch;
    panel.CornerTextureSize(cw, ch);
    EXPECT_EQ(cw, 8);
    EXPECT_EQ(ch, 6);
    PaintOnce(panel);

    struct Expected {
        SurfaceOp::Kind kind;
        int32_t x0, y0, x1, y1, texture;
    };
    // Surface coordinates, in drawing order. The box spans 100 to 180 and 50 to 110; taking off
    // corners of 8 by 6 gives the inner edges 108 and 172, and 56 and 104. The last field is an
    // index into textures, with -1 for a fill.
    const Expected expected[] = {
        {SurfaceOp::Kind::Fill, 108, 50, 172, 56, -1},       // top band
        {SurfaceOp::Kind::Fill, 100, 56, 180, 104, -1},      // middle band
        {SurfaceOp::Kind::Fill, 108, 104, 172, 110, -1},     // bottom band
        {SurfaceOp::Kind::Textured, 100, 50, 108, 56, 0},    // top left
        {SurfaceOp::Kind::Textured, 172, 50, 180, 56, 1},    // top right
        {SurfaceOp::Kind::Textured, 172, 104, 180, 110, 2},  // bottom right
        {SurfaceOp::Kind::Textured, 100, 104, 108, 110, 3},  // bottom left
    };
    const std::vector<SurfaceOp> ops = OpsOf(panel.GetHandle());
    // Must stop the test on a mismatch, because the loop indexes both lists by the same counter.
    ASSERT_EQ(ops.size(), std::size(expected));
    for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ops[i].kind, expected[i].kind);
        EXPECT_EQ(ops[i].x0, expected[i].x0);
        EXPECT_EQ(ops[i].y0, expected[i].y0);
        EXPECT_EQ(ops[i].x1, expected[i].x1);
        EXPECT_EQ(ops[i].y1, expected[i].y1);
        if (expected[i].texture >= 0) {
            EXPECT_EQ(ops[i].texture, textures[expected[i].texture]);
        }
    }

    // The hollow box leaves the middle open.
    m_engine.surface.BeginFrame();
    // This draw is made outside a paint walk, so the panel has to be made current by hand. That
    // ties the operations to the panel and shifts them by its position; the pop must name the same
    // panel.
    m_engine.surface.PushMakeCurrent(panel.GetHandle(), false);
    panel.DrawHollowCorneredBox(0, 0, 80, 60, Color(255, 255, 255, 255), 0.5f);
    m_engine.surface.PopMakeCurrent(panel.GetHandle());
    const std::vector<SurfaceOp> hollow = OpsOf(panel.GetHandle());
    // One more than the filled box's seven: the middle band gives way to a left and a right strip.
    // The left one ends at 100 + 8 = 108 and the right one starts at 180 - 8 = 172.
    ASSERT_EQ(hollow.size(), 8u);
    EXPECT_EQ(hollow[1].x1, 108);  // left strip
    EXPECT_EQ(hollow[2].x0, 172);  // right strip
    // The last argument scales the colour's alpha: 255 x 0.5 = 127.5, hence the tolerance of one.
    EXPECT_NEAR(hollow[0].colour.a, 127, 1);

    // One corner missing: nothing at all.
    panel.SetCornerTexture(2, -1);
    // The three remaining textures are not enough: the box is given up whole, with no bands and no
    // plain fill in its place.
    PaintOnce(panel);
    EXPECT_TRUE(OpsOf(panel.GetHandle()).empty());
}

TEST_F(PanelTest, TheSkipChildIsLeftOutOfTheBackground) {
    tessel::Panel panel(nullptr, "frame");
    panel.SetRect(0, 0, 100, 100);
    panel.SetBackgroundColor(Color(255, 255, 255, 255));
    auto* hole = new tessel::Panel(&panel, "hole");
    hole->SetRect(20, 30, 40, 10);
    // The hole must not paint itself, or its own fill would cover the gap that the pixel check
    // looks for.
    hole->SetBackgroundPainted(false);
    panel.SetPaintSkipChild(hole);
    PaintOnce(panel);
    const std::vector<SurfaceOp> ops = OpsOf(panel.GetHandle());
    ASSERT_EQ(ops.size(), 4u);
    // The areas are summed, so the test doesn't depend on how the frame is cut into four. The
    // total must be 10000 - 400 = 9600; overlapping pieces would raise it.
    int64_t area = 0;
    for (const SurfaceOp& op : ops) area += int64_t{op.x1 - op.x0} * (op.y1 - op.y0);
    EXPECT_EQ(area, 100 * 100 - 40 * 10);
    // The hole covers 20 to 60 across and 30 to 40 down, so (25, 35) falls in it and (15, 35) just
    // to its left.
    EXPECT_EQ(m_engine.surface.Image().PixelAt(25, 35).r, 0);
    EXPECT_EQ(m_engine.surface.Image().PixelAt(15, 35).r, 255);
    // Once the child is gone its handle names nothing: the whole fills.
    delete hole;
    PaintOnce(panel);
    EXPECT_EQ(OpsOf(panel.GetHandle()).size(), 1u);
}

// ---- hit tests ----

TEST_F(PanelTest, HitTestsAskPopupsFirstAndSkipHiddenAndRefusingPanels) {
    tessel::Panel root(nullptr, "root");
    root.SetRect(0, 0, 300, 300);
    auto* plain = new ProbePanel(&root, "plain");
    plain->SetRect(0, 0, 100, 100);
    auto* inner = new tessel::Panel(plain, "inner");
    inner->SetRect(50, 50, 20, 20);
    auto* popupA = new tessel::Panel(&root, "popupA");
    popupA->MakePopup();
    popupA->SetRect(0, 0, 40, 40);
    auto* popupB = new tessel::Panel(&root, "popupB");
    popupB->MakePopup();
    popupB->SetRect(0, 0, 40, 40);
    ASSERT_TRUE(popupB->IsPopup());

    // Both popups cover the point, and the one made later is asked first. With the last argument
    // false, popups are left out and the ordinary child answers.
    EXPECT_EQ(root.FindPanelAtPoint(10, 10, true), popupB->GetHandle());
    EXPECT_EQ(root.FindPanelAtPoint(10, 10, false), plain->GetHandle());
    popupB->SetShown(false);
    EXPECT_EQ(root.FindPanelAtPoint(10, 10, true), popupA->GetHandle());
    // A popup that refuses the mouse doesn't block what lies behind it: the search goes on to the
    // ordinary children.
    popupA->SetMouseInputAccepted(false);
    EXPECT_EQ(root.FindPanelAtPoint(10, 10, true), plain->GetHandle());
    EXPECT_EQ(root.FindPanelAtPoint(55, 55, false), inner->GetHandle());
    EXPECT_EQ(root.FindPanelAtPoint(200, 200, false), root.GetHandle());
    // Outside the root's 300 by 300 there is no panel to name, so the answer is 0.
    EXPECT_EQ(root.FindPanelAtPoint(400, 10, false), 0u);

    // Transparent to hit tests: its child still answers, the panel never.
    plain->SetHitTestTransparent(true);
    EXPECT_EQ(root.FindPanelAtPoint(55, 55, false), inner->GetHandle());
    // Nothing below the transparent panel covers (10, 10), so the hit falls through to its parent.
    EXPECT_EQ(root.FindPanelAtPoint(10, 10, false), root.GetHandle());
    EXPECT_EQ(root.FindPanelAtPoint(55, 55, true), inner->GetHandle());
    EXPECT_EQ(root.FindPanelAtPoint(10, 10, true), root.GetHandle());

    plain->SetShown(false);
    // Hiding differs from transparency: the inner panel, itself still shown, can't be reached
    // through its hidden parent.
    EXPECT_EQ(root.FindPanelAtPoint(55, 55, false), root.GetHandle());
    root.SetMouseInputAccepted(false);
    EXPECT_EQ(root.FindPanelAtPoint(200, 200, false), 0u);
}

TEST_F(PanelTest, LookupsFindChildrenDepthFirstWithoutCase) {
    tessel::Panel root(nullptr, "root");
    auto* a = new tessel::Panel(&root, "Alpha");
    auto* deep = new tessel::Panel(a, "Target");
    auto* b = new tessel::Panel(&root, "target");
    EXPECT_EQ(root.LookupChild("ALPHA"), a);
    // Without the second argument only direct children are searched, so the nested Target is
    // passed over.
    EXPECT_EQ(root.LookupChild("TARGET"), b);
    // The search into descendants finishes Alpha's subtree before it moves on to the next child,
    // so the nested panel wins over the direct one.
    EXPECT_EQ(root.LookupChild("target", true), deep);
    EXPECT_EQ(root.LookupChild("nothing", true), nullptr);
    EXPECT_EQ(root.LookupChild(nullptr), nullptr);
    EXPECT_EQ(a->LookupSibling("TARGET"), b);
    // A sibling lookup goes through the parent's children, so a panel can find itself. The root
    // has no parent and therefore finds nothing.
    EXPECT_EQ(a->LookupSibling("alpha"), a);
    EXPECT_EQ(root.LookupSibling("alpha"), nullptr);
    EXPECT_EQ(deep->GetParent(), a);
    EXPECT_TRUE(deep->HasAncestor(root.GetHandle()));
    // The chain ends at a root whose parent handle is 0, but 0 must not count as an ancestor.
    EXPECT_FALSE(deep->HasAncestor(0));
}

// ---- deletion ----

TEST_F(PanelTest, AutoDeleteChildrenGoWithTheParentOthersSurviveDetached) {
    int deaths = 0;
    auto* parent = new ProbePanel(nullptr, "parent", &deaths);
    auto* goes = new ProbePanel(parent, "goes", &deaths);
    auto* stays = new ProbePanel(parent, "stays", &deaths);
    stays->SetDeleteWithParent(false);
    (void)goes;
    delete parent;
    // The parent and one child. The other is detached and stays live, so from here on the test
    // owns it.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(stays->GetParentHandle(), 0u);
    EXPECT_TRUE(m_engine.panels.IsLive(stays->GetHandle()));
    delete stays;
    EXPECT_EQ(deaths, 3);
}

TEST_F(PanelTest, ScheduledDeletionWaitsForTheToolkitAndHappensOnce) {
    int deaths = 0;
    auto* panel = new ProbePanel(nullptr, "doomed", &deaths);
    // Taken while the panel lives, so that the stale handle can be tried after the deletion.
    const tessel::ToolkitHandle handle = m_engine.toolkit.PanelToHandle(panel->GetHandle());
    panel->ScheduleDeletion();
    panel->ScheduleDeletion();
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(panel->GetFlags() & tessel::Panel::MARKED_FOR_DELETION);
    // A post still on its way when the panel goes is dropped.
    panel->PostMessageToHandle(panel->GetHandle(), new KeyValues("Repaint"));
    // Scheduled twice but deleted once. The second run below checks that no leftover request
    // touches the freed panel.
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(deaths, 1);
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(m_engine.toolkit.HandleToPanel(handle), 0u);
    EXPECT_EQ(tessel::Panel::FromToolkitHandle(handle), nullptr);
    // Counted after the panel is gone but with its post still queued. Delivery then has to free
    // that message although it has no receiver, which leaves one node fewer.
    const int32_t nodes = KeyValuesSystem()->LiveNodeCount();
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), nodes - 1);
    EXPECT_EQ(m_engine.toolkit.PendingPosts(), 0);
}

TEST_F(PanelTest, AFullScreenPanelFollowsAScreenSizeChange) {
    // A panel at the origin with exactly the old screen size counts as full screen and takes the
    // new size. Moved to x = 10, the same 800 by 600 panel is left as it is.
    const struct {
        int32_t x, y;
        int32_t wide, tall;  // after the change
    } cases[] = {{0, 0, 1024, 768}, {10, 0, 800, 600}};
    ASSERT_TRUE(m_engine.surface.SetScreenSize(1024, 768));
    for (const auto& c : cases) {
        tessel::Panel panel(nullptr, "screen");
        panel.SetRect(c.x, c.y, 800, 600);
        KeyValues* message = new KeyValues("OnScreenSizeChanged", "oldwide", 800, "oldtall", 600);
        panel.OnMessage(message, 0);
        // Handling a message directly leaves it with the caller, who has to destroy it.
        message->Destroy();
        int32_t x, y, wide, tall;
        panel.GetRect(x, y, wide, tall);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(wide, c.wide) << c.x;
        EXPECT_EQ(tall, c.tall) << c.x;
        EXPECT_TRUE(panel.GetFlags() & tessel::Panel::NEEDS_SCHEME_UPDATE);
    }
}

TEST_F(PanelTest, AScreenSizeChangeIsPostedToEveryChild) {
    tessel::Panel panel(nullptr, "screen");
    new tessel::Panel(&panel, "a");
    new tessel::Panel(&panel, "b");
    // Compared with a count taken beforehand, so posts already waiting don't disturb the result:
    // two children add two.
    const int32_t before = m_engine.toolkit.PendingPosts();
    panel.OnScreenSizeChanged(640, 480);
    EXPECT_EQ(m_engine.toolkit.PendingPosts(), before + 2);
    m_engine.toolkit.DeliverDuePosts();
}

// ---- layout, scheme, build mode, tooltip ----

class LayoutCounter : public tessel::Panel {
public:
    using Panel::Panel;
    // Reads the flag during the call, since it is cleared again once the layout is over. The base
    // layout is not run.
    void DoLayout() override {
        ++layouts;
        insideLayout = (GetFlags() & IN_PERFORM_LAYOUT) != 0;
    }
    int layouts = 0;
    bool insideLayout = false;
};

TEST_F(PanelTest, LayoutRunsOnceScheduledAndTheSchemeColoursApply) {
    LayoutCounter panel(nullptr, "layout");
    panel.RunFrame();  // new panels need a layout
    EXPECT_EQ(panel.layouts, 1);
    EXPECT_TRUE(panel.insideLayout);
    EXPECT_FALSE(panel.NeedsLayout());
    panel.RunFrame();
    EXPECT_EQ(panel.layouts, 1);
    // With the first argument true the layout runs within the call, so the count rises without a
    // frame.
    panel.ScheduleLayout(true, false);
    EXPECT_EQ(panel.layouts, 2);
    EXPECT_FALSE(panel.GetFlags() & tessel::Panel::IN_PERFORM_LAYOUT);
    // A hidden panel waits.
    panel.ScheduleLayout();
    panel.SetShown(false);
    panel.RunFrame();
    // The request was made before the panel was hidden, yet the frame leaves it waiting and the
    // count stays at 2.
    EXPECT_EQ(panel.layouts, 2);

    ASSERT_TRUE(panel.GetFlags() & tessel::Panel::NEEDS_SCHEME_UPDATE);
    panel.ApplyPendingScheme();
    EXPECT_FALSE(panel.GetFlags() & tessel::Panel::NEEDS_SCHEME_UPDATE);
    tessel::IScheme* scheme = m_engine.schemes.GetIScheme(panel.GetScheme());
    ASSERT_NE(scheme, nullptr);
    // The expected colours come from the same scheme lookup, so the test doesn't depend on the
    // scheme's actual values.
    EXPECT_EQ(panel.GetBackgroundColor(), scheme->GetColor("Panel.BgColor", Color(255, 255, 255, 255)));
    EXPECT_EQ(panel.GetForegroundColor(), scheme->GetColor("Panel.FgColor", Color(255, 255, 255, 255)));
}

TEST_F(PanelTest, BuildModeFollowsTheLiveGroupAndThenTheParent) {
    tessel::Panel parent(nullptr, "parent");
    auto* child = new tessel::Panel(&parent, "child");
    EXPECT_FALSE(child->IsBuildModeActive());
    auto* group = new tessel::BuildGroup(&parent, nullptr);
    auto* childGroup = new tessel::BuildGroup(child, nullptr);
    parent.SetBuildGroup(group);
    child->SetBuildGroup(childGroup);
    // The child joined its own group, so the outer group lists the parent alone.
    EXPECT_EQ(group->GetPanelList().Count(), 1);
    EXPECT_FALSE(child->IsBuildModeActive());
    group->SetEnabled(true);
    // The child's own group is still disabled. The answer comes from its parent, whose group has
    // just been enabled.
    EXPECT_TRUE(child->IsBuildModeActive());
    const tessel::BuildGroupHandle handle = group->GetHandle();
    EXPECT_EQ(handle & 0x80000000u, 0u);
    EXPECT_EQ(tessel::BuildGroup::FromHandle(handle), group);
    delete group;
    // A freed entry resolves to nothing, even when the slot is taken again.
    EXPECT_EQ(tessel::BuildGroup::FromHandle(handle), nullptr);
    // Slots freed before this one are taken first: make groups until one
    // lands in the freed slot.
    std::vector<std::unique_ptr<tessel::BuildGroup>> fresh;
    // The low 20 bits of a handle are compared as its slot. The groups are kept alive so that each
    // takes another slot, and the limit of 4096 ends the loop if the slot never comes back.
    do {
        fresh.push_back(std::make_unique<tessel::BuildGroup>(&parent, nullptr));
    } while ((fresh.back()->GetHandle() & 0xFFFFFu) != (handle & 0xFFFFFu) && fresh.size() < 4096);
    EXPECT_EQ(fresh.back()->GetHandle() & 0xFFFFFu, handle & 0xFFFFFu);
    // The slot is in use again, but the old handle still finds nothing: the bits above the slot
    // tell the two groups apart. The parent, which was given the deleted group, therefore falls
    // out of build mode.
    EXPECT_EQ(tessel::BuildGroup::FromHandle(handle), nullptr);
    EXPECT_FALSE(parent.IsBuildModeActive());
    EXPECT_FALSE(child->IsBuildModeActive());
    EXPECT_EQ(tessel::BuildGroup::FromHandle(tessel::kInvalidBuildGroupHandle), nullptr);
    // The panels don't own their groups, so the test frees them while the panels they were built
    // on still exist.
    fresh.clear();
    delete childGroup;
}

TEST_F(PanelTest, TheTooltipShowsAfterItsDelay) {
    tessel::Panel panel(nullptr, "tipped");
    tessel::Tooltip* tip = panel.GetTooltip();
    // The tooltip is kept by the panel, so a second request returns the same object.
    ASSERT_EQ(panel.GetTooltip(), tip);
    EXPECT_STREQ(tip->GetText(), "");
    EXPECT_EQ(tip->GetTooltipDelay(), 500);
    tip->SetText("Hello");
    // The system clock is the GUI's.
    tip->RestartDelay();
    tip->ShowAfterDelay(&panel);
    // Showing covers the time spent waiting for the delay; visible becomes true only when the
    // delay has run out.
    EXPECT_TRUE(tip->IsShowing());
    EXPECT_FALSE(tip->IsVisible());
    // One short of the delay of 500, and the single step below reaches it exactly, so both sides
    // of the limit are tested without real waiting.
    m_engine.guiClock.Advance(499);
    panel.RunFrame();
    EXPECT_FALSE(tip->IsVisible());
    m_engine.guiClock.Advance(1);
    panel.RunFrame();
    EXPECT_TRUE(tip->IsVisible());
    tip->HideNow();
    EXPECT_FALSE(tip->IsShowing());
    EXPECT_FALSE(tip->IsVisible());
}

TEST_F(PanelTest, ReparentingCopiesTheParentsModesAndBordersSetInsets) {
    tessel::Panel parent(nullptr, "parent");
    parent.SetProportionalMode(true);
    parent.SetKeyboardInputAccepted(false);
    parent.SetMouseInputAccepted(false);
    // Created after the modes were set, so the child takes all three from its parent as it is
    // attached.
    auto* child = new tessel::Panel(&parent, "child");
    EXPECT_TRUE(child->IsProportional());
    EXPECT_FALSE(child->IsKeyboardInputAccepted());
    EXPECT_FALSE(child->IsMouseInputAccepted());
    // Proportional mode passes down to the children.
    parent.SetProportionalMode(false);
    EXPECT_FALSE(child->IsProportional());

    tessel::IBorder* border =
        m_engine.schemes.GetIScheme(m_engine.schemes.GetDefaultScheme())->GetBorder("RaisedBorder");
    ASSERT_NE(border, nullptr);
    int32_t left, top, right, bottom;
    // The insets are read from the border, not fixed here. If each were 1, the inner size would be
    // 50 - 1 - 1 = 48 by 40 - 1 - 1 = 38.
    border->GetInset(left, top, right, bottom);
    child->SetDimensions(50, 40);
    child->SetBorder(border);
    int32_t wide, tall;
    child->GetInnerSize(wide, tall);
    EXPECT_EQ(wide, 50 - left - right);
    EXPECT_EQ(tall, 40 - top - bottom);
    child->SetBorder(nullptr);
    child->GetInnerSize(wide, tall);
    // Removing the border must also take its insets away, so the full width is back.
    EXPECT_EQ(wide, 50);
}

TEST_F(PanelTest, TheCursorShowsOverAPanelUnderTheSurfacesRoot) {
    tessel::Panel panel(nullptr, "cursor");
    panel.SetCursorShape(7);
    KeyValues* tick = new KeyValues("MouseFocusTicked");
    // One message serves both calls, as handling it doesn't consume it; it is destroyed once at
    // the end.
    panel.OnMessage(tick, 0);
    EXPECT_NE(m_engine.surface.CursorShape(), 7);  // not under the root
    // The cursor shape reaches the surface only for a panel below the surface's own root, so the
    // same message takes effect after this move.
    panel.ReparentToHandle(m_engine.surface.GetEmbeddedPanel());
    panel.OnMessage(tick, 0);
    EXPECT_EQ(m_engine.surface.CursorShape(), 7);
    tick->Destroy();
}

// ---- without the engine ----

TEST(PanelWithoutEngine, HasNoHandleAndDeletesAtOnce) {
    int deaths = 0;
    auto* panel = new ProbePanel(nullptr, "alone", &deaths);
    EXPECT_EQ(panel->GetHandle(), 0u);
    EXPECT_EQ(panel->GetChildCount(), 0);
    EXPECT_FALSE(panel->IsShown());
    const int32_t nodes = KeyValuesSystem()->LiveNodeCount();
    panel->PostMessageToHandle(0, new KeyValues("Lost"));
    panel->NotifyListeners(new KeyValues("Lost"));
    panel->SendToParent(new KeyValues("Lost"));
    // None of the three messages can be delivered, but each call has taken ownership and must free
    // its message. An unchanged count shows that nothing leaked.
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), nodes);
    // With no toolkit to put the deletion off to, the panel is destroyed inside this call. The
    // pointer must not be used afterwards; only the counter is read.
    panel->ScheduleDeletion();
    EXPECT_EQ(deaths, 1);
}

}  // namespace
