// The game's viewport: its sixteen panels in order, the localisation file,
// the scheme, the main menu's windows closing in a game, and the top margin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/choice.h"
#include "game/ui/music_play_list.h"
#include "game/ui/mapoverview.h"
#include "game/ui/score_board.h"
#include "game/ui/spectator.h"
#include "gameuiworld.h"
#include "hud/hudmanager.h"
#include "lattice/keyvalues.h"
#include "tessel/messagemap.h"

namespace qmtest {
namespace {

using GameViewportTest = GameUiWorld;

// The position in the list matters as well as the name, since "all" walks the panels in this order
// and other checks fetch them by index.
TEST_F(GameViewportTest, HoldsTheSixteenPanelsInOrderWithTheirInputAnswers) {
    struct Expected {
        const char* name;
        bool input;
    };
    const Expected expected[] = {
        {"scores", true},        {"info", true},          {"specgui", true},       {"specmenu", true},
        {"team", true},          {"class", true},         {"queen", true},         {"buy_structure", true},
        {"call_menu", true},     {"taunt", true},         {"telepatic", true},     {"votemap", true},
        {"overview", false},     {"credits", true},       {"music_player", true},  {"music_play_list", true},
    };
    ASSERT_EQ(m_viewport->PanelCount(), 16);
    for (int32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(expected[i].name);
        IViewPortPanel* panel = m_viewport->PanelAt(i);
        EXPECT_STREQ(panel->GetName(), expected[i].name);
        EXPECT_EQ(panel->HasInputElements(), expected[i].input);
        EXPECT_FALSE(panel->IsVisible());
        // Looking a panel up by name must give the very object that stands at its index, not a
        // second one of the same name.
        EXPECT_EQ(Panel(expected[i].name), panel);
        EXPECT_NE(panel->GetVPanel(), 0u);
    }
    // Each under the class its screen will have.
    EXPECT_NE(dynamic_cast<qm::dialog::score_board*>(m_viewport->PanelAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<qm::dialog::spectator_menu*>(m_viewport->PanelAt(3)), nullptr);
    EXPECT_NE(dynamic_cast<qm::dialog::votemap*>(m_viewport->PanelAt(11)), nullptr);
    // The map overview is also reachable through a global accessor; both ways must lead to one
    // object, or data set through one would not show in the other.
    EXPECT_EQ(dynamic_cast<CMapOverview*>(m_viewport->PanelAt(12)), Get_MapOverview());
    EXPECT_NE(dynamic_cast<qm::dialog::music_play_list*>(m_viewport->PanelAt(15)), nullptr);

    // "all" walks them in the same order: the last input panel shown stays
    // active, the others it displaced one by one.
    m_viewport->ShowPanelByName("all", true);
    EXPECT_EQ(m_viewport->GetActivePanel(), Panel("music_play_list"));
    // The overview has no input elements, so showing the panels after it does not displace it as
    // it does the input panels.
    EXPECT_TRUE(Panel("overview")->IsVisible());
}

TEST_F(GameViewportTest, RegistersItsClassAndAddsTheGameLocalisation) {
    tessel::MessageMap* map = m_viewport->GetMessageMap();
    // Fatal if null, because the next line calls through the pointer.
    ASSERT_NE(map->pfnClassName, nullptr);
    EXPECT_STREQ(map->pfnClassName(), "viewport");
    // The qualified call bypasses the virtual override and fetches the base's own map, which the
    // game's map must chain to so that inherited messages are still found.
    EXPECT_EQ(map->baseMap, m_viewport->CBaseViewport::GetMessageMap());
    EXPECT_EQ(g_pViewPort, static_cast<IViewPort*>(m_viewport.get()));
    EXPECT_EQ(m_engine->localize.AddFileLog(), (std::vector<std::string>{"resource/qm_%language%.txt -"}));
}

TEST_F(GameViewportTest, TheSchemeGivesTheHudItsColoursAndNoBackground) {
    // Set to a value the scheme does not give, as the background flag is below, so the checks can
    // pass only if applying the scheme changes both.
    g_HudManager.m_clrNormal = Color(0, 0, 0, 0);
    m_viewport->SetBackgroundPainted(true);
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    m_viewport->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
    EXPECT_EQ(g_HudManager.m_clrNormal, Color(255, 208, 64, 255));  // the HUD's own default
    EXPECT_EQ(m_viewport->GetFlags() & tessel::Panel::PAINT_BACKGROUND, 0);
}

// The first frame of a game closes the main menu's windows and nothing else.
TEST_F(GameViewportTest, AGameClosesTheMainMenuWindowsOnItsFirstFrame) {
    const char* const menuWindows[] = {"credits", "music_player", "music_play_list"};
    auto showAll = [&] {
        // The last two names are the control group: they are shown the same way but must survive
        // the frame that closes the others.
        for (const char* name : {"credits", "music_player", "music_play_list", "scores", "overview"})
            Panel(name)->ShowPanel(true);
    };
    m_engine->engineClient.SetInGame(false);
    showAll();
    // A frame outside a game must leave the windows open, which shows that the closing depends on
    // the game and not on the frame alone.
    m_viewport->RunFrame();
    for (const char* name : menuWindows) EXPECT_TRUE(Panel(name)->IsVisible()) << name;

    m_engine->engineClient.SetInGame(true);
    m_viewport->RunFrame();
    for (const char* name : menuWindows) EXPECT_FALSE(Panel(name)->IsVisible()) << name;
    EXPECT_TRUE(Panel("scores")->IsVisible());
    EXPECT_TRUE(Panel("overview")->IsVisible());
}

TEST_F(GameViewportTest, TheTopMarginWidensWhileTheSpectatorBarIsShown) {
    SetScreen(1024, 768);
    EXPECT_EQ(m_viewport->GetTopMargin(), 3);
    Panel("specgui")->ShowPanel(true);
    EXPECT_EQ(m_viewport->GetTopMargin(), 86);
    Panel("specgui")->ShowPanel(false);
    // The margin follows the bar's present visibility, so hiding the bar brings the first value
    // back.
    EXPECT_EQ(m_viewport->GetTopMargin(), 3);
}

TEST_F(GameViewportTest, APanelKeepsItsOwnCopyOfTheData) {
    CMapOverview* overview = Get_MapOverview();
    KeyValues* data = new KeyValues("data");
    data->SetFloat("zoom", 2.0f);
    // Set before the data arrives and absent from it, so it would be lost if SetData() reset the
    // fields it finds no key for.
    overview->SetFollowEntity(7);
    overview->SetData(data);
    // Destroyed before the values are read: the zoom must have been copied out, since a kept
    // pointer would now dangle.
    data->Destroy();
    // What the data leaves out keeps its value.
    EXPECT_EQ(overview->GetZoom(), 2.0f);
    EXPECT_EQ(overview->GetFollowEntity(), 7);
}

}  // namespace
}  // namespace qmtest
