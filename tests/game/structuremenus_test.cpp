// The structure and call menus: who may open them, the impulse each item,
// digit and click sends, the enabling rules by game mode, level, resources,
// pheromones in use and warning state, and their labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/c_qm_team.h"
#include "game/ui/structuremenus.h"
#include "game/world/c_game_rules.h"
#include "gameuiworld.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "tessel/keycode.h"
#include "tessel/label.h"

namespace qmtest {
namespace {

using qm::dialog::buy_structure;
using qm::dialog::call_menu;

// Reads the label's text up to the first zero in a zero-filled buffer, whose size is passed in
// bytes. Only ASCII text survives the narrowing.
std::string LabelText(tessel::Label* label) {
    char16_t buffer[256] = {};
    label->GetText(buffer, static_cast<int32_t>(sizeof(buffer)));
    std::string out;
    for (const char16_t* c = buffer; *c; ++c) out += static_cast<char>(*c);
    return out;
}

// A null pointer gives an empty string; characters beyond one byte are cut.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// Fixture with a local player on team 2, one team object and the game rules, which tests change
// directly between frames. The menus react when a frame runs, so a test sets fields, calls Think,
// and then reads the items, labels or recorded commands.
class StructureMenuTest : public GameUiWorld {
protected:
    // A sixteenth of a second is exact in binary floating point, so adding it up frame by frame
    // brings no rounding error: 12 frames are 0.75 s and 20 frames 1.25 s.
    static constexpr float kFrame = 0.0625f;

    void SetUp() override {
        GameUiWorld::SetUp();
        g_iHudExtraHideBits = 0;
        m_engine->globals.frametime = kFrame;
        m_engine->globals.curtime = 100.0f;
        m_engine->engineClient.SetInGame(true);
        // The team's number matches the local player's team set on the next line. Tests that move
        // the player to another team change both, or the menu finds no team.
        m_team.m_iTeamNum = 2;
        SetLocalPlayer(2, true);
    }
    // The development variable, the held mouse button and the global hide bits would otherwise
    // carry over into later tests. m_engine is still needed for this, so the base is torn down
    // last.
    void TearDown() override {
        dev_upgrade_count.SetIntValue(0);
        m_engine->input.MouseReleased(tessel::MOUSE_LEFT);
        g_iHudExtraHideBits = 0;
        GameUiWorld::TearDown();
    }

    buy_structure* Structures() { return dynamic_cast<buy_structure*>(Panel("buy_structure")); }
    call_menu* Calls() { return dynamic_cast<call_menu*>(Panel("call_menu")); }

    // Frames of the viewport, the game clock advancing with them.
    void Think(int32_t frames = 1) {
        for (int32_t i = 0; i < frames; ++i) {
            m_engine->globals.curtime += kFrame;
            m_viewport->RunFrame();
        }
    }

    // The team's level, as the development override gives it.
    void SetLevel(int32_t level) {
        dev_upgrade_count.SetIntValue(level);
        m_team.RunClientThink();
        ASSERT_EQ(m_team.get_upgrade_level(), level);
    }

    std::vector<std::string> Commands() const { return m_engine->engineClient.Commands(); }

    // Shown, with its scheme applied and its items arrived.
    template <typename Menu>
    Menu* Open(Menu* menu) {
        menu->ApplyScheme(nullptr);
        menu->ShowPanel(true);
        Think(20);
        m_engine->engineClient.ClearCommands();
        return menu;
    }

    c_game_rules m_rules;
    c_qm_team m_team;
};

// ---- Who may open them ----------------------------------------------------------

TEST_F(StructureMenuTest, OnlyAPlayingWorkerOpensTheStructureMenuAndAnyoneFromLarvaTheCallMenu) {
    struct Case {
        const char* what;
        int32_t classId, status;
        bool structures, calls;
    };
    // The structure menu needs both a worker class, 1 or 15 here, and status 5. The call menu
    // ignores the class and opens from status 4, so the larva worker gets calls but no structures,
    // and status 3 gets neither.
    const Case cases[] = {
        {"playing ant worker", 1, 5, true, true}, {"playing wasp worker", 15, 5, true, true},
        {"soldier", 2, 5, false, true},           {"larva worker", 1, 4, false, true},
        {"spawning worker", 1, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player->m_current_class = c.classId;
        m_player->m_status = c.status;
        for (qm::dialog::pheromone* menu : {static_cast<qm::dialog::pheromone*>(Structures()),
                                            static_cast<qm::dialog::pheromone*>(Calls())}) {
            menu->ShowPanel(true);
            // The loop visits both menus through their common base, so the pointer decides which
            // expectation applies.
            const bool expected = menu == Structures() ? c.structures : c.calls;
            EXPECT_EQ(menu->IsShown(), expected) << menu->viewport_name();
            // The HUD is hidden exactly when the menu really opened; a refused ShowPanel(true)
            // must leave the bits alone.
            EXPECT_EQ((g_iHudExtraHideBits & HIDEHUD_ALL) != 0, expected);
            // Hiding it this way works at once, without a frame. A menu closed by a choice is
            // given 12 frames in the tests below.
            menu->ShowPanel(false);
            EXPECT_FALSE(menu->IsShown());
        }
    }
    // Without a local player neither opens.
    C_BasePlayer::SetLocalPlayer(nullptr);
    Calls()->ShowPanel(true);
    EXPECT_FALSE(Calls()->IsShown());
}

// ---- Choices ---------------------------------------------------------------

TEST_F(StructureMenuTest, EachDigitSendsItsItemsImpulseAndStartsTheClose) {
    // Ample resources and a high level, so every structure can be bought and each digit has its
    // effect.
    m_player->m_resources = 1000;
    SetLevel(5);
    // Indexed by item, not by impulse order: item 6, on key 7, sends 222, item 7 cancels, and item
    // 8, on key 9, sends 221.
    const char* expected[] = {"impulse 210", "impulse 211", "impulse 212", "impulse 213", "impulse 214",
                              "impulse 215", "impulse 222", nullptr,       "impulse 221"};
    for (int32_t i = 0; i < buy_structure::kItems; ++i) {
        SCOPED_TRACE(i);
        buy_structure* menu = Open(Structures());
        // Relies on the digit key codes being consecutive: i = 3 gives the key for 4 and so
        // "impulse 213".
        menu->HandleKeyCodePressed(tessel::KEY_1 + i);
        if (expected[i])
            EXPECT_EQ(Commands(), std::vector<std::string>{expected[i]});
        else
            EXPECT_TRUE(Commands().empty());  // cancel sends nothing
        // Closing begins with the key press itself, before another frame runs. The menu then needs
        // some frames to go, and 0.75 s is enough.
        EXPECT_EQ(menu->get_state(), qm::dialog::pheromone::kStateClosing);
        Think(12);
        EXPECT_FALSE(menu->IsShown());
    }

    // The last item is the cancel entry. It closes the menu like the others but sends no command.
    const char* calls[] = {"impulse 224", "impulse 225", "impulse 226", nullptr};
    for (int32_t i = 0; i < call_menu::kItems; ++i) {
        SCOPED_TRACE(i);
        call_menu* menu = Open(Calls());
        menu->HandleKeyCodePressed(tessel::KEY_1 + i);
        if (calls[i])
            EXPECT_EQ(Commands(), std::vector<std::string>{calls[i]});
        else
            EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(menu->get_state(), qm::dialog::pheromone::kStateClosing);
        Think(12);
        EXPECT_FALSE(menu->IsShown());
    }
}

TEST_F(StructureMenuTest, ADisabledStructureAnswersItsDigitButNotAClickAndAHiddenOneNeither) {
    m_player->m_resources = 0;  // every structure disabled
    buy_structure* menu = Open(Structures());
    ASSERT_FALSE(menu->item(1).is_enabled());

    // A click over the disabled item: it is never hovered, so nothing.
    qm::control::pheromone& item = menu->item(1);
    // Puts the cursor on the item's own position, so the click lands wherever the layout has
    // placed it.
    m_engine->cursor.x = static_cast<int32_t>(item.get_x());
    m_engine->cursor.y = static_cast<int32_t>(item.get_y());
    m_engine->input.MousePressed(tessel::MOUSE_LEFT, 1000);
    Think();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(menu->IsShown());
    // The release and the frame after it end the first press, so the next MousePressed counts as a
    // new click.
    m_engine->input.MouseReleased(tessel::MOUSE_LEFT);
    Think();

    // Enabled, the same click buys it.
    m_player->m_resources = 30;
    Think();
    ASSERT_TRUE(item.is_enabled());
    m_engine->input.MousePressed(tessel::MOUSE_LEFT, 2000);
    Think();
    EXPECT_EQ(Commands(), std::vector<std::string>{"impulse 211"});
    m_engine->input.MouseReleased(tessel::MOUSE_LEFT);
    Think(12);

    // The digit of a disabled but visible item still sends.
    m_player->m_resources = 0;
    // Each Open also clears the recorded commands, so the impulse checked below comes from this
    // key press and not from the click above.
    menu = Open(Structures());
    ASSERT_FALSE(menu->item(4).is_enabled());
    menu->HandleKeyCodePressed(tessel::KEY_5);
    EXPECT_EQ(Commands(), std::vector<std::string>{"impulse 214"});
    Think(12);

    // A hidden item is not chosen at all.
    menu = Open(Structures());
    menu->item(buy_structure::kBuyPheromoneItem).set_visible(false);
    // Both ways in are tried, the direct select call and the item's digit, 9 for item 8. Neither
    // may send a command or begin the close.
    EXPECT_FALSE(menu->select(buy_structure::kBuyPheromoneItem));
    menu->HandleKeyCodePressed(tessel::KEY_9);
    EXPECT_TRUE(Commands().empty());
    EXPECT_NE(menu->get_state(), qm::dialog::pheromone::kStateClosing);
    // The menu outlives this block, so the item is made visible again.
    menu->item(buy_structure::kBuyPheromoneItem).set_visible(true);
}

// ---- Enabling ----------------------------------------------------------------

TEST_F(StructureMenuTest, StructuresEnableByGameModeLevelResourcesAndPheromonesInUse) {
    struct Case {
        const char* what;
        int32_t mode, level, resources, inUse;
        bool enabled[buy_structure::kItems];  // items 0..8
    };
    // The rows sit on both sides of each limit. At level 0, item 8 turns on at 5 resources, item 0
    // at 20 and item 1 at 30. Items 2 and 3 are on at level 2, and item 4 at level 3 needs 45,
    // with 44 refused. Item 6 goes off when 50 pheromones are in use, while item 7, the cancel
    // entry, stays on throughout. In mode 1, items 1 to 4 are on at level 0, and items 0, 5, 6 and
    // 8 are off despite 1000 resources.
    const Case cases[] = {
        {"poor, level 0", 0, 0, 4, 0, {false, false, false, false, false, false, true, true, false}},
        {"5 buys a pheromone", 0, 0, 5, 0, {false, false, false, false, false, false, true, true, true}},
        {"20: the first structure", 0, 0, 20, 0, {true, false, false, false, false, false, true, true, true}},
        {"30, level 0", 0, 0, 30, 0, {true, true, false, false, false, false, true, true, true}},
        {"rich, level 0", 0, 0, 1000, 0, {true, true, false, false, false, true, true, true, true}},
        {"rich, level 2", 0, 2, 1000, 0, {true, true, true, true, false, true, true, true, true}},
        {"level 3, 44", 0, 3, 44, 0, {true, true, true, true, false, false, true, true, true}},
        {"level 3, 45", 0, 3, 45, 0, {true, true, true, true, true, false, true, true, true}},
        {"49 pheromones down", 0, 0, 0, 49, {false, false, false, false, false, false, true, true, false}},
        {"50 pheromones down", 0, 0, 0, 50, {false, false, false, false, false, false, false, true, false}},
        {"mode 1 ignores the level",
         1,
         0,
         1000,
         0,
         {false, true, true, true, true, false, false, true, false}},
    };
    // Opened once for all rows: the items must follow the changed values on the next frame while
    // the menu stays on screen.
    buy_structure* menu = Open(Structures());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_rules.m_game_mode = c.mode;
        SetLevel(c.level);
        m_player->m_resources = c.resources;
        m_player->m_pheromones_in_use = c.inUse;
        Think();
        for (int32_t i = 0; i < buy_structure::kItems; ++i)
            EXPECT_EQ(menu->item(i).is_enabled(), c.enabled[i]) << i;
    }
}

TEST_F(StructureMenuTest, WithoutItsTeamTheStructuresAndThePheromoneBuyDisableButDeleteKeepsItsState) {
    m_player->m_resources = 1000;
    buy_structure* menu = Open(Structures());
    // Both items have to be enabled beforehand. Otherwise the loss of the team would change
    // nothing for item 0, and "keeps its state" would prove nothing for the delete item.
    ASSERT_TRUE(menu->item(0).is_enabled());
    ASSERT_TRUE(menu->item(buy_structure::kDeleteItem).is_enabled());
    // The player stays on team 2 while the only team object becomes number 3, so the lookup of the
    // player's team fails.
    m_team.m_iTeamNum = 3;  // no team 2 any more
    Think();
    // Items 6 and 7, delete and cancel, are left out because they do not depend on the team.
    for (int32_t i : {0, 1, 2, 3, 4, 5, 8}) EXPECT_FALSE(menu->item(i).is_enabled()) << i;
    EXPECT_TRUE(menu->item(buy_structure::kDeleteItem).is_enabled());
}

TEST_F(StructureMenuTest, TheLabelsCountResourcesAndBankedPheromonesWithTheBackgroundsAlpha) {
    m_engine->localize.AddString("Buy_Structure_Resource", u"Food", "");
    m_engine->localize.AddString("Buy_Structure_Pheromone", u"Pheromones %s1", "");
    buy_structure* menu = Structures();
    // The menu looks for its labels by these names, so they are created as its children before the
    // scheme is applied and the menu shown. The test keeps bare pointers and leaves the labels to
    // their parent.
    auto* res = new tessel::Label(menu, "res_label", "");
    auto* bank = new tessel::Label(menu, "pheromone_label", "");
    m_player->m_resources = 42;
    m_player->m_pheromones_bank = 7;
    menu->ApplyScheme(nullptr);
    menu->ShowPanel(true);
    // Three frames, 0.1875 s, stop in the middle of the fade-in. The background's alpha is then
    // strictly between 0 and 200, and the label must match it at that moment, not just at the end.
    Think(3);
    EXPECT_EQ(LabelText(res), "Food: 42");
    // A translation's format codes are shown as they are.
    EXPECT_EQ(LabelText(bank), "Pheromones %s1: 7");
    EXPECT_EQ(res->GetForegroundColor()[3], menu->GetBackgroundColor()[3]);
    EXPECT_GT(menu->GetBackgroundColor()[3], 0);
    EXPECT_LT(menu->GetBackgroundColor()[3], 200);
    // Twenty more frames finish the fade, and both labels settle at the full alpha of 200.
    Think(20);
    EXPECT_EQ(res->GetForegroundColor()[3], 200);
    EXPECT_EQ(bank->GetForegroundColor()[3], 200);
}

TEST_F(StructureMenuTest, ItemsTakeTheirTeamsTitlesHelpAndIconsAndWaspsKeepTheLastIcon) {
    // Only this title and this help line are translated. The other titles come back as raw tokens
    // starting with "#", which shows which name the menu looked up for each team and item.
    m_engine->localize.AddString("Buy_Structure_Termite_2", u"Fungus garden", "");
    m_engine->localize.AddString("Help_Termite_Structure_22", u"Grows food", "");
    buy_structure* menu = Structures();

    // A wasp menu before any other team has none.
    m_team.m_iTeamNum = 4;
    SetLocalPlayer(4, true);
    Open(menu);
    EXPECT_FALSE(menu->item(2).get_icon().is_visible());
    EXPECT_EQ(Narrow(menu->item(0).get_title()), "#Buy_Structure_Wasp_0");
    EXPECT_EQ(menu->item(0).get_team(), 4);
    menu->ShowPanel(false);

    m_team.m_iTeamNum = 3;
    SetLocalPlayer(3, true);
    Open(menu);
    EXPECT_EQ(Narrow(menu->item(2).get_title()), "Fungus garden");
    EXPECT_EQ(Narrow(menu->item(2).get_help_line(1)), "Grows food");
    // The cancel title carries no team name, unlike those of the structures.
    EXPECT_EQ(Narrow(menu->item(buy_structure::kCancelItem).get_title()), "#Buy_Structure_Cancel");
    EXPECT_TRUE(menu->item(2).get_icon().is_visible());
    EXPECT_STREQ(menu->item(2).get_icon().get_texture_name(), "sprites/plant_icon1");
    EXPECT_EQ(menu->item(5).get_team(), 3);
    menu->ShowPanel(false);

    // Wasps again: the icons stay as the termites left them.
    m_team.m_iTeamNum = 4;
    SetLocalPlayer(4, true);
    Open(menu);
    // The opposite of the first block: same team and same item, but the icon is now visible
    // because the termite menu loaded one in between.
    EXPECT_TRUE(menu->item(2).get_icon().is_visible());
    EXPECT_EQ(Narrow(menu->item(2).get_title()), "#Buy_Structure_Wasp_2");
    // Wasp help line 1 of item 2 is cleared.
    EXPECT_EQ(Narrow(menu->item(2).get_help_line(1)), "");
}

// ---- The call menu --------------------------------------------------------------

TEST_F(StructureMenuTest, ARunningWarningShowsWholeSecondsLeftAndDisablesTheThreeCalls) {
    m_engine->localize.AddString("CallMenu_Delay", u"Wait", "");
    call_menu* menu = Calls();
    auto* delay = new tessel::Label(menu, "delay_label", "");
    Open(menu);
    for (int32_t i = 0; i < call_menu::kItems; ++i) EXPECT_TRUE(menu->item(i).is_enabled()) << i;
    EXPECT_EQ(LabelText(delay), "");

    // The extra kFrame makes up for the clock step inside Think, so 7.9 s remain when the label is
    // written. The fraction is cut, not rounded, giving 7.
    m_player->m_warning_timeout = m_engine->globals.curtime + kFrame + 7.9f;
    m_player->m_warning_status = 1;
    Think();
    EXPECT_EQ(LabelText(delay), "Wait: 7");
    // Stops before the cancel item, which has to stay usable while the three calls are blocked.
    for (int32_t i = 0; i < call_menu::kCancelItem; ++i) EXPECT_FALSE(menu->item(i).is_enabled()) << i;
    EXPECT_TRUE(menu->item(call_menu::kCancelItem).is_enabled());

    // A delay far in the future (server data) shows the largest count
    // rather than overflowing.
    const float running = m_player->m_warning_timeout;
    m_player->m_warning_timeout = 3.0e38f;
    Think();
    // 2147483520 is 2^31 - 128, the largest float below 2^31 and so the largest that still fits a
    // 32-bit signed integer.
    EXPECT_EQ(LabelText(delay), "Wait: 2147483520");
    // The normal deadline is put back because the clock is set from it further down; with the huge
    // value still in place, that would throw the clock far ahead.
    m_player->m_warning_timeout = running;

    // A disabled call is not chosen; cancel still closes.
    menu->HandleKeyCodePressed(tessel::KEY_2);
    EXPECT_TRUE(Commands().empty());
    EXPECT_NE(menu->get_state(), qm::dialog::pheromone::kStateClosing);

    // The delay over: the label empties and the calls come back.
    m_engine->globals.curtime = m_player->m_warning_timeout;
    m_player->m_warning_status = 0;
    Think();
    EXPECT_EQ(LabelText(delay), "");
    EXPECT_TRUE(menu->item(0).is_enabled());
    // Key 4 is the cancel item: no command goes out, yet the menu starts closing.
    menu->HandleKeyCodePressed(tessel::KEY_4);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(menu->get_state(), qm::dialog::pheromone::kStateClosing);
}

TEST_F(StructureMenuTest, TheCallMenuTakesItsTitlesAndTeamColoursWhenShown) {
    call_menu* menu = Open(Calls());
    // No translation is added for these titles, so the raw tokens show which names were looked up.
    EXPECT_EQ(Narrow(menu->item(0).get_title()), "#CallMenu_Help");
    EXPECT_EQ(Narrow(menu->item(3).get_title()), "#CallMenu_Cancel");
    EXPECT_EQ(menu->item(2).get_team(), 2);
    // Each menu must report its own class name through its message map, not that of the base class
    // they share.
    EXPECT_STREQ(menu->GetMessageMap()->pfnClassName(), "call_menu");
    EXPECT_STREQ(Structures()->GetMessageMap()->pfnClassName(), "buy_structure");
}

}  // namespace
}  // namespace qmtest
