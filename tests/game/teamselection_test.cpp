// The team menu: opened by the server, each key's command sent when the
// menu has closed, teams that are not in use refused by every way of
// choosing, the choice kept and sent again at every hiding, and the map's
// description read from its text file in either encoding.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/teamselection.h"
#include "lattice/keyvalues.h"
#include "menuworld.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/richtext.h"

namespace qmtest {
namespace {

using qm::dialog::team_selection;

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

std::u16string MapText(tessel::RichText* info) {
    return std::u16string(info->TextData(), info->GetTextLength());
}

// A UTF-16 file: the byte-order mark, then each unit little-endian.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

class TeamMenuTest : public MenuWorld {
protected:
    void SetUp() override {
        MenuWorld::SetUp();
        LocalPlayer(0, 0);
        for (int32_t number : {2, 3, 4}) AddTeam(number, 1);
    }
    team_selection* Team() { return Menu<team_selection>("team"); }
    void Open() {
        SendMenu("team", true);
        ASSERT_TRUE(Team()->IsShown());
    }
    void Press(int32_t key) { Team()->HandleKeyCodePressed(key); }
    // A "TeamButton" as a button of the layout file sends it.
    void TeamButton(int32_t team) {
        KeyValues* message = new KeyValues("TeamButton");
        message->SetInt("team", team);
        m_engine->panels.SendMessage(Team()->GetHandle(), message, 0);
        message->Destroy();
    }
};

TEST_F(TeamMenuTest, EachKeySendsItsCommandOnceTheMenuHasClosed) {
    struct Case {
        int32_t key;
        const char* command;  // null: nothing
    };
    const Case cases[] = {
        {tessel::KEY_3, "jointeam 4"}, {tessel::KEY_1, "jointeam 2"}, {tessel::KEY_2, "jointeam 3"},
        {tessel::KEY_4, "autoassign"}, {tessel::KEY_5, "jointeam 1"}, {tessel::KEY_ESCAPE, nullptr},
        {tessel::KEY_0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Open();
        EXPECT_TRUE(HudHidden());
        Frames(10);
        ClearCommands();
        Press(c.key);
        // The closing animation runs first: nothing goes out before it ends.
        Frames(7);
        EXPECT_TRUE(Team()->IsShown());
        EXPECT_TRUE(Commands().empty());
        Frames(1);
        EXPECT_FALSE(Team()->IsShown());
        EXPECT_FALSE(HudHidden());
        const std::vector<std::string> expected =
            c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{};
        EXPECT_EQ(Commands(), expected);
    }
}

TEST_F(TeamMenuTest, ATeamNotInUseIsRefusedByKeyClickAndTeamButton) {
    m_teams[1]->m_in_use = 0;  // the termites
    Open();
    Frames(2);
    EXPECT_TRUE(Team()->item(0).is_enabled());
    EXPECT_FALSE(Team()->item(1).is_enabled());
    EXPECT_TRUE(Team()->item(2).is_enabled());

    Press(tessel::KEY_2);
    Team()->on_pheromone_pressed(&Team()->item(1));
    TeamButton(1);
    // Numbers no item has are ignored too.
    TeamButton(6);
    TeamButton(-1);
    EXPECT_EQ(Team()->get_state(), qm::dialog::pheromone::kStateOpening);
    EXPECT_EQ(Team()->chosen(), team_selection::kCancel);

    // The message itself reaches the menu: an enabled team is taken.
    TeamButton(2);
    Seconds(0.5f);
    EXPECT_FALSE(Team()->IsShown());
    EXPECT_EQ(Commands(), std::vector<std::string>{"jointeam 4"});
}

TEST_F(TeamMenuTest, ATeamWithoutAnEntityKeepsItsItemAsItWas) {
    m_teams[2]->m_in_use = 0;  // the wasps
    Open();
    EXPECT_FALSE(Team()->item(2).is_enabled());
    Team()->ShowPanel(false);
    m_teams.pop_back();  // the wasps' entity goes
    Open();
    EXPECT_FALSE(Team()->item(2).is_enabled());
}

// Kept as the menu always did it: the choice outlives the showing, and
// every hiding, whoever hides the menu, sends it again until a cancel.
TEST_F(TeamMenuTest, EveryHidingSendsTheLastChoiceUntilACancel) {
    Open();
    Team()->on_pheromone_pressed(&Team()->item(0));
    Seconds(0.5f);
    EXPECT_EQ(Commands(), std::vector<std::string>{"jointeam 2"});

    ClearCommands();
    Open();
    Viewport()->ShowPanelByName("all", false);
    EXPECT_EQ(Commands(), std::vector<std::string>{"jointeam 2"});

    ClearCommands();
    Open();
    Press(tessel::KEY_ESCAPE);
    Seconds(0.5f);
    Open();
    Viewport()->ShowPanelByName("all", false);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(TeamMenuTest, TheMapTextShowsInEitherEncodingUnderTheMapTitle) {
    m_engine->localize.AddString("TeamSelection_Map", u"Map", "");
    m_engine->localize.AddString("TeamSelection_Title", u"Choose a colony", "");
    const std::u16string text = u"Hold the hill.\nThen the nest.";
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string shown;
    };
    const Case cases[] = {
        {"UTF-16 with mark", Utf16File(text), text},
        // 29 bytes: an odd 8-bit file keeps its last letter.
        {"8-bit", "Hold the hill.\nThen the nest.", text},
        {"UTF-16 beyond 8 bits", Utf16File(u"K\u00e4fer \u0416\u4e2d"), u"K\u00e4fer \u0416\u4e2d"},
        // The last byte of an odd UTF-16 file is not half a character.
        {"UTF-16, odd length", Utf16File(u"Hill") + "A", u"Hill"},
        {"UTF-16, only the mark", "\xFF\xFE", u""},
        {"empty", "", u""},
    };
    m_engine->engineClient.levelName = "maps/qm_hill.bsp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_files->Write("maps/qm_hill.txt", c.bytes);
        Open();
        tessel::RichText* info = Team()->map_info();
        EXPECT_TRUE(info->IsShown());
        EXPECT_EQ(MapText(info), c.shown);
        char16_t title[64] = {};
        Team()->title_right()->GetText(title, static_cast<int32_t>(sizeof title));
        EXPECT_EQ(Narrow(title), "Map: qm_hill");
        EXPECT_TRUE(Team()->title_right()->IsShown());
        Team()->title_left()->GetText(title, static_cast<int32_t>(sizeof title));
        EXPECT_EQ(Narrow(title), "Choose a colony");
        Team()->ShowPanel(false);
    }
}

TEST_F(TeamMenuTest, OnlyTheLevelsBaseNameReachesThePathElseTheDefaultText) {
    m_files->Write("maps/default.txt", "default");
    m_files->Write("maps/qm_hill.txt", "hill");
    m_files->Write("secret/qm_hill.txt", "secret");
    m_files->Write("maps/qm_hill.bsp.txt", "with extension");
    struct Case {
        const char* level;
        const char* shown;  // null: hidden
    };
    const Case cases[] = {
        {"maps/qm_hill.bsp", "hill"},
        {"..\\secret\\qm_hill.bsp", "hill"},
        {"../../secret/qm_hill", "hill"},
        {"maps/qm_nowhere.bsp", "default"},
        {"", "default"},
        {"maps/", "default"},
        // A stream of another file on the real target, never opened.
        {"maps/hill:secret.bsp", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        m_engine->engineClient.levelName = c.level;
        Open();
        EXPECT_EQ(MapText(Team()->map_info()), std::u16string(c.shown, c.shown + std::strlen(c.shown)));
        Team()->ShowPanel(false);
    }
    // Without either file the description stays hidden.
    std::filesystem::remove(m_files->Root() / "maps/default.txt");
    m_engine->engineClient.levelName = "maps/qm_nowhere.bsp";
    Open();
    EXPECT_FALSE(Team()->map_info()->IsShown());
}

TEST_F(TeamMenuTest, AMapTextIsReadUpTo64KilobytesAndFadesWithTheItems) {
    // 40000 characters in UTF-16: the first 64 KB of them are read.
    m_files->Write("maps/qm_long.txt", Utf16File(std::u16string(40000, u'x')));
    m_engine->engineClient.levelName = "qm_long";
    Open();
    EXPECT_EQ(Team()->map_info()->GetTextLength(), (team_selection::kMaxMapTextBytes - 2) / 2);

    Frames(3);
    EXPECT_EQ(static_cast<int32_t>(Team()->map_info()->GetOpacity()),
              static_cast<int32_t>(Team()->item(0).get_fade()));
}

}  // namespace
}  // namespace qmtest
