// The game's event HUD: the kill feed (its ring of six rows, what each of
// the three events writes and prints, the layout by icon and text width, the
// hold, fade and sway), the event sounds with their repeat guards, the
// queen's compass against the trace world, and the team win panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tessel.h"
#include "entities/c_playerresource.h"
#include "frame/clienteffectprecache.h"
#include "entities/sonnet.h"
#include "frame/c_team.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/ui/mode.h"
#include "game/world/c_game_rules.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "host/gamehudfixtures.h"
#include "host/hudiconfixtures.h"
#include "hud/huddeath.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/qmmessage.h"
#include "hud/queencompass.h"
#include "hud/teamwin.h"
#include "lattice/libconnect.h"
#include "support/filesandbox.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/label.h"
#include "tessel/toolkit.h"
#include "trellis/trellis.h"

namespace {

using host::SurfaceOp;

// The platform's random integers, answered from a queue while it holds
// values; draws are counted.
class QueuedRandom final : public IUniformRandomStream {
public:
    void SetSeed(int32_t) override {}
    // Floats are answered with the lower bound and left out of the count, so draws measures the
    // integer calls alone.
    float RandomFloat(float low, float) override { return low; }
    int32_t RandomInt(int32_t low, int32_t) override {
        ++draws;
        // An empty queue answers the lower bound, but the draw has been counted by then. A queued
        // value is returned without a range check, so a test has to queue values the caller can
        // accept.
        if (queue.empty()) return low;
        const int32_t value = queue.front();
        queue.pop_front();
        return value;
    }
    std::deque<int32_t> queue;
    int32_t draws = 0;
};

// One entry of the roster. Events name players by userId while the player resource and the entity
// list use index; the two differ in the table below, so code that mixed them up would find the
// wrong player or none.
struct Player {
    int32_t index;
    int32_t userId;
    const char* name;
    int32_t team;
};
// The local player is index 1 (user 11), a worker of team 2.
constexpr Player kPlayers[] = {
    {1, 11, "Local", 2}, {2, 12, "Alice", 2}, {3, 13, "Bob", 3}, {4, 14, "Carl", 4}, {5, 15, "Spec", 1},
};
// Indexed by team number. The alpha of 9 is deliberately not opaque: a test that reads 255 back
// shows that the feed sets its own alpha instead of passing this one on.
const Color kTeamColours[5] = {Color(10, 10, 10, 9),  Color(20, 20, 20, 9), Color(0, 200, 0, 9),
                               Color(200, 0, 0, 9), Color(200, 200, 0, 9)};

// Holds the level that the HUD elements run in: engine services, GUI, icon tables, a roster, the
// world and a local player on team 2. Derived fixtures call this SetUp first and then make their
// element, since MakeElement needs the scheme and the icons. Their TearDown releases what they
// added before calling this one.
class GameHudTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.globals.maxClients = 16;
        // The base of the absolute times expected below: a 30 second guard started now ends at
        // 130, and a death row's six second hold ends at 106.
        m_engine.globals.curtime = 100.0f;
        m_engine.globals.frametime = 0.1f;
        m_engine.engineClient.SetInGame(true);
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        g_pGameEventManager = &m_engine.gameEvents;
        g_pEngineTrace = &m_engine.trace;
        materials = &m_materials;
        InstallUniformRandomStream(&m_random);
        // The HUD manager is global and outlives each fixture, so anything it still holds is
        // dropped before a new GUI is built.
        g_HudManager.Shutdown();
        m_gui = std::make_unique<qmtest::GuiRuntime>(m_engine);
        ASSERT_TRUE(host::AddHudIconSheets(m_engine.surface));
        m_scheme = host::LoadGameHudScheme(m_engine.schemes);
        ASSERT_NE(m_scheme, 0u);
        m_files.Write(host::kGameHudIconTablePath, host::kGameHudIconTable);
        // A name at the dictionary's limit: "d_" and 61 letters.
        m_files.Write("scripts/mod_textures.txt", "\"t\" { \"TextureData\" { \"d_" + std::string(61, 'w') +
                                                      "\" { \"file\" \"hud/icon_sheet\" \"width\" \"32\" "
                                                      "\"height\" \"32\" } } }");
        // Both tables have to be on disk before this point. The old icons are freed and the tables
        // read again, so that the events fired later find their icons by name.
        g_HudManager.FreeIcons();
        g_HudManager.LoadIconTables();

        m_resource = std::make_unique<C_PlayerResource>();
        for (int32_t i = 0; i < 5; ++i) m_resource->m_TeamColors[i] = kTeamColours[i];
        for (const Player& p : kPlayers) AddPlayer(p);

        m_local = std::make_unique<c_qm_player>();
        m_local->index = 1;
        m_local->m_iTeamNum = 2;
        m_local->m_iHealth = 100;
        m_local->m_current_class = 1;
        m_local->update_caste_hull();
        C_BasePlayer::SetLocalPlayer(m_local.get());
        // The world takes slot 0 and the local player slot 1, the same index that the roster and
        // the team lists use for him.
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_world), 0);
        m_world.index = 0;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(m_local.get()), 1);
        for (int32_t team = 1; team <= 4; ++team) {
            m_teams.push_back(std::make_unique<C_Team>());
            m_teams.back()->m_iTeamNum = team;
        }
        // Has to come last: it writes to the team entities, the local player and the player
        // resource, so all three must exist.
        JoinTeam(2);
    }
    void TearDown() override {
        // The elements go first, while the event manager, the GUI and the engine pointers they
        // were set up with are still in place.
        g_HudManager.Shutdown();
        g_HudManager.FreeIcons();
        m_teams.clear();
        // The entity list is global, so both entities leave it before they are destroyed. The
        // handle is read from the player, which is why this precedes the reset of m_local.
        ClientEntityList().RemoveEntityByHandle(m_local->GetOwnHandle());
        ClientEntityList().RemoveEntityByHandle(m_world.GetOwnHandle());
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_local.reset();
        m_resource.reset();
        m_gui.reset();
        InstallUniformRandomStream(nullptr);
        materials = nullptr;
        g_pEngineTrace = nullptr;
        g_pGameEventManager = nullptr;
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
    }

    // Registers a player in each place the HUD can ask: the engine for the name, the user id table
    // for events, and the player resource for connection and team.
    void AddPlayer(const Player& p) {
        PlayerInfo info;
        std::strncpy(info.name, p.name, sizeof info.name - 1);
        m_engine.engineClient.SetPlayerInfo(p.index, info);
        m_engine.engineClient.SetUserIdPlayer(p.userId, p.index);
        m_resource->m_bConnected[p.index] = true;
        m_resource->m_iTeam[p.index] = p.team;
    }
    // The local player's team entity: the one listing index 1.
    void JoinTeam(int32_t team) {
        for (auto& t : m_teams) {
            // Each list is emptied before the match is tested, so index 1 is never on two teams. A
            // number without a team entity would leave the player on none.
            t->m_aPlayers.RemoveAll();
            if (t->m_iTeamNum == team) t->m_aPlayers.Append(1);
        }
        // The team is stored on the team entity, on the player and in the resource. Changing only
        // one would let different parts of the HUD see different teams.
        m_local->m_iTeamNum = team;
        m_resource->m_iTeam[1] = team;
    }

    tessel::IScheme* Scheme() { return tessel::GetSchemeService()->GetIScheme(m_scheme); }

    // Adds the element to the HUD manager, initialises it and then applies the scheme, whose
    // handle must be set first. Afterwards the element hears its events and has its fonts and
    // sprites, so materials it should find are registered before this call. Tests borrow the
    // returned pointer and do not delete it.
    template <class Element>
    Element* MakeElement() {
        auto* element = new Element;
        g_HudManager.AddElement(element);
        element->Init();
        element->SetSchemeHandle(m_scheme);
        element->ApplyScheme(Scheme());
        return element;
    }

    // Event values travel as text, numbers included. The result says whether the event was fired,
    // and callers assert it so that a misspelt event name cannot pass as "nothing happened".
    bool Fire(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
        return m_engine.gameEvents.FireFromServer(name, values);
    }
    // Takes user ids, not player indices; an attacker of 0 stands for the world. A failed
    // assertion here returns from this helper only, and the test goes on.
    void Death(int32_t attackerUser, int32_t victimUser, const std::string& weapon) {
        ASSERT_TRUE(Fire("player_death", {{"attacker", std::to_string(attackerUser)},
                                          {"userid", std::to_string(victimUser)},
                                          {"weapon", weapon}}));
    }

    // Sample names in the order they were emitted. The engine's list grows until it is cleared,
    // which the event helpers of the sound and win tests do before they fire.
    std::vector<std::string> SoundsPlayed() const {
        std::vector<std::string> names;
        for (const host::EmittedSound& s : m_engine.engineSound.Emitted()) names.push_back(s.sample);
        return names;
    }

    // Moves the clock but not the frame time. The feed's fade follows the first and its sway the
    // second, so a test has to set both to place a row exactly.
    void SetTime(float now) { m_engine.globals.curtime = now; }

    host::FakeEngine m_engine;
    host::FakeMaterialSystem m_materials;
    QueuedRandom m_random;
    qmtest::FileSandbox m_files;
    std::unique_ptr<qmtest::GuiRuntime> m_gui;
    tessel::SchemeHandle m_scheme = 0;
    std::unique_ptr<C_PlayerResource> m_resource;
    C_BaseEntity m_world;
    std::unique_ptr<c_qm_player> m_local;
    std::vector<std::unique_ptr<C_Team>> m_teams;
};

// Cuts each 16-bit unit down to one byte, which is exact for the ASCII texts used here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// ============================================================================
// Kill feed

class KillFeedTest : public GameHudTest {
protected:
    static constexpr int32_t kWide = 600;

    void SetUp() override {
        GameHudTest::SetUp();
        // Two by two pixels of four bytes make the 16 bytes, all white. It is added before the
        // feed is made, so the row background has a texture to draw with.
        ASSERT_TRUE(m_engine.surface.AddGeneratedTexture("hud/gradiant_line_tb", 2, 2,
                                                         std::vector<uint8_t>(16, 255)));
        m_feed = MakeElement<qm::hud::death>();
        m_feed->SetDimensions(kWide, 6 * qm::hud::death::kRowTall);
    }

    // What one row put on the surface. The operations keep position and colour; hasKiller tells a
    // row drawn without killer text apart from one whose killer text is empty.
    struct PaintedRow {
        std::string killer, victim;
        SurfaceOp killerOp, victimOp, iconOp;
        bool hasKiller = false;
    };
    // One paint, read back from the surface's log: each row draws its
    // background, the killer's text (when shown), the icon (58 high) and
    // the victim's text, in that order.
    std::vector<PaintedRow> Paint() {
        // The log runs on across paints, so only the entries added from here on belong to this
        // one.
        const size_t before = m_engine.surface.Log().size();
        m_feed->Paint();
        const auto& log = m_engine.surface.Log();
        std::vector<PaintedRow> rows;
        PaintedRow row;
        bool iconSeen = false;
        for (size_t i = before; i < log.size(); ++i) {
            const SurfaceOp& op = log[i];
            // The icon is told from the row's background by its height: a textured quad of exactly
            // kIconSide. Text seen before it is the killer's and text after it the victim's, so
            // the icon is what separates the two.
            if (op.kind == SurfaceOp::Kind::Textured && op.y1 - op.y0 == qm::hud::death::kIconSide) {
                row.iconOp = op;
                iconSeen = true;
            } else if (op.kind == SurfaceOp::Kind::Text && !iconSeen) {
                row.killerOp = op;
                row.killer = Narrow(m_engine.surface.LogText(op));
                row.hasKiller = true;
            } else if (op.kind == SurfaceOp::Kind::Text) {
                row.victimOp = op;
                row.victim = Narrow(m_engine.surface.LogText(op));
                // The victim's text is the last thing drawn in a row and closes it. The scratch
                // row is then reset, or a following row without a killer would inherit this one's.
                rows.push_back(row);
                row = PaintedRow();
                iconSeen = false;
            }
        }
        return rows;
    }

    // Adds up the single character widths with no kerning, the same measure the layout test
    // expects the feed to place its texts by.
    int32_t TextWide(const char* text, HFont font) {
        int32_t wide = 0;
        for (const char* p = text; *p; ++p)
            wide += tessel::GetSurfaceService()->GetCharacterWidth(font, static_cast<char16_t>(*p));
        return wide;
    }

    qm::hud::death* m_feed = nullptr;
};

TEST_F(KillFeedTest, SevenDeathsKeepSixRowsOldestOnTop) {
    const char* const victims[] = {"Alice", "Bob", "Carl", "Alice", "Bob", "Carl", "Alice"};
    const int32_t users[] = {12, 13, 14, 12, 13, 14, 12};
    // The deaths land in rows 1, 2, 3, 4, 5, 0 and then 1 again, so the first victim is lost and
    // row 2 is the oldest. That one was written at 101 and the clock ends at 106, so all six are
    // still within their hold.
    for (int32_t i = 0; i < 7; ++i) {
        SetTime(100.0f + static_cast<float>(i));
        Death(11, users[i], "claw");
    }
    // The first event takes the row after the newest (0 at the start); the
    // seventh overwrote the oldest of the six.
    EXPECT_EQ(m_feed->current(), 1);
    EXPECT_TRUE(m_feed->WantsToDraw());
    const std::vector<PaintedRow> rows = Paint();
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].victim, victims[i + 1]) << i;
        EXPECT_EQ(rows[i].killer, "Local") << i;
        // Rows are 64 apart, so the sixth icon sits 320 pixels below the first. Comparing with the
        // first row leaves the panel's own position out of it.
        EXPECT_EQ(rows[i].iconOp.y0 - rows[0].iconOp.y0, static_cast<int32_t>(i) * 64) << i;
    }
}

TEST_F(KillFeedTest, EachDeathPrintsItsLineAndPicksItsIcon) {
    struct Case {
        const char* what;
        int32_t attacker, victim;
        const char* weapon;
        const char* console;
        const char* killer;  // drawn killer text; null when none is drawn
        const char* icon;    // the icon the row holds
        bool red;
    };
    // An empty weapon drops the "with" part of the line and shows the skull. An unknown one keeps
    // its name in the line but shows the skull as well. The "teammate" weapon changes the sentence
    // and turns the icon red.
    const Case cases[] = {
        {"by the world", 0, 12, "world", "Alice died\n", nullptr, "d_world", false},
        {"by itself", 12, 12, "acid", "Alice killed self with acid\n", nullptr, "d_acid", false},
        {"by itself, unarmed", 12, 12, "", "Alice killed self\n", nullptr, "d_skull", false},
        {"by an enemy", 13, 12, "claw", "Bob killed Alice with claw\n", "Bob", "d_claw", false},
        {"without a weapon", 13, 12, "", "Bob killed Alice\n", "Bob", "d_skull", false},
        {"by a teammate", 11, 12, "teammate", "Local killed his teammate Alice\n", "Local", "d_teammate", true},
        {"with an unknown weapon", 13, 12, "spoon", "Bob killed Alice with spoon\n", "Bob", "d_skull", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the text compared is the line of this death alone.
        qmtest::SpewCapture spew;
        Death(c.attacker, c.victim, c.weapon);
        EXPECT_EQ(spew.AllText(), c.console);
        const qm::hud::death::row& row = m_feed->row_at(m_feed->current());
        ASSERT_NE(row.icon, nullptr);
        EXPECT_STREQ(row.icon->name, c.icon);
        EXPECT_EQ(row.teammate, c.red);
        // The flag covers a death by the world as well as a suicide: in both there is no killer
        // text to draw.
        EXPECT_EQ(row.self_kill, c.killer == nullptr);
        const std::vector<PaintedRow> rows = Paint();
        ASSERT_FALSE(rows.empty());
        // The clock stands still, so earlier cases are still on screen. The newest row is drawn
        // last, also once the seventh case has wrapped round the ring.
        const PaintedRow& newest = rows.back();
        EXPECT_EQ(newest.victim, "Alice");
        if (c.killer) {
            EXPECT_EQ(newest.killer, c.killer);
        } else {
            EXPECT_FALSE(newest.hasKiller);
        }
        // A plain icon is white and a teammate's red. Both have full red, so green is the channel
        // that tells them apart.
        EXPECT_EQ(newest.iconOp.colour.g, c.red ? 0 : 255);
        EXPECT_EQ(newest.iconOp.colour.r, 255);
        // Victim in its team's colour, killer in his, both opaque.
        EXPECT_EQ(newest.victimOp.colour.g, 200);
        EXPECT_EQ(newest.victimOp.colour.a, 255);
    }
}

TEST_F(KillFeedTest, ADeathOffThePlayingTeamsLeavesItsRowEmpty) {
    Death(13, 12, "claw");
    qmtest::SpewCapture spew;
    Death(13, 15, "claw");  // Spec is a spectator
    EXPECT_EQ(spew.AllText(), "");
    // The ring advances before the teams are checked: the spectator's death uses up row 2 and
    // leaves it cleared.
    EXPECT_EQ(m_feed->current(), 2);
    EXPECT_EQ(m_feed->row_at(2).icon, nullptr);
    // The answer depends on the newest row alone. It is false here although row 1 is still in its
    // hold and a direct paint draws it.
    EXPECT_FALSE(m_feed->WantsToDraw());
    EXPECT_EQ(Paint().size(), 1u);  // the earlier row still shows
}

TEST_F(KillFeedTest, TheIconIsFiftyEightHighAndAsWideAsItsWholeRatio) {
    struct Case {
        const char* weapon;
        int32_t wide;
    };
    // 64 x 32 is a ratio of 2; 48 x 32 one of 1 in whole numbers.
    const Case cases[] = {{"jaws", 116}, {"acid", 58}, {"claw", 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        Death(13, 12, c.weapon);
        const PaintedRow row = Paint().back();
        EXPECT_EQ(row.iconOp.x1 - row.iconOp.x0, c.wide);
        EXPECT_EQ(row.iconOp.y1 - row.iconOp.y0, 58);
        // The layout, from the right edge: victim text, 5 px, icon, 5 px, killer text.
        const HFont font = m_feed->row_at(m_feed->current()).font;
        const int32_t victimWide = TextWide("Alice", font);
        // The icon's left edge lies its own width plus one gap before the victim's text: for
        // "jaws" that is 116 + 5, or 121 pixels. Working leftwards from 600, the victim's text
        // starts at 595 minus its width.
        EXPECT_EQ(row.victimOp.x0 - row.iconOp.x0, c.wide + 10 - 5);
        EXPECT_EQ(row.iconOp.x0 - row.killerOp.x0, TextWide("Bob", font) + 5);
        EXPECT_EQ(kWide - row.victimOp.x0, victimWide + 5);
        // A 58 pixel icon is centred in a 64 pixel row, 3 below its top. Adding those 3 turns the
        // distance from the icon into one from the row's top, where the text is centred on pixel
        // 32.
        EXPECT_EQ(row.victimOp.y0 - row.iconOp.y0 + 3, 32 - host::kDeathNoticeTall / 2);
    }
}

TEST_F(KillFeedTest, AnIconWithoutHeightLeavesTheRowWithoutIt) {
    // The height would be the divisor of the ratio. An icon of height zero is refused when the row
    // is written, so painting never meets it.
    Death(13, 12, "noheight");
    EXPECT_EQ(m_feed->row_at(m_feed->current()).icon, nullptr);
    EXPECT_FALSE(m_feed->WantsToDraw());
    EXPECT_TRUE(Paint().empty());
}

TEST_F(KillFeedTest, NamesAndWeaponsFromTheServerAreOnlyText) {
    PlayerInfo info;
    // Six characters of format directives and 25 letters make exactly 31, so the name arrives
    // whole. If a name were ever used as a format string, these directives would be acted on
    // instead of printed.
    const std::string longName = "%s%n%x" + std::string(25, 'N');  // the engine keeps 31 bytes
    std::strncpy(info.name, longName.c_str(), sizeof info.name - 1);
    m_engine.engineClient.SetPlayerInfo(3, info);
    qmtest::SpewCapture spew;
    // The icon name keeps 63 bytes: the weapon's tail past them is not
    // part of the name looked up.
    const std::string weapon = std::string(61, 'w') + "%s%s%s";
    // "d_" and the 61 letters fill the 63 bytes exactly, so the directives fall off the icon name
    // and the long entry from the fixture's table is found. The console line still carries the
    // weapon in full.
    Death(13, 12, weapon);
    EXPECT_EQ(spew.AllText(), longName.substr(0, 31) + " killed Alice with " + weapon + "\n");
    const qm::hud::death::row& row = m_feed->row_at(m_feed->current());
    ASSERT_NE(row.icon, nullptr);
    EXPECT_EQ(std::string(row.icon->name), "d_" + std::string(61, 'w'));
    // A row's text keeps 31 characters and its terminator.
    EXPECT_EQ(row.killer_length, 31);
    EXPECT_EQ(Narrow(std::u16string(row.killer, 31)), longName.substr(0, 31));

    // A weapon far past every buffer still prints whole up to the line's end.
    spew.Clear();
    // Longer than the line and the icon name can hold. The cut icon name matches no entry, so the
    // row gets the skull.
    Death(13, 12, std::string(5000, 'z'));
    const std::string line = spew.AllText();
    EXPECT_EQ(line.rfind(longName.substr(0, 31) + " killed Alice with zzz", 0), 0u);
    EXPECT_LE(line.size(), 512u);
    // The newline has to survive the cut, or the next console line would run on from this one.
    EXPECT_EQ(line.back(), '\n');
    EXPECT_STREQ(m_feed->row_at(m_feed->current()).icon->name, "d_skull");
}

TEST_F(KillFeedTest, CapturesAndAbortedCapturesNameTheArea) {
    qmtest::SpewCapture spew;
    // The users arrive as one finished text and are used as the killer; the area's name takes the
    // victim's place. Team 3 picks both the icon and the colour.
    ASSERT_TRUE(Fire("player_capture_point_succeed",
                     {{"team", "3"}, {"users", "Bob, Carl"}, {"location_name", "North Hill"}}));
    EXPECT_EQ(spew.AllText(), "Bob, Carl captured the North Hill area\n");
    const qm::hud::death::row& captured = m_feed->row_at(m_feed->current());
    ASSERT_NE(captured.icon, nullptr);
    EXPECT_STREQ(captured.icon->name, "d_cp_termite");
    EXPECT_FALSE(captured.self_kill);
    PaintedRow row = Paint().back();
    EXPECT_EQ(row.killer, "Bob, Carl");
    EXPECT_EQ(row.victim, "North Hill");
    for (const SurfaceOp& op : {row.killerOp, row.victimOp}) {
        EXPECT_EQ(op.colour.r, 200);  // team 3's colour, opaque
        EXPECT_EQ(op.colour.g, 0);
        EXPECT_EQ(op.colour.a, 255);
    }
    // The notice font: its height places the texts.
    EXPECT_EQ(row.victimOp.y0 - row.iconOp.y0 + 3, 32 - host::kCPNoticeTall / 2);

    spew.Clear();
    // Carl is on team 4, but the event names team 2. Icon and colour follow the event, so the text
    // comes out in team 2's green.
    ASSERT_TRUE(Fire("player_capture_point_aborted", {{"userid", "14"}, {"team", "2"}, {"location_name", "Pond"}}));
    EXPECT_EQ(spew.AllText(), "Carl aborted the Pond area\n");
    EXPECT_STREQ(m_feed->row_at(m_feed->current()).icon->name, "d_cp_ant_protect");
    row = Paint().back();
    EXPECT_EQ(row.killer, "Carl");
    EXPECT_EQ(row.killerOp.colour.g, 200);  // the event team's colour

    // A player off the playing teams aborts nothing; a team without icon
    // falls back to the skull.
    spew.Clear();
    const int32_t before = m_feed->current();
    ASSERT_TRUE(Fire("player_capture_point_aborted", {{"userid", "15"}, {"team", "2"}, {"location_name", "Pond"}}));
    EXPECT_EQ(spew.AllText(), "");
    // As with a spectator's death, the row is used up and left without an icon. The feed is at row
    // 2 before this event, so the next one is 3 and no wrap is involved.
    EXPECT_EQ(m_feed->current(), before + 1);
    EXPECT_EQ(m_feed->row_at(before + 1).icon, nullptr);
    ASSERT_TRUE(Fire("player_capture_point_succeed", {{"team", "7"}, {"users", "x"}, {"location_name", "y"}}));
    EXPECT_STREQ(m_feed->row_at(m_feed->current()).icon->name, "d_skull");
}

TEST_F(KillFeedTest, RowsHoldSixSecondsThenSwayAndFadeForOne) {
    Death(13, 12, "claw");
    const PaintedRow steady = Paint().back();
    EXPECT_EQ(steady.victimOp.colour.a, 255);

    // The hold ends at 100 + 6. At exactly 106 the row is still held, since the clock has to pass
    // the end.
    SetTime(106.0f);  // not yet past the hold
    EXPECT_EQ(Paint().back().victimOp.colour.a, 255);
    SetTime(106.05f);  // the fade starts, still opaque
    PaintedRow row = Paint().back();
    EXPECT_EQ(row.victimOp.colour.a, 255);
    const qm::hud::death::row& fading = m_feed->row_at(m_feed->current());
    // A hold of 0 marks a row that is fading, and the fade counts from the paint that noticed it
    // rather than from the nominal end at 106.
    EXPECT_EQ(fading.hold_until, 0.0f);
    EXPECT_FLOAT_EQ(fading.fade_start, 106.05f);

    // A third of a second of frame steps in (0.1 s, then the rest), the
    // sine at a quarter cycle has swung the row left by its full 50 pixels;
    // a quarter second after the fade began, it has lost a quarter of its
    // alpha.
    SetTime(106.30f);
    // With the 0.1 of the last paint this brings the wave to 1/3 second. The alpha goes by the
    // clock instead: 106.30 - 106.05 is 0.25, and 255 * 0.75 is 191.25, stored as 191.
    m_engine.globals.frametime = 1.0f / 3.0f - 0.1f;
    row = Paint().back();
    EXPECT_EQ(row.victimOp.colour.a, 191);
    EXPECT_EQ(row.killerOp.colour.a, 191);
    EXPECT_EQ(row.iconOp.colour.a, 191);
    // The text and the icon move by the same 50 pixels, so the row sways as a whole and keeps its
    // layout.
    EXPECT_EQ(steady.victimOp.x0 - row.victimOp.x0, 50);
    EXPECT_EQ(steady.iconOp.x0 - row.iconOp.x0, 50);
    EXPECT_TRUE(m_feed->WantsToDraw());

    // Once the wave's second has run out the row is free.
    m_engine.globals.frametime = 0.25f;
    // The wave's time goes from 0.33 to 0.58, 0.83 and 1.08 over these frames. The frame that
    // passes one second still draws the row.
    for (int32_t frame = 0; frame < 3; ++frame) {
        SetTime(106.55f + 0.25f * static_cast<float>(frame));
        ASSERT_EQ(Paint().size(), 1u) << frame;
    }
    SetTime(107.30f);
    Paint();
    // The reference points into the ring itself, so it shows the slot being cleared for reuse.
    EXPECT_EQ(fading.icon, nullptr);
    EXPECT_FALSE(m_feed->WantsToDraw());
    EXPECT_TRUE(Paint().empty());
}

TEST_F(KillFeedTest, ARowWhoseHoldLiesFarAheadIsDropped) {
    SetTime(500.0f);
    Death(13, 12, "claw");
    SetTime(100.0f);  // a new level's clock
    // The hold was set to 506, which at a clock of 100 would keep the row up for 406 seconds. This
    // paint draws it one last time and then frees it.
    EXPECT_EQ(Paint().size(), 1u);
    EXPECT_EQ(m_feed->row_at(m_feed->current()).icon, nullptr);
}

TEST_F(KillFeedTest, NothingHappensWithoutThePlayerResource) {
    // Team and colour come from the player resource. Without it the event is dropped before the
    // ring advances, so current stays 0, unlike a spectator's death, which uses up a row.
    m_resource.reset();
    qmtest::SpewCapture spew;
    Death(13, 12, "claw");
    EXPECT_EQ(m_feed->current(), 0);
    for (int32_t i = 0; i < qm::hud::death::kRows; ++i) EXPECT_EQ(m_feed->row_at(i).icon, nullptr);
    EXPECT_EQ(spew.AllText(), "");
}

TEST(GameHudPrecache, TheKillFeedAndCompassSpritesAreHeldForALevel) {
    host::FakeMaterialSystem materialSystem;
    // This test runs without the fixture, so it installs its own material system and clears the
    // pointer at the end, before the local object goes away.
    materials = &materialSystem;
    std::vector<host::FakeMaterial*> held;
    // The materials have to exist before the level starts, so that the precache finds them by name
    // and takes its references.
    for (const char* name : {"sprites/cp_ant", "sprites/cp_termite", "sprites/cp_empty", "sprites/queen_ant",
                             "sprites/queen_termite", "sprites/queen_side"})
        held.push_back(materialSystem.AddMaterial(name));
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    // The status HUD's list holds some of the same sprites.
    for (host::FakeMaterial* material : held) EXPECT_GE(material->References(), 1) << material->GetName();
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    // Exactly zero, however many lists share a sprite: each reference taken at level start has to
    // be given back at level end.
    for (host::FakeMaterial* material : held) EXPECT_EQ(material->References(), 0) << material->GetName();
    materials = nullptr;
}

// ============================================================================
// Event sounds

class EventSoundTest : public GameHudTest {
protected:
    void SetUp() override {
        GameHudTest::SetUp();
        m_message = MakeElement<qm::hud::message>();
    }
    // Clears the sounds first, so SoundsPlayed afterwards answers for this one message.
    void Message(int32_t kind, int32_t param) {
        m_engine.engineSound.ClearEmitted();
        ASSERT_TRUE(Fire("qm_message", {{"message", std::to_string(kind)}, {"param1", std::to_string(param)}}));
    }
    qm::hud::message* m_message = nullptr;
};

TEST_F(EventSoundTest, MessagesPlayTheirMusicAndCalls) {
    struct Case {
        int32_t ownTeam, kind, param;
        const char* sound;  // null: nothing plays
    };
    // Start music follows the listener's own team. The scream follows the team in the parameter,
    // whoever listens, and stays silent for team 5, which does not exist. Kinds 5, 6 and 7 are
    // warnings and play here for the listener's own team. Kinds 1 and 9 have no sound.
    const Case cases[] = {
        {2, 2, 0, "music/event/qm_game_start_ant.mp3"},
        {3, 2, 0, "music/event/qm_game_start_termite.mp3"},
        {4, 2, 0, "music/event/qm_game_start_wasp.mp3"},
        {4, 3, 0, "music/event/qm_winning_ant.mp3"},
        {3, 4, 0, "music/event/qm_game_rush.mp3"},
        {3, 8, 2, "ant.queen.scream"},
        {2, 8, 4, "wasp.queen.scream"},
        {2, 8, 5, nullptr},
        {2, 1, 2, nullptr},
        {2, 9, 2, nullptr},
        {4, 5, 4, "wasp.queen.hurt"},
        {3, 6, 3, "hud.structure.termite.hurt"},
        {2, 7, 2, "hud.npc.ant.hurt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ownTeam) + " " + std::to_string(c.kind) + " " + std::to_string(c.param));
        JoinTeam(c.ownTeam);
        // The clock does not move between the cases, so a guard left running could silence a later
        // warning. Lifting all three keeps the cases independent of their order.
        m_message->queen_hurt_until = m_message->structure_hurt_until = m_message->npc_hurt_until = 0.0f;
        Message(c.kind, c.param);
        if (c.sound) {
            EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{c.sound});
        } else {
            EXPECT_TRUE(SoundsPlayed().empty());
        }
    }
    EXPECT_EQ(m_random.draws, 0);  // players on a team draw nothing
}

TEST_F(EventSoundTest, WarningsForTheLocalTeamPlayOnceIn30Seconds) {
    Message(5, 2);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"ant.queen.hurt"});
    // 100 + 30. The repeat at 129 falls inside the guard and the one at 130.5 after it.
    EXPECT_FLOAT_EQ(m_message->queen_hurt_until, 130.0f);
    SetTime(129.0f);
    Message(5, 2);
    EXPECT_TRUE(SoundsPlayed().empty());
    // Each warning has its own guard.
    Message(6, 2);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"hud.structure.ant.hurt"});
    SetTime(130.5f);
    Message(5, 2);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"ant.queen.hurt"});

    // Another team's hurt queen neither plays nor starts a guard.
    Message(7, 3);
    EXPECT_TRUE(SoundsPlayed().empty());
    // The message was for team 3 while the player is on team 2. Starting the guard here would have
    // silenced a real warning for his own team later.
    EXPECT_EQ(m_message->npc_hurt_until, 0.0f);
    // A scheme change lifts every guard.
    m_message->ApplyScheme(Scheme());
    EXPECT_EQ(m_message->queen_hurt_until, 0.0f);
    EXPECT_EQ(m_message->structure_hurt_until, 0.0f);
    Message(5, 2);
    EXPECT_EQ(SoundsPlayed().size(), 1u);
}

TEST_F(EventSoundTest, SpectatorsHearARandomTeamsMusicAndNoWarnings) {
    JoinTeam(1);
    // Each of the two music messages draws one team number: 4 selects the wasp's start music, and
    // 3 is used up by the winning message. The count below confirms one draw each.
    m_random.queue = {4, 3};
    Message(2, 0);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"music/event/qm_game_start_wasp.mp3"});
    Message(3, 0);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"music/event/qm_winning_ant.mp3"});
    EXPECT_EQ(m_random.draws, 2);
    // A warning compares with the spectator's own team number: a "team 1"
    // warning plays nothing, yet starts the guard.
    Message(5, 1);
    EXPECT_TRUE(SoundsPlayed().empty());
    EXPECT_FLOAT_EQ(m_message->queen_hurt_until, 130.0f);
    EXPECT_EQ(m_random.draws, 2);

    // Without any team entity, only the rush plays.
    for (auto& t : m_teams) t->m_aPlayers.RemoveAll();
    for (int32_t kind : {2, 3, 5, 8}) {
        Message(kind, 2);
        EXPECT_TRUE(SoundsPlayed().empty()) << kind;
    }
    Message(4, 0);
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"music/event/qm_game_rush.mp3"});
}

TEST_F(EventSoundTest, TheSchemeSizesTheInvisiblePanel) {
    int32_t wide = 0, tall = 0;
    m_message->GetDimensions(wide, tall);
    // 640 by 480 is the whole virtual screen, scaled to the real one.
    EXPECT_EQ(wide, Scale_Horizontal(640));
    EXPECT_EQ(tall, Scale_Vertical(480));
    // Making the element registers it for the event once; a second registration would play every
    // sound twice.
    EXPECT_EQ(m_engine.gameEvents.ListenerCount("qm_message"), 1);
}

// ============================================================================
// Queen compass

class QueenCompassTest : public GameHudTest {
protected:
    void SetUp() override {
        GameHudTest::SetUp();
        // Traces can meet entities as well as world boxes once the list is attached. TearDown
        // detaches it before the base class takes the entities out.
        m_engine.trace.AttachEntityList(&ClientEntityList());
        // The sprites are looked up when the scheme is applied, so they have to be registered
        // before MakeElement.
        m_ant = m_materials.AddMaterial("sprites/queen_ant");
        m_termite = m_materials.AddMaterial("sprites/queen_termite");
        m_side = m_materials.AddMaterial("sprites/queen_side");
        m_compass = MakeElement<qm::hud::queen>();
        // At the origin the wall coordinates in the tests below are also the distances from the
        // player.
        m_local->SetWorldPosition(Vector(0, 0, 0));
    }
    void TearDown() override {
        m_engine.trace.AttachEntityList(nullptr);
        GameHudTest::TearDown();
    }

    // One drawn square reduced to what the tests compare: material, colour, centre and side
    // length.
    struct Quad {
        IMaterial* material;
        uint8_t r, g, b, a;
        float cx, cy, side;
    };
    std::vector<Quad> Paint() {
        // The mesh keeps its draws across paints, so the count taken here marks where this one
        // begins.
        const int32_t before = m_materials.Mesh().DrawCount();
        m_compass->PaintBackground();
        std::vector<Quad> quads;
        for (int32_t i = before; i < m_materials.Mesh().DrawCount(); ++i) {
            const host::FakeMeshDraw& draw = m_materials.Mesh().DrawAt(i);
            if (draw.vertices.size() != 4) continue;
            const host::FakeMeshVertex& v = draw.vertices[0];
            float cx = 0, cy = 0;
            for (const auto& corner : draw.vertices) {
                // The centre is the mean of the four corners, so it holds for an arrow turned to
                // any angle.
                cx += corner.position[0] / 4;
                cy += corner.position[1] / 4;
            }
            const float dx = draw.vertices[1].position[0] - draw.vertices[0].position[0];
            const float dy = draw.vertices[1].position[1] - draw.vertices[0].position[1];
            // The colour is packed with alpha in the top byte, green in the second lowest and blue
            // in the lowest; each cast drops the bits above its byte. The drawn edge is two pixels
            // shorter than the nominal size, so 2 is added back to the measured length.
            quads.push_back({draw.material, v.Red(), static_cast<uint8_t>(v.color >> 8),
                             static_cast<uint8_t>(v.color), static_cast<uint8_t>(v.color >> 24), cx, cy,
                             std::sqrt(dx * dx + dy * dy) + 2});
        }
        return quads;
    }

    host::FakeMaterial* m_ant = nullptr;
    host::FakeMaterial* m_termite = nullptr;
    host::FakeMaterial* m_side = nullptr;
    qm::hud::queen* m_compass = nullptr;
};

TEST_F(QueenCompassTest, OpenGroundShowsAWhitePictureAndEightWhiteArrows) {
    // Standing on the world is what lets the middle picture turn white; in the walled test below
    // the player has no ground and it is red.
    m_local->SetGroundEntity(&m_world);
    const std::vector<Quad> quads = Paint();
    // The picture is drawn first and the eight arrows follow, so arrow i is quad i + 1.
    ASSERT_EQ(quads.size(), 9u);
    EXPECT_EQ(quads[0].material, m_ant);
    for (const Quad& q : quads) {
        EXPECT_EQ(q.r, 255);
        EXPECT_EQ(q.g, 255);
        EXPECT_EQ(q.a, 224);
    }
    int32_t x = 0, y = 0, w = 0, h = 0;
    m_compass->GetPosition(x, y);
    m_compass->GetDimensions(w, h);
    EXPECT_EQ(x, Scale_Horizontal(192));
    EXPECT_EQ(w, Scale_Horizontal(256));
    EXPECT_NEAR(quads[0].cx, x + w / 2, 0.01f);
    EXPECT_NEAR(quads[0].cy, y + h / 2, 0.01f);
    // The picture leaves 40 scaled units free above and below, which is room for the ring of
    // arrows around it.
    EXPECT_NEAR(quads[0].side, h - Scale_Vertical(80), 0.01f);
    // Arrow 0 ahead at the top middle, 7 right at the right middle.
    const float m = static_cast<float>(Scale_Vertical(32));
    // Arrow centres lie 32 scaled units inside the panel's edges: the first at the top middle, the
    // last at the right middle.
    EXPECT_NEAR(quads[1].cx, x + w / 2, 0.01f);
    EXPECT_NEAR(quads[1].cy, y + m, 0.01f);
    EXPECT_NEAR(quads[8].cx, x + w - m, 0.01f);
    EXPECT_NEAR(quads[8].cy, y + h / 2, 0.01f);
    EXPECT_EQ(quads[1].material, m_side);
    m_local->SetGroundEntity(nullptr);
}

TEST_F(QueenCompassTest, WallsCloserThan250UnitsTurnEveryArrowRed) {
    // A box of walls 150 units out on every side; the queen floats, so
    // it may not settle either.
    const float d = 150.0f;
    // The four slabs are 50 thick and 2000 long, so they overlap at the corners and leave no gap
    // for a diagonal. Their inner faces at 150 are well within the 250 units an arrow needs.
    m_engine.trace.AddWorldBox(Vector(d, -1000, -100), Vector(d + 50, 1000, 500), 1);
    m_engine.trace.AddWorldBox(Vector(-d - 50, -1000, -100), Vector(-d, 1000, 500), 1);
    m_engine.trace.AddWorldBox(Vector(-1000, d, -100), Vector(1000, d + 50, 500), 1);
    m_engine.trace.AddWorldBox(Vector(-1000, -d - 50, -100), Vector(1000, -d, 500), 1);
    JoinTeam(3);
    const std::vector<Quad> quads = Paint();
    ASSERT_EQ(quads.size(), 9u);
    EXPECT_EQ(quads[0].material, m_termite);
    for (const Quad& q : quads) {
        EXPECT_EQ(q.r, 255);
        EXPECT_EQ(q.g, 0);
        // Blocked quads are fainter as well as red: an alpha of 64 against 224 for free ones.
        EXPECT_EQ(q.a, 64);
    }
}

TEST_F(QueenCompassTest, OnlyTheBlockedDirectionsTurnRed) {
    // One wall 200 units ahead: straight ahead and both ahead-diagonals
    // start from or cross it.
    m_engine.trace.AddWorldBox(Vector(200, -1000, -100), Vector(260, 1000, 500), 1);
    const std::vector<Quad> quads = Paint();
    ASSERT_EQ(quads.size(), 9u);
    const bool red[8] = {true, true, true, false, false, false, false, false};
    // Only green is compared, since red and white both have full red. Quad 0 is the picture and is
    // skipped.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(quads[1 + i].g, red[i] ? 0 : 255) << i;
}

// ============================================================================
// Team win

class TeamWinTest : public GameHudTest {
protected:
    void SetUp() override {
        GameHudTest::SetUp();
        // Only the termite picture is registered at first, and before the panel looks for its
        // sprites; the background test adds the ant's later.
        m_termite = m_materials.AddMaterial("sprites/cp_termite");
        m_win = MakeElement<qm::hud::team_win>();
    }
    void TearDown() override {
        // The rules object goes while the engine globals set by the base fixture are still in
        // place.
        m_rules.reset();
        GameHudTest::TearDown();
    }
    static std::string TextOf(tessel::Label* label) {
        char text[256];
        label->GetText(text, sizeof text);
        return text;
    }
    // Takes the extra values by copy, so the team can be appended without touching the caller's
    // list. Earlier sounds are cleared first, and the music found afterwards belongs to this win.
    void Win(int32_t team, std::vector<std::pair<std::string, std::string>> extra = {}) {
        m_engine.engineSound.ClearEmitted();
        extra.emplace_back("team", std::to_string(team));
        ASSERT_TRUE(Fire("team_win", extra));
    }

    qm::hud::team_win* m_win = nullptr;
    host::FakeMaterial* m_termite = nullptr;
    std::unique_ptr<c_game_rules> m_rules;
};

TEST_F(TeamWinTest, AWinFillsTenLinesAndPlaysTheMusic) {
    Win(3, {{"users", "#win_ant"},
            {"user_id1", "13"}, {"score1", "40"},
            {"user_id2", "14"}, {"score2", "25"},
            {"user_id6", "12"}, {"score6", "-3"}});
    EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"music/event/qm_winning_ant.mp3"});
    EXPECT_EQ(m_win->team(), 3);
    EXPECT_EQ(TextOf(m_win->title()), "#win_termite");
    const char* const lines[10] = {"40 - Bob", "25 - Carl", "...", "...", "...",
                                   "-3 - Alice", "...", "...", "...", "..."};
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(TextOf(m_win->line(i)), lines[i]) << i;
    // The users text is shown as sent, never looked up as a token.
    EXPECT_EQ(TextOf(m_win->users()), "#win_ant");
    EXPECT_EQ(TextOf(m_win->heading(0)), "#win_best_score");
    EXPECT_EQ(TextOf(m_win->heading(1)), "#win_best_scores");
    // There are no game rules yet, and the third heading stays empty. The next test sets a game
    // mode and gets three other headings.
    EXPECT_EQ(TextOf(m_win->heading(2)), "");
}

TEST_F(TeamWinTest, TeamOneFillsTheLinesWithoutMusicOrTitle) {
    Win(2);
    EXPECT_EQ(TextOf(m_win->title()), "#win_ant");
    // Made after the first win: the headings change with the next event, so the mode is read when
    // a win arrives and not when the panel is made.
    m_rules = std::make_unique<c_game_rules>();
    m_rules->m_game_mode = 1;
    Win(1, {{"user_id3", "14"}, {"score3", "7"}});
    EXPECT_TRUE(SoundsPlayed().empty());
    // Team 1 leaves the title alone, so the one from the earlier win is still there. The lines are
    // refilled all the same, with "..." for the slots not sent.
    EXPECT_EQ(TextOf(m_win->title()), "#win_ant");
    EXPECT_EQ(TextOf(m_win->line(0)), "...");
    EXPECT_EQ(TextOf(m_win->line(2)), "7 - Carl");
    EXPECT_EQ(TextOf(m_win->heading(0)), "#win_last_capture");
    EXPECT_EQ(TextOf(m_win->heading(1)), "#win_area_capture");
    EXPECT_EQ(TextOf(m_win->heading(2)), "#win_area_defence");
}

TEST_F(TeamWinTest, ShownForTenSecondsThenHidden) {
    EXPECT_FALSE(m_win->WantsToDraw());
    Win(4);
    EXPECT_TRUE(m_win->WantsToDraw());
    // Shown at 100, so 110 is exactly ten seconds and still counts.
    SetTime(110.0f);
    EXPECT_TRUE(m_win->WantsToDraw());
    SetTime(110.01f);
    EXPECT_FALSE(m_win->WantsToDraw());
    // WantsToDraw itself resets the time to -1 once the ten seconds are over. Asking therefore
    // changes the panel, and setting the clock back cannot bring it up again.
    EXPECT_EQ(m_win->shown_at(), -1.0f);
    SetTime(105.0f);  // hidden for good, even back within the ten seconds
    EXPECT_FALSE(m_win->WantsToDraw());
}

TEST_F(TeamWinTest, TheSchemeLaysTheLabelsOutInTheBigFont) {
    const HFont font = Scheme()->GetFont("HudNumbersBig", false);
    const int32_t f = tessel::GetSurfaceService()->GetFontTall(font);
    ASSERT_GT(f, 0);
    const int32_t half = m_win->GetWidth() / 2;
    const int32_t l = Scale_Horizontal(16);
    struct Case {
        tessel::Label* label;
        int32_t x, y, wide;
        uint8_t red;
    };
    // One and a half font heights below the second row of headings. The half is an integer
    // division: a font of 17 would give 8 + 17.
    const int32_t firstRow = Scale_Vertical(74) + f / 2 + f;
    const Case cases[] = {
        {m_win->title(), l, Scale_Horizontal(32) - f / 2, m_win->GetWidth() - 2 * l, 255},
        {m_win->heading(0), l, Scale_Vertical(52), half - 2 * l, 255},
        {m_win->users(), half, Scale_Vertical(52), half - 2 * l, 244},
        {m_win->heading(2), half, Scale_Vertical(74), half - l, 255},
        {m_win->line(0), l, firstRow, half - l, 244},
        {m_win->line(9), half, firstRow + 4 * f, half - l, 244},
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0, wide = 0, tall = 0;
        c.label->GetPosition(x, y);
        c.label->GetDimensions(wide, tall);
        EXPECT_EQ(x, c.x) << c.label->GetName();
        EXPECT_EQ(y, c.y) << c.label->GetName();
        EXPECT_EQ(wide, c.wide) << c.label->GetName();
        EXPECT_EQ(tall, f) << c.label->GetName();
        EXPECT_EQ(c.label->GetTextFont(), font) << c.label->GetName();
        EXPECT_EQ(c.label->GetForegroundColor().r(), c.red) << c.label->GetName();
        EXPECT_EQ(c.label->GetForegroundColor().a(), 224) << c.label->GetName();
    }
}

TEST_F(TeamWinTest, TheBackgroundShowsTheWinnersPictureTwice) {
    host::FakeMaterial* ant = m_materials.AddMaterial("sprites/cp_ant");
    m_win->ApplyScheme(Scheme());  // loads the sprites now that the material exists
    Win(2);
    // Draws are counted from here, as the mesh still holds those of earlier paints.
    const int32_t before = m_materials.Mesh().DrawCount();
    m_win->PaintBackground();
    ASSERT_EQ(m_materials.Mesh().DrawCount(), before + 2);
    EXPECT_EQ(m_materials.Mesh().DrawAt(before).material, ant);
    EXPECT_EQ(m_materials.Mesh().DrawAt(before + 1).material, ant);
    // At (x + 2b, y + b) and (x + w - 2b, y + b).
    int32_t x = 0, y = 0;
    m_win->GetPosition(x, y);
    const float b = static_cast<float>(Scale_Horizontal(32));
    const float w = static_cast<float>(m_win->GetWidth());
    // The two pictures mirror each other: each centre is 2b in from its side of the panel and b
    // below its top.
    for (int32_t i = 0; i < 2; ++i) {
        const host::FakeMeshDraw& draw = m_materials.Mesh().DrawAt(before + i);
        float cx = 0, cy = 0;
        for (const auto& corner : draw.vertices) {
            cx += corner.position[0] / 4;
            cy += corner.position[1] / 4;
        }
        EXPECT_NEAR(cx, i == 0 ? x + 2 * b : x + w - 2 * b, 0.01f) << i;
        EXPECT_NEAR(cy, y + b, 0.01f) << i;
    }
    // The second win changes the picture without another scheme pass, so the sprites are loaded
    // once and chosen by the winning team at paint time.
    Win(3);
    const int32_t termites = m_materials.Mesh().DrawCount();
    m_win->PaintBackground();
    ASSERT_EQ(m_materials.Mesh().DrawCount(), termites + 2);
    EXPECT_EQ(m_materials.Mesh().DrawAt(termites).material, m_termite);
    // Another team's picture has no texture: nothing is drawn.
    Win(4);
    const int32_t after = m_materials.Mesh().DrawCount();
    m_win->PaintBackground();
    EXPECT_EQ(m_materials.Mesh().DrawCount(), after);
}

}  // namespace
