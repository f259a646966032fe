// The game's client mode and mode manager, the show commands with their
// guards, "browse", the minimap and team-player keys, the console entries
// and the layout scaling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/clientmode.h"
#include "game/ui/mapoverview.h"
#include "game/ui/mode.h"
#include "gameuiworld.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"

namespace qmtest {
namespace {

// Records the level events the manager forwards.
class LevelRecordingMode : public ClientModeShared {
public:
    // Init and shutdown go into one vector, so a single comparison covers the map name, the order
    // and the number of calls.
    void LevelInit(const char* mapName) override { events.push_back(std::string("init ") + mapName); }
    void LevelShutdown() override { events.push_back("shutdown"); }
    std::vector<std::string> events;
};

TEST(GameModeManager, InitInstallsTheGameModeThenLoadsTheScreensAndForwardsTheLevelEvents) {
    FileSandbox sandbox;
    sandbox.Write("scripts/tessel_screens.txt", "\"screens\"\n{\n}\n");
    // The mode pointer is global to the test program: the old value is kept for the last line, and
    // clearing it first proves that Init sets it.
    IClientMode* const previous = g_pClientMode;
    g_pClientMode = nullptr;

    Get_ModeManager()->Init();
    EXPECT_EQ(g_pClientMode, Get_GameClientMode());
    EXPECT_STREQ(g_pClientMode->GetName(), "mode");
    EXPECT_EQ(sandbox.files.ReadsOf("scripts/tessel_screens.txt"), 1);

    // Level start and end reach whatever mode is current.
    LevelRecordingMode recorder;
    // The recorder is put straight into the global, past the manager, so the events arrive only if
    // the manager reads the pointer at each call instead of keeping the mode Init installed.
    g_pClientMode = &recorder;
    Get_ModeManager()->LevelInit("hive");
    // These two calls stand between the level events on purpose: the expected list has two
    // entries, so neither call may cause a level event of its own.
    Get_ModeManager()->SwitchMode(true, false);
    Get_ModeManager()->SwitchHook(3);
    Get_ModeManager()->LevelShutdown();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"init hive", "shutdown"}));
    // Must run before the recorder leaves scope, or the global would point at a destroyed local.
    // The checks above are EXPECTs, which do not return early, so this line is reached when they
    // fail.
    g_pClientMode = previous;
}

class GameModeTest : public GameUiWorld {
protected:
    void SetUp() override {
        GameUiWorld::SetUp();
        // These eight are the commands the tests of this fixture pass to Run.
        for (const char* name : {"+show_team", "+show_garden", "+show_call", "+show_minimap", "-show_minimap",
                                 "+show_team_player", "-show_team_player", "browse"})
            Register(name);
        // Both functions return references to state that outlives a test, so it is cleared here
        // and again in TearDown; a key left held by one test would otherwise count as held in the
        // next.
        qm::client::show_minimap_button() = KeyButtonState{};
        qm::client::show_team_player_button() = KeyButtonState{};
    }
    void TearDown() override {
        qm::client::show_minimap_button() = KeyButtonState{};
        qm::client::show_team_player_button() = KeyButtonState{};
        GameUiWorld::TearDown();
    }
    void HideAll() { m_viewport->ShowPanelByName("all", false); }
};

TEST_F(GameModeTest, TheModeMakesTheGameViewportAndStartsIt) {
    // The fixture's own viewport goes first, so that the global pointer and the listener count
    // below speak for the one the mode makes.
    m_viewport.reset();
    qm::client::mode mode;
    mode.CreateViewport();
    auto* made = dynamic_cast<qm::dialog::viewport*>(mode.ViewportPanel());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsStarted());
    EXPECT_EQ(g_pViewPort, static_cast<IViewPort*>(made));
    // An exact count: adding a panel to the game's viewport or taking one away means changing this
    // number.
    EXPECT_EQ(made->PanelCount(), 16);
    // The viewport and its map overview.
    EXPECT_EQ(m_engine->gameEvents.ListenerCount("game_newmap"), 2);
    mode.ShutdownViewport();
    EXPECT_EQ(g_pViewPort, nullptr);
}

// Each menu command against each state of the client: the team menu wants
// only a game; the build and call menus a living player of a playing team.
TEST_F(GameModeTest, ShowCommandsOpenTheirMenuOnlyWhenTheirConditionsHold) {
    enum State { kNoViewport, kNotInGame, kNoPlayer, kUnassigned, kSpectator, kDead, kAnt, kTermite };
    struct Case {
        State state;
        bool team, garden, call;
    };
    // The columns are the team, garden and call menus. The first three states have no local
    // player, so there it is the team column that tells the viewport and game conditions from the
    // player condition: it is false, false, then true.
    const Case cases[] = {
        {kNoViewport, false, false, false}, {kNotInGame, false, false, false}, {kNoPlayer, true, false, false},
        {kUnassigned, true, false, false},  {kSpectator, true, false, false},  {kDead, true, false, false},
        {kAnt, true, true, true},           {kTermite, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // Each case starts with all panels closed and no player, so a menu opened by the case
        // before cannot pass for one opened now. This comes before the viewport pointer is
        // cleared.
        HideAll();
        C_BasePlayer::SetLocalPlayer(nullptr);
        // Also true for kNoViewport, so that the viewport is the one thing the team menu lacks in
        // that case.
        m_engine->engineClient.SetInGame(c.state != kNotInGame);
        if (c.state == kUnassigned) SetLocalPlayer(0, true);
        if (c.state == kSpectator) SetLocalPlayer(1, true);
        // The same team as kAnt, but not alive: the pair shows that being alive decides for the
        // garden and call menus, as the team number is 2 in both.
        if (c.state == kDead) SetLocalPlayer(2, false);
        if (c.state == kAnt) SetLocalPlayer(2, true);
        if (c.state == kTermite) SetLocalPlayer(3, true);
        IViewPort* const viewport = g_pViewPort;
        if (c.state == kNoViewport) g_pViewPort = nullptr;

        const struct {
            const char* command;
            const char* panel;
            bool expected;
        } menus[] = {{"+show_team", "team", c.team},
                     {"+show_garden", "buy_structure", c.garden},
                     {"+show_call", "call_menu", c.call}};
        for (const auto& menu : menus) {
            Run(menu.command);
            EXPECT_EQ(Panel(menu.panel)->IsVisible(), menu.expected) << menu.command;
        }
        // Put back after each case, since kNoViewport cleared it and the later cases need it to
        // open their menus.
        g_pViewPort = viewport;
    }
}

TEST_F(GameModeTest, TheMinimapKeyShowsTheLargeMapWhileHeldAndReleasingTurnsItOff) {
    CMapOverview* overview = Get_MapOverview();
    ASSERT_NE(overview, nullptr);
    ASSERT_EQ(static_cast<IViewPortPanel*>(overview), Panel("overview"));
    KeyButtonState& button = qm::client::show_minimap_button();

    // Small is neither of the modes expected below, so both the press and the release have to
    // change it.
    overview->SetMode(CMapOverview::kModeSmall);
    Run("+show_minimap 77");  // the key code is not taken
    EXPECT_EQ(overview->GetMode(), CMapOverview::kModeLarge);
    EXPECT_EQ(button.down[0], KEYCODE_NONE);
    // Only the held bit is compared; other bits in the state may be set as well.
    EXPECT_EQ(button.state & KEYBUTTON_HELD, KEYBUTTON_HELD);
    Run("-show_minimap");
    EXPECT_EQ(overview->GetMode(), CMapOverview::kModeOff);
    EXPECT_EQ(button.down[0], 0);
    EXPECT_EQ(button.down[1], 0);
    EXPECT_EQ(button.state & KEYBUTTON_HELD, 0);

    // Outside a game neither half touches the map or the button.
    m_engine->engineClient.SetInGame(false);
    // From small, a press that got through would leave large and a release would leave off, so
    // finding small again rules out both.
    overview->SetMode(CMapOverview::kModeSmall);
    Run("+show_minimap");
    Run("-show_minimap");
    EXPECT_EQ(overview->GetMode(), CMapOverview::kModeSmall);
    // The whole state is compared here, not just the held bit: it must still be what the release
    // inside the game left.
    EXPECT_EQ(button.state, KEYBUTTON_RELEASED);
}

TEST_F(GameModeTest, TheTeamPlayerKeyHoldsItsButtonInAGame) {
    KeyButtonState& button = qm::client::show_team_player_button();
    EXPECT_NE(&button, &qm::client::show_minimap_button());
    Run("+show_team_player");
    EXPECT_EQ(button.state & KEYBUTTON_HELD, KEYBUTTON_HELD);
    Run("-show_team_player");
    EXPECT_EQ(button.state & KEYBUTTON_HELD, 0);

    m_engine->engineClient.SetInGame(false);
    Run("+show_team_player");
    EXPECT_EQ(button.state & KEYBUTTON_HELD, 0);
}

// What reaches the engine's console for each "browse" line: one address
// twice in quotes, or nothing at all.
TEST_F(GameModeTest, BrowseRunsShowInfoWithOneSafeAddressAndNothingElse) {
    const std::string fits(240, 'a');     // 17 + 2 x 240 bytes: the line fits in 512
    // The 17 bytes are "show_info 2 " with 12, four quotes and the space between the addresses.
    // With 250 characters the line would take 17 + 500 = 517 bytes, over the 512.
    const std::string tooLong(250, 'a');  // the closing quote would be cut
    struct Case {
        std::string line;
        std::string expected;  // empty: nothing runs
    };
    // A quoted argument reaches the command as one piece, so the semicolon, newline, tab and 0x7f
    // rows test the characters, while "a b" tests the argument count. The 0x7f literal is split in
    // two because a hex escape takes in every hex digit after it, and "b" is one.
    const Case cases[] = {
        {"browse http://qm.example/news", "show_info 2 \"http://qm.example/news\" \"http://qm.example/news\""},
        {"browse", ""},
        {"browse a b", ""},
        {"browse \"a;quit\"", ""},
        {"browse a\"b", ""},
        {"browse \"a\nquit\"", ""},
        {"browse \"a\tb\"", ""},
        {"browse \"a\x7f" "b\"", ""},
        {"browse " + fits, "show_info 2 \"" + fits + "\" \"" + fits + "\""},
        {"browse " + tooLong, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_engine->engineClient.ClearCommands();
        Run(c.line.c_str());
        // Nothing run means an empty list, not a list holding one empty string.
        const std::vector<std::string> expected =
            c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
        EXPECT_EQ(m_engine->engineClient.Commands(), expected);
    }
    // Outside a game the address is not even looked at.
    m_engine->engineClient.SetInGame(false);
    m_engine->engineClient.ClearCommands();
    Run("browse http://qm.example/");
    EXPECT_TRUE(m_engine->engineClient.Commands().empty());
}

TEST(GameModeConsole, TheCommandsAndVariablesRegisterWithTheirTextsAndFlags) {
    struct Entry {
        const char* name;
        const char* help;  // null: none
        const char* value;  // null: a command
        int32_t flags;
    };
    // An empty help text and a null one differ: "" demands a help string that exists and is empty,
    // null accepts either. Defaults are compared as text, so "1.0" would not match "1". A flags
    // value of 0 means the flags are not checked.
    const Entry entries[] = {
        {"+show_team", "Display team selection", nullptr, 0},
        {"-show_team", nullptr, nullptr, 0},
        {"+show_garden", "Display garden selection", nullptr, 0},
        {"+show_call", "", nullptr, 0},
        {"+show_minimap", nullptr, nullptr, 0},
        {"-show_team_player", nullptr, nullptr, 0},
        {"+show_taunt", "Display taunt selection", nullptr, 0},
        {"+show_telepatic", "Display telepatic transmission selection", nullptr, 0},
        {"-show_overlay", nullptr, nullptr, 0},
        {"browse", "Browse on the specified url", nullptr, 0},
        {"cl_showtextmsg", "Enable/disable text messages printing on the screen", "1", 128},
        {"cl_autohelp", "Enable/disable automatic help", "1", 128},
        {"mat_bloom", "Enable/disable HDR/Bloom", "0", 0},
        {"mat_bloom_exposure", "Exposure level", "0.5", 0},
        {"mp_forcecamera", "Restricts spectator modes for dead players", "0", 8192},
        {"mp_allowspectators", "toggles whether the server allows spectator mode or not", "1.0", 0x2000},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        ConCommandBase* found = nullptr;
        // The walk does not stop at a match, so if a name were registered twice the later one in
        // the list would be checked.
        for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
            if (std::strcmp(b->NameText(), e.name) == 0) found = b;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->IsCommandKind(), e.value == nullptr);
        const char* help = found->HelpString();
        if (e.help) {
            // A missing help text is replaced by "(none)", so it fails against an expected "" and
            // shows up readably in the message.
            EXPECT_STREQ(help ? help : "(none)", e.help);
        } else {
            EXPECT_TRUE(!help || !help[0]);
        }
        if (!e.value) continue;
        auto* var = static_cast<ConVar*>(found);
        EXPECT_STREQ(var->GetDefault(), e.value);
        EXPECT_TRUE(e.flags == 0 || var->HasFlagBits(e.flags));
    }
}

// Scale_Horizontal(640) is the screen width everywhere; on a 4:3 screen
// both functions are the scheme's proportional scaling.
TEST_F(GameModeTest, LayoutUnitsScaleToTheScreen) {
    struct Case {
        int32_t wide, tall, value, horizontal, vertical;
    };
    // Horizontal is value x wide / 640 and vertical is value x tall / 480, with the fraction
    // dropped toward zero. For 33 on 1920x1080 that gives 99 and 74.25, so 74; for -3 on 1280x720
    // it gives -6 and -4.5, so -4, where rounding down would give -5.
    const Case cases[] = {
        {640, 480, 100, 100, 100},   {1024, 768, 100, 160, 160},  {800, 600, 33, 41, 41},
        {1280, 720, 100, 200, 150},  {1920, 1080, 33, 99, 74},    {1280, 720, -3, -6, -4},
        {1280, 1024, 100, 200, 213},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wide) + "x" + std::to_string(c.tall));
        // The scaling functions take no screen size, so the screen has to be set before they are
        // called.
        SetScreen(c.wide, c.tall);
        EXPECT_EQ(Scale_Horizontal(640), c.wide);
        EXPECT_EQ(Scale_Horizontal(c.value), c.horizontal);
        EXPECT_EQ(Scale_Vertical(c.value), c.vertical);
    }
}

}  // namespace
}  // namespace qmtest
