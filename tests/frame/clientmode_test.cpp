// The client mode base: key routing, chat input, the texts it prints for
// game events, "TESSELMenu", the viewport's layout and HUD visibility, and
// the level events, against the host's engine objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entities/c_baseplayer.h"
#include "entities/c_playerresource.h"
#include "frame/c_team.h"
#include "frame/cdll_client_int.h"
#include "frame/clientmode.h"
#include "frame/input.h"
#include "frame/qxtvcamera.h"
#include "frame/usermessages.h"
#include "game/ui/mode.h"
#include "game/ui/rootpanel.h"
#include "game/ui/viewport.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "hud/baseviewport.h"
#include "hud/basehudchat.h"
#include "hud/hudmanager.h"
#include "hud/hudweaponselection.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "render/viewsetup.h"
#include "support/testsupport.h"
#include "tessel/toolkit.h"
#include "trellis/keyvaluessystem.h"
#include "testentities.h"

namespace {

// Players' names come from the player resource, which reads them from the
// engine's player information for connected slots.
void NamePlayer(int32_t entityIndex, const char* name) {
    // Without a player resource or an engine client this returns silently, so call it only after
    // the fixture's SetUp has made both. The static cast relies on the current resource being the
    // C_PlayerResource that SetUp creates.
    auto* resource = static_cast<C_PlayerResource*>(CurrentGameResources());
    if (!resource || !g_pEngineClient) return;
    resource->m_bConnected[entityIndex] = true;
    PlayerInfo info;
    // At most size - 1 characters are copied, so the array's last byte stays as PlayerInfo was
    // constructed.
    std::strncpy(info.name, name, sizeof info.name - 1);
    static_cast<host::FakeEngineClient*>(g_pEngineClient)->SetPlayerInfo(entityIndex, info);
}

// A player in the entity list, with the key handling recorded.
class TestPlayer : public C_BasePlayer {
public:
    // The one index serves as resource slot, engine player slot and entity list slot, so a lookup
    // through any of them leads to this object.
    TestPlayer(const char* name, int32_t entityIndex) {
        NamePlayer(entityIndex, name);
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    // Returns 0, the same answer RouteKey gives for a key it has used up, so tests must look at
    // the recorded keys to tell who got it. A null binding is recorded as an empty name, leaving
    // just "down " or "up ".
    int32_t HandleKeyInput(int32_t down, int32_t keyCode, const char* binding) override {
        keys.push_back(std::string(down ? "down " : "up ") + (binding ? binding : ""));
        return 0;
    }
    // Lets a test choose whether the player's own body is drawn; DrawsLocalPlayer combines this
    // with the engine's view entity.
    bool DrawsLocalPlayerBody() const override { return thirdPerson; }

    std::vector<std::string> keys;
    bool thirdPerson = false;
};

// An entity that is no player.
class TestThing : public C_BaseEntity {
public:
    // Being in the entity list lets a user id resolve to a real entity that still is not a player,
    // a case the event handlers must tell apart.
    explicit TestThing(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// A viewport panel that keeps a copy of the last data it was given and
// counts the times it was given any; showing only shows it.
class DataProbe : public tessel::Panel, public IViewPortPanel {
public:
    // Starts hidden, so a panel that is visible later was shown by the code under test.
    explicit DataProbe(const char* name) : tessel::Panel(nullptr, name), m_name(name) { SetShown(false); }
    ~DataProbe() override {
        if (m_data) m_data->Destroy();
    }
    const char* GetName() override { return m_name; }
    void SetData(KeyValues* data) override {
        // The previous copy is destroyed before the new one is cloned, so the caller must never
        // pass the probe's own Data() back in. The probe owns only its clone and leaves the passed
        // tree to the caller.
        if (m_data) m_data->Destroy();
        m_data = data ? data->Clone() : nullptr;
        // Null data counts too, so a count of 0 proves that SetData was not called at all.
        ++m_dataCount;
    }
    void Reset() override {}
    void Update() override {}
    bool NeedsUpdate() override { return false; }
    bool HasInputElements() override { return true; }
    void ShowPanel(bool state) override { SetShown(state); }
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    KeyValues* Data() const { return m_data; }
    int32_t DataCount() const { return m_dataCount; }

private:
    // Only the pointer is kept, so the name must outlive the probe; AddProbes passes string
    // literals.
    const char* m_name;
    KeyValues* m_data = nullptr;
    int32_t m_dataCount = 0;
};

// Builds a full client mode on a fake engine for each test. The order matters: engine and global
// pointers, interfaces, root panel, HUD, then the mode, which looks up its chat in the HUD.
// TearDown undoes this from the mode back to the engine.
class ClientModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        // More than one client makes this a multiplayer game; with maxClients at 1 the "say" key
        // opens no chat.
        m_engine->globals.maxClients = 16;
        g_pGlobals = &m_engine->globals;
        g_pEngineClient = &m_engine->engineClient;
        g_pGameEventManager = &m_engine->gameEvents;
        g_pEngineSound = &m_engine->engineSound;
        m_resource.reset(new C_PlayerResource);
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        Create_ClientRootPanel();
        Get_ClientRoot()->SetDimensions(1024, 768);
        // The HUD has to be up before the mode's Init, because a mode initialised without it ends
        // up with a null chat.
        g_HudManager.Init();

        m_mode = std::make_unique<qm::client::mode>();
        // The viewport must exist before Enable, which shows it and attaches it to the client root
        // panel.
        m_mode->CreateViewport();
        m_mode->Init();
        m_mode->Enable();
        m_chat = m_mode->GetChat();
        ASSERT_NE(m_chat, nullptr);
        // Empties the lines so that ChatLines reports only what the test itself causes.
        m_chat->Clear();
    }
    void TearDown() override {
        // Test players are locals of the test body and are already destroyed here, so the shutdown
        // steps below must not find one of them as the local player.
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_mode->Disable();
        m_mode->Shutdown();
        // As the GUI's shutdown does, while the engine lives.
        m_mode->ShutdownViewport();
        m_mode.reset();
        g_HudManager.Shutdown();
        Destroy_ClientRootPanel();
        m_resource.reset();
        // Panels made by later tests must not reach this test's engine.
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        // These globals point into m_engine, so they are cleared before it is freed.
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pGameEventManager = nullptr;
        g_pEngineSound = nullptr;
        m_engine.reset();
    }

    // The shown lines' texts, oldest first.
    std::vector<std::string> ChatLines() const {
        // Pairs of sequence number and text, because the index of a line does not tell its age.
        // Sorting compares the sequence first: lines with sequences 5 and 4 come back as 4, then
        // 5.
        std::vector<std::pair<int32_t, std::string>> shown;
        for (int32_t i = 0; i < CBaseHudChat::kLineCount; ++i) {
            CBaseHudChatLine* line = m_chat->GetLine(i);
            if (!line->IsShown()) continue;
            std::string text;
            // Each character is narrowed to a char, so comparisons hold for plain ASCII text only.
            for (int32_t c = 0; c < line->GetTextLength(); ++c) text += static_cast<char>(line->TextData()[c]);
            shown.emplace_back(line->GetSequence(), text);
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> lines;
        for (auto& entry : shown) lines.push_back(entry.second);
        return lines;
    }
    std::string Prompt() const {
        char text[64];
        m_chat->GetInputLine()->GetPrompt()->GetText(text, sizeof text);
        return text;
    }
    // Returns the viewport's interface for the panel. DataPanel casts that result to DataProbe
    // without a check, so it may be used only with the names AddProbes has registered.
    IViewPortPanel* Panel(const char* name) { return m_mode->ViewportPanel()->FindPanelByName(name); }
    // A panel of the test's own that keeps the data it is given.
    DataProbe* DataPanel(const char* name) { return static_cast<DataProbe*>(Panel(name)); }
    // Adds the three probes the menu-message tests show.
    void AddProbes() {
        // The test keeps no pointers to the probes and fetches them again by name through the
        // viewport.
        for (const char* name : {"probe_a", "probe_b", "probe_c"})
            ASSERT_TRUE(m_mode->ViewportPanel()->AddNewPanel(new DataProbe(name)));
    }

    // Declared first and therefore destroyed last among the members, so the others never outlive
    // the engine they use.
    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<C_PlayerResource> m_resource;
    std::unique_ptr<qm::client::mode> m_mode;
    // Borrowed from the HUD, not owned; it must not be used once g_HudManager has been shut down.
    CBaseHudChat* m_chat = nullptr;
};

TEST_F(ClientModeTest, InitListensToItsFiveEventsAndEnableShowsTheViewport) {
    // The viewport's map overview follows the players too, for as long as
    // the viewport lives.
    auto overviewListens = [](const char* name) { return std::strcmp(name, "server_cvar") != 0 &&
                                                         std::strcmp(name, "player_changename") != 0 ? 1 : 0; };
    // The mode accounts for one listener on each event and the overview adds one for three of
    // them: player_connect expects 2, server_cvar expects 1.
    for (const char* name :
         {"player_connect", "player_disconnect", "player_team", "server_cvar", "player_changename"})
        EXPECT_EQ(m_engine->gameEvents.ListenerCount(name), 1 + overviewListens(name)) << name;
    EXPECT_GE(Get_UserMessages()->HookCount(Get_UserMessages()->Lookup("TESSELMenu")), 1);
    CBaseViewport* viewport = m_mode->ViewportPanel();
    EXPECT_TRUE(viewport->IsShown());
    EXPECT_EQ(viewport->GetParentHandle(), Get_ClientRootPanel());
    EXPECT_EQ(m_mode->GetCursorShape(), 1);
    EXPECT_EQ(viewport->GetCursorShape(), 1);
    EXPECT_EQ(m_engine->surface.CursorShape(), 1);
    EXPECT_EQ(viewport->PanelCount(), 16);

    // TearDown calls Disable and Shutdown again after this, so both have to bear being repeated.
    m_mode->Shutdown();
    EXPECT_EQ(m_engine->gameEvents.ListenerCount("player_connect"), 1);  // the overview's
    m_mode->Disable();
    EXPECT_FALSE(viewport->IsShown());
    EXPECT_EQ(viewport->GetParentHandle(), 0u);
}

TEST_F(ClientModeTest, GameEventsPrintTheirTextsIntoTheChat) {
    TestPlayer alice("Alice", 3);
    TestThing crate(4);
    // User ids and entity indices differ on purpose: 7 leads to Alice at index 3, 8 to the crate
    // at index 4, and 99 in the cases below leads nowhere.
    m_engine->engineClient.SetUserIdPlayer(7, 3);
    m_engine->engineClient.SetUserIdPlayer(8, 4);  // an entity, but no player
    // The team's number and name arrive as the server sends them.
    C_Team ants;
    host::DecodeStats decoded;
    host::DecodeProps(
        ants.GetNetClassEntry()->m_pRecvTable, ants.GetReceiveBase(), 0,
        {host::ServerProp::Int("m_iTeamNum", 2), host::ServerProp::String("m_szTeamname", "Ants")}, decoded);
    // Makes sure both properties reached the team object; otherwise the "joined team Ants" case
    // would fail for a reason that has nothing to do with the event handler.
    ASSERT_EQ(decoded.written, 2);

    using Values = std::vector<std::pair<std::string, std::string>>;
    // Names and reasons carrying percent sequences must come out unchanged, "%%" included, which
    // shows that they are printed as data and never read as a format. Team 2 prints its name,
    // while team 9 has no team object and prints its number. A player_team event with "disconnect"
    // set stays silent, since player_disconnect already reports the leaving.
    const struct Case {
        const char* event;
        Values values;
        const char* printed;  // null: nothing
    } cases[] = {
        {"player_connect", {{"name", "Worker Ant"}}, "Worker Ant has joined the game"},
        {"player_connect", {{"name", "%s%n%x%%"}}, "%s%n%x%% has joined the game"},
        {"player_connect", {}, " has joined the game"},
        {"player_disconnect",
         {{"userid", "7"}, {"reason", "Kicked by %s"}},
         "Alice left the game (Kicked by %s)"},
        {"player_disconnect", {{"userid", "99"}, {"reason", "gone"}}, nullptr},
        {"player_disconnect", {{"userid", "8"}, {"reason", "gone"}}, nullptr},
        {"player_team", {{"userid", "7"}, {"team", "2"}}, "Player Alice joined team Ants"},
        {"player_team", {{"userid", "7"}, {"team", "9"}}, "Player Alice joined team 9"},
        {"player_team", {{"userid", "7"}, {"team", "2"}, {"disconnect", "1"}}, nullptr},
        {"player_changename",
         {{"oldname", "Alice"}, {"newname", "Queen %d"}},
         "Alice changed name to Queen %d"},
        {"server_cvar",
         {{"cvarname", "mp_timelimit"}, {"cvarvalue", "30"}},
         "Server cvar \"mp_timelimit\" changed to 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Each case starts with an empty chat, so the comparison below covers exactly one event.
        m_chat->Clear();
        ASSERT_TRUE(m_engine->gameEvents.FireFromServer(c.event, c.values));
        // A null text becomes an empty list, so the silent cases are checked for silence and not
        // skipped.
        EXPECT_EQ(ChatLines(), c.printed ? std::vector<std::string>{c.printed} : std::vector<std::string>{});
    }
    // Every event taken from the manager must have been given back, including those the mode
    // printed nothing for.
    EXPECT_EQ(m_engine->gameEvents.Outstanding(), 0);
}

TEST_F(ClientModeTest, TeamChangeOfTheLocalPlayerReachesThePlayer) {
    TestPlayer me("Me", 1);
    TestPlayer other("Other", 2);
    C_BasePlayer::SetLocalPlayer(&me);
    m_engine->engineClient.SetUserIdPlayer(11, 1);
    m_engine->engineClient.SetUserIdPlayer(12, 2);
    m_engine->gameEvents.FireFromServer("player_team", {{"userid", "12"}, {"team", "3"}});
    // The event names team 3, yet the other player stays at 0: the mode applies a team change only
    // to the local player.
    EXPECT_EQ(other.GetTeamNumber(), 0);
    m_engine->gameEvents.FireFromServer("player_team", {{"userid", "11"}, {"team", "3"}});
    EXPECT_EQ(me.GetTeamNumber(), 3);
}

TEST_F(ClientModeTest, UnhandledEventsGiveADeveloperMessageAndNothingIsPrintedWithoutAChat) {
    m_engine->gameEvents.Declare("qm_message", {{"text", host::EventKeyType::String}});
    IGameEvent* event = m_engine->gameEvents.CreateEvent("qm_message");
    // Capturing starts after the event is created, so the single expected line can come only from
    // FireGameEvent.
    qmtest::SpewCapture spew;
    m_mode->FireGameEvent(event);
    // The event was handed straight to the mode and not fired through the manager, so the test has
    // to free it itself.
    m_engine->gameEvents.FreeEvent(event);
    ASSERT_EQ(spew.Lines().size(), 1u);
    EXPECT_EQ(spew.Lines()[0].level, 2);
    EXPECT_EQ(spew.Lines()[0].text, "Unhandled GameEvent in ClientModeShared::FireGameEvent - qm_message\n");

    // A mode that found no chat prints nothing.
    g_HudManager.Shutdown();
    // A second mode, initialised while the HUD is down, finds no chat. Its FireGameEvent must then
    // get through a normally printed event without using the null pointer.
    qm::client::mode bare;
    bare.Init();
    EXPECT_EQ(bare.GetChat(), nullptr);
    event = m_engine->gameEvents.CreateEvent("player_connect");
    event->SetString("name", "Nobody");
    bare.FireGameEvent(event);
    m_engine->gameEvents.FreeEvent(event);
    bare.Shutdown();
    // Brings the HUD back so that TearDown's own g_HudManager.Shutdown has something to shut down.
    g_HudManager.Init();
    // The HUD's shutdown made the fixture's chat pointer stale, so it is dropped here.
    m_chat = nullptr;
}

// One key press or release and everything it may cause. A null text or a chatMode of 0 means the
// test checks that the effect did not happen.
struct KeyCase {
    const char* what;
    bool engineKeeps;
    int32_t observerMode;  // -1: no local player
    int32_t down;
    const char* binding;
    // RouteKey's result: 0 when the key was used up on the client's side, 1 when it is left to the
    // engine.
    int32_t answer;
    const char* command;    // issued console command, or null
    const char* playerSaw;  // what the player's key handling received, or null
    int32_t chatMode;       // chat opened in this mode, 0: not opened
};

TEST_F(ClientModeTest, KeyRouting) {
    // Observer modes 3, 4 and 5 turn +attack, +attack2 and +jump into spectator commands, but only
    // on the press; the release in mode 4 still goes to the player. Modes 0 and 1 pass the same
    // kind of key to the player. With neither a player nor a binding the answer is 1.
    const KeyCase cases[] = {
        {"engine keeps every key", true, -1, 1, "say", 1, nullptr, nullptr, 0},
        {"say opens chat", false, -1, 1, "say", 0, nullptr, nullptr, 1},
        {"messagemode opens chat", false, -1, 1, "messagemode", 0, nullptr, nullptr, 1},
        {"team chat", false, 0, 1, "say_team", 0, nullptr, nullptr, 2},
        {"messagemode2", false, -1, 1, "messagemode2", 0, nullptr, nullptr, 2},
        {"say key up is consumed", false, -1, 0, "say", 0, nullptr, nullptr, 0},
        {"spectator next", false, 4, 1, "+attack", 0, "spec_next", nullptr, 0},
        {"spectator previous", false, 3, 1, "+attack2", 0, "spec_prev", nullptr, 0},
        {"spectator mode", false, 5, 1, "+jump", 0, "spec_mode", nullptr, 0},
        {"spectator key up goes to the player", false, 4, 0, "+attack", 0, nullptr, "up +attack", 0},
        {"death camera is no spectator", false, 1, 1, "+attack", 0, nullptr, "down +attack", 0},
        {"player keys", false, 0, 1, "+forward", 0, nullptr, "down +forward", 0},
        {"no player, no binding", false, -1, 1, nullptr, 1, nullptr, nullptr, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The engine object is shared by all rows, so its key setting and its command list are set
        // afresh for each.
        m_engine->engineClient.SetKeepsKeyInput(c.engineKeeps);
        m_engine->engineClient.ClearCommands();
        std::unique_ptr<TestPlayer> player;
        // Rows with -1 leave the player null, which exercises routing without a local player.
        if (c.observerMode >= 0) {
            player = std::make_unique<TestPlayer>("Me", 1);
            player->m_iObserverMode = c.observerMode;
            C_BasePlayer::SetLocalPlayer(player.get());
        }
        m_chat->CloseInput();
        // Closing the input is not assumed to reset the message mode, so a row that opens no chat
        // expects the value from before the key, not 0.
        const int32_t modeBefore = m_chat->GetMessageMode();

        EXPECT_EQ(m_mode->RouteKey(c.down, 13, c.binding), c.answer);
        EXPECT_EQ(m_engine->engineClient.Commands(),
                  c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
        if (player) {
            EXPECT_EQ(player->keys,
                      c.playerSaw ? std::vector<std::string>{c.playerSaw} : std::vector<std::string>{});
        }
        EXPECT_EQ(m_chat->GetMessageMode(), c.chatMode ? c.chatMode : modeBefore);
        // The input panel has to be present exactly when the row opens chat, so a panel left over
        // from an earlier row fails here.
        EXPECT_EQ(m_mode->ChatInputPanel() != nullptr, c.chatMode != 0);
        if (c.chatMode) {
            EXPECT_EQ(m_mode->ChatInputPanel(), m_chat->GetInputEntry());
            EXPECT_EQ(Prompt(), c.chatMode == 1 ? "Say :" : "Say (TEAM) :");
        }
        // The player dies at the end of this iteration, so the local player pointer must be
        // cleared first.
        C_BasePlayer::SetLocalPlayer(nullptr);
    }
}

TEST_F(ClientModeTest, SpectatorDuckOpensTheSpectatorMenuAndSinglePlayerHasNoChat) {
    TestPlayer me("Me", 1);
    me.m_iObserverMode = 4;
    C_BasePlayer::SetLocalPlayer(&me);
    EXPECT_EQ(m_mode->RouteKey(1, 0, "+duck"), 0);
    // Duck is the one spectator key here whose effect is a viewport panel and not a console
    // command, which is why it is tested apart from the KeyRouting table.
    EXPECT_TRUE(Panel("specmenu")->IsVisible());

    m_engine->globals.maxClients = 1;
    // In a single-player game the key is still used up, with answer 0, but no input line opens.
    EXPECT_EQ(m_mode->RouteKey(1, 0, "say"), 0);
    EXPECT_EQ(m_mode->ChatInputPanel(), nullptr);
    EXPECT_FALSE(m_chat->GetInputLine()->IsShown());
}

// The weapon menu swallows the cancel key while it is open; otherwise the
// key goes on to the player.
TEST_F(ClientModeTest, TheCancelKeyClosesAnOpenWeaponMenuInsteadOfReachingThePlayer) {
    TestPlayer me("Me", 1);
    me.m_iHealth = 100;
    me.m_Local.m_bWearingSuit = true;
    C_BasePlayer::SetLocalPlayer(&me);
    auto* selection = dynamic_cast<CHudWeaponSelection*>(g_HudManager.FindHudElement("CHudWeaponSelection"));
    ASSERT_NE(selection, nullptr);
    selection->OpenSelection();
    // Both calls answer 0, the first because the menu took the key and the second because the
    // player did, so only the recorded keys show the difference.
    EXPECT_EQ(m_mode->RouteKey(1, 13, "cancelselect"), 0);
    EXPECT_FALSE(selection->IsInSelectionMode());
    EXPECT_TRUE(me.keys.empty());
    EXPECT_EQ(m_mode->RouteKey(1, 13, "cancelselect"), 0) << "the player's answer";
    EXPECT_EQ(me.keys, std::vector<std::string>{"down cancelselect"});
}

TEST_F(ClientModeTest, LocalPlayerIsHiddenOnlyWhenViewedFromItsOwnEyes) {
    TestPlayer me("Me", 1);
    m_engine->engineClient.SetViewEntity(1);
    // The view entity is the player's own index and the body is not drawn, the only one of the
    // three combinations here that hides the player. Changing either condition alone shows it
    // again.
    EXPECT_FALSE(m_mode->DrawsLocalPlayer(&me));
    me.thirdPerson = true;
    EXPECT_TRUE(m_mode->DrawsLocalPlayer(&me));
    me.thirdPerson = false;
    m_engine->engineClient.SetViewEntity(2);
    EXPECT_TRUE(m_mode->DrawsLocalPlayer(&me));
}

// An input object whose camera and buttons the test sets.
class CameraInput : public CInput {
public:
    bool InThirdPerson() override { return thirdPerson; }
    // The offset is not a position: its three components are pitch, yaw and distance.
    void CameraOffset(Vector& offset) override { offset = cameraOffset; }
    bool InOrthographic() override { return orthographic; }
    void OrthographicExtent(float& width, float& height) override {
        width = 200.0f;
        height = 100.0f;
    }
    // Ignores its argument, so any difference between two HUD steps comes from StepHudInput
    // itself.
    int32_t CollectButtonBits(bool) override { return buttons; }

    bool thirdPerson = false;
    bool orthographic = false;
    Vector cameraOffset;
    int32_t buttons = 0;
};

// Replaces the global input object for the length of a test, so camera and button state come from
// m_camera.
class ClientModeCameraTest : public ClientModeTest {
protected:
    void SetUp() override {
        // The base fixture runs first, so the mode is set up with the regular input object and
        // only the test body sees the replacement.
        ClientModeTest::SetUp();
        m_saved = input;
        input = &m_camera;
    }
    void TearDown() override {
        // The regular object is put back before the mode shuts down, and the global is not left
        // pointing at a member of this fixture.
        input = m_saved;
        ClientModeTest::TearDown();
    }
    CameraInput m_camera;
    CInput* m_saved = nullptr;
};

TEST_F(ClientModeCameraTest, ThirdPersonMovesTheViewBackAlongTheCameraAngles) {
    TestPlayer me("Me", 1);
    C_BasePlayer::SetLocalPlayer(&me);
    m_camera.thirdPerson = true;
    m_camera.cameraOffset = Vector(0.0f, 90.0f, 64.0f);  // level, looking along +Y, 64 units back
    ViewSetup view;
    view.origin[0] = 10.0f;
    view.origin[1] = 20.0f;
    view.origin[2] = 30.0f;
    // With pitch 0 and yaw 90 the forward direction is (0, 1, 0). Moving back 64 units from (10,
    // 20, 30) gives (10, -44, 30).
    m_mode->AdjustView(view);
    // Positions pass through sine and cosine, so they are compared with a tolerance; the angles
    // below are taken over as they are and compared more tightly.
    EXPECT_NEAR(view.origin[0], 10.0f, 1e-4f);
    EXPECT_NEAR(view.origin[1], 20.0f - 64.0f, 1e-4f);
    EXPECT_NEAR(view.origin[2], 30.0f, 1e-4f);
    EXPECT_FLOAT_EQ(view.angles[0], 0.0f);
    EXPECT_FLOAT_EQ(view.angles[1], 90.0f);
    EXPECT_FALSE(view.orthographic);
}

TEST_F(ClientModeCameraTest, OrthographicCameraCentresItsExtentAndNoPlayerChangesNothing) {
    m_camera.orthographic = true;
    ViewSetup untouched;
    // No local player is set yet, so even with the orthographic camera switched on the view must
    // stay as it was.
    m_mode->AdjustView(untouched);
    EXPECT_FALSE(untouched.orthographic);

    TestPlayer me("Me", 1);
    C_BasePlayer::SetLocalPlayer(&me);
    ViewSetup view;
    m_mode->AdjustView(view);
    EXPECT_TRUE(view.orthographic);
    // The extent of 200 by 100 is split evenly around the centre: -100 to 100 across and -50 to 50
    // down.
    EXPECT_FLOAT_EQ(view.orthoLeft, -100.0f);
    EXPECT_FLOAT_EQ(view.orthoTop, -50.0f);
    EXPECT_FLOAT_EQ(view.orthoRight, 100.0f);
    EXPECT_FLOAT_EQ(view.orthoBottom, 50.0f);
}

TEST_F(ClientModeCameraTest, ActiveHudStepTakesTheInputButtons) {
    m_camera.buttons = 0x41;
    g_HudManager.m_iKeyBits = 0;
    // An inactive step must leave the key bits alone although the input reports buttons; only the
    // active step copies 0x41.
    m_mode->StepHudInput(false);
    EXPECT_EQ(g_HudManager.m_iKeyBits, 0);
    m_mode->StepHudInput(true);
    EXPECT_EQ(g_HudManager.m_iKeyBits, 0x41);
    // The HUD manager is a global that outlives this test, so the bits are put back to 0.
    g_HudManager.m_iKeyBits = 0;
}

// A "TESSELMenu" body as the server writes it.
class MenuMessage {
public:
    // Writes one byte per character and a closing zero. The cast to uint8_t keeps characters above
    // 127 from turning into large sign-extended values.
    MenuMessage& String(const std::string& text) {
        for (char c : text) m_writer.WriteUnsigned(static_cast<uint8_t>(c), 8);
        m_writer.WriteUnsigned(0, 8);
        return *this;
    }
    MenuMessage& Byte(uint32_t value) {
        m_writer.WriteUnsigned(value, 8);
        return *this;
    }
    // The reader points into this object's buffer, so the message must outlive it. dropBytes
    // shortens the body from its end to imitate a cut message.
    CBitStreamReader Reader(int32_t dropBytes = 0) const {
        return CBitStreamReader(m_buffer.data(), m_writer.BytesUsed() - dropBytes);
    }

private:
    // Must be declared before m_writer, whose initialiser takes this buffer's address and size.
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(8192);
    CBitStreamWriter m_writer{m_buffer.data(), static_cast<int32_t>(m_buffer.size())};
};

TEST_F(ClientModeTest, TesselMenuShowsKnownPanelsWithTheirDataAsPlainKeys) {
    MenuMessage message;
    AddProbes();
    // The layout is panel name, show flag, number of pairs, then the pairs as strings: here
    // probe_a is shown with three pairs.
    message.String("probe_a").Byte(1).Byte(3);
    message.String("title").String("Choose %s");
    message.String("sub/key").String("literal");
    // Differs from "title" only in case, so it replaces that key's value and adds no new key.
    // Three pairs therefore leave two children, as the checks below confirm.
    message.String("TITLE").String("second wins");
    CBitStreamReader reader = message.Reader();
    m_mode->ReadTesselMenu(reader);

    DataProbe* window = DataPanel("probe_a");
    EXPECT_TRUE(window->IsVisible());
    ASSERT_NE(window->Data(), nullptr);
    EXPECT_STREQ(window->Data()->GetName(), "data");
    // Keys are names, not paths: "sub/key" is one key, not a section.
    EXPECT_EQ(window->Data()->GetFirstChild()->GetNextSibling()->GetFirstChild(), nullptr);
    EXPECT_STREQ(window->Data()->GetFirstChild()->GetNextSibling()->GetName(), "sub/key");
    EXPECT_STREQ(window->Data()->GetString("title"), "second wins");
    EXPECT_EQ(window->Data()->GetFirstChild()->GetNextSibling()->GetNextSibling(), nullptr);

    // Hiding with no pairs leaves the data alone.
    MenuMessage hide;
    hide.String("probe_a").Byte(0).Byte(0);
    reader = hide.Reader();
    m_mode->ReadTesselMenu(reader);
    EXPECT_FALSE(window->IsVisible());
    // The count is still 1 from the first message: a message without pairs does not call SetData,
    // not even with null.
    EXPECT_EQ(window->DataCount(), 1);
}

TEST_F(ClientModeTest, TesselMenuIgnoresUnknownPanelsCutNamesAndShortMessages) {
    AddProbes();
    // An unknown panel: nothing after the flag is read and nothing is shown.
    MenuMessage unknown;
    unknown.String("rcon").Byte(1).Byte(1).String("cmd").String("quit");
    CBitStreamReader reader = unknown.Reader();
    m_mode->ReadTesselMenu(reader);
    // "rcon" and its closing zero take 5 bytes and the flag 1 more, so reading stops at bit 48,
    // before the pair count.
    EXPECT_EQ(reader.currentBit, (5 + 1) * 8);

    // A name longer than the reader keeps could be cut into another name.
    MenuMessage longName;
    // 4 + 2045 makes a name of 2049 characters. If it were shortened and matched, the existing
    // "team" panel could open.
    longName.String("team" + std::string(2045, ' ')).Byte(1).Byte(0);
    reader = longName.Reader();
    m_mode->ReadTesselMenu(reader);
    EXPECT_FALSE(Panel("team")->IsVisible());

    // A body that ends inside the pairs changes nothing.
    MenuMessage cut;
    // Dropping two bytes removes the last value "2" and its closing zero. The first pair is
    // complete, yet it must not be delivered either: the panel gets all announced pairs or none.
    cut.String("probe_b").Byte(1).Byte(2).String("a").String("1").String("b").String("2");
    reader = cut.Reader(2);
    m_mode->ReadTesselMenu(reader);
    EXPECT_FALSE(Panel("probe_b")->IsVisible());
    EXPECT_EQ(DataPanel("probe_b")->DataCount(), 0);

    // Keys and values are read up to 255 characters each.
    MenuMessage longPair;
    // Both strings lose 45 characters, but the reader must still step over them. If it did not,
    // the value would begin with the key's leftover 45 characters and its length would not be 255.
    longPair.String("probe_c").Byte(1).Byte(1).String(std::string(300, 'k')).String(std::string(300, 'v'));
    reader = longPair.Reader();
    m_mode->ReadTesselMenu(reader);
    ASSERT_TRUE(Panel("probe_c")->IsVisible());
    KeyValues* pair = DataPanel("probe_c")->Data()->GetFirstChild();
    EXPECT_EQ(std::strlen(pair->GetName()), 255u);
    EXPECT_EQ(std::strlen(pair->GetString()), 255u);
}

// Every key name of a menu message stays in the key-value system's name
// table for the life of the process. A server sending ever new names gets
// a bounded number in, with one warning per level; keys with names in use
// still arrive.
TEST_F(ClientModeTest, TesselMenuKeysWithEverNewNamesStopGrowingTheNameTable) {
    // Repeats the limit named in the expected warning. Six messages of 200 names offer 1200, which
    // is enough to pass it.
    constexpr int32_t kMaxNewNames = 1024;
    constexpr int32_t kMessages = 6;
    constexpr int32_t kPairs = 200;
    AddProbes();
    qmtest::SpewCapture spew;
    const int32_t type = Get_UserMessages()->Lookup("TESSELMenu");
    // Sends 200 numbered keys starting at first, then "title" as the last pair, which shows that
    // dropping a key does not stop the rest of the message from being read. The total of 201 pairs
    // still fits the one-byte count.
    auto send = [&](int32_t first) {
        MenuMessage message;
        message.String("probe_a").Byte(1).Byte(kPairs + 1);
        for (int32_t i = first; i < first + kPairs; ++i)
            message.String("menuflood_" + std::to_string(i)).String("v");
        message.String("title").String("still read");
        CBitStreamReader reader = message.Reader();
        // Goes through the registered user message hook, not straight to ReadTesselMenu, so the
        // hook's path is covered as well.
        EXPECT_TRUE(Get_UserMessages()->DispatchUserMessage(type, reader));
    };
    for (int32_t m = 0; m < kMessages; ++m) send(m * kPairs);

    int32_t named = 0;
    // Passing false only looks the name up. Counting must not add names itself, or every one of
    // them would be found.
    for (int32_t i = 0; i < kMessages * kPairs; ++i)
        if (KeyValuesSystem()->SymbolForName(("menuflood_" + std::to_string(i)).c_str(), false) != KEYSYMBOL_NONE)
            ++named;
    EXPECT_GT(named, 0);
    // An upper bound and not an exact count, since other new names may use up part of the same
    // allowance.
    EXPECT_LE(named, kMaxNewNames);
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "TESSELMenu: 1024 new key names taken already; keys with further new names are dropped\n");
    // Once the names are spent, only keys with names in use arrive.
    send(100 * kPairs);
    KeyValues* data = DataPanel("probe_a")->Data();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->GetString("title"), "still read");
    EXPECT_EQ(data->GetFirstChild()->GetNextSibling(), nullptr);

    // A new level warns again, and names already taken still pass.
    m_mode->LevelShutdown();
    spew.Clear();
    send(200 * kPairs);
    send(0);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    data = DataPanel("probe_a")->Data();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->GetString("menuflood_0"), "v");
}

TEST_F(ClientModeTest, LayoutReloadsTheSchemeOnlyWhenTheRootChangesSize) {
    CBaseViewport* viewport = m_mode->ViewportPanel();
    // Each scheme reload loads the scheme file into the HUD's scheme.
    auto reloads = [this] {
        int32_t count = 0;
        for (const std::string& query : m_engine->fileSystem.OpenQueries())
            count += query.find("resource/ClientScheme.res") != std::string::npos;
        return count;
    };
    // Setting up the fixture may already have loaded the scheme, so only the difference from this
    // count matters.
    const int32_t before = reloads();
    m_mode->Layout();
    EXPECT_EQ(reloads(), before);
    Get_ClientRoot()->SetDimensions(1280, 1024);
    m_mode->Layout();
    EXPECT_EQ(reloads(), before + 1);
    int32_t x, y, w, h;
    // The viewport has to follow the root and fill it from its origin at the new size.
    viewport->GetRect(x, y, w, h);
    EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({0, 0, 1280, 1024}));
    // A second layout at the new size reloads nothing, so the mode must have remembered that size.
    m_mode->Layout();
    EXPECT_EQ(reloads(), before + 1);
}

TEST_F(ClientModeTest, DrawHudZeroHidesTheViewportAtTheNextHudUpdate) {
    ConVar* drawHud = nullptr;
    // Walks the registered command list by name. The cast to ConVar is right only because
    // cl_drawhud is a variable and not a command.
    for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext())
        if (std::strcmp(base->NameText(), "cl_drawhud") == 0) drawHud = static_cast<ConVar*>(base);
    ASSERT_NE(drawHud, nullptr);
    IClientMode* saved = g_pClientMode;
    // The HUD manager reaches the viewport through this global, so it must point to the fixture's
    // mode while UpdateHud runs.
    g_pClientMode = m_mode.get();
    drawHud->SetIntValue(0);
    // Changing the variable alone hides nothing yet; the next UpdateHud applies it.
    EXPECT_TRUE(m_mode->ViewportPanel()->IsShown());
    g_HudManager.UpdateHud(true);
    EXPECT_FALSE(m_mode->ViewportPanel()->IsShown());
    // Also restores the variable for later tests, since it outlives this fixture.
    drawHud->SetIntValue(1);
    g_HudManager.UpdateHud(true);
    EXPECT_TRUE(m_mode->ViewportPanel()->IsShown());
    g_pClientMode = saved;
}

TEST_F(ClientModeTest, TheTVCameraListensFromInitUntilShutdownAndHearsTheMapStart) {
    const char* const events[] = {"game_newmap", "qxtv_cameraman", "qxtv_fixed", "qxtv_chase",
                                  "qxtv_message"};
    // The viewport and its map overview hear the map start too, for as long
    // as they live.
    auto viewportListens = [](const char* name) { return std::strcmp(name, "game_newmap") == 0 ? 2 : 0; };
    m_mode->Init();  // a second start-up registers nothing twice
    for (const char* name : events)
        EXPECT_EQ(m_engine->gameEvents.ListenerCount(name), 1 + viewportListens(name)) << name;

    // A demo of a broadcast starts its map: the spectator menu and roaming.
    m_engine->engineClient.SetSpectatorTV(true);
    m_engine->engineClient.SetPlayingDemo(true);
    m_mode->LevelInit("qm_anthill");
    EXPECT_TRUE(Panel("specmenu")->IsVisible());
    EXPECT_FALSE(Panel("specgui")->IsVisible());
    EXPECT_EQ(Get_QXTVCamera()->GetMode(), 5);
    m_mode->LevelShutdown();

    // The camera outlives the module's unloading; the engine must not.
    m_mode->Shutdown();
    // Shutting the mode down removes only the camera's listeners; game_newmap keeps 2 until
    // ShutdownViewport takes those away too.
    for (const char* name : events) EXPECT_EQ(m_engine->gameEvents.ListenerCount(name), viewportListens(name)) << name;
    m_mode->ShutdownViewport();
    EXPECT_EQ(m_engine->gameEvents.ListenerCount("game_newmap"), 0);
    // The camera is shared by the whole process, so the state this test gave it is cleared for the
    // tests after it.
    Get_QXTVCamera()->Reset();
}

TEST_F(ClientModeTest, LevelEventsAnnounceTheMapAndKeepOneInputContext) {
    TestPlayer me("Me", 1);
    C_BasePlayer::SetLocalPlayer(&me);
    struct MapListener : IGameEventListener2 {
        std::string map;
        // The default "?" would show up in the map name if the event came without its "mapname"
        // key.
        void FireGameEvent(IGameEvent* event) override { map = event->GetString("mapname", "?"); }
    } listener;
    m_engine->gameEvents.AddListener(&listener, "game_newmap", false);
    // Wide enough for the line in the chat font, as the HUD layout makes it.
    m_chat->SetDimensions(400, 200);
    // Chat is left open with a line in it, so the checks after LevelInit prove that a new level
    // closes the input and clears the text.
    m_chat->OpenInput(1);
    m_chat->Printf("%s", "a line of the last level");
    ASSERT_EQ(ChatLines().size(), 1u);

    m_mode->LevelInit("qm_anthill");
    EXPECT_EQ(listener.map, "qm_anthill");
    // The viewport's controller has no parent and no script yet, so the
    // event it is asked to start is none it knows.
    ASSERT_NE(m_mode->ViewportAnimator(), nullptr);
    EXPECT_FALSE(m_mode->ViewportAnimator()->StartEvent("LevelInit"));
    EXPECT_FALSE(m_chat->GetInputLine()->IsShown());
    EXPECT_TRUE(ChatLines().empty());
    const int32_t context = ClientMode_InGameInputContext();
    EXPECT_NE(context, -1);
    // No LevelShutdown comes between the two starts, so the existing input context must be reused
    // and not replaced, which would leave two alive.
    m_mode->LevelInit("qm_anthill");  // the context is made once
    EXPECT_EQ(ClientMode_InGameInputContext(), context);
    EXPECT_EQ(m_engine->toolkit.LiveContexts(), 1);

    // The value stands for a panel handle; activating makes the level's context current and ties
    // that panel to it.
    m_mode->ActivateInGameGuiContext(0x77);
    EXPECT_EQ(m_engine->toolkit.ActiveContext(), context);
    EXPECT_EQ(m_engine->toolkit.ContextOf(0x77), context);
    m_mode->DeactivateInGameGuiContext();
    EXPECT_EQ(m_engine->toolkit.ActiveContext(), -1);

    m_mode->LevelShutdown();
    // Ending the level destroys the context and resets the stored id to -1, so the next LevelInit
    // can make a new one.
    EXPECT_EQ(ClientMode_InGameInputContext(), -1);
    EXPECT_EQ(m_engine->toolkit.LiveContexts(), 0);
    // Three identical sound calls match the two level starts and the one level end above.
    EXPECT_EQ(m_engine->engineSound.Calls(),
              (std::vector<std::string>{"1 0 immediate", "1 0 immediate", "1 0 immediate"}));
    // The listener is a local of this test, so it has to leave the event manager, which lives on
    // until TearDown.
    m_engine->gameEvents.RemoveListener(&listener);
}

}  // namespace
