// The loading disc: two separate panels made on their first show, centred
// on the HUD from the layout file's size, and gone again on destroy.
#include <gtest/gtest.h>

#include "engine/enginetessel.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/loadingdisc.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "tessel/label.h"

namespace {

// The disc is reached through a global accessor and isn't a member, so whatever a test shows would
// live on into the next one. Each test therefore ends with Destroy, and starts from Create with no
// panel made yet.
class LoadingDiscTest : public ::testing::Test {
protected:
    // The steps build on each other: the engine pointer and its root panels come first, then the
    // layout file, and Create last with the globals panel as parent. A failed start of the GUI
    // leaves SetUp before Create.
    void SetUp() override {
        g_pEngineTessel = &m_engine.engineTessel;
        m_engine.engineTessel.AttachRoots(&m_engine.guiRoots);
        m_files.Write("resource/LoadingDiscPanel.res",
                      R"("resource/LoadingDiscPanel.res" { "CLoadingDiscPanel" { "wide" "100" "tall" "50" } })");
        ASSERT_TRUE(m_gui.Started());
        m_globals = m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS);
        Disc().Create(m_globals);
    }
    // The disc goes while the engine pointer is still set; the fake engine itself is a member and
    // dies only after this method returns.
    void TearDown() override {
        Disc().Destroy();
        g_pEngineTessel = nullptr;
    }
    static CLoadingDisc& Disc() { return *Get_LoadingDisc(); }
    void SetHudSize(int32_t wide, int32_t tall) {
        m_engine.panels.SetSize(m_engine.guiRoots.Get(ENGINE_PANEL_CLIENT_MODULE), wide, tall);
    }

    // The order of these members matters: m_gui is built from m_engine, so the engine must be
    // declared first, and it is then also destroyed last.
    host::FakeEngine m_engine;
    qmtest::FileSandbox m_files{"qm_loadingdisc_"};
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::PanelHandle m_globals = 0;
};

// Only a show may create a panel. A hide that arrives first has to accept that there is none,
// without making one just to hide it.
TEST_F(LoadingDiscTest, HidesBeforeTheFirstShowMakeNoPanel) {
    Disc().SetLoadingVisible(false);
    Disc().SetPausedVisible(false);
    EXPECT_EQ(Disc().LoadingPanel(), nullptr);
    EXPECT_EQ(Disc().PausedPanel(), nullptr);
}

TEST_F(LoadingDiscTest, ThePausedAndLoadingPicturesAreSeparatePanels) {
    Disc().SetPausedVisible(true);
    EXPECT_EQ(Disc().LoadingPanel(), nullptr);
    ASSERT_NE(Disc().PausedPanel(), nullptr);
    EXPECT_TRUE(Disc().PausedPanel()->IsShown());
    EXPECT_EQ(Disc().PausedPanel()->GetParentHandle(), m_globals);

    Disc().SetLoadingVisible(true);
    ASSERT_NE(Disc().LoadingPanel(), nullptr);
    EXPECT_NE(Disc().LoadingPanel(), Disc().PausedPanel());
    Disc().SetPausedVisible(false);
    EXPECT_FALSE(Disc().PausedPanel()->IsShown());
    EXPECT_TRUE(Disc().LoadingPanel()->IsShown());

    // Only the paused one says so; the loading one's label stays empty.
    char text[64] = {};
    // The buffer is used twice: it holds the paused text when the loading label is read, so the
    // second check passes only if GetText overwrites it with an empty string.
    Disc().PausedPanel()->GetLabel()->GetText(text, sizeof(text));
    EXPECT_STRNE(text, "");
    Disc().LoadingPanel()->GetLabel()->GetText(text, sizeof(text));
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(Disc().LoadingPanel()->GetLabel()->GetName(), "LoadingLabel");
    EXPECT_STREQ(Disc().LoadingPanel()->GetName(), "CLoadingDiscPanel");
    EXPECT_TRUE(Disc().LoadingPanel()->HasNoCursor());
}

TEST_F(LoadingDiscTest, ThePanelsAreCentredOnTheHudAndAgainAfterASizeChange) {
    SetHudSize(640, 480);
    Disc().SetLoadingVisible(true);
    CLoadingDiscPanel* panel = Disc().LoadingPanel();
    ASSERT_NE(panel, nullptr);
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    panel->GetRect(x, y, wide, tall);
    ASSERT_GT(wide, 0);
    ASSERT_GT(tall, 0);
    // The panel's size is read back instead of assumed. At 100 by 50 the corner would be at (640 -
    // 100) / 2 = 270 and (480 - 50) / 2 = 215.
    EXPECT_EQ(x, (640 - wide) / 2);
    EXPECT_EQ(y, (480 - tall) / 2);

    // The scheme is applied again on a screen change; the odd size shows
    // the division is an integer one.
    SetHudSize(801, 601);
    // The layout is scheduled and then resolved at once, so the rectangle read next belongs to the
    // new HUD size. A panel of 100 by 50 would land at 701 / 2 = 350 and 551 / 2 = 275.
    panel->ScheduleLayout(false, true);
    panel->ForceResolve();
    panel->GetRect(x, y, wide, tall);
    EXPECT_EQ(x, (801 - wide) / 2);
    EXPECT_EQ(y, (601 - tall) / 2);
}

TEST_F(LoadingDiscTest, DestroyDeletesBothAndALaterShowMakesAFreshOneUnderTheSameParent) {
    // Both panels have to exist here; otherwise the null checks after Destroy would pass without
    // anything having been deleted.
    Disc().SetLoadingVisible(true);
    Disc().SetPausedVisible(true);
    Disc().Destroy();
    EXPECT_EQ(Disc().LoadingPanel(), nullptr);
    EXPECT_EQ(Disc().PausedPanel(), nullptr);
    Disc().Destroy();  // nothing left: nothing happens
    Disc().SetPausedVisible(true);
    ASSERT_NE(Disc().PausedPanel(), nullptr);
    // Create isn't called a second time, so the parent handle must outlive Destroy.
    EXPECT_EQ(Disc().PausedPanel()->GetParentHandle(), m_globals);
}

TEST_F(LoadingDiscTest, TheBackgroundIsHalfTransparentBlack) {
    Disc().SetLoadingVisible(true);
    CLoadingDiscPanel* panel = Disc().LoadingPanel();
    ASSERT_NE(panel, nullptr);
    panel->PaintBackground();
    EXPECT_EQ(panel->GetBackgroundColor(), Color(0, 0, 0, 128));
    EXPECT_EQ(panel->GetPaintBackgroundType(), 2);
}

}  // namespace
