// The spectator bar and menu: when the bar paints, what it says of the
// watched player, whom the menu lists and what picking one sends, the keys
// that close the menu, and the "spec_*" commands on normal and
// spectator-TV clients.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/tesselsurface.h"
#include "entities/c_playerresource.h"
#include "frame/c_team.h"
#include "frame/cliententitylist.h"
#include "frame/qxtvcamera.h"
#include "game/player/qm_player.h"
#include "game/ui/spectator.h"
#include "gameuiworld.h"
#include "hud/commandmenu.h"
#include "lattice/keyvalues.h"
#include "tessel/combobox.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/toolkit.h"

namespace {

using qm::dialog::spectator;
using qm::dialog::spectator_menu;

// Keeps only the low byte of each UTF-16 unit, so the result is right for ASCII text alone. A null
// pointer gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// Fixture that feeds the two panels by hand: player slots go into m_resource and the engine's
// player info, teams and watched entities into vectors the fixture owns. A test fills these first,
// then calls Update on the bar or menu and reads back what the panel shows or what the engine
// recorded as sent.
class SpectatorTest : public qmtest::GameUiWorld {
protected:
    // The base set-up has to run first, because m_engine is used straight after it. The clock
    // starts at 10.0, which the refresh-time check further down counts from.
    void SetUp() override {
        qmtest::GameUiWorld::SetUp();
        m_engine->globals.maxClients = 8;
        m_engine->globals.curtime = 10.0f;
        m_engine->engineClient.SetInGame(true);
        m_resource = std::make_unique<C_PlayerResource>();
        tessel::ILocalizeService* localize = tessel::GetLocalizeService();
        // Player items are built from these two patterns, so "ant" in a team called "Ant colony"
        // reads "ant (Ant colony)". Only "Ants" gets a translation; "Termites" has none, which
        // lets the list test see both ways of naming a team.
        localize->AddString("Spec_PlayerItem", u"%s1", "");
        localize->AddString("Spec_PlayerItem_Team", u"%s1 (%s2)", "");
        localize->AddString("Ants", u"Ant colony", "");
        for (const char* name : {"spec_next", "spec_prev", "spec_mode", "spec_player"}) Register(name);
        // Server commands sent during set-up are dropped, so the tests can compare the whole
        // recorded list.
        m_engine->engineClient.ClearServerCommands();
    }
    // Entities leave the entity list by handle before m_entities is cleared, or the list would
    // keep pointers to destroyed players. The camera and the spectator-TV flag are put back so
    // that a mode set in one test does not carry over into the next, and the base goes last
    // because the lines above still need m_engine.
    void TearDown() override {
        m_engine->engineClient.SetSpectatorTV(false);
        Get_QXTVCamera()->Reset();
        for (auto& p : m_entities) ClientEntityList().RemoveEntityByHandle(p->GetOwnHandle());
        m_entities.clear();
        m_teams.clear();
        m_resource.reset();
        qmtest::GameUiWorld::TearDown();
    }

    spectator* Bar() { return dynamic_cast<spectator*>(Panel("specgui")); }
    spectator_menu* Menu() { return dynamic_cast<spectator_menu*>(Panel("specmenu")); }

    // Writes one slot of the resource arrays and the matching engine player info. The slot is used
    // as an index without a check, so it must lie within those arrays. Calling it again for the
    // same slot overwrites the earlier values, which the bar test uses to change health and life
    // between cases.
    void AddPlayer(int32_t slot, int32_t team, const char* name, bool alive = true, int32_t health = 100) {
        m_resource->m_bConnected[slot] = 1;
        m_resource->m_bAlive[slot] = alive ? 1 : 0;
        m_resource->m_iTeam[slot] = team;
        m_resource->m_iPlayerHealth[slot] = health;
        PlayerInfo info;
        std::strncpy(info.name, name, sizeof info.name - 1);
        m_engine->engineClient.SetPlayerInfo(slot, info);
    }
    // The team object lives in m_teams until TearDown. The name is cut to leave room for a final
    // zero.
    void AddTeam(int32_t number, const char* name) {
        m_teams.push_back(std::make_unique<C_Team>());
        m_teams.back()->m_iTeamNum = number;
        std::strncpy(m_teams.back()->m_szTeamname, name, sizeof m_teams.back()->m_szTeamname - 1);
    }
    // An observing local player in slot 1 watching the entity in `slot`.
    void Watch(int32_t slot) {
        SetLocalPlayer(1, false);
        m_player->m_iObserverMode = 4;
        m_player->index = 1;
        m_entities.push_back(std::make_unique<c_qm_player>());
        c_qm_player& target = *m_entities.back();
        target.index = slot;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&target), slot);
        // Read only after the entity has joined the list, since the handle has to lead back to the
        // list entry for `slot`.
        m_player->m_hObserverTarget = target.GetOwnHandle();
    }
    std::string ComboText(tessel::ComboBox* box) {
        char text[256];
        box->GetText(text, static_cast<int32_t>(sizeof text));
        return text;
    }
    // Several rounds, so that a message posted while an earlier one is being handled is also
    // delivered before the test checks the outcome.
    void Deliver() {
        for (int32_t i = 0; i < 4; ++i) m_engine->toolkit.DeliverDuePosts();
    }

    std::unique_ptr<C_PlayerResource> m_resource;
    std::vector<std::unique_ptr<C_Team>> m_teams;
    std::vector<std::unique_ptr<c_qm_player>> m_entities;
};

TEST_F(SpectatorTest, BothPanelsAreSingleInstancesOfTheViewport) {
    EXPECT_EQ(spectator::get(), Bar());
    EXPECT_EQ(spectator_menu::get(), Menu());
    // Fatal on failure, because the name check below dereferences this pointer.
    ASSERT_NE(Menu()->modes_menu(), nullptr);
    EXPECT_EQ(Menu()->view_combo()->GetMenu(), Menu()->modes_menu());
    EXPECT_EQ(Menu()->settings_combo()->GetMenu(), Menu()->options_menu());
    EXPECT_STREQ(Menu()->modes_menu()->GetName(), "spectatormodes");
    EXPECT_STREQ(Menu()->options_menu()->GetName(), "spectatormenu");
    // The captions come back as raw tokens because set-up adds no translation for them.
    EXPECT_EQ(ComboText(Menu()->view_combo()), "#Spec_Modes");
    EXPECT_EQ(ComboText(Menu()->settings_combo()), "#Spec_Options");
}

TEST_F(SpectatorTest, TheBarStopsPaintingWhileAFullScreenMenuIsShown) {
    // The checks compare the masked flags with the full mask or with zero, so a bar that switches
    // only one or two of the three bits fails either way.
    constexpr uint16_t kPaintBits =
        tessel::Panel::PAINT_BACKGROUND | tessel::Panel::PAINT | tessel::Panel::POST_CHILD_PAINT;
    spectator* bar = Bar();
    // The caste and queen menus show only in a game, at the life stage they
    // serve.
    SetLocalPlayer(2, true);
    m_engine->engineClient.SetInGame(true);
    bar->Update();
    EXPECT_EQ(bar->GetFlags() & kPaintBits, kPaintBits);
    for (const char* name : {"info", "team", "class", "queen", "scores"}) {
        SCOPED_TRACE(name);
        // Each menu gets a life stage in which it agrees to open: 2 for "class", 1 for "queen", 5
        // for the rest. The ASSERT on visibility after it keeps the paint check from running
        // against a menu that refused to show.
        m_player->m_status = std::strcmp(name, "class") == 0 ? 2 : std::strcmp(name, "queen") == 0 ? 1 : 5;
        Panel(name)->ShowPanel(true);
        ASSERT_TRUE(Panel(name)->IsVisible());
        bar->Update();
        EXPECT_EQ(bar->GetFlags() & kPaintBits, 0);
        Panel(name)->ShowPanel(false);
        // A menu may take some frames to disappear after ShowPanel(false). The loop gives it up to
        // 12 frames of 0.1 s, 1.2 s in all, and stops as soon as it is hidden; the ASSERT below
        // catches one that never goes.
        for (int32_t i = 0; i < 12 && Panel(name)->IsVisible(); ++i) {
            m_engine->globals.curtime += 0.1f;
            m_engine->globals.frametime = 0.1f;
            m_viewport->RunFrame();
        }
        ASSERT_FALSE(Panel(name)->IsVisible());
        bar->Update();
        EXPECT_EQ(bar->GetFlags() & kPaintBits, kPaintBits);
    }
}

TEST_F(SpectatorTest, TheBarShowsTheWatchedPlayersNameAndHealthOnlyWhileAlive) {
    // Colour of team 3, the team every case puts the watched player in, so the label's colour must
    // come from the watched player and not from the local one on team 1.
    m_resource->m_TeamColors[3] = Color(200, 20, 20, 255);
    struct Case {
        bool alive;
        int32_t health;
        const char* text;
    } const cases[] = {
        {true, 50, "Queeny (50)"},
        {true, 0, "Queeny"},
        {false, 50, "Queeny"},
    };
    // One watched entity serves all cases; only the data of slot 5 changes between them.
    Watch(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AddPlayer(5, 3, "Queeny", c.alive, c.health);
        Bar()->Update();
        EXPECT_EQ(Narrow(Bar()->text()), c.text);
        char label[64];
        Bar()->player_label()->GetText(label, static_cast<int32_t>(sizeof label));
        EXPECT_STREQ(label, c.text);
        EXPECT_EQ(Bar()->player_label()->GetForegroundColor(), Color(200, 20, 20, 255));
        // The menu's chooser follows whom the bar shows.
        EXPECT_EQ(ComboText(Menu()->player_combo()), c.text);
    }

    // Nobody watched: no text, and the chooser keeps what it had.
    m_player->m_hObserverTarget = EHandle();
    Bar()->Update();
    EXPECT_EQ(Narrow(Bar()->text()), "");
    EXPECT_EQ(ComboText(Menu()->player_combo()), "Queeny");

    // The next refresh is a quarter second of game time on.
    EXPECT_FLOAT_EQ(Bar()->next_update(), 10.25f);
    EXPECT_FALSE(Bar()->NeedsUpdate());
    m_engine->globals.curtime = 10.3f;
    EXPECT_TRUE(Bar()->NeedsUpdate());
}

TEST_F(SpectatorTest, TheMenuListsLivingConnectedOthersAndPickingOneSendsItsIndex) {
    AddTeam(2, "Ants");
    AddTeam(3, "Termites");
    SetLocalPlayer(2, true);
    AddPlayer(1, 2, "me");
    // Makes slot 1 the local player, which the list must leave out. Slot 3 is dead and slot 6 is
    // disconnected below, so of the five players added only slots 2 and 4 remain.
    m_player->index = 1;
    AddPlayer(2, 2, "ant");
    AddPlayer(3, 3, "dead termite", false);
    AddPlayer(4, 3, "termite");
    AddPlayer(6, 2, "gone");
    m_resource->m_bConnected[6] = 0;
    spectator_menu* menu = Menu();
    menu->Update();

    tessel::ComboBox* players = menu->player_combo();
    // Fatal, because the loop below and the later ActivateItem(1) count on exactly two rows.
    ASSERT_EQ(players->GetItemCount(), 2);
    std::vector<std::string> texts;
    std::vector<int> indexes;
    for (int32_t id = 0; id < players->GetItemCount(); ++id) {
        char16_t text[128];
        // The size passed is in bytes, 256 for these 128 characters.
        players->GetMenu()->GetItemText(id, text, static_cast<int32_t>(sizeof text));
        texts.push_back(Narrow(text));
        KeyValues* data = players->GetMenu()->GetItem(id)->GetUserData();
        ASSERT_NE(data, nullptr);
        // The stored index is the player's slot, not the row: row 1 holds "termite" with index 4.
        indexes.push_back(data->GetInt("index"));
    }
    // The team's name is looked up as a token ("#Ants"), else shown as is.
    EXPECT_EQ(texts, (std::vector<std::string>{"ant (Ant colony)", "termite (Termites)"}));
    EXPECT_EQ(indexes, (std::vector<int>{2, 4}));

    menu->ShowPanel(true);
    // Row 1 carries index 4, so the command must be "spec_player 4"; sending the row number would
    // give 1. The choice is acted on once the posted messages are delivered.
    players->ActivateItem(1);
    Deliver();
    EXPECT_EQ(m_engine->engineClient.ServerCommands(), (std::vector<std::string>{"spec_player 4"}));
    EXPECT_EQ(m_engine->engineClient.ServerCommandReliability(), (std::vector<bool>{true}));

    // A second update starts the list afresh.
    m_resource->m_bAlive[2] = 0;
    menu->Update();
    EXPECT_EQ(players->GetItemCount(), 1);
}

TEST_F(SpectatorTest, TheSettingsChooserKeepsItsCaption) {
    spectator_menu* menu = Menu();
    // Stands in for the text a picked entry leaves in the box. After delivery the caption must be
    // back, and the choice must not have reached the server.
    menu->settings_combo()->SetText("something chosen");
    Deliver();
    EXPECT_EQ(ComboText(menu->settings_combo()), "#Spec_Options");
    EXPECT_TRUE(m_engine->engineClient.ServerCommands().empty());
}

TEST_F(SpectatorTest, EscapeOrTheDuckKeyClosesTheMenu) {
    // Left Control closes the menu only through this binding. KEY_A, bound to nothing here, shows
    // that other keys leave it open.
    m_engine->gameUIFuncs.Bind("duck", tessel::KEY_LCONTROL);
    struct Case {
        int32_t key;
        bool closes;
    } const cases[] = {{tessel::KEY_ESCAPE, true}, {tessel::KEY_LCONTROL, true}, {tessel::KEY_A, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        spectator_menu* menu = Menu();
        menu->ShowPanel(true);
        ASSERT_TRUE(menu->IsVisible());
        menu->HandleKeyCodePressed(c.key);
        EXPECT_EQ(menu->IsVisible(), !c.closes);
        // Hides the menu even when the key did not, so each case begins from a closed menu.
        menu->ShowPanel(false);
    }
    // The bar swallows Escape.
    Bar()->ShowPanel(true);
    Bar()->HandleKeyCodePressed(tessel::KEY_ESCAPE);
    EXPECT_TRUE(Bar()->IsVisible());
}

TEST_F(SpectatorTest, TheButtonsRunTheStepCommands) {
    // Commands() is a separate record from ServerCommands(), and set-up clears only the latter.
    m_engine->engineClient.ClearCommands();
    // The mixed and lower case names show that case is ignored. An unknown name such as "other"
    // adds nothing to the list.
    Menu()->Command("SpecNext");
    Menu()->Command("specprev");
    Menu()->Command("other");
    EXPECT_EQ(m_engine->engineClient.Commands(), (std::vector<std::string>{"spec_next", "spec_prev"}));
}

TEST_F(SpectatorTest, SpecCommandsForwardOneArgumentAtMostAndOnlyWhileObserving) {
    struct Case {
        const char* line;
        bool observing;
        bool demo;
        std::vector<std::string> sent;
    } const cases[] = {
        {"spec_mode 4", true, false, {"spec_mode 4"}},
        {"spec_mode", true, false, {"spec_mode"}},
        {"spec_mode 4 5", true, false, {}},
        {"spec_next", true, false, {"spec_next"}},
        {"spec_prev", true, false, {"spec_prev"}},
        {"spec_mode 4", false, false, {}},
        {"spec_next", true, true, {}},
        {"spec_player 3", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.observing ? "" : " not observing") + (c.demo ? " demo" : ""));
        SetLocalPlayer(1, false);
        m_player->m_iObserverMode = c.observing ? 4 : 0;
        m_engine->engineClient.SetPlayingDemo(c.demo);
        // Cleared for each case, so c.sent is compared with the output of this line alone.
        m_engine->engineClient.ClearServerCommands();
        Run(c.line);
        EXPECT_EQ(m_engine->engineClient.ServerCommands(), c.sent);
        for (bool reliable : m_engine->engineClient.ServerCommandReliability()) EXPECT_TRUE(reliable);
    }
    // TearDown does not reset the demo flag, so it is done here.
    m_engine->engineClient.SetPlayingDemo(false);
}

TEST_F(SpectatorTest, OnASpectatorTvClientTheCameraTakesTheModeAndNothingIsSent) {
    m_engine->engineClient.SetSpectatorTV(true);
    SetLocalPlayer(1, false);
    // Observing, so the empty server list at the end is owed to the spectator-TV client and not to
    // the rule that silences players who observe nobody.
    m_player->m_iObserverMode = 5;
    C_QXTVCamera* camera = Get_QXTVCamera();
    // Starts from a mode other than in-eye, so the check after "spec_mode 3" passes only if the
    // command really switched the camera.
    camera->SwitchMode(C_QXTVCamera::kModeFixed);
    Run("spec_mode 3");
    EXPECT_EQ(camera->GetMode(), C_QXTVCamera::kModeInEye);
    Run("spec_mode 3 4");
    EXPECT_EQ(camera->GetMode(), 0) << "two arguments read as no mode";
    Run("spec_next");
    EXPECT_TRUE(m_engine->engineClient.ServerCommands().empty());
}

}  // namespace
