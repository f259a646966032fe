// The debug overlay panel: the walk over the service's text items, their
// placement, the post-paint, the tick's visibility; and the debug line.
#include <gtest/gtest.h>

#include <string>

#include "engine/enginerender.h"
#include "engine/enginetessel.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/debugoverlaypanel.h"
#include "math/matrix4x4.h"
#include "support/guiruntime.h"

namespace {

// The overlay service reports this size through the screen callback, and the expected positions
// are fractions of it. It is separate from the surface's own screen size, which the panel's
// rectangle is compared with.
constexpr int32_t kWide = 640;
constexpr int32_t kTall = 480;

// The panel is reached through Get_DebugOverlayPanel and works on the global service pointers, so
// each test sets those up and clears them again.
class DebugOverlayPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pDebugOverlay = &m_engine.debugOverlay;
        g_pMatSystemSurface = &m_engine.surface.DrawingSurface();
        g_pEngineTessel = &m_engine.engineTessel;
        // Has to come before Create, which needs the handle of one of these roots as the panel's
        // parent.
        m_engine.engineTessel.AttachRoots(&m_engine.guiRoots);
        // World points through the identity: (0, 0, 0) lands mid-screen.
        m_engine.debugOverlay.AttachScreen([](Matrix4x4& m, int32_t& wide, int32_t& tall) {
            Matrix4x4_SetIdentity(m);
            wide = kWide;
            tall = kTall;
        });
        ASSERT_TRUE(m_gui.Started());
        Get_DebugOverlayPanel()->Create(m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS));
        ASSERT_NE(Panel(), nullptr);
    }
    void TearDown() override {
        // The panel goes first, while the services it was made with can still be reached through
        // the globals.
        Get_DebugOverlayPanel()->Destroy();
        g_pDebugOverlay = nullptr;
        g_pMatSystemSurface = nullptr;
        g_pEngineTessel = nullptr;
    }
    // Asks anew on each call, so it follows a panel that was replaced and gives null after
    // Destroy.
    static CDebugOverlay* Panel() { return Get_DebugOverlayPanel()->Panel(); }
    const std::vector<host::FakeMatSystemSurface::ColoredText>& Drawn() {
        return m_engine.surface.DrawingSurface().Texts();
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

TEST_F(DebugOverlayPanelTest, ThePanelStartsHiddenOverTheScreenAndAsksForItsTick) {
    // The position starts at -1 so that the expected 0 must really have been written.
    int32_t x = -1, y = -1, wide = 0, tall = 0;
    Panel()->GetRect(x, y, wide, tall);
    int32_t screenWide = 0, screenTall = 0;
    m_engine.surface.GetScreenSize(screenWide, screenTall);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(wide, screenWide);
    EXPECT_EQ(tall, screenTall);
    EXPECT_FALSE(Panel()->IsShown());
    EXPECT_TRUE(Panel()->HasNoCursor());
    EXPECT_STREQ(Panel()->GetName(), "CDebugOverlay");
}

TEST_F(DebugOverlayPanelTest, ItemsAreDrawnAtTheirPointsLowerByTheirLineOffsetAndOffScreenOnesSkipped) {
    // A world item two lines down, an off-screen item between, a screen item
    // whose text holds printf directives.
    m_engine.debugOverlay.AddTextOverlayRGB(Vector(0, 0, 0), 2, 0.0f, 10, 20, 30, 40, "world");
    // A horizontal fraction of 1.5 lies beyond the right edge. Placing this item between two
    // visible ones shows that the walk goes on after a skip.
    m_engine.debugOverlay.AddScreenText(1.5f, 0.5f, 0, 0.0f, 255, 0, 0, 255, "gone");
    // Had the text been used as a format string, "%%" would have come out as a single "%".
    m_engine.debugOverlay.AddScreenText(0.25f, 0.5f, 0, 5.0f, 1, 2, 3, 4, "%s %d%%");
    m_engine.surface.DrawingSurface().ClearTexts();
    Panel()->Paint();

    ASSERT_EQ(Drawn().size(), 2u);
    EXPECT_EQ(Drawn()[0].text, "world");
    EXPECT_EQ(Drawn()[0].x, kWide / 2);
    // Each line of offset is 13 pixels, so two lines put the text at 240 + 26 = 266.
    EXPECT_EQ(Drawn()[0].y, kTall / 2 + 26);
    EXPECT_EQ(Drawn()[0].r, 10);
    EXPECT_EQ(Drawn()[0].g, 20);
    EXPECT_EQ(Drawn()[0].b, 30);
    EXPECT_EQ(Drawn()[0].a, 40);
    EXPECT_EQ(Drawn()[0].font, Panel()->Font());
    EXPECT_EQ(Drawn()[1].text, "%s %d%%");
    // A fraction of 0.25 across 640 pixels is 160.
    EXPECT_EQ(Drawn()[1].x, kWide / 4);
    EXPECT_EQ(Drawn()[1].y, kTall / 2);
    // The post-paint runs once for the paint, not once for each item.
    EXPECT_EQ(m_engine.debugOverlay.PostPaints(), 1);
}

TEST_F(DebugOverlayPanelTest, AWorldPointBehindTheEyeIsSkipped) {
    // The identity's w is 1 for every point; a matrix with w = -1 puts all
    // points behind.
    m_engine.debugOverlay.AttachScreen([](Matrix4x4& m, int32_t& wide, int32_t& tall) {
        Matrix4x4_SetIdentity(m);
        m[3][3] = -1.0f;
        wide = kWide;
        tall = kTall;
    });
    m_engine.debugOverlay.AddTextOverlayRGB(Vector(0, 0, 0), 0, 0.0f, 1, 1, 1, 1, "behind");
    // Screen items are placed by fractions and not through the matrix, so this one is still drawn,
    // one line down at 240 + 13 = 253.
    m_engine.debugOverlay.AddScreenText(0.5f, 0.5f, 1, 0.0f, 1, 1, 1, 1, "after");
    m_engine.surface.DrawingSurface().ClearTexts();
    Panel()->Paint();
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0].text, "after");
    EXPECT_EQ(Drawn()[0].y, kTall / 2 + 13);
}

TEST_F(DebugOverlayPanelTest, APaintWithoutItemsOnlyRunsThePostPaint) {
    m_engine.surface.DrawingSurface().ClearTexts();
    Panel()->Paint();
    Panel()->Paint();
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(m_engine.debugOverlay.PostPaints(), 2);
}

TEST_F(DebugOverlayPanelTest, TheTickShowsThePanelWhileTheServiceHasItems) {
    EXPECT_FALSE(Panel()->ShouldDraw());
    Panel()->Tick();
    EXPECT_FALSE(Panel()->IsShown());

    // With a duration of 0 the item lasts until the next post-paint.
    m_engine.debugOverlay.AddScreenText(0.5f, 0.5f, 0, 0.0f, 1, 1, 1, 1, "one frame");
    // ShouldDraw asks the service directly, while IsShown is the panel's state as the last tick
    // left it.
    EXPECT_TRUE(Panel()->ShouldDraw());
    EXPECT_FALSE(Panel()->IsShown()) << "only the tick shows it";
    Panel()->Tick();
    EXPECT_TRUE(Panel()->IsShown());

    // The service lets the item go at the post-paint; the panel stays shown
    // until its next tick.
    Panel()->Paint();
    EXPECT_FALSE(Panel()->ShouldDraw());
    EXPECT_TRUE(Panel()->IsShown());
    Panel()->Tick();
    EXPECT_FALSE(Panel()->IsShown());
}

TEST_F(DebugOverlayPanelTest, DestroyDetachesAndASecondCreateReplacesThePanel) {
    const tessel::PanelHandle globals = m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS);
    // SetUp has already made a panel, so this call is the second Create in a row.
    Get_DebugOverlayPanel()->Create(globals);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->GetParentHandle(), globals);
    Get_DebugOverlayPanel()->Destroy();
    EXPECT_EQ(Panel(), nullptr);
    Get_DebugOverlayPanel()->Destroy();  // nothing left: nothing happens
    EXPECT_EQ(Panel(), nullptr);
    Get_DebugOverlayPanel()->Create(globals);
    EXPECT_NE(Panel(), nullptr);
}

// Needs neither panel nor GUI, only the service pointer, so it does without the fixture.
TEST(DebugOverlayLine, TheLineIsRaisedATenthAndTheCallersPointsStay) {
    host::FakeEngine engine;
    g_pDebugOverlay = &engine.debugOverlay;
    const Vector start(0, 0, 0);
    const Vector end(10, 0, 0);
    Draw_DebugOverlayLine(start, end, 255, 0, 0, true, -1.0f);
    g_pDebugOverlay = nullptr;
    // The list below must still hold exactly one line after this call.
    Draw_DebugOverlayLine(start, end, 255, 0, 0, true, -1.0f);  // no service: nothing

    ASSERT_EQ(engine.debugOverlay.Lines().size(), 1u);
    const auto& line = engine.debugOverlay.Lines()[0];
    // The tenth is added to z on both ends of a copy; the vectors passed in are checked further
    // down and must still be at height 0.
    EXPECT_EQ(line.start, Vector(0, 0, 0.1f));
    EXPECT_EQ(line.end, Vector(10, 0, 0.1f));
    EXPECT_EQ(line.r, 255);
    EXPECT_EQ(line.g, 0);
    EXPECT_EQ(line.b, 0);
    EXPECT_TRUE(line.noDepthTest);
    EXPECT_EQ(line.duration, -1.0f);
    EXPECT_EQ(start, Vector(0, 0, 0));
    EXPECT_EQ(end, Vector(10, 0, 0));
}

}  // namespace
