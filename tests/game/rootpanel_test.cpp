// The client root panel: where it hangs, the screen it covers, and the
// theme music its first tick starts.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/enginetessel.h"
#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "game/ui/rootpanel.h"
#include "host/fakeengine.h"
#include "musictestenv.h"
#include "tessel/toolkit.h"

namespace {

using qmtest::MusicTest;

// Runs a real client root panel against a fake engine, on top of MusicTest, which supplies the
// music player and the song files the theme test needs.
class RootPanelTest : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        m_engine.MakeCurrent();
        // The engine side needs its root panels before a client root is created, since the new
        // panel is parented to one of them.
        m_engine.engineTessel.AttachRoots(&m_engine.guiRoots);
        m_saved = g_pEngineTessel;
        g_pEngineTessel = &m_engine.engineTessel;
        m_engine.surface.SetScreenSize(1024, 768);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        // Without this connection the tessel services, such as the scheme service the first test
        // asks for, would not come from the fake engine.
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
    }
    void TearDown() override {
        // The root goes while the interfaces and g_pEngineTessel still point at the fake engine.
        // The first test has already destroyed its root by then, so a second call must be
        // harmless.
        Destroy_ClientRootPanel();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        g_pEngineTessel = m_saved;
        MusicTest::TearDown();
    }
    host::FakeEngine m_engine;
    IEngineTessel* m_saved = nullptr;
};

TEST_F(RootPanelTest, TheRootHangsUnderTheClientModulesPanelAndCoversTheScreen) {
    Create_ClientRootPanel();
    qm::dialog::root* root = Get_ClientRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(Get_ClientRootPanel(), 0u);
    EXPECT_EQ(Get_ClientRootPanel(), root->GetHandle());
    EXPECT_EQ(root->GetParentHandle(), m_engine.guiRoots.Get(ENGINE_PANEL_CLIENT_MODULE));
    EXPECT_STREQ(root->GetName(), "QM Root Panel");
    int32_t x, y, wide, tall;
    root->GetRect(x, y, wide, tall);
    EXPECT_EQ(wide, 1024);
    EXPECT_EQ(tall, 768);
    EXPECT_EQ(m_engine.toolkit.TickSignals(), 1);

    // A new resolution is taken at the next scheme application.
    m_engine.surface.SetScreenSize(1280, 1024);
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    tessel::IScheme* scheme = schemes->GetIScheme(schemes->GetDefaultScheme());
    ASSERT_NE(scheme, nullptr);
    // The scheme is applied by hand, because changing the surface's size alone is not expected to
    // resize the root.
    root->ApplyScheme(scheme);
    root->GetRect(x, y, wide, tall);
    EXPECT_EQ(wide, 1280);
    EXPECT_EQ(tall, 1024);

    Destroy_ClientRootPanel();
    EXPECT_EQ(Get_ClientRoot(), nullptr);
    EXPECT_EQ(Get_ClientRootPanel(), 0u);
}

// Once per root, even over a song the player already plays; looped.
TEST_F(RootPanelTest, TheFirstTickOpensTheThemeAndPlaysItLooped) {
    os::standin::SetDuration("sound/music/qm_theme.mp3", 600 * os::kMediaUnitsPerSecond);
    Song("sound/music/qm_theme.mp3");
    qm::media::music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/other.mp3")));
    // Played without looping, so the looping checked further down can only come from the root's
    // own play call.
    player.play(false);

    Create_ClientRootPanel();
    ASSERT_NE(Get_ClientRoot(), nullptr);
    EXPECT_FALSE(Get_ClientRoot()->ThemeStarted());
    m_engine.toolkit.DeliverTicks();
    EXPECT_TRUE(Get_ClientRoot()->ThemeStarted());
    EXPECT_STREQ(player.get_current_file(), "sound/music/qm_theme.mp3");
    EXPECT_TRUE(player.is_playing());
    // Looped: its end starts it again.
    os::standin::PostGraphEvent(os::kMediaEventComplete);
    os::standin::DeliverPostedMessages();
    EXPECT_TRUE(player.is_playing());

    // Later ticks leave the player alone.
    ASSERT_TRUE(player.open("sound/music/other.mp3"));
    // The root still exists and still receives ticks; its started flag is what keeps the theme
    // from replacing the other song.
    m_engine.toolkit.DeliverTicks();
    EXPECT_STREQ(player.get_current_file(), "sound/music/other.mp3");
}

}  // namespace
