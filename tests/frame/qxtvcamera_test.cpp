// The spectator-TV camera: the director's events, the fixed, chase, in-eye,
// roaming and camera-man views over the host's trace world, target
// selection, roaming from the viewer's commands during demo playback, and
// its registration with the engine's event manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/clientmode.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/input.h"
#include "frame/kbutton.h"
#include "frame/prediction.h"
#include "frame/qxtvcamera.h"
#include "frame/usercmd.h"
#include "game/ui/viewport.h"
#include "host/fakeengine.h"
#include "hud/centerprint.h"
#include "tessel/toolkit.h"
#include "support/centreprint.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace {

constexpr float kFrameTime = 1.0f / 64.0f;  // exact in binary: rates add up exactly
constexpr float kStandingEye = 20.0f;       // the default rules' standing eye height
// Eye height of a target whose flags hold FL_DUCKING; the in-eye test expects 30 + 15 = 45 for a
// target standing at z 30.
constexpr float kDuckEye = 15.0f;

using EventKeys = std::vector<std::pair<std::string, std::string>>;

// Every field the camera keeps, to tell whether anything changed.
struct CameraState {
    // The order of these members matters: Of fills the struct by position, and a new field must be
    // added here, in Of and in operator== alike, or a change to it goes unseen.
    int32_t mode, cameraMan, target1, target2;
    Vector origin;
    QAngle angles, offsets;
    float fov, height, distance, lastDistance, theta, phi, inertia, lastAngleTime;

    // Aggregate initialisation in declaration order. Two neighbouring floats swapped here would
    // still compile, and would still compare equal between two snapshots, so only reading the
    // lists side by side shows a mix-up.
    static CameraState Of(const C_QXTVCamera& c) {
        return {c.GetMode(),           c.CameraManIndex(), c.PrimaryTargetIndex(), c.SecondaryTargetIndex(),
                c.GetOrigin(),         c.GetAngles(),      c.ChaseOffsets(),       c.GetFOV(),
                c.ChaseHeightOffset(), c.ChaseDistance(),  c.LastChaseDistance(),  c.ChaseTheta(),
                c.ChasePhi(),          c.GetInertia(),     c.LastAngleTime()};
    }
    // Floats are compared exactly on purpose: a camera that nothing wrote to gives back the same
    // values, so no tolerance is needed and even a tiny change counts.
    bool operator==(const CameraState& o) const {
        return mode == o.mode && cameraMan == o.cameraMan && target1 == o.target1 && target2 == o.target2 &&
               origin == o.origin && angles == o.angles && offsets == o.offsets && fov == o.fov &&
               height == o.height && distance == o.distance && lastDistance == o.lastDistance &&
               theta == o.theta && phi == o.phi && inertia == o.inertia && lastAngleTime == o.lastAngleTime;
    }
};

// Used on eye-to-camera distances, to check the room's limits and the chase distance independently
// of what the camera reports.
float Distance(const Vector& a, const Vector& b) { return Vector_Length(a - b); }

// Fixture that points the client's global interfaces at a fake engine, enters a world and three
// players, and brings up the viewport, the camera and the centre print. Tests then drive the
// camera with fired events and frames. Entity indexes are fixed, and the strings in the events
// rely on them: 0 world, 1 viewer, 2 alpha, 3 beta.
class TVCameraTest : public ::testing::Test {
protected:
    // The order counts: the global interfaces come first, then the entities, then the viewport,
    // and the camera's Init last but one, since it registers with the event manager set at the
    // top.
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineTrace = &m_engine.trace;
        g_pEngineClient = &m_engine.engineClient;
        g_pModelInfo = &m_engine.modelInfo;
        g_pGameEventManager = &m_engine.gameEvents;
        // Frame and tick last equally long, so the swing tests can count in frames and the roaming
        // tests in ticks with the same constant.
        m_engine.globals.frametime = kFrameTime;
        m_engine.globals.interval_per_tick = kFrameTime;
        m_engine.globals.maxClients = 8;
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.realtime = 10.0f;
        // The camera ignores its events for any other client, so this is the starting state for
        // all tests; those about ordinary players switch it off themselves.
        m_engine.engineClient.SetSpectatorTV(true);
        // Console variables outlive a single test. Without the reset, a test that turns
        // spec_autodirector off would change the chase and in-eye results of the tests run after
        // it.
        spec_autodirector.ResetToDefault();
        sv_specspeed.ResetToDefault();
        sv_maxspeed.ResetToDefault();

        ASSERT_TRUE(m_world.InitNetworked(0, 1));
        // The viewer: a spectator-TV client's local player only holds the
        // roaming position.
        ASSERT_TRUE(m_viewer.InitNetworked(1, 1));
        C_BasePlayer::SetLocalPlayer(&m_viewer);
        m_viewer.m_iObserverMode = C_QXTVCamera::kModeRoaming;
        ASSERT_TRUE(m_alpha.InitNetworked(2, 1));
        ASSERT_TRUE(m_beta.InitNetworked(3, 1));
        // Dormancy decides whether a second target counts: the two-target test later makes beta
        // dormant to drop it, so all players must start out awake.
        for (C_BasePlayer* p : {&m_viewer, &m_alpha, &m_beta}) p->SetDormantState(false);
        // Messages are looked up through the engine's text messages and the
        // localisation service of this fixture's engine; the viewport's
        // panels live in its panel tree.
        m_engine.MakeCurrent();
        // Connected before the viewport is built and disconnected in TearDown only after it is
        // destroyed, so the interfaces are there for the viewport's whole life.
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        m_viewport = std::make_unique<qm::dialog::viewport>();
        m_viewport->Start(nullptr, nullptr);

        camera().Init();
        Get_CenterPrint()->Create(0);
    }
    // Takes things down roughly in reverse. The viewport and the camera go while the engine
    // pointers are still set, and the players are released only after nothing in the fixture's
    // setup points at them as the local player.
    void TearDown() override {
        Get_CenterPrint()->Destroy();
        m_viewport.reset();
        tessel::ConnectInterfaces("CLIENT", nullptr, 0);
        // Must run before g_pGameEventManager is cleared below, because Shutdown takes the camera
        // off that manager's listener lists.
        camera().Shutdown();
        // The fixture does not own the camera, so mode, targets and offsets would otherwise carry
        // over into the next test.
        camera().Reset();
        C_BasePlayer::SetLocalPlayer(nullptr);
        // Players a test created beyond the fixture's own; releasing them here means such a test
        // needs no clean-up when an assertion ends it early.
        for (C_BaseEntity* e : m_entered) e->NetworkRelease();
        m_beta.NetworkRelease();
        m_alpha.NetworkRelease();
        m_viewer.NetworkRelease();
        m_world.NetworkRelease();
        g_pGameEventManager = nullptr;
        g_pModelInfo = nullptr;
        g_pEngineClient = nullptr;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }

    static C_QXTVCamera& camera() { return *Get_QXTVCamera(); }

    // Keys travel as strings, numbers included, so tests can also send out-of-range values and
    // leave keys out to reach the defaults.
    bool Fire(const char* name, const EventKeys& keys = {}) {
        return m_engine.gameEvents.FireFromServer(name, keys);
    }

    // One frame of the view renderer asking the camera.
    void Frame(Vector& origin, QAngle& angles, float& fov) {
        // Time moves before the view is computed, so after a frame that sets the angle time,
        // LastAngleTime equals the current realtime. Only realtime advances; curtime stays where
        // SetUp put it.
        m_engine.globals.realtime += kFrameTime;
        camera().ComputeView(origin, angles, fov);
    }
    // For tests that read the camera's own state and have no use for the view handed out.
    void Frame() {
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        Frame(origin, angles, fov);
    }

    // A closed room of 10-unit-thick walls whose inside reaches `half`
    // units from `centre` on every axis.
    void BuildRoom(const Vector& centre, float half) {
        // For half = 20 the outer reach o is 30. The wall at the low x side then spans x from -30
        // to -20 about the centre and the full -30 to 30 in y and z, so walls overlap at the edges
        // and leave no gap for a trace to slip through.
        const float t = 10.0f;
        const float o = half + t;
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-1.0f, 1.0f}) {
                Vector mins(centre.x - o, centre.y - o, centre.z - o);
                Vector maxs(centre.x + o, centre.y + o, centre.z + o);
                mins[axis] = side < 0 ? centre[axis] - o : centre[axis] + half;
                maxs[axis] = side < 0 ? centre[axis] - half : centre[axis] + o;
                // The ids are kept because the room has to go again in the middle of some tests,
                // to let the camera back away or to build a fresh room.
                m_room.push_back(m_engine.trace.AddWorldBox(mins, maxs, host::TraceWorld::kContentsSolid));
            }
        }
    }
    void RemoveRoom() {
        for (host::TraceWorld::BoxId id : m_room) m_engine.trace.RemoveBox(id);
        // Emptied so that a later BuildRoom starts a new list and no box is removed twice.
        m_room.clear();
    }

    IViewPortPanel* Panel(const char* name) { return m_viewport->FindPanelByName(name); }
    // The centre print's text while it is printed; empty once cleared or
    // run out.
    std::u16string Shown() const { return qmtest::CentrePrintShown(m_engine.globals.curtime); }

    // Declared first among the members, hence destroyed last: the global pointers set in SetUp aim
    // into it until TearDown clears them.
    host::FakeEngine m_engine;
    C_MultiplayRules m_rules;
    std::unique_ptr<qm::dialog::viewport> m_viewport;
    // Released through the entity list, which deletes them.
    C_BaseEntity& m_world = *new C_BaseEntity;
    C_BasePlayer& m_viewer = *new C_BasePlayer;
    C_BasePlayer& m_alpha = *new C_BasePlayer;
    C_BasePlayer& m_beta = *new C_BasePlayer;
    std::vector<C_BaseEntity*> m_entered;
    std::vector<host::TraceWorld::BoxId> m_room;
};

// ---------------------------------------------------------------------------
// Events

TEST_F(TVCameraTest, EventsChangeNothingUnlessTheClientIsASpectatorTVClient) {
    struct Case {
        const char* name;
        EventKeys keys;
    };
    // One event of each kind the camera listens to, with values chosen so that each leaves a
    // visible mark on the camera, the centre print or the spectator menu.
    const Case cases[] = {
        {"game_newmap", {{"mapname", "hive"}}},
        {"qxtv_cameraman", {{"index", "2"}}},
        {"qxtv_fixed", {{"posx", "10"}, {"posy", "20"}, {"posz", "30"}, {"theta", "5"}, {"fov", "70"}}},
        {"qxtv_chase", {{"target1", "2"}, {"target2", "3"}, {"distance", "50"}, {"inertia", "0"}}},
        {"qxtv_message", {{"text", "hello"}}},
    };
    // During demo playback a new map opens specmenu, the panel looked at below; outside it specgui
    // would open instead.
    m_engine.engineClient.SetPlayingDemo(true);
    for (const Case& c : cases) {
        for (bool tv : {false, true}) {
            // Camera, centre print and panel are all put back for each pass, so that what one
            // event left behind cannot pass for an effect of the next.
            camera().Reset();
            Get_CenterPrint()->Clear();
            Panel("specmenu")->ShowPanel(false);
            m_engine.engineClient.SetSpectatorTV(tv);
            const CameraState before = CameraState::Of(camera());
            ASSERT_TRUE(Fire(c.name, c.keys)) << c.name;
            // Three places are watched because no single one covers all events: the message, for
            // example, leaves its mark in the centre print rather than in the camera's fields.
            const bool changed =
                !(CameraState::Of(camera()) == before) || !Shown().empty() || Panel("specmenu")->IsVisible();
            // The same event does change something for a spectator-TV client,
            // so the test would see a change.
            EXPECT_EQ(changed, tv) << c.name << (tv ? " as a TV client" : " as a player");
        }
    }
}

TEST_F(TVCameraTest, ChaseEventSetsModeTargetsAndTheInertiaFromTenths) {
    struct Case {
        const char* what;
        int32_t director;
        EventKeys keys;
        int32_t mode;
        float inertia;
    };
    // Mode 4 is the chase view and 3 the in-eye view. Inertia arrives in tenths, so "50" gives 5.0
    // and "10" gives 1.0, while 0 gives 3.0, the same as leaving the key out.
    const Case cases[] = {
        {"inertia 0 falls back to 3", 1, {{"target1", "2"}, {"inertia", "0"}}, 4, 3.0f},
        {"no inertia: 30 tenths", 1, {{"target1", "2"}}, 4, 3.0f},
        {"inertia in tenths", 1, {{"target1", "2"}, {"inertia", "50"}}, 4, 5.0f},
        {"in-eye with the director", 1, {{"target1", "2"}, {"ineye", "1"}, {"inertia", "10"}}, 3, 1.0f},
        {"no in-eye without the director", 0, {{"target1", "2"}, {"ineye", "1"}}, 4, 3.0f},
    };
    for (const Case& c : cases) {
        // The in-eye key counts only while spec_autodirector is on; the last case sends the same
        // key with it off and gets mode 4.
        spec_autodirector.SetIntValue(c.director);
        camera().Reset();
        // Puts a camera man in place first, so that the index of 0 checked below shows the chase
        // event removing him and is not just the state after Reset.
        Fire("qxtv_cameraman", {{"index", "3"}});
        ASSERT_TRUE(Fire("qxtv_chase", c.keys));
        EXPECT_EQ(camera().GetMode(), c.mode) << c.what;
        EXPECT_EQ(camera().GetInertia(), c.inertia) << c.what;
        EXPECT_EQ(camera().CameraManIndex(), 0) << c.what;
        EXPECT_EQ(camera().PrimaryTargetIndex(), 2) << c.what;
        EXPECT_EQ(camera().PrimaryTarget(), &m_alpha) << c.what;
        EXPECT_EQ(camera().GetFOV(), 90.0f) << c.what;
    }
}

TEST_F(TVCameraTest, ChaseEventKeepsWhatItDoesNotNameAndRestartsTheFollowing) {
    Fire("qxtv_chase", {{"target1", "2"},
                        {"target2", "3"},
                        {"distance", "120"},
                        {"offset", "8"},
                        {"theta", "30"},
                        {"phi", "10"}});
    EXPECT_EQ(camera().SecondaryTargetIndex(), 3);
    EXPECT_EQ(camera().ChaseDistance(), 120.0f);
    EXPECT_EQ(camera().LastChaseDistance(), 120.0f) << "a new target starts at the wanted distance";
    EXPECT_EQ(camera().LastAngleTime(), -1.0f) << "and snaps its first angles";

    // A second chase of the same target names only the distance.
    Frame();
    // The height, theta and phi left out here keep their values from the first event. The second
    // target is different: leaving it out sets it to none.
    Fire("qxtv_chase", {{"target1", "2"}, {"distance", "60"}});
    EXPECT_EQ(camera().ChaseDistance(), 60.0f);
    EXPECT_EQ(camera().ChaseHeightOffset(), 8.0f);
    EXPECT_EQ(camera().ChaseTheta(), 30.0f);
    EXPECT_EQ(camera().ChasePhi(), 10.0f);
    EXPECT_EQ(camera().SecondaryTargetIndex(), 0) << "no second target named: none";
    // The frame in between replaced the -1 with a real time. Choosing the target anew would write
    // -1 again and make the view jump instead of turning on smoothly.
    EXPECT_NE(camera().LastAngleTime(), -1.0f) << "the same target is not chosen again";
}

TEST_F(TVCameraTest, NewMapResetsAndShowsTheSpectatorMenuOnlyDuringDemoPlayback) {
    struct Case {
        bool demo;
        const char* shown;
        const char* hidden;
        int32_t mode;
    };
    // Mode 5 is roaming and 2 the fixed camera: in a demo the viewer starts free to fly and gets
    // the menu, otherwise the fixed view and specgui.
    const Case cases[] = {{true, "specmenu", "specgui", 5}, {false, "specgui", "specmenu", 2}};
    for (const Case& c : cases) {
        // Both panels are hidden before each pass, since the first pass leaves specmenu open and
        // the second expects it closed.
        Panel("specmenu")->ShowPanel(false);
        Panel("specgui")->ShowPanel(false);
        m_engine.engineClient.SetPlayingDemo(c.demo);
        // Gives the camera a target and a distance of 50, so the 0 and the 96 checked after the
        // new map can only come from the reset.
        Fire("qxtv_chase", {{"target1", "2"}, {"distance", "50"}});
        ASSERT_TRUE(Fire("game_newmap", {{"mapname", "hive"}}));
        EXPECT_TRUE(Panel(c.shown)->IsVisible()) << c.shown;
        EXPECT_FALSE(Panel(c.hidden)->IsVisible()) << c.hidden;
        EXPECT_EQ(camera().GetMode(), c.mode);
        EXPECT_EQ(camera().PrimaryTargetIndex(), 0);
        EXPECT_EQ(camera().ChaseDistance(), 96.0f);
    }
}

TEST_F(TVCameraTest, CameraManEventShowsThatPlayersOwnViewAndMode) {
    m_alpha.m_iObserverMode = 4;
    m_alpha.m_hObserverTarget = m_beta.GetOwnHandle();
    ASSERT_TRUE(Fire("qxtv_cameraman", {{"index", "2"}}));
    // GetMode is the camera's own mode, which the event sets to roaming. CurrentMode and
    // PrimaryTarget go through the camera man while there is one, hence the 4 and beta below.
    EXPECT_EQ(camera().GetMode(), 5);
    EXPECT_EQ(camera().CameraMan(), &m_alpha);
    EXPECT_EQ(camera().CurrentMode(), 4) << "the camera man's mode";
    EXPECT_EQ(camera().PrimaryTarget(), &m_beta) << "the camera man's target";
    // The local player (the viewer) answers the camera's mode and target.
    EXPECT_EQ(m_viewer.CurrentObserverMode(), 4);
    // The viewer's own observer mode still holds the roaming value from SetUp, so mode 4 and this
    // target can only have come from the camera.
    EXPECT_EQ(m_viewer.CurrentObserverTarget(), &m_beta);
}

TEST_F(TVCameraTest, TheViewerItselfIsNeverTheCameraMan) {
    // The viewer asks the camera for its mode and target; as camera man the
    // camera would ask it back without end.
    ASSERT_TRUE(Fire("qxtv_chase", {{"target1", "2"}}));
    // Index 1 is the viewer's slot. The event is still acted on: the chase of alpha set up before
    // it gives way to roaming without a target, only no camera man is found.
    ASSERT_TRUE(Fire("qxtv_cameraman", {{"index", "1"}}));
    EXPECT_EQ(camera().CameraMan(), nullptr);
    EXPECT_EQ(camera().CurrentMode(), 5) << "the camera's own roaming";
    EXPECT_EQ(m_viewer.CurrentObserverMode(), 5);
    EXPECT_EQ(m_viewer.CurrentObserverTarget(), nullptr);
    // A place away from the origin, so the roaming view cannot match by both sides being zero.
    m_viewer.SetWorldPosition(Vector(7, 8, 9));
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    Frame(origin, angles, fov);
    EXPECT_EQ(origin, m_viewer.GetViewPoint()) << "the roaming view";
}

TEST_F(TVCameraTest, MessageIsShownAsTextWithCarriageReturnsAsLineFeeds) {
    // The percent signs would be read as conversions if the text ever went through a formatting
    // call; they have to come out unchanged, and \r becomes \n.
    ASSERT_TRUE(Fire("qxtv_message", {{"text", "round\rtwo %s%n%x"}}));
    EXPECT_EQ(Shown(), u"round\ntwo %s%n%x") << "never a format";

    // The shown text is bounded: 1023 characters and the terminator.
    ASSERT_TRUE(Fire("qxtv_message", {{"text", std::string(5000, 'w')}}));
    EXPECT_EQ(Shown(), std::u16string(C_QXTVCamera::kMessageChars - 1, u'w'));

    ASSERT_TRUE(Fire("qxtv_message"));
    EXPECT_EQ(Shown(), u"") << "no text: an empty message";
}

TEST_F(TVCameraTest, MessageTokensResolveThroughTextMessagesAndLocalisation) {
    // The carriage return sits in the translated text, not in the event, so the expected line feed
    // shows that the conversion runs after the lookup.
    m_engine.localize.AddToken("QX_RoundOver", u"Round\rover");
    // The message's text is itself a token, so "#QX_Intermission" takes two steps: first to
    // "#QX_RoundOver", then to the wide text "Round\rover".
    m_engine.textMessages.Add("QX_Intermission", "title", 0, "#QX_RoundOver");

    ASSERT_TRUE(Fire("qxtv_message", {{"text", "#QX_RoundOver"}}));
    EXPECT_EQ(Shown(), u"Round\nover") << "a localisation token shows its wide text";

    ASSERT_TRUE(Fire("qxtv_message", {{"text", "#QX_Intermission"}}));
    EXPECT_EQ(Shown(), u"Round\nover") << "an engine text message naming a token";

    ASSERT_TRUE(Fire("qxtv_message", {{"text", "#QX_Unknown"}}));
    EXPECT_EQ(Shown(), u"#QX_Unknown") << "an unknown token is shown as written";
}

TEST_F(TVCameraTest, IndexesOutsideTheEntityListFindNothing) {
    // The values lie on both sides of 4096, far above it and below zero; 1500 is an ordinary index
    // at which the fixture enters nothing, so a lookup has to cope with an empty slot too.
    const char* const indexes[] = {"4095", "4096", "30000", "-1", "-32768", "1500"};
    for (const char* index : indexes) {
        for (const char* mode : {"0", "1"}) {  // chase, in-eye
            camera().Reset();
            ASSERT_TRUE(Fire("qxtv_chase", {{"target1", index}, {"target2", index}, {"ineye", mode}}));
            EXPECT_EQ(camera().PrimaryTarget(), nullptr) << index;
            // Marker values: with no target to follow, the chase and in-eye views must leave the
            // caller's origin, angles and field of view as they were.
            Vector origin(1, 2, 3);
            QAngle angles(4, 5, 6);
            float fov = 7.0f;
            Frame(origin, angles, fov);
            EXPECT_EQ(origin, Vector(1, 2, 3)) << index << " mode " << mode;
            EXPECT_EQ(angles, QAngle(4, 5, 6)) << index;
            EXPECT_EQ(fov, 7.0f) << index;
        }

        ASSERT_TRUE(Fire("qxtv_fixed", {{"target", index}, {"posx", "1"}}));
        // With a target found, the first frame would snap the angles to it, so unchanged angles
        // show that the missing target was noticed.
        const QAngle before = camera().GetAngles();
        Frame();
        EXPECT_EQ(camera().GetAngles(), before) << "no target to turn to: " << index;

        // Naming no valid camera man still switches to roaming, so the frame below asks for the
        // local player's view instead of that of a missing entity.
        ASSERT_TRUE(Fire("qxtv_cameraman", {{"index", index}}));
        EXPECT_EQ(camera().CameraMan(), nullptr) << index;
        EXPECT_EQ(camera().CurrentMode(), 5) << "no camera man: the own mode";
        EXPECT_EQ(camera().PrimaryTarget(), nullptr) << index;
        Frame();  // the roaming view of the local player
    }
}

// ---------------------------------------------------------------------------
// Fixed camera

TEST_F(TVCameraTest, FixedCameraWithATargetSnapsOnItsFirstFrameThenTurnsWithInertia) {
    m_alpha.SetWorldPosition(Vector(0, 0, 0));
    // The target sets the view here, not theta and phi: from (100, 0, 20) to alpha's eye at (0, 0,
    // 20) the line runs along -x, which is pitch 0 and yaw 180.
    ASSERT_TRUE(Fire("qxtv_fixed", {{"posx", "100"},
                                    {"posy", "0"},
                                    {"posz", "20"},
                                    {"theta", "30"},
                                    {"phi", "40"},
                                    {"target", "2"},
                                    {"fov", "75"}}));
    EXPECT_EQ(camera().GetOrigin(), Vector(100, 0, 20));
    // -1 stands for no angles yet; the next frame then takes the goal at once instead of turning
    // towards it.
    EXPECT_EQ(camera().LastAngleTime(), -1.0f);
    EXPECT_EQ(camera().GetFOV(), 90.0f) << "already fixed: the field of view stays";
    EXPECT_EQ(camera().GetInertia(), 3.0f);

    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    Frame(origin, angles, fov);
    EXPECT_EQ(origin, Vector(100, 0, 20));
    EXPECT_EQ(fov, 90.0f);
    // Looking level at the target's eye, back along -x.
    EXPECT_NEAR(camera().GetAngles().x, 0.0f, 1e-4f);
    EXPECT_NEAR(Angle_Normalize(camera().GetAngles().y), 180.0f, 1e-4f);
    EXPECT_EQ(camera().LastAngleTime(), m_engine.globals.realtime);
    const QAngle snapped = camera().GetAngles();

    // The target walks to +y: the goal turns to yaw 135, and the camera
    // covers 3 per second x 1/20 s = 15% of the turn in one frame.
    m_alpha.SetWorldPosition(Vector(0, 100, 0));
    // Frame adds kFrameTime itself, so this tops the step up to 0.05 s in all.
    m_engine.globals.realtime += 0.05f - kFrameTime;
    Frame(origin, angles, fov);
    EXPECT_EQ(angles, snapped) << "a frame shows the angles of the frame before";
    // The goal is 45 degrees away, from yaw 180 to 135, and 15% of that is 6.75, so the camera
    // stands at 173.25.
    EXPECT_NEAR(Angle_Normalize(camera().GetAngles().y), 180.0f - 0.15f * 45.0f, 0.01f);
    EXPECT_NEAR(camera().GetAngles().x, 0.0f, 1e-3f);

    // However long the pause, the camera ends on the goal, never past it.
    m_engine.globals.realtime += 100.0f;
    // The share of the turn would be 3 x 100 = 300 times the whole way; it is held at 1, which
    // lands on yaw 135.
    Frame();
    EXPECT_NEAR(Angle_Normalize(camera().GetAngles().y), 135.0f, 1e-3f);
}

TEST_F(TVCameraTest, FixedCameraWithoutATargetTakesTheEventsAnglesAndFieldOfView) {
    // Leaves the fixed mode first: the event's field of view is taken only when the mode changes,
    // which is why the test before this one kept 90.
    Fire("qxtv_chase", {{"target1", "2"}});
    ASSERT_TRUE(
        Fire("qxtv_fixed",
             {{"posx", "-5"}, {"posy", "6"}, {"posz", "7"}, {"theta", "30"}, {"phi", "200"}, {"fov", "75"}}));
    EXPECT_EQ(camera().GetMode(), 2);
    EXPECT_EQ(camera().GetFOV(), 75.0f) << "from another mode: the event's field of view";
    EXPECT_EQ(camera().PrimaryTargetIndex(), 0);
    // In this event theta is the pitch and phi the yaw; 200 - 360 = -160.
    EXPECT_EQ(camera().GetAngles(), QAngle(30.0f, -160.0f, 0.0f)) << "brought into -180..180";
    // Without a target the event's angles are final, so the time is stamped at once rather than
    // set to -1 for a snap.
    EXPECT_EQ(camera().LastAngleTime(), m_engine.globals.realtime);

    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    Frame(origin, angles, fov);
    EXPECT_EQ(origin, Vector(-5, 6, 7));
    EXPECT_EQ(angles, QAngle(30.0f, -160.0f, 0.0f));
    EXPECT_EQ(fov, 75.0f);
}

// ---------------------------------------------------------------------------
// Chase camera

TEST_F(TVCameraTest, ChaseCameraFollowsBehindTheTargetAtTheWantedDistance) {
    // Alpha looks along +y with yaw 90, so the camera belongs at y = -96, level with the eye at z
    // 20.
    m_alpha.SetWorldPosition(Vector(0, 0, 0));
    m_alpha.pl.v_angle = QAngle(10.0f, 90.0f, 0.0f);  // pitch is not followed
    ASSERT_TRUE(Fire("qxtv_chase", {{"target1", "2"}, {"distance", "96"}}));
    Vector origin;
    QAngle angles;
    float fov = 33.0f;
    Frame(origin, angles, fov);
    // Behind along -y, at eye height.
    EXPECT_NEAR(origin.x, 0.0f, 1e-3f);
    EXPECT_NEAR(origin.y, -96.0f, 1e-3f);
    EXPECT_NEAR(origin.z, kStandingEye, 1e-3f);
    EXPECT_EQ(angles, QAngle(0.0f, 90.0f, 0.0f));
    EXPECT_EQ(fov, 33.0f) << "the chase view writes no field of view";
    EXPECT_EQ(camera().GetOrigin(), origin);

    // A dead target: looked down on from 15 degrees, from its dead eye height.
    m_alpha.m_lifeState = 1;
    Frame(origin, angles, fov);
    EXPECT_EQ(angles, QAngle(15.0f, 90.0f, 0.0f));
    const float radians = 15.0f * 3.14159265f / 180.0f;
    // Worked through: 96 x sin 15 is about 24.85, added to the dead eye height of 14 gives 38.85,
    // and the camera moves in to y = -92.73.
    EXPECT_NEAR(origin.z, 14.0f + 96.0f * std::sin(radians), 1e-2f) << "above, looking down";
    EXPECT_NEAR(origin.y, -96.0f * std::cos(radians), 1e-2f);
}

TEST_F(TVCameraTest, ChaseCameraPressedAgainstAWallSwingsAtItsRatesUpToThePitchLimit) {
    struct Case {
        const char* what;
        const char* phi;
        float yawPerSecond;
    };
    // The director's phi picks the direction of the swing: 0 turns at +45 degrees per second and
    // 10 at -45. The pitch rises at 15 per second in both cases.
    const Case cases[] = {{"level director", "0", 45.0f}, {"director looking down", "10", -45.0f}};
    for (const Case& c : cases) {
        camera().Reset();
        m_alpha.SetWorldPosition(Vector(0, 0, 0));
        // The walls are 20 units from the eye while 96 are wanted, so the camera stays pressed for
        // the whole case and the swing goes on.
        BuildRoom(Vector(0, 0, kStandingEye), 20.0f);
        ASSERT_TRUE(Fire("qxtv_chase", {{"target1", "2"}, {"distance", "96"}, {"phi", c.phi}}));
        for (int frame = 1; frame <= 100; ++frame) Frame();
        EXPECT_LT(camera().LastChaseDistance(), 48.0f) << c.what;
        EXPECT_LE(Distance(camera().GetOrigin(), Vector(0, 0, kStandingEye)), 20.0f) << "inside the room";
        // 100 frames at 45/64 degrees make 70.3125 of yaw, and the pitch reaches 23.4375. Both
        // sums are exact in binary, so plain equality holds.
        EXPECT_EQ(camera().ChaseOffsets().y, 100 * c.yawPerSecond * kFrameTime) << c.what;
        EXPECT_EQ(camera().ChaseOffsets().x, 100 * 15.0f * kFrameTime) << c.what;

        // 45 degrees of pitch take three seconds; then the pitch stays.
        for (int frame = 101; frame <= 400; ++frame) Frame();
        EXPECT_EQ(camera().ChaseOffsets().x, 45.0f) << c.what;
        EXPECT_LE(std::fabs(camera().ChaseOffsets().y), 180.0f) << c.what;
        // Unchecked, 400 frames would add up to 281.25 degrees. The yaw gets to half a turn after
        // four seconds, frame 256, and at the end is still within one frame's step, about 0.7
        // degrees, of it.
        EXPECT_GE(std::fabs(camera().ChaseOffsets().y), 180.0f - 45.0f * kFrameTime) << c.what;
        RemoveRoom();
    }
}

TEST_F(TVCameraTest, ChaseCameraDoesNotSwingWithoutTheDirector) {
    spec_autodirector.SetIntValue(0);
    m_engine.engineClient.SetViewAngles(QAngle(0.0f, 45.0f, 0.0f));
    // The same room that makes the camera swing in the test above, so zero offsets here come from
    // the director being off and not from a lack of walls.
    BuildRoom(Vector(0, 0, kStandingEye), 20.0f);
    Fire("qxtv_chase", {{"target1", "2"}, {"distance", "96"}, {"theta", "90"}});
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    for (int frame = 0; frame < 50; ++frame) Frame(origin, angles, fov);
    EXPECT_EQ(camera().ChaseOffsets(), QAngle());
    EXPECT_EQ(angles, QAngle(0.0f, 45.0f, 0.0f)) << "the viewer's own angles, without the director's theta";
    RemoveRoom();
}

TEST_F(TVCameraTest, ChaseCameraBacksAwayFromAWallNoFasterThan32UnitsPerSecond) {
    m_alpha.SetWorldPosition(Vector(0, 0, 0));
    BuildRoom(Vector(0, 0, kStandingEye), 20.0f);
    Fire("qxtv_chase", {{"target1", "2"}, {"distance", "96"}});
    Frame();
    // How far the wall lets the camera go on its first frame; the backing away below is counted
    // from this value.
    const float pressed = camera().LastChaseDistance();
    ASSERT_LT(pressed, 20.0f);
    RemoveRoom();

    const Vector eye(0, 0, kStandingEye);
    float previous = pressed;
    int frames = 0;
    // The frame cap ends the loop, and fails the count below, should the distance ever stop
    // growing.
    while (camera().LastChaseDistance() < 95.99f && frames < 1000) {
        Frame();
        ++frames;
        const float now = camera().LastChaseDistance();
        // 32 units per second at 64 frames per second allow half a unit per frame, plus a little
        // for rounding.
        EXPECT_LE(now - previous, 32.0f * kFrameTime + 1e-4f) << "frame " << frames;
        EXPECT_NEAR(Distance(camera().GetOrigin(), eye), now, 1e-3f) << "frame " << frames;
        previous = now;
    }
    // Going at full rate on every frame is part of the check. From 18 units, for example, it would
    // take (96 - 18) / 0.5 = 156 frames.
    EXPECT_EQ(frames, static_cast<int>(std::ceil((96.0f - pressed) / (32.0f * kFrameTime))));
    Frame();
    EXPECT_NEAR(camera().LastChaseDistance(), 96.0f, 1e-3f) << "settles at the wanted distance";
}

TEST_F(TVCameraTest, ChaseCameraWithTwoTargetsLooksBetweenThemWithSmoothing) {
    m_alpha.SetWorldPosition(Vector(0, 0, 0));
    m_beta.SetWorldPosition(Vector(200, 0, 0));
    // Alpha is the target followed and beta gives the direction: the line from alpha to beta runs
    // along +x, so the camera stands 100 units the other way, at x = -100.
    ASSERT_TRUE(Fire("qxtv_chase", {{"target1", "2"}, {"target2", "3"}, {"distance", "100"}}));
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    Frame(origin, angles, fov);
    // Behind alpha, away from beta, looking at the point between them.
    EXPECT_NEAR(origin.x, -100.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-3f);
    EXPECT_NEAR(Angle_Normalize(angles.y), 0.0f, 1e-3f);

    // Beta dormant and living: the single-target chase behind alpha's own
    // view, smoothed from the angles it had.
    m_alpha.pl.v_angle = QAngle(0.0f, 90.0f, 0.0f);
    m_beta.SetDormantState(true);
    // Together with the time Frame adds this makes 0.1 s. Only the angles are smoothed: 3 x 0.1 =
    // 0.3 of the turn from 0 to 90 is 27 degrees, while the position jumps straight to its new
    // place.
    m_engine.globals.realtime += 0.1f - kFrameTime;
    Frame(origin, angles, fov);
    EXPECT_NEAR(origin.y, -100.0f, 1e-3f) << "placed straight away";
    EXPECT_NEAR(Angle_Normalize(angles.y), 0.3f * 90.0f, 0.05f) << "turned by 3/s x 0.1 s";
}

// ---------------------------------------------------------------------------
// In-eye, roaming and camera-man views

TEST_F(TVCameraTest, InEyeViewSeesThroughTheTargetsEyesAndFallsBackToChaseWhenDead) {
    m_alpha.SetWorldPosition(Vector(10, 20, 30));
    m_alpha.pl.v_angle = QAngle(5.0f, 60.0f, 0.0f);
    m_alpha.m_Local.m_iFOV = 70;
    ASSERT_TRUE(Fire("qxtv_chase", {{"target1", "2"}, {"ineye", "1"}}));
    ASSERT_EQ(camera().GetMode(), 3);

    struct Case {
        int32_t flags;
        float eye;
    };
    // Standing gives z 30 + 20 = 50 and ducking 30 + 15 = 45; the flag alone decides, as alpha
    // does not move between the two.
    for (const Case& c : {Case{0, kStandingEye}, Case{FL_DUCKING, kDuckEye}}) {
        m_alpha.m_fFlags = c.flags;
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        Frame(origin, angles, fov);
        EXPECT_EQ(origin, Vector(10, 20, 30 + c.eye));
        EXPECT_EQ(angles, QAngle(5.0f, 60.0f, 0.0f));
        EXPECT_EQ(fov, 70.0f);
    }

    m_alpha.m_lifeState = 1;
    Vector origin;
    QAngle angles;
    float fov = 1.0f;
    Frame(origin, angles, fov);
    // The yaw of 60 is still alpha's, but its own pitch of 5 gives way to the 15 degrees used for
    // a dead target.
    EXPECT_EQ(angles, QAngle(15.0f, 60.0f, 0.0f)) << "the chase view of a dead target";
    // Still the marker value: the chase view writes no field of view, unlike the in-eye view,
    // which gave 70 above.
    EXPECT_EQ(fov, 1.0f);
}

TEST_F(TVCameraTest, CameraManViewIsThatPlayersOwnComputedView) {
    m_alpha.SetWorldPosition(Vector(50, 0, 0));
    m_alpha.pl.v_angle = QAngle(0.0f, 30.0f, 0.0f);
    m_alpha.m_vecViewOffset = Vector(0, 0, 64);
    ASSERT_TRUE(Fire("qxtv_cameraman", {{"index", "2"}}));
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    Frame(origin, angles, fov);
    Vector expectedOrigin;
    QAngle expectedAngles;
    float expectedFov = 0.0f, zNear = 0.0f, zFar = 0.0f;
    // The expectation comes from the player's own ComputeView in the same state, so the test holds
    // however that view is put together. Note the order: the field of view comes last, after the
    // two clip distances.
    m_alpha.ComputeView(expectedOrigin, expectedAngles, zNear, zFar, expectedFov);
    EXPECT_EQ(origin, expectedOrigin);
    EXPECT_EQ(angles, expectedAngles);
    EXPECT_EQ(fov, expectedFov);
    EXPECT_NE(origin, camera().GetOrigin()) << "the camera's own state plays no part";
}

// ---------------------------------------------------------------------------
// Target selection

TEST_F(TVCameraTest, StepToNextPlayerSkipsObserversAndWraps) {
    // Slots 1-8: 1 the viewer (observing), 2 alpha, 3 beta, 5 gamma.
    C_BasePlayer& gamma = *new C_BasePlayer;
    ASSERT_TRUE(gamma.InitNetworked(5, 1));
    // Hands gamma to TearDown, which releases it through the entity list like the fixture's own
    // players.
    m_entered.push_back(&gamma);
    struct Case {
        const char* what;
        int32_t from;
        bool backwards;
        bool betaObserving;
        int32_t to;
    };
    // With 8 slots, going forward from 5 passes the empty 6, 7 and 8, wraps to the observing
    // viewer in 1 and stops at 2; going backwards from 2 passes 1, 8, 7 and 6 and stops at 5. From
    // 40 the walk starts at 1, so its first step also reaches 2.
    const Case cases[] = {
        {"forward to the next slot", 2, false, false, 3},
        {"forward over empty slots", 3, false, false, 5},
        {"forward wraps over the observing viewer", 5, false, false, 2},
        {"backwards wraps", 2, true, false, 5},
        {"an observer is skipped", 2, false, true, 5},
        {"outside the slots starts at 1", 40, false, false, 2},
    };
    for (const Case& c : cases) {
        // Set on each pass, since beta's mode would otherwise stay from the case before; Reset
        // touches only the camera.
        m_beta.m_iObserverMode = c.betaObserving ? 4 : 0;
        camera().Reset();
        camera().ChoosePrimaryTarget(c.from);
        camera().StepToNextPlayer(c.backwards);
        EXPECT_EQ(camera().PrimaryTargetIndex(), c.to) << c.what;
    }
}

TEST_F(TVCameraTest, StepToNextPlayerWithNobodyToWatch) {
    // The viewer has been observing since SetUp, so with these two nobody is left to watch.
    for (C_BasePlayer* p : {&m_alpha, &m_beta}) p->m_iObserverMode = 4;
    struct Case {
        int32_t from;
        int32_t to;
    };
    // A player slot stays, anything else becomes 1.
    for (const Case& c : {Case{3, 3}, Case{8, 8}, Case{0, 1}, Case{9, 1}, Case{-4, 1}}) {
        // With maxClients at 8, slot 8 is kept although no player is in it, whereas 0, 9 and -4
        // lie outside 1 to 8 and turn into 1.
        camera().Reset();
        camera().ChoosePrimaryTarget(c.from);
        camera().StepToNextPlayer(false);
        EXPECT_EQ(camera().PrimaryTargetIndex(), c.to) << c.from;
    }
    // Only alpha plays: either way leads back to it.
    m_alpha.m_iObserverMode = 0;
    // The walk has to include the slot it started from, or the only player in the game would not
    // be found again.
    camera().ChoosePrimaryTarget(2);
    camera().StepToNextPlayer(true);
    EXPECT_EQ(camera().PrimaryTargetIndex(), 2);

    // No slots at all: the walk still ends.
    m_engine.globals.maxClients = 0;
    camera().StepToNextPlayer(true);
    EXPECT_EQ(camera().PrimaryTargetIndex(), 1);
}

TEST_F(TVCameraTest, ChoosingATargetHandsTheViewToPrediction) {
    m_alpha.SetWorldPosition(Vector(0, 0, 0));
    m_alpha.pl.v_angle = QAngle(0.0f, 180.0f, 0.0f);
    m_beta.pl.v_angle = QAngle(0.0f, -90.0f, 0.0f);

    // Roaming: the local position and angles become the chase camera's.
    camera().SwitchMode(5);
    // Alpha looks along -x with yaw 180, so the chase camera stands at x = +96, the default
    // distance, and roaming goes on from there instead of jumping.
    camera().ChoosePrimaryTarget(2);
    Vector origin;
    prediction->ReadViewOrigin(origin);
    QAngle angles;
    prediction->ReadViewAngles(angles);
    EXPECT_NEAR(origin.x, 96.0f, 1e-3f);
    EXPECT_NEAR(origin.z, kStandingEye, 1e-3f);
    EXPECT_EQ(angles, QAngle(0.0f, 180.0f, 0.0f));

    // Chasing: only the new target's view angles.
    camera().SwitchMode(4);
    camera().ChoosePrimaryTarget(3);
    prediction->ReadViewAngles(angles);
    EXPECT_EQ(angles, QAngle(0.0f, -90.0f, 0.0f));
    Vector unchanged;
    prediction->ReadViewOrigin(unchanged);
    // The view origin is still the one written while roaming: in chase mode choosing a target
    // passes on the angles alone.
    EXPECT_EQ(unchanged, origin);
}

// ---------------------------------------------------------------------------
// Roaming from the viewer's commands

TEST_F(TVCameraTest, RoamingMovesWithTheCommandsNoFasterThanSpecSpeedTimesMaxSpeed) {
    m_engine.engineClient.SetPlayingDemo(true);
    const float top = 3.0f * 800.0f;  // "sv_specspeed" x "sv_maxspeed"
    struct Case {
        const char* what;
        float forward, side, up;
        int32_t buttons;
        Vector step;  // units per tick
    };
    // Moves are scaled by sv_specspeed: 200 x 3 = 600 units per second, or 9.375 per tick, and
    // half that while walking. The limit of 2400 applies to the length of the whole move, so the
    // diagonal case keeps its direction with about 1697 on each axis. Walking at 10000 still asks
    // for 15000 and is cut to the same limit.
    const Case cases[] = {
        {"forward", 200.0f, 0.0f, 0.0f, 0, Vector(600.0f * kFrameTime, 0, 0)},
        {"walking halves the factor", 200.0f, 0.0f, 0.0f, BTN_SPEED, Vector(300.0f * kFrameTime, 0, 0)},
        {"sideways is to the right", 0.0f, 100.0f, 0.0f, 0, Vector(0, -300.0f * kFrameTime, 0)},
        {"up", 0.0f, 0.0f, 100.0f, 0, Vector(0, 0, 300.0f * kFrameTime)},
        {"too fast: held at the top speed", 10000.0f, 0.0f, 0.0f, 0, Vector(top * kFrameTime, 0, 0)},
        {"too fast diagonally", 0.0f, -5000.0f, 5000.0f, 0,
         Vector(0, top * kFrameTime / std::sqrt(2.0f), top * kFrameTime / std::sqrt(2.0f))},
        {"walking does not lower the top speed", 10000.0f, 0.0f, 0.0f, BTN_SPEED,
         Vector(top * kFrameTime, 0, 0)},
    };
    for (const Case& c : cases) {
        // The roaming position lives in prediction, where the command handler reads it and writes
        // it back, so each case has to start from a known place.
        prediction->WriteViewOrigin(Vector(100, 100, 100));
        CUserCmd command;
        command.forward_move = c.forward;
        command.side_move = c.side;
        command.up_move = c.up;
        command.buttons = c.buttons;
        camera().OnUserCommand(&command);
        Vector origin;
        prediction->ReadViewOrigin(origin);
        EXPECT_NEAR(origin.x, 100.0f + c.step.x, 1e-3f) << c.what;
        EXPECT_NEAR(origin.y, 100.0f + c.step.y, 1e-3f) << c.what;
        EXPECT_NEAR(origin.z, 100.0f + c.step.z, 1e-3f) << c.what;
    }

    // Along the view: pitched 90 degrees down, forward is -z.
    prediction->WriteViewOrigin(Vector());
    CUserCmd down;
    // The command's own view angles steer the move; in the cases above they were left at zero,
    // which made forward +x.
    down.view_angles = QAngle(90.0f, 0.0f, 0.0f);
    down.forward_move = 100.0f;
    camera().OnUserCommand(&down);
    Vector origin;
    prediction->ReadViewOrigin(origin);
    EXPECT_NEAR(origin.z, -300.0f * kFrameTime, 1e-3f);
    EXPECT_NEAR(origin.x, 0.0f, 1e-3f);
}

TEST_F(TVCameraTest, RoamingNeedsBothDemoPlaybackAndASpectatorTVClient) {
    // The three combinations in which roaming must not happen. With both switched on, this command
    // would move the view by 400 x 3 / 64 = 18.75 units.
    for (const auto& [demo, tv] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
        m_engine.engineClient.SetPlayingDemo(demo);
        m_engine.engineClient.SetSpectatorTV(tv);
        prediction->WriteViewOrigin(Vector(1, 2, 3));
        CUserCmd command;
        command.forward_move = 400.0f;
        camera().OnUserCommand(&command);
        Vector origin;
        prediction->ReadViewOrigin(origin);
        EXPECT_EQ(origin, Vector(1, 2, 3)) << "demo " << demo << " tv " << tv;
    }
}

TEST_F(TVCameraTest, TheInputsFinishedCommandsRoamTheCamera) {
    m_engine.engineClient.SetPlayingDemo(true);
    m_engine.engineClient.SetViewAngles(QAngle(0.0f, 90.0f, 0.0f));
    prediction->WriteViewOrigin(Vector(0, 0, 0));
    IClientMode* savedMode = g_pClientMode;
    // Set aside so that no client mode takes part in building the commands; it is put back at the
    // end because TearDown does not restore it.
    g_pClientMode = nullptr;
    CInput in;
    in.Init();

    in.BuildUserCommand(1, kFrameTime, true);
    Vector origin;
    prediction->ReadViewOrigin(origin);
    EXPECT_EQ(origin, Vector()) << "no keys held, no move";

    in_forward.state |= 1;  // held
    in.BuildUserCommand(2, kFrameTime, true);
    // The key state is a global shared with other tests, so it is released as soon as the command
    // is built.
    in_forward.state = 0;
    const CUserCmd* command = in.FindUserCommand(2);
    ASSERT_NE(command, nullptr);
    ASSERT_GT(command->forward_move, 0.0f);
    prediction->ReadViewOrigin(origin);
    // Worked out from the move the input really produced, so the test does not depend on the key
    // speed settings; the 2400 is the same top speed as in the test of the limits above.
    const float speed = std::fmin(3.0f * command->forward_move, 2400.0f);
    EXPECT_NEAR(origin.y, speed * kFrameTime, 1e-3f) << "along the view, yaw 90";
    EXPECT_NEAR(origin.x, 0.0f, 1e-3f);

    in.Shutdown();
    g_pClientMode = savedMode;
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(TVCameraTest, ListensToTheFiveEventsOnceUntilShutdown) {
    const char* const events[] = {"game_newmap", "qxtv_cameraman", "qxtv_fixed", "qxtv_chase",
                                  "qxtv_message"};
    // The viewport's map overview hears the map start too.
    auto overviewListens = [](const char* name) { return std::strcmp(name, "game_newmap") == 0 ? 1 : 0; };
    // SetUp has already started the camera. Registering again must not add a second entry, or each
    // event would be handled twice.
    camera().Init();  // a second start-up
    for (const char* name : events)
        EXPECT_EQ(m_engine.gameEvents.ListenerCount(name), 1 + overviewListens(name)) << name;
    EXPECT_TRUE(camera().IsListening());

    // Only the camera's entries may go; the viewport's listener for the map start has to stay,
    // which the count below checks.
    camera().Shutdown();
    for (const char* name : events)
        EXPECT_EQ(m_engine.gameEvents.ListenerCount(name), overviewListens(name)) << name;
    EXPECT_FALSE(camera().IsListening());
    Fire("qxtv_message", {{"text", "after shutdown"}});
    EXPECT_EQ(Shown(), u"") << "no longer called";

    // Shutdown must leave the camera able to register again, once and not twice; TearDown then
    // shuts it down as in the other tests.
    camera().Init();  // the client starts again
    EXPECT_EQ(m_engine.gameEvents.ListenerCount("qxtv_chase"), 1);
}

}  // namespace
