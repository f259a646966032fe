// The score board: showing and hiding with the HUD's hide bit and the lists'
// slides, the rows and team titles it keeps, the server's texts from
// "server_spawn" made safe to show, and the lines at the bottom.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/tesselsurface.h"
#include "entities/c_playerresource.h"
#include "frame/c_team.h"
#include "frame/kbutton.h"
#include "game/ui/player_list.h"
#include "game/ui/score_board.h"
#include "game/world/c_game_rules.h"
#include "gameuiworld.h"
#include "hud/baseviewport.h"
#include "hud/hudmanager.h"
#include "tessel/toolkit.h"

namespace {

using qm::dialog::score_board;

// Keeps the low byte of each character, which is enough for the ASCII texts used here; a null
// pointer gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// Feeds the board from its three sources: the player resource, the C_Team objects and the rules.
// Tests change these directly and then run frames, so a changed value shows only after the board's
// next refresh.
class ScoreBoardTest : public qmtest::GameUiWorld {
protected:
    void SetUp() override {
        qmtest::GameUiWorld::SetUp();
        m_engine->globals.maxClients = 16;
        m_engine->globals.curtime = 10.0f;
        m_resource = std::make_unique<C_PlayerResource>();
        tessel::ILocalizeService* localize = tessel::GetLocalizeService();
        // Termites get no entry on purpose, so that a title has to fall back to the team's own
        // name.
        for (const auto& [token, text] :
             std::vector<std::pair<const char*, const char16_t*>>{{"Team_Ant", u"Ant"},
                                                                  {"Team_Ants", u"Ants"},
                                                                  {"ScoreBoard_Players", u"Players"},
                                                                  {"ScoreBoard_Address", u"Address"},
                                                                  {"ScoreBoard_MapName", u"Map"},
                                                                  {"ScoreBoard_AveragePing", u"Ping"},
                                                                  {"ScoreBoard_RoundTime", u"Round time"}})
            localize->AddString(token, text, "");
        // The hide bits are a process-wide global. They are cleared here and in TearDown, so a
        // test that ends with the board open does not affect the next one.
        g_iHudExtraHideBits = 0;
    }
    void TearDown() override {
        // The game objects are released before the base takes down the engine they were made
        // under.
        m_rules.reset();
        m_teams.clear();
        m_resource.reset();
        g_iHudExtraHideBits = 0;
        qmtest::GameUiWorld::TearDown();
    }

    // The board with its scheme applied, as the toolkit would before the
    // first paint.
    score_board* Board() {
        // Gives null when the viewport has no such panel. The scheme is applied on the first
        // successful call only, so tests can fetch the board as often as they like without forcing
        // another layout.
        auto* board = dynamic_cast<score_board*>(Panel("scores"));
        if (board && !m_schemed) {
            board->ScheduleLayout(false, true);
            m_schemed = true;
        }
        return board;
    }

    // A player is split over two places: the resource holds connection, team and ping by slot,
    // while the name comes from the engine's player info. Both must use the same slot.
    void AddPlayer(int32_t slot, int32_t team, const char* name, int32_t ping = 0) {
        m_resource->m_bConnected[slot] = 1;
        m_resource->m_bAlive[slot] = 1;
        m_resource->m_iTeam[slot] = team;
        m_resource->m_iPing[slot] = ping;
        PlayerInfo info;
        std::strncpy(info.name, name, sizeof info.name - 1);
        m_engine->engineClient.SetPlayerInfo(slot, info);
    }
    // The reference stays valid when more teams are added, since the vector holds pointers and
    // only those move when it grows.
    C_Team& AddTeam(int32_t number, const char* name, int32_t score) {
        m_teams.push_back(std::make_unique<C_Team>());
        C_Team& team = *m_teams.back();
        team.m_iTeamNum = number;
        team.m_iScore = score;
        std::strncpy(team.m_szTeamname, name, sizeof team.m_szTeamname - 1);
        return team;
    }
    // The viewport's updates of the board, a tenth of a second apart.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            // The clock moves before the update, so the board sees the new time. Six frames pass
            // 0.6 seconds, just over one refresh period of half a second.
            m_engine->globals.curtime += 0.1f;
            m_engine->globals.frametime = 0.1f;
            m_viewport->RunFrame();
        }
    }
    // Reads the title from the "name" column of the list's section 0. The fallback text keeps a
    // missing column apart from a title that is really empty, which one test expects for list 0.
    std::string Title(int32_t list) {
        qm::control::player_list* l = Board()->list(list);
        for (int32_t i = 0; i < l->SectionColumnCount(0); ++i)
            if (std::strcmp(l->SectionColumnName(0, i), "name") == 0)
                return Narrow(l->SectionColumnText(0, i));
        return "(no name column)";
    }
    std::vector<std::string> Lines() {
        static char16_t lines[6][score_board::kServerTextChars];
        // The board returns how many lines it filled; the buffer is static, so entries past that
        // count may be left from an earlier call and are not read.
        const int32_t n = Board()->server_lines(lines);
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i) out.push_back(Narrow(lines[i]));
        return out;
    }
    // Goes through the event system instead of calling the board, so the tests also cover its
    // registration for the event. It returns nothing because ASSERT_NE can only be used in a void
    // function.
    void ServerSpawn(const char* host, const char* address, int32_t port, const char* map) {
        IGameEvent* event = m_engine->gameEvents.CreateEvent("server_spawn");
        ASSERT_NE(event, nullptr);
        event->SetString("hostname", host);
        event->SetString("address", address);
        event->SetInt("port", port);
        event->SetString("mapname", map);
        m_engine->gameEvents.FireEventClientSide(event);
    }

    std::unique_ptr<C_PlayerResource> m_resource;
    std::vector<std::unique_ptr<C_Team>> m_teams;
    std::unique_ptr<c_game_rules> m_rules;
    bool m_schemed = false;
};

TEST_F(ScoreBoardTest, ShowingHidesTheHudAndSlidesTheListsInHidingSlidesThemOut) {
    SetLocalPlayer(2, true);
    score_board* board = Board();
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->IsMouseInputAccepted());
    EXPECT_FALSE(board->IsKeyboardInputAccepted());

    board->ShowPanel(true);
    EXPECT_TRUE(board->IsVisible());
    // Only the bit with value 4 belongs to the board, so the checks mask out the others.
    EXPECT_EQ(g_iHudExtraHideBits & 4, 4);
    EXPECT_TRUE(board->IsMouseInputAccepted());
    for (int32_t i = 0; i < score_board::kLists; ++i) {
        EXPECT_EQ(board->list(i)->get_state(), qm::control::pheromone::kStateOpen) << i;
        EXPECT_TRUE(board->list(i)->is_visible()) << i;
    }

    board->ShowPanel(false);
    EXPECT_EQ(g_iHudExtraHideBits & 4, 0) << "the HUD comes back as the board starts to go";
    EXPECT_TRUE(board->IsVisible()) << "the lists slide out first";
    for (int32_t i = 0; i < score_board::kLists; ++i)
        EXPECT_EQ(board->list(i)->get_state(), qm::control::pheromone::kStateClosed) << i;
    // Twelve frames are 1.2 seconds, enough for the slide to end; the board turns invisible in one
    // of these updates and not in ShowPanel itself.
    Frames(12);
    EXPECT_FALSE(board->IsVisible());
    EXPECT_EQ(g_iHudExtraHideBits & 4, 0);
}

// "+score", "+showscores" and the game's "+show_scores" all end in the
// score key's handlers: the press shows the viewport's board, the release
// starts hiding it.
TEST_F(ScoreBoardTest, TheScoreKeyShowsTheBoardAndItsReleaseHidesIt) {
    SetLocalPlayer(2, true);
    score_board* board = Board();
    ASSERT_NE(board, nullptr);
    // The key handlers take no panel and find the board through the global viewport, so this must
    // be the fixture's one.
    ASSERT_EQ(Get_Viewport(), m_viewport.get());
    KeyButton_ScoreDown();
    EXPECT_TRUE(board->IsVisible());
    EXPECT_EQ(g_iHudExtraHideBits & 4, 4);
    KeyButton_ScoreUp();
    EXPECT_EQ(g_iHudExtraHideBits & 4, 0);
    Frames(12);
    EXPECT_FALSE(board->IsVisible());
}

TEST_F(ScoreBoardTest, ListsHoldTheirTeamsPlayersAndTitlesCountAndScore) {
    SetLocalPlayer(2, true);
    C_Team& ants = AddTeam(2, "Ants", 0);
    AddTeam(3, "Termites", 5);
    AddPlayer(1, 2, "one");
    AddPlayer(2, 2, "two");
    AddPlayer(3, 3, "three");
    score_board* board = Board();
    board->ShowPanel(true);

    // A list's index is the team number, so list 2 holds the players whose m_iTeam is 2.
    EXPECT_EQ(board->list(2)->GetItemCount(), 2);
    EXPECT_EQ(board->list(3)->GetItemCount(), 1);
    EXPECT_EQ(board->list(0)->GetItemCount(), 0);
    // Two ants, score 0: the count, then the plural. One termite with 5:
    // no translation, so the team's own name, and the score.
    EXPECT_EQ(Title(2), "2 Ants");
    EXPECT_EQ(Title(3), "Termites (5)");
    // No team 0 and no translation of its token: a team without a name.
    EXPECT_EQ(Title(0), "");

    // Half a second on, the titles follow the new score and a player who
    // moved away.
    ants.m_iScore = 3;
    m_resource->m_iTeam[2] = 3;
    Frames(1);
    EXPECT_EQ(Title(2), "2 Ants") << "not yet: the refresh is twice a second";
    Frames(5);
    EXPECT_EQ(board->list(2)->GetItemCount(), 1);
    // With one player left the title uses the singular and drops the count; the score appears
    // because it is no longer 0.
    EXPECT_EQ(Title(2), "Ant (3)");
    ants.m_iScore = 0;
    AddPlayer(4, 2, "four");
    // Returning to two players and then raising the score to 7 covers the form with both numbers,
    // count in front and score in brackets.
    Frames(6);
    ants.m_iScore = 7;
    Frames(6);
    EXPECT_EQ(Title(2), "2 Ants (7)");

    // Showing again starts from empty lists and fills them at once.
    board->ShowPanel(false);
    Frames(12);
    board->ShowPanel(true);
    // No frame runs between showing and this check, so ShowPanel itself has to fill the lists. The
    // two are "one" and "four", as "two" has moved to team 3.
    EXPECT_EQ(board->list(2)->GetItemCount(), 2);
}

TEST_F(ScoreBoardTest, TheServerLinesCountAtLeastOnePlayerAndShowTheRoundTimeOnlyOnceItStarted) {
    score_board* board = Board();
    board->ShowPanel(true);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 5u) << "no rules: no round time";
    // Nobody is connected, yet the line says 1; the minimum applies to the text only, and
    // player_count() still answers 0.
    EXPECT_EQ(lines[1], "Players: 1 / 16");
    EXPECT_EQ(lines[4], "Ping: 0");
    EXPECT_EQ(score_board::player_count(), 0);

    AddPlayer(3, 2, "a", 50);
    AddPlayer(7, 3, "b", 101);
    Frames(6);
    lines = Lines();
    EXPECT_EQ(lines[1], "Players: 2 / 16");
    // The average of 50 and 101 is 75.5, and the fraction is dropped.
    EXPECT_EQ(lines[4], "Ping: 75");

    m_rules = std::make_unique<c_game_rules>();
    // A negative start time means that no round has started, so the sixth line stays away even
    // though rules exist.
    m_rules->m_round_start = -1.0f;
    EXPECT_EQ(Lines().size(), 5u) << "rules without a round start";
    m_engine->globals.curtime = 1000.0f;
    // 125 seconds before the current time is 2 minutes and 5 seconds, shown with two digits each.
    // No frame is run, so the line is worked out when it is asked for.
    m_rules->m_round_start = 1000.0f - 125.0f;
    lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "Round time: 02:05");
}

TEST_F(ScoreBoardTest, ServerSpawnTextsAreMadeSafeAndSharedByEveryBoard) {
    ServerSpawn("#Big%Hive&Co", "10.0.0.1", 27015, "%s_map");
    // '#' and '%' each become '*', while '&' is doubled, so the result can be longer than the name
    // that came in.
    EXPECT_EQ(Narrow(score_board::server_host()), "*Big*Hive&&Co");
    EXPECT_EQ(Narrow(score_board::server_address()), "10.0.0.1:27015");
    EXPECT_EQ(Narrow(score_board::server_map()), "*s_map");
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(lines[0], "*Big*Hive&&Co");
    EXPECT_EQ(lines[2], "Address: 10.0.0.1:27015");
    EXPECT_EQ(lines[3], "Map: *s_map");

    // A long name is cut to what the board keeps.
    const std::string longName(600, 'x');
    ServerSpawn(longName.c_str(), "a", 1, "m");
    // One place of the buffer is kept for the terminator, so 600 characters shrink to
    // kSafeNameBytes - 1.
    EXPECT_EQ(Narrow(score_board::server_host()).size(), score_board::kSafeNameBytes - 1u);

    // A second board (another level's viewport) keeps them while the last
    // refresh counted players.
    AddPlayer(1, 2, "a", 20);
    Board()->ShowPanel(true);
    ASSERT_GT(score_board::player_count(), 0);
    score_board other(m_viewport.get());
    EXPECT_EQ(Narrow(score_board::server_map()), "m");
}

}  // namespace
