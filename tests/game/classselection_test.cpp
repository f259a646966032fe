// The caste menu: shown only at status 2, the countdown that picks the
// soldier once, which castes the team's level, the resources, the game mode
// and the team's queens enable, the layout's and previews' messages, and
// each team's titles and preview models.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/classselection.h"
#include "game/ui/render.h"
#include "game/world/c_game_rules.h"
#include "lattice/keyvalues.h"
#include "menuworld.h"
#include "tessel/keycode.h"
#include "tessel/label.h"

namespace qmtest {
namespace {

using qm::dialog::class_selection;

// A null panel or one of another class gives a marker text, so a missing label shows up as a
// readable mismatch and not as a crash.
std::string LabelText(tessel::Panel* panel) {
    auto* label = dynamic_cast<tessel::Label*>(panel);
    if (!label) return "(no label)";
    // Zeroed first, so the loop below finds an end even if nothing is written.
    char16_t buffer[160] = {};
    // The size is passed in bytes, 320 for these 160 units, not in characters.
    label->GetText(buffer, static_cast<int32_t>(sizeof buffer));
    std::string out;
    for (const char16_t* c = buffer; *c; ++c) out += static_cast<char>(*c);
    return out;
}

// Gives the menu a small layout and two translations, then sets up players, teams and queens and
// watches which impulse the menu sends.
class ClassMenuTest : public MenuWorld {
protected:
    void PrepareFiles() override {
        // Both labels start with empty text, so whatever a test reads from them was put there by
        // the menu.
        m_files->Write(
            "resource/dialog/class_selection.res",
            "\"resource/dialog/class_selection.res\"\n{\n"
            "  \"res_label\" { \"ControlName\" \"Label\" \"xpos\" \"10\" \"ypos\" \"40\" \"wide\" \"200\" "
            "\"tall\" \"20\" \"labelText\" \"\" }\n"
            "  \"timer_label\" { \"ControlName\" \"Label\" \"xpos\" \"10\" \"ypos\" \"60\" \"wide\" \"200\" "
            "\"tall\" \"20\" \"labelText\" \"\" }\n}\n");
    }
    void SetUp() override {
        MenuWorld::SetUp();
        // These become the words before the colon in the labels, as in "Resources: 80" and "Time:
        // 1".
        m_engine->localize.AddString("Class_Resource", u"Resources", "");
        m_engine->localize.AddString("Class_Timeout", u"Time", "");
    }

    class_selection* Castes() { return Menu<class_selection>("class"); }
    // A local ant of status 2 choosing, its team at `level`.
    c_qm_team& Choosing(int32_t level, int32_t resources) {
        // The resources belong to the local player and the level to the team. The team is returned
        // so that a test can add members to it.
        LocalPlayer(2, class_selection::kShowStatus, 0, resources);
        c_qm_team& team = AddTeam(2, 1);
        SetUpgradeLevel(team, level);
        return team;
    }
    // Opens the menu, lets it count the rules once, presses the key and
    // answers what was sent.
    std::vector<std::string> PressAfterOpening(int32_t key) {
        SendMenu("class", true);
        EXPECT_TRUE(Castes()->IsShown());
        // The castes' states depend on this frame; a key pressed before it would be judged on
        // rules not yet counted.
        Frames(1);
        // Drops anything sent while opening, so the result holds only what the key caused.
        ClearCommands();
        Castes()->HandleKeyCodePressed(key);
        return Commands();
    }
};

TEST_F(ClassMenuTest, ShowsOnlyAtStatusTwo) {
    // Status 2 comes last, so the same panel must still open after five refusals. Each round ends
    // with a close, which keeps one status from passing on the state of another.
    for (int32_t status : {0, 1, 3, 4, 5, 2}) {
        SCOPED_TRACE(status);
        LocalPlayer(2, status);
        SendMenu("class", true);
        EXPECT_EQ(Castes()->IsShown(), status == 2);
        EXPECT_EQ(HudHidden(), status == 2);
        SendMenu("class", false);
    }
}

// Level 0 and no resources are enough here, as the soldier needs neither.
TEST_F(ClassMenuTest, TenSecondsWithoutInputChooseTheSoldierOnce) {
    Choosing(0, 0);
    SendMenu("class", true);
    ClearCommands();
    Seconds(9.5f);
    EXPECT_TRUE(Commands().empty());
    // The counter shows 1 in its last second.
    EXPECT_EQ(LabelText(Castes()->LookupChild("timer_label")), "Time: 1");
    // The clock reaches 12.5 s, well past the limit, so a choice repeated on later frames would
    // show as a second command.
    Seconds(3.0f);
    EXPECT_EQ(Commands(), std::vector<std::string>{"impulse 231"});
    EXPECT_FALSE(Castes()->IsShown());
    // A timeout of -1 means that no countdown is running.
    EXPECT_EQ(Castes()->timeout(), -1.0f);
}

// Cases sit on both sides of each limit: the heavy soldier needs level 3 and 80 resources, the
// queen level 4, 100 resources and fewer than three queens. A player who is a queen counts along
// with the queen entities, so two entities and one such player are refused just as three entities
// are.
TEST_F(ClassMenuTest, TheRulesEnableTheHeavySoldierAndTheQueen) {
    struct Case {
        const char* name;
        // Mode 1 is the capture game. It lifts the team's level to 5 for the heavy soldier, even
        // from 0, but closes the queen whatever the level and resources.
        int32_t level, resources, mode;
        int32_t queens;            // queen entities of the team
        int32_t queenPlayerClass;  // another player's class; 0: none
        int32_t key;
        const char* command;  // null: silent
    };
    const Case cases[] = {
        {"heavy, 79 at level 3", 3, 79, 0, 0, 0, tessel::KEY_6, nullptr},
        {"heavy, 80 at level 3", 3, 80, 0, 0, 0, tessel::KEY_6, "impulse 235"},
        {"heavy, level 2", 2, 500, 0, 0, 0, tessel::KEY_6, nullptr},
        {"heavy, capture game counts level 5", 0, 80, 1, 0, 0, tessel::KEY_6, "impulse 235"},
        {"queen, 100 at level 4", 4, 100, 0, 0, 0, tessel::KEY_7, "impulse 236"},
        {"queen, 99 at level 4", 4, 99, 0, 0, 0, tessel::KEY_7, nullptr},
        {"queen, capture game", 9, 5000, 1, 0, 0, tessel::KEY_7, nullptr},
        {"queen, two queens", 4, 100, 0, 2, 0, tessel::KEY_7, "impulse 236"},
        {"queen, two queens and a queen player", 4, 100, 0, 2, 14, tessel::KEY_7, nullptr},
        {"queen, three queens", 4, 100, 0, 3, 0, tessel::KEY_7, nullptr},
        {"queen, a worker player does not count", 4, 100, 0, 2, 8, tessel::KEY_7, "impulse 236"},
        {"medic", 9, 5000, 0, 0, 0, tessel::KEY_3, nullptr},
        {"flying soldier", 9, 5000, 0, 0, 0, tessel::KEY_4, nullptr},
        {"telepath", 9, 5000, 0, 0, 0, tessel::KEY_5, nullptr},
        {"worker", 0, 0, 0, 0, 0, tessel::KEY_1, "impulse 230"},
        {"soldier", 0, 0, 1, 0, 0, tessel::KEY_2, "impulse 231"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to live until the key is pressed, since the game mode is counted in the frame after
        // opening.
        c_game_rules rules;
        rules.m_game_mode = c.mode;
        c_qm_team& team = Choosing(c.level, c.resources);
        for (int32_t i = 0; i < c.queens; ++i) AddQueen(2, i, "nest");
        if (c.queenPlayerClass) AddMember(team, 7, c.queenPlayerClass);

        const std::vector<std::string> sent = PressAfterOpening(c.key);
        EXPECT_EQ(sent, c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
        // A refused caste leaves the menu open.
        EXPECT_EQ(Castes()->get_state() == qm::dialog::pheromone::kStateClosing, c.command != nullptr);
        // The label shows the player's resources whether or not the caste was granted.
        EXPECT_EQ(LabelText(Castes()->LookupChild("res_label")), "Resources: " + std::to_string(c.resources));

        SendMenu("class", false);
        // The queens are listed in a global that outlives the case. Left in place, the two of one
        // case would add to the two of the next and make four, refusing a queen that should be
        // allowed.
        for (auto& list : g_team_queens) list.RemoveAll();
        // Handles leave the entity list before the fixture lets go of the players, queens and
        // teams, so that no lookup in the next case finds an entity of this one.
        for (EHandle handle : m_listed) ClientEntityList().RemoveEntityByHandle(handle);
        m_listed.clear();
        m_players.clear();
        m_queens.clear();
        m_teams.clear();
    }
}

TEST_F(ClassMenuTest, WithoutTheTeamEntityOnlyWorkerAndSoldierStayOpen) {
    // With 5000 resources and no team added, the closed castes can only be due to the missing
    // team.
    LocalPlayer(2, class_selection::kShowStatus, 0, 5000);
    SendMenu("class", true);
    Frames(1);
    // Items 0 and 1 are the worker and the soldier, the two castes with no conditions.
    for (int32_t i = 0; i < class_selection::kItems; ++i)
        EXPECT_EQ(Castes()->item(i).is_enabled(), i < 2) << i;
}

TEST_F(ClassMenuTest, ButtonAndClickMessagesChooseWithinTheSevenCastes) {
    Choosing(0, 0);
    // Each message is made, delivered and destroyed here; the sender keeps ownership, so the
    // message must not be used after the call.
    auto send = [&](const char* name, int32_t index) {
        KeyValues* message = new KeyValues(name);
        message->SetInt("index", index);
        m_engine->panels.SendMessage(Castes()->GetHandle(), message, 0);
        message->Destroy();
    };
    SendMenu("class", true);
    Frames(1);
    ClearCommands();
    // Valid indices are 0 to 6, so 7 is the first one past the end. Index 3 is within range but
    // must be refused because its caste is off.
    for (int32_t bad : {7, -1, 100, 3}) send("Button", bad);  // 3: the medic, disabled
    EXPECT_TRUE(Commands().empty());
    send("Click", 0);
    EXPECT_EQ(Commands(), std::vector<std::string>{"impulse 230"});
    // The click set the menu closing. Half a second lets that finish before it is opened again for
    // the other message.
    Seconds(0.5f);
    SendMenu("class", true);
    Frames(1);
    ClearCommands();
    send("Button", 1);
    // Index i sends impulse 230 + i, and both message names lead to the same choice.
    EXPECT_EQ(Commands(), std::vector<std::string>{"impulse 231"});
}

// The wasps' own models, and the ants' for any team number but 3 and 4.
TEST_F(ClassMenuTest, EachTeamGetsItsTitlesAndModelsAndHidingDropsTheModels) {
    struct Case {
        int32_t team;
        const char* title0;
        // In caste order, the same order as the keys: index 0 is key 1, index 6 is key 7.
        const char* models[class_selection::kItems];
    };
    const Case cases[] = {
        {4,
         "#Class_Wasp_0",
         {"models/grubwing.mdl", "models/players/ant/soldier.mdl", "models/grubwing.mdl",
          "models/grubwing.mdl", "models/grubwing.mdl", "models/grubwing.mdl",
          "models/players/ant/queen.mdl"}},
        {7,
         "#Class_Ant_0",
         {"models/players/ant/worker.mdl", "models/players/ant/soldier.mdl", "models/players/ant/medic.mdl",
          "models/players/ant/flyingsoldier.mdl", "models/players/ant/telepath.mdl",
          "models/players/ant/heavy_soldier.mdl", "models/players/ant/queen.mdl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        LocalPlayer(c.team, class_selection::kShowStatus);
        SendMenu("class", true);
        // Stays empty when the item has no title, which then fails against the expected token.
        std::string narrow;
        for (const char16_t* t = Castes()->item(0).get_title(); t && *t; ++t) narrow += static_cast<char>(*t);
        EXPECT_EQ(narrow, c.title0);
        for (int32_t i = 0; i < class_selection::kItems; ++i)
            EXPECT_STREQ(Castes()->preview(i)->model_name(), c.models[i]) << i;
        // The heavy soldier, index 5, is viewed from twice as far back along x as the telepath,
        // index 4.
        EXPECT_EQ(Castes()->preview(5)->camera().x, -200.0f);
        EXPECT_EQ(Castes()->preview(4)->camera().x, -100.0f);
        // The names were checked while the menu was open. After hiding, each preview must hold a
        // null model, so the second team starts with none of the first team's.
        SendMenu("class", false);
        for (int32_t i = 0; i < class_selection::kItems; ++i)
            EXPECT_EQ(Castes()->preview(i)->model(), nullptr);
    }
}

}  // namespace
}  // namespace qmtest
