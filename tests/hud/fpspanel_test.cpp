/*
 * Drives the frame-rate and position panel by setting its two console variables and the fake
 * engine's clock, painting, and comparing the coloured texts that reach the drawing surface. A
 * rate comes from the time between two paints, so the order and times of the paints in a test
 * decide its numbers. That timing sits in a counter reached through the panel class rather than
 * the instance, and the variables and main view are global too, so the fixture resets them around
 * the tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diagnosticsfixture.h"
#include "entities/c_baseplayer.h"
#include "hud/fpspanel.h"
#include "lattice/convar.h"
#include "math/vector.h"
#include "render/viewvectors.h"

namespace {

class FPSPanelTest : public qmtest::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        cl_showfps.ResetToDefault();
        cl_showpos.ResetToDefault();
        // The counter outlives the panel. Left alone, the last paint time and the average of one
        // test would give the next test's first paint a rate.
        CFPSPanel::GetCounter() = CFPSPanel::Counter{};
        m_engine.engineClient.levelName = "maps/nest";
        m_engine.engineClient.dxLevel = 85;
        m_panel = std::make_unique<CFPSPanel>(0);
        m_panel->ApplyScheme(m_scheme.get());
    }
    void TearDown() override {
        // The panel goes first, while the GUI and the engine pointers that the base class clears
        // are still there.
        m_panel.reset();
        cl_showfps.ResetToDefault();
        cl_showpos.ResetToDefault();
        CFPSPanel::GetCounter() = CFPSPanel::Counter{};
        View_SetMainView(Vector(), QAngle());
        DiagnosticsTest::TearDown();
    }
    // Paints at the real time given; answers the texts drawn.
    std::vector<host::FakeMatSystemSurface::ColoredText> PaintAt(float realTime) {
        m_engine.globals.realtime = realTime;
        ClearScreenTexts();
        m_panel->Paint();
        return m_engine.surface.DrawingSurface().Texts();
    }

    std::unique_ptr<CFPSPanel> m_panel;
};

TEST(FPSPanelColour, TheRateColourFollowsTheSupportLevel) {
    const Color green(0, 255, 0, 255), yellow(255, 255, 0, 255), red(255, 0, 0, 255);
    struct Case {
        int32_t level;
        float rate;
        Color colour;
    };
    // The bounds move with the level: at 85 green starts at 30 and yellow at 25, at 90 and 95
    // green needs 60, and at 79 and below 20 is green and 15 yellow. 14.9 falls just under the
    // lowest yellow bound.
    const Case cases[] = {
        {85, 40.0f, green}, {85, 27.0f, yellow}, {85, 20.0f, red},  {85, 30.0f, green},  {85, 25.0f, yellow},
        {95, 60.0f, green}, {90, 59.9f, yellow}, {90, 49.0f, red},  {79, 20.0f, green},  {70, 15.0f, yellow},
        {0, 14.9f, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.rate));
        EXPECT_EQ(CFPSPanel::RateColour(c.rate, c.level), c.colour);
    }
}

TEST_F(FPSPanelTest, TheRateShowsFromTheSecondPaintInItsColour) {
    cl_showfps.SetIntValue(1);
    // The first paint has no earlier time to subtract, so it only records its own and draws
    // nothing.
    EXPECT_TRUE(PaintAt(10.0f).empty());
    // Steps of 1/32 s and 1/16 s: exact rates of 32 and 16.
    auto texts = PaintAt(10.03125f);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, " 32 fps on maps/nest");
    // Two pixels into the panel, which sits in the top right corner.
    int32_t ox = 0, oy = 0;
    m_panel->LocalToScreen(ox, oy);
    EXPECT_EQ(ox, 1024 - 300);
    EXPECT_EQ(texts[0].x, ox + 2);
    EXPECT_EQ(texts[0].y, oy + 2);
    EXPECT_EQ(texts[0].g, 255);
    EXPECT_EQ(texts[0].r, 0);
    texts = PaintAt(10.09375f);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, " 16 fps on maps/nest");
    EXPECT_EQ(texts[0].r, 255);
    EXPECT_EQ(texts[0].g, 0);
    // No time passed: no rate line.
    EXPECT_TRUE(PaintAt(10.09375f).empty());
}

TEST_F(FPSPanelTest, SwitchingToPlainRatesAndBackRestartsTheAverage) {
    cl_showfps.SetIntValue(2);
    PaintAt(1.0f);
    PaintAt(1.03125f);  // 32
    auto texts = PaintAt(1.046875f);  // 64: 32 * 0.9 + 6.4
    ASSERT_EQ(texts.size(), 1u);
    // 28.8 + 6.4 is 35.2, printed as 35. The brackets hold the lowest and highest rate since the
    // average began.
    EXPECT_EQ(texts[0].text, " 35 fps ( 32,  64) on maps/nest");
    EXPECT_EQ(texts[0].g, 255);

    // A paint in plain mode drops the average. Back in mode 2 the first rate therefore fills all
    // three numbers with 64; a continued average would have given 35.2 * 0.9 + 6.4, or 38, with a
    // low of 32.
    cl_showfps.SetIntValue(1);
    texts = PaintAt(1.109375f);  // 16
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, " 16 fps on maps/nest");

    cl_showfps.SetIntValue(2);
    texts = PaintAt(1.125f);  // 64
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, " 64 fps ( 64,  64) on maps/nest");
}

TEST_F(FPSPanelTest, PositionRowsStartBelowARateLineAndShowNoPlayerFields) {
    ASSERT_EQ(C_BasePlayer::LocalPlayer(), nullptr);
    View_SetMainView(Vector(1.0f, -2.5f, 3.25f), QAngle(10.0f, 20.0f, 0.0f));
    cl_showpos.SetIntValue(1);
    auto texts = PaintAt(5.0f);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "pos:  1.00 -2.50 3.25");
    EXPECT_EQ(texts[1].text, "ang:  10.00 20.00 0.00");
    EXPECT_EQ(texts[2].text, "vel:  0.00");
    // Line pitch: the 16-pixel font plus 2.
    int32_t ox = 0, oy = 0;
    m_panel->LocalToScreen(ox, oy);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].x, ox + 2);
        EXPECT_EQ(texts[i].y, oy + static_cast<int32_t>(i) * 18 + 2);
        EXPECT_EQ(texts[i].r, 255);
        EXPECT_EQ(texts[i].b, 255);
    }

    cl_showfps.SetIntValue(1);
    // Half a second since the last paint is 2 fps. The rate line takes the first row and pushes
    // the position rows down by one pitch of 18.
    texts = PaintAt(5.5f);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "  2 fps on maps/nest");
    EXPECT_EQ(texts[1].y, oy + 18 + 2);
    EXPECT_EQ(texts[3].y, oy + 3 * 18 + 2);
}

TEST_F(FPSPanelTest, ItShowsWhileARateCanBeTimedOrThePositionIsAsked) {
    struct Case {
        int32_t fps, pos;
        float frameTime;
        bool shown;
    };
    // A rate needs a positive frame time, so 0 and -1 hide the panel in either rate mode. The
    // position needs no timing and shows even at 0.
    const Case cases[] = {
        {0, 0, 0.016f, false}, {1, 0, 0.016f, true}, {1, 0, 0.0f, false}, {2, 0, -1.0f, false}, {0, 1, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " " + std::to_string(c.pos));
        cl_showfps.SetIntValue(c.fps);
        cl_showpos.SetIntValue(c.pos);
        m_engine.globals.absoluteframetime = c.frameTime;
        m_panel->Tick();
        EXPECT_EQ(m_panel->IsShown(), c.shown);
    }
    // Top right, one line of the font plus 10 tall.
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    m_panel->GetRect(x, y, wide, tall);
    EXPECT_EQ(x, 1024 - 300);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(wide, 300);
    EXPECT_EQ(tall, 26);
}

}  // namespace
