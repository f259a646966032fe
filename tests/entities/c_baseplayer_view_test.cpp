// The player as a camera: observer targets and their TV branch, the chase,
// in-eye, death and roaming cameras over the host's trace world, the weapon
// and view model that stand for a watched player, the draw rules and the
// smoothing of prediction errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/ragdoll.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/prediction.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewrender.h"

// Checks the player's camera, weapon and draw logic by setting observer mode, target, clock and
// trace world on entities and comparing the answers with values worked out by hand. A fixture puts
// a fake engine behind the global interface pointers, enters a world and two players, and makes
// the first player the local one; the second usually stands in as the watched target or the
// killer. Many tests loop over a table of cases on one set of entities, so state that a camera
// call rewrites, such as the chase distance, is set again for each row. Console variables and the
// global pointers outlive a single test, which is why setup and teardown restore them.
extern ConVar cl_smooth;
extern ConVar cl_smoothtime;
extern ConVar spec_track;

namespace {

// At 48 units per second one such frame moves the chase camera 48 / 64 = 0.75 units, also exact,
// so distances can be compared with EXPECT_EQ.
constexpr float kFrameTime = 1.0f / 64.0f;  // exact in binary

// Comparing directions instead of angles avoids false failures where two different yaws, such as
// -90 and 270, mean the same facing.
Vector Forward(const QAngle& angles) {
    Vector forward;
    QAngle_ToForward(angles, forward);
    return forward;
}

// A tolerance of 0 demands equal components, and a NaN component fails at any tolerance. The label
// tells which table row failed, since the loops share one line number.
void ExpectNear(const Vector& a, const Vector& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A ragdoll that is only an origin.
class PointRagdoll : public IRagdoll {
public:
    // The camera tests need only GetOrigin; the other overrides exist because the interface
    // requires them, and they do nothing or return fixed values.
    void MarkSimulatedBones(int32_t, int32_t, int32_t, uint8_t*, Matrix3x4*) override {}
    Vector GetOrigin() override { return origin; }
    void GetBounds(Vector* mins, Vector* maxs) const override { *mins = *maxs = Vector(); }
    int32_t RagdollBoneCount() const override { return 1; }
    IPhysicsObject* ElementObject(int32_t) const override { return nullptr; }
    void DrawDebugWireframe() override {}
    void StepUpdate(float) override {}
    Vector origin;
};

// Lets a test hand the death camera any IRagdoll through the virtual getter, without building a
// physics ragdoll. The pointer is borrowed: this class never deletes it.
class RagdolledPlayer : public C_BasePlayer {
public:
    IRagdoll* GetRagdollObject() override { return ragdoll; }
    IRagdoll* ragdoll = nullptr;
};

// Gives each test a new fake engine and new entities, since gtest constructs the fixture again for
// every test. The entities are heap objects held by reference, so the fixture's destructor does
// not free them; TearDown has to release them.
class PlayerViewTest : public ::testing::Test {
protected:
    // The interface pointers and the clock are set before any entity is entered, so entity code
    // that runs during InitNetworked already finds them.
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineTrace = &m_engine.trace;
        g_pEngineClient = &m_engine.engineClient;
        g_pModelInfo = &m_engine.modelInfo;
        m_engine.globals.frametime = kFrameTime;
        m_engine.globals.interval_per_tick = kFrameTime;
        m_engine.globals.maxClients = 8;
        m_engine.globals.curtime = 10.0f;

        // The world takes index 0 and the players 1 and 2, all with serial 1, so entities added by
        // a test must use other indices. A failed ASSERT here leaves SetUp early.
        ASSERT_TRUE(m_world.InitNetworked(0, 1));
        ASSERT_TRUE(m_player.InitNetworked(1, 1));
        ASSERT_TRUE(m_other.InitNetworked(2, 1));
        C_BasePlayer::SetLocalPlayer(&m_player);
        // Both players get eyes 64 units above their origin; expected heights such as 7 + 64 = 71
        // rest on this.
        for (C_BasePlayer* p : {&m_player, &m_other}) p->m_vecViewOffset = Vector(0, 0, 64);
        m_engine.engineClient.SetViewAngles(QAngle(0, 0, 0));
        // These variables are shared by the whole process, and tests leave them changed: the
        // smoothing test alters cl_smooth and cl_predict, the roaming test sets spec_track to 7.
        // Without the reset, results would depend on test order.
        for (ConVar* var : {&cl_smooth, &cl_smoothtime, &spec_track, &cl_predict}) var->ResetToDefault();
        C_BasePlayer::SetInputThirdPersonQuery(nullptr);
    }
    // Entities go first and the engine pointers last, so that code run by a release can still
    // reach the engine. The third-person query is dropped too, because a test may have installed
    // its own.
    void TearDown() override {
        C_BasePlayer::SetInputThirdPersonQuery(nullptr);
        for (C_BaseEntity* e : m_entered) e->NetworkRelease();
        // Cleared before m_player is released, so the static local-player pointer does not outlive
        // the object.
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_other.NetworkRelease();
        m_player.NetworkRelease();
        m_world.NetworkRelease();
        g_pRenderView = nullptr;
        g_pModelInfo = nullptr;
        g_pEngineClient = nullptr;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }

    // Creates an entity at the given slot and records it for release in TearDown, so the returned
    // reference holds until then. The slot must not be one already in use. EXPECT is used because
    // ASSERT cannot return from a function with a non-void result.
    template <class T>
    T& Enter(int32_t index) {
        T* entity = new T;
        EXPECT_TRUE(entity->InitNetworked(index, 1));
        m_entered.push_back(entity);
        return *entity;
    }

    // Expected view heights are read from the rules' own table, so the tests check which height is
    // chosen and not its number.
    const GameRulesViewVectors& Vectors() { return *GameRules()->GetHullTable(); }

    // Sets the mode directly but passes the target through ChangeObserverTarget, which ignores an
    // unchanged handle. Calling it again with the same target therefore changes only the mode.
    void Watch(C_BaseEntity& target, int32_t mode) {
        m_player.m_iObserverMode = mode;
        m_player.ChangeObserverTarget(target.GetOwnHandle());
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    host::FakeEngine m_engine;
    C_MultiplayRules m_rules;
    // Released through the entity list, which deletes them.
    C_BaseEntity& m_world = *new C_BaseEntity;
    C_BasePlayer& m_player = *new C_BasePlayer;
    C_BasePlayer& m_other = *new C_BasePlayer;
    std::vector<C_BaseEntity*> m_entered;
};

// ---------------------------------------------------------------------------
// Observer modes and targets

TEST_F(PlayerViewTest, ObserverModeAndTargetFollowTheModeAndTheBroadcast) {
    struct Case {
        const char* what;
        bool local;
        bool broadcast;
        int32_t mode;
        int32_t expectedMode;
        bool expectTarget;
    };
    // Rows pair the stored mode with what the accessors report. With the same mode 4 and a
    // broadcast, the local player reports mode 2 and no target, while another player still reports
    // 4 and its target.
    const Case cases[] = {
        {"chase", true, false, 4, 4, true},
        {"in-eye", true, false, 3, 3, true},
        {"roaming hides the target", true, false, 5, 5, false},
        {"broadcast: the camera's reset state", true, true, 4, 2, false},
        {"broadcast does not touch other players", false, true, 4, 4, true},
        {"broadcast on another player in roaming", false, true, 5, 5, false},
    };
    // A player who is not the local one, needed to show that the broadcast rule applies only to
    // the local player.
    C_BasePlayer& third = Enter<C_BasePlayer>(3);
    for (const Case& c : cases) {
        C_BasePlayer& watcher = c.local ? m_player : third;
        m_engine.engineClient.SetSpectatorTV(c.broadcast);
        watcher.m_iObserverMode = c.mode;
        // Written straight into the field, so each row has the same stored target and a null
        // answer can come only from the accessor's filtering.
        watcher.m_hObserverTarget = m_other.GetOwnHandle();
        EXPECT_EQ(watcher.CurrentObserverMode(), c.expectedMode) << c.what;
        EXPECT_EQ(watcher.CurrentObserverTarget(), c.expectTarget ? &m_other : nullptr) << c.what;
    }
}

TEST_F(PlayerViewTest, OnlyANewTargetHandleIsStoredAndResetsTheLocalTonemapping) {
    // The fixture does not manage this global, so the test installs it here and clears it again
    // once the tonemapping checks are done.
    materials = &m_engine.materialSystem;
    // Counts the log lines that set the scale back to exactly 1, so the test can tell a reset from
    // any other scale change.
    auto resets = [this] {
        return std::count(m_engine.frameLog.begin(), m_engine.frameLog.end(),
                          "ToneMappingScale 1.00 1.00 1.00");
    };
    m_player.ChangeObserverTarget(m_other.GetOwnHandle());
    // Moves the scale away from 1 so that a later reset is visible in the value as well as in the
    // log. The baseline count is taken after this call.
    m_engine.materialSystem.SetToneMappingScaleLinear(Vector(3, 3, 3));
    const auto before = resets();
    m_player.ChangeObserverTarget(m_other.GetOwnHandle());
    EXPECT_EQ(resets(), before) << "unchanged handle";

    // Same slot, new serial: another entity.
    const EHandle reused(m_other.GetOwnHandle().GetEntryIndex(),
                         m_other.GetOwnHandle().GetSerialNumber() + 1);
    // No entity entered here has this serial, yet the handle is stored: the comparison is between
    // handles, not between the entities they resolve to.
    m_player.ChangeObserverTarget(reused);
    EXPECT_EQ(m_player.m_hObserverTarget, reused);
    EXPECT_EQ(resets(), before + 1);
    EXPECT_EQ(m_engine.materialSystem.ToneMappingScale().x, 1.0f);

    // Another player's target changes nothing on screen.
    m_other.ChangeObserverTarget(m_player.GetOwnHandle());
    EXPECT_EQ(m_other.m_hObserverTarget, m_player.GetOwnHandle());
    EXPECT_EQ(resets(), before + 1);
    materials = nullptr;

    // Gives ResetObserver something to clear: the mode is chase and the target is still the reused
    // handle.
    m_player.m_iObserverMode = C_BasePlayer::kObserverChase;
    m_player.ResetObserver();
    EXPECT_EQ(m_player.m_iObserverMode, 0);
    EXPECT_FALSE(m_player.m_hObserverTarget.IsValid());
}

// ---------------------------------------------------------------------------
// Cameras

TEST_F(PlayerViewTest, TheChaseCameraLooksAtTheTargetsEyeHeightByItsState) {
    struct Case {
        const char* what;
        bool ducking;
        bool dead;
    };
    const Case cases[] = {{"standing", false, false}, {"ducking", true, false}, {"dead", false, true}};
    m_other.SetWorldPosition(Vector(100, 0, 0));
    Watch(m_other, C_BasePlayer::kObserverChase);
    // The target's flags and life state are both written in every row, so nothing carries over
    // from the row before.
    for (const Case& c : cases) {
        m_other.m_fFlags = c.ducking ? FL_DUCKING : 0;
        m_other.m_lifeState = c.dead ? 2 : 0;
        // Starting from 0 gives the shortest distance, 16, so the camera stands at x = 100 - 16 =
        // 84 in every row.
        m_player.m_flObserverChaseDistance = 0.0f;
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        m_player.ComputeObserverView(origin, angles, fov);
        // Death is tested before ducking, and the chosen height is added to the target's origin;
        // the target's own 64-unit view offset plays no part.
        const Vector height =
            c.dead ? Vectors().m_vDeadViewHeight : (c.ducking ? Vectors().m_vDuckView : Vectors().m_vView);
        // Looking along +x from 16 units behind the target point.
        ExpectNear(origin, Vector(100, 0, 0) + height - Vector(16, 0, 0), 1e-3f, c.what);
        EXPECT_EQ(fov, 90.0f) << c.what;
    }
}

TEST_F(PlayerViewTest, TheChaseDistanceStaysWithinItsBoundsAndAWallCutsIt) {
    Watch(m_other, C_BasePlayer::kObserverChase);
    struct Case {
        float start;
        float frameTime;
        float expected;
    };
    // The distance grows by 48 units per second and is then held between 16 and 300: 16 + 48 / 64
    // = 16.75, while 299.9 + 48 * 1 = 347.9 is cut to 300. The NaN row matters because every
    // ordered comparison with NaN is false, so a careless clamp would let it through.
    const Case cases[] = {
        {0.0f, kFrameTime, 16.0f},    // closest
        {16.0f, kFrameTime, 16.75f},  // backs away at 48 units/s
        {299.9f, 1.0f, 300.0f},       // farthest
        {-50.0f, 0.0f, 16.0f},        // a bad value comes back into range
        {std::numeric_limits<float>::quiet_NaN(), kFrameTime, 16.0f},
    };
    for (const Case& c : cases) {
        // The frame time is set per row because it scales the growth; with 0 only the clamp acts,
        // which is how -50 becomes 16.
        m_engine.globals.frametime = c.frameTime;
        m_player.m_flObserverChaseDistance = c.start;
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        m_player.ComputeChaseView(origin, angles, fov);
        EXPECT_EQ(m_player.GetObserverChaseDistance(), c.expected) << c.start;
    }

    // A corridor along x with its end wall 90 units behind the target.
    m_engine.globals.frametime = kFrameTime;
    m_engine.trace.AddWorldBox(Vector(-100, -200, -100), Vector(-90, 200, 300), 0x1);
    // Asks for far more than the corridor allows: the wall's near face is at x = -90, and 90 - 6
    // leaves 84.
    m_player.m_flObserverChaseDistance = 250.0f;
    // Repeated to show a steady result. The cut distance is stored, so the next frame grows from
    // about 84 and is cut again; the camera must neither creep into the wall nor jump back.
    for (int32_t frame = 0; frame < 3; ++frame) {
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        m_player.ComputeChaseView(origin, angles, fov);
        const float distance = m_player.GetObserverChaseDistance();
        // The box's face stops 6 units (plus the trace's stop-short) off the wall.
        EXPECT_NEAR(distance, 84.0f, 0.1f) << frame;
        ExpectNear(origin, Vector(-distance, 0, Vectors().m_vView.z), 1e-3f, "camera at the hit");
    }
}

TEST_F(PlayerViewTest, WithoutATargetEveryCameraShowsTheOwnEyes) {
    m_player.SetWorldPosition(Vector(5, 6, 7));
    m_player.pl.v_angle = QAngle(10, 20, 0);
    // In-eye and chase are the two modes that depend on a target, and here both have an invalid
    // handle.
    for (int32_t mode : {3, 4}) {
        m_player.m_iObserverMode = mode;
        m_player.m_hObserverTarget = EHandle();
        Vector origin;
        QAngle angles;
        // A value no camera would produce, so the last check can tell an untouched field of view
        // from one that was written.
        float fov = -1.0f;
        m_player.ComputeObserverView(origin, angles, fov);
        // The chasing local player's eyes are where the main view stands.
        if (mode == 3) ExpectNear(origin, Vector(5, 6, 71), 0.0f, "eyes");
        EXPECT_EQ(angles, QAngle(10, 20, 0));
        EXPECT_EQ(fov, -1.0f) << "field of view untouched";
    }
}

TEST_F(PlayerViewTest, InEyeSeesThroughALivingTargetAndChasesADeadOne) {
    m_other.SetWorldPosition(Vector(100, 50, 0));
    m_other.pl.v_angle = QAngle(0, 90, 0);
    // The kick belongs to the watcher, not the target, and is added to the target's angles: (0,
    // 90, 0) + (2, 0, 0) = (2, 90, 0).
    m_player.m_Local.m_vecPunchAngle = QAngle(2, 0, 0);
    // Differs from the target's 64 on purpose, so the expected height of 60 proves whose offset is
    // used.
    m_player.m_vecViewOffset = Vector(0, 0, 60);
    Watch(m_other, C_BasePlayer::kObserverInEye);
    // Starts above zero so the check below shows that the in-eye view clears the distance. A later
    // chase then begins close to the target again.
    m_player.m_flObserverChaseDistance = 100.0f;

    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    m_player.ComputeObserverView(origin, angles, fov);
    ExpectNear(origin, Vector(100, 50, 60), 0.0f, "target's origin + own view offset");
    EXPECT_EQ(angles, QAngle(2, 90, 0));
    // The in-eye view also writes its angles back to the engine, so the client's own view angles
    // follow the target.
    EXPECT_EQ(m_engine.engineClient.ViewAngles(), angles);
    EXPECT_EQ(m_player.GetObserverChaseDistance(), 0.0f);

    // The mode stays in-eye; only the target's life state changes. The stored distance goes from 0
    // to the 16-unit minimum, which shows the chase path ran.
    m_other.m_lifeState = 2;
    m_engine.engineClient.SetViewAngles(QAngle(0, 0, 0));
    m_player.ComputeObserverView(origin, angles, fov);
    EXPECT_EQ(m_player.GetObserverChaseDistance(), 16.0f) << "a dead target is chased";
}

TEST_F(PlayerViewTest, TheDeathViewTurnsToTheKillerInThreeSecondsAndStays) {
    m_player.SetWorldPosition(Vector(0, 0, 0));
    m_player.pl.v_angle = QAngle(0, 0, 0);        // facing +x
    // Both players have the same eye height, so the line to the killer is level and the expected
    // facing has no z part.
    m_other.SetWorldPosition(Vector(0, 500, 0));  // killer's eyes straight along +y
    Watch(m_other, C_BasePlayer::kObserverDeathCam);
    m_player.m_flDeathTime = 10.0f;

    struct Step {
        float time;
        Vector facing;
    };
    // Halfway through a 90 degree turn the facing is at 45 degrees, where sine and cosine are both
    // the square root of one half, about 0.707.
    const float h = std::sqrt(0.5f);
    // Death is at 10.0 and the turn lasts three seconds, so 11.5 is half way and 13.0 is the end.
    // Times outside that span hold the nearer end of the turn.
    const Step steps[] = {
        {10.0f, Vector(1, 0, 0)}, {11.5f, Vector(h, h, 0)}, {13.0f, Vector(0, 1, 0)},
        {20.0f, Vector(0, 1, 0)}, {9.0f, Vector(1, 0, 0)},  // a clock before the death holds the start
    };
    for (const Step& step : steps) {
        m_engine.globals.curtime = step.time;
        // Reset per step so the camera is always 16 units back. At 13.0 it faces +y and so stands
        // at (0, -16, 64).
        m_player.m_flObserverChaseDistance = 0.0f;
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        m_player.ComputeObserverView(origin, angles, fov);
        ExpectNear(Forward(angles), step.facing, 1e-3f, "facing");
        // The camera sits chase-distance behind the eyes along that facing.
        ExpectNear(origin, Vector(0, 0, 64) - step.facing * 16.0f, 1e-2f, "camera");
    }

    // A wall right behind the eyes pulls the camera in, ignoring the body.
    m_engine.trace.AddWorldBox(Vector(-20, -100, 0), Vector(-10, 100, 200), 0x1);
    // Back at the moment of death the view faces +x again, so the camera backs toward -x and into
    // the wall.
    m_engine.globals.curtime = 10.0f;
    m_player.m_flObserverChaseDistance = 200.0f;
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    m_player.ComputeObserverView(origin, angles, fov);
    // The wall's near face is 10 units behind the eyes, and 10 - 6 = 4. The result is below the
    // usual 16-unit minimum, so the wall takes precedence over it.
    EXPECT_NEAR(m_player.GetObserverChaseDistance(), 4.0f, 0.1f);
    EXPECT_NEAR(origin.x, -4.0f, 0.1f);
}

TEST_F(PlayerViewTest, TheDeathViewStartsAboveTheRagdollAndTurnsFromThere) {
    RagdolledPlayer& dead = Enter<RagdolledPlayer>(3);
    dead.m_vecViewOffset = Vector(0, 0, 64);
    dead.SetWorldPosition(Vector(0, 0, 0));
    dead.pl.v_angle = QAngle(0, 0, 0);  // facing +x
    dead.m_iObserverMode = C_BasePlayer::kObserverDeathCam;
    dead.m_flDeathTime = 10.0f;
    PointRagdoll ragdoll;
    ragdoll.origin = Vector(300, 40, -20);
    const Vector aboveRagdoll = ragdoll.origin + Vectors().m_vDeadViewHeight;
    // If the rules' dead view height equalled the 64-unit eye offset, the test could not tell
    // which of the two was added to the ragdoll's origin.
    ASSERT_NE(Vectors().m_vDeadViewHeight, Vector(0, 0, 64));

    // The killer's eyes lie straight along +y from the point above the
    // ragdoll, not from the eyes the body left behind.
    m_other.SetWorldPosition(aboveRagdoll + Vector(0, 500, -64));
    struct Case {
        const char* what;
        bool ragdoll;
        bool killer;
        Vector camera;
    } cases[] = {
        {"eyes without a ragdoll", false, false, Vector(-16, 0, 64)},
        {"above the ragdoll", true, false, aboveRagdoll - Vector(16, 0, 0)},
        {"turned to the killer from above the ragdoll", true, true, aboveRagdoll - Vector(0, 16, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dead.ragdoll = c.ragdoll ? &ragdoll : nullptr;
        // A default handle removes the target, so the rows without a killer keep the starting
        // facing.
        dead.ChangeObserverTarget(c.killer ? m_other.GetOwnHandle() : EHandle());
        // With a killer the clock stands three seconds after the death, when the turn is complete;
        // otherwise it stands at the death itself.
        m_engine.globals.curtime = c.killer ? 13.0f : 10.0f;
        dead.m_flObserverChaseDistance = 0.0f;
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        dead.ComputeObserverView(origin, angles, fov);
        ExpectNear(origin, c.camera, 1e-2f, "camera");
    }
}

TEST_F(PlayerViewTest, ThePlayersRagdollObjectIsItsClientRagdoll) {
    EXPECT_EQ(m_player.GetRagdollObject(), nullptr);
    m_player.m_pRagdoll = new CRagdoll();
    // The cast makes both sides the same interface pointer, since converting to a base class may
    // change the address.
    EXPECT_EQ(m_player.GetRagdollObject(), static_cast<IRagdoll*>(m_player.m_pRagdoll));
    delete m_player.m_pRagdoll;
    // Cleared right after the delete, so the player's release in TearDown does not meet a dangling
    // pointer.
    m_player.m_pRagdoll = nullptr;
}

TEST_F(PlayerViewTest, RoamingWatchesItsTargetOrItselfAndTracksAnEntity) {
    m_player.SetWorldPosition(Vector(0, 0, 0));
    m_player.pl.v_angle = QAngle(0, 45, 0);
    m_player.m_iObserverMode = C_BasePlayer::kObserverRoaming;
    // Nonzero so that the check below can see roaming clear it.
    m_player.m_flObserverChaseDistance = 50.0f;
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    m_player.ComputeObserverView(origin, angles, fov);
    ExpectNear(origin, Vector(0, 0, 64), 0.0f, "own eyes");
    EXPECT_EQ(angles, QAngle(0, 45, 0));
    EXPECT_EQ(m_player.GetObserverChaseDistance(), 0.0f);

    // Fixed mode watches its target the same way.
    m_other.SetWorldPosition(Vector(10, 20, 0));
    m_other.pl.v_angle = QAngle(5, 6, 0);
    Watch(m_other, C_BasePlayer::kObserverFixed);
    m_player.ComputeObserverView(origin, angles, fov);
    ExpectNear(origin, Vector(10, 20, 64), 0.0f, "target's eyes");
    EXPECT_EQ(angles, QAngle(5, 6, 0));

    // Tracking aims 54 units above the entity's origin; an index with no
    // entity tracks nothing.
    C_BaseEntity& tracked = Enter<C_BaseEntity>(7);
    // The origin is (10, -80, 10), and 54 units up gives (10, -80, 64). Seen from the eyes at (10,
    // 20, 64) that is level and 100 units away along -y.
    tracked.SetWorldPosition(Vector(10, 20 - 100, 64 - 54));  // straight along -y from the eyes
    // Nothing was entered at index 99, so the target's angles must come through unchanged.
    spec_track.SetIntValue(99);
    m_player.ComputeObserverView(origin, angles, fov);
    EXPECT_EQ(angles, QAngle(5, 6, 0));
    spec_track.SetIntValue(7);
    m_player.ComputeObserverView(origin, angles, fov);
    ExpectNear(Forward(angles), Vector(0, -1, 0), 1e-5f, "toward the tracked entity");
    // Straight along -y can be written as yaw -90 or 270; the engine must be given the form within
    // -180 to 180.
    EXPECT_GE(angles.y, -180.0f);
    EXPECT_LE(angles.y, 180.0f);
    EXPECT_EQ(m_engine.engineClient.ViewAngles(), angles);
}

// ---------------------------------------------------------------------------
// Prediction-error smoothing

TEST_F(PlayerViewTest, TheSmoothingOffsetFadesOverTheSmoothTimeAndCanBeOff) {
    // Recorded at time 10.0, the start that each row's elapsed time counts from.
    m_player.RecordPredictionError(Vector(10, 0, -4));
    struct Case {
        const char* what;
        float elapsed;
        int32_t smooth;
        int32_t predict;
        bool demo;
        Vector expected;
    };
    // With the default smooth time of 0.1 seconds, 0.05 elapsed leaves half the error: (10, 0, -4)
    // becomes (5, 0, -2). A clock earlier than the error gives the full offset, not more than it.
    const Case cases[] = {
        {"at once", 0.0f, 1, 1, false, Vector(10, 0, -4)},
        {"half way", 0.05f, 1, 1, false, Vector(5, 0, -2)},
        {"done", 0.1f, 1, 1, false, Vector()},
        {"long after", 5.0f, 1, 1, false, Vector()},
        {"clock behind the error", -1.0f, 1, 1, false, Vector(10, 0, -4)},
        {"cl_smooth 0", 0.0f, 0, 1, false, Vector()},
        {"cl_predict 0", 0.0f, 1, 0, false, Vector()},
        {"demo playback", 0.0f, 1, 1, true, Vector()},
    };
    // One recorded error serves every row. The full offset returning after the faded rows shows
    // that reading it neither uses it up nor changes it.
    for (const Case& c : cases) {
        m_engine.globals.curtime = 10.0f + c.elapsed;
        cl_smooth.SetIntValue(c.smooth);
        cl_predict.SetIntValue(c.predict);
        m_engine.engineClient.SetPlayingDemo(c.demo);
        // Filled with junk so that the disabled rows prove a zero is written, not that the output
        // was left alone.
        Vector out(99, 99, 99);
        m_player.PredictionSmoothingOffset(out);
        ExpectNear(out, c.expected, 1e-4f, c.what);
    }
}

TEST_F(PlayerViewTest, ANewErrorAddsToWhatIsStillBeingSmoothed) {
    m_player.RecordPredictionError(Vector(10, 0, 0));
    m_engine.globals.curtime = 10.05f;
    // At 10.05 half of the first error is left, so 5 + 2 = 7 is stored and starts a new fade from
    // this moment.
    m_player.RecordPredictionError(Vector(2, 0, 0));
    Vector out;
    m_player.PredictionSmoothingOffset(out);
    EXPECT_NEAR(out.x, 7.0f, 1e-4f);

    // The roaming camera carries the offset too.
    m_player.SetWorldPosition(Vector(0, 0, 0));
    m_player.m_iObserverMode = C_BasePlayer::kObserverRoaming;
    Vector origin;
    QAngle angles;
    float fov = 0.0f;
    // The clock has not moved since the second error, so the camera at the world origin is shifted
    // by the whole 7 units.
    m_player.ComputeObserverView(origin, angles, fov);
    EXPECT_NEAR(origin.x, 7.0f, 1e-4f);
}

// ---------------------------------------------------------------------------
// Weapons, view models and drawing

TEST_F(PlayerViewTest, AWatchedPlayerLendsItsWeaponAndViewModelsWithoutLoops) {
    C_BaseCombatWeapon& mine = Enter<C_BaseCombatWeapon>(10);
    C_BaseCombatWeapon& theirs = Enter<C_BaseCombatWeapon>(11);
    C_BaseViewModel& myHands = Enter<C_BaseViewModel>(12);
    C_BaseViewModel& theirHands = Enter<C_BaseViewModel>(13);
    m_player.m_hActiveWeapon = mine.GetOwnHandle();
    m_other.m_hActiveWeapon = theirs.GetOwnHandle();
    // Slot 1 is used and slot 0 stays empty, so the test also shows that the index is passed on to
    // the watched player.
    m_player.m_hViewModel[1] = myHands.GetOwnHandle();
    m_other.m_hViewModel[1] = theirHands.GetOwnHandle();

    EXPECT_EQ(m_player.GetHeldWeapon(), &mine);
    EXPECT_EQ(m_player.GetHandViewModel(1), &myHands);

    Watch(m_other, C_BasePlayer::kObserverInEye);
    EXPECT_EQ(m_player.GetHeldWeapon(), &theirs);
    EXPECT_EQ(m_player.GetActiveWeaponForHud(), &mine) << "the HUD keeps the own weapon";
    EXPECT_EQ(m_player.GetHandViewModel(1), &theirHands);
    EXPECT_EQ(m_player.GetHandViewModel(0), nullptr) << "the target has no first view model";

    // Chasing lends nothing.
    m_player.m_iObserverMode = C_BasePlayer::kObserverChase;
    EXPECT_EQ(m_player.GetHeldWeapon(), &mine);
    EXPECT_EQ(m_player.GetHandViewModel(1), &myHands);

    // Watching itself, or two players watching each other, must not loop.
    Watch(m_player, C_BasePlayer::kObserverInEye);
    EXPECT_EQ(m_player.GetHeldWeapon(), &mine);
    EXPECT_EQ(m_player.GetHandViewModel(1), &myHands);
    Watch(m_other, C_BasePlayer::kObserverInEye);
    // Now each player watches the other. Each gets the other's own view model, so the lending goes
    // one step and does not follow the target's target back again.
    m_other.m_iObserverMode = C_BasePlayer::kObserverInEye;
    m_other.ChangeObserverTarget(m_player.GetOwnHandle());
    EXPECT_EQ(m_player.GetHandViewModel(1), &theirHands);
    EXPECT_EQ(m_other.GetHandViewModel(1), &myHands);
}

TEST_F(PlayerViewTest, TheRenderedWeaponAndTheBodyFollowTheCamera) {
    // Both players share one weapon and one view model; the checks ask only which of the two kinds
    // is chosen.
    C_BaseCombatWeapon& weapon = Enter<C_BaseCombatWeapon>(10);
    C_BaseViewModel& hands = Enter<C_BaseViewModel>(12);
    const model_t* model = m_engine.modelInfo.GetModel(
        m_engine.modelInfo.AddStudio("models/player.mdl", Vector(-16, -16, 0), Vector(16, 16, 72)));
    for (C_BasePlayer* p : {&m_player, &m_other}) {
        p->SetModelObject(model);
        p->m_hActiveWeapon = weapon.GetOwnHandle();
        p->m_hViewModel[0] = hands.GetOwnHandle();
    }

    // Static so that the lambda below can read it without a capture. The loop sets it before every
    // check.
    static bool s_thirdPerson = false;
    C_BasePlayer::SetInputThirdPersonQuery([] { return s_thirdPerson; });
    struct Case {
        const char* what;
        bool thirdPerson;
        int32_t mode;
        bool drawsSelf;
        bool drawsBody;
        bool handsRendered;
    };
    // Drawing the player and drawing its body are separate answers: under the death camera the
    // first is true and the second false. The hands stand for the weapon until the view turns
    // third person.
    const Case cases[] = {
        {"first person", false, 0, false, false, true},
        {"first person, death camera", false, 1, true, false, true},
        {"first person, chase", false, 4, false, false, true},
        {"third person", true, 0, true, true, false},
    };
    for (const Case& c : cases) {
        s_thirdPerson = c.thirdPerson;
        m_player.m_iObserverMode = c.mode;
        EXPECT_EQ(m_player.WantsToDraw(), c.drawsSelf) << c.what;
        EXPECT_EQ(m_player.DrawsLocalPlayerBody(), c.drawsBody) << c.what;
        EXPECT_EQ(m_player.GetRenderedWeapon(), c.handsRendered ? static_cast<C_BaseAnimating*>(&hands)
                                                                : static_cast<C_BaseAnimating*>(&weapon))
            << c.what;
        // Other players go by the entity's own rules whatever the camera.
        EXPECT_TRUE(m_other.WantsToDraw()) << c.what;
        EXPECT_EQ(m_other.GetRenderedWeapon(), static_cast<C_BaseAnimating*>(&weapon)) << c.what;
    }
    // Shows that the entity's own rules really decide for other players, since a hidden one
    // refuses to draw.
    m_other.SetEffectBits(EF_NODRAW);
    EXPECT_FALSE(m_other.WantsToDraw());
}

TEST_F(PlayerViewTest, ThePlayerWatchedInEyeIsNotDrawn) {
    // SetUp does not install this interface; TearDown clears it for every test.
    g_pRenderView = &m_engine.renderView;
    m_other.SetModelObject(
        m_engine.modelInfo.GetModel(m_engine.modelInfo.AddBrushSubmodel(Vector(-8, -8, 0), Vector(8, 8, 8))));
    m_other.m_bDrawReady = 1;
    struct Case {
        const char* what;
        int32_t mode;
        bool watchOther;
        int32_t drawn;
    };
    // Hiding needs both conditions, the in-eye mode and this very target. The first row keeps the
    // target but has mode 0, so the player is still drawn.
    const Case cases[] = {
        {"not observing", 0, true, 1},
        {"chasing it", 4, true, 1},
        {"in-eye on someone else", 3, false, 1},
        {"in-eye on it", 3, true, 0},
    };
    for (const Case& c : cases) {
        m_player.m_iObserverMode = c.mode;
        // The world entity plays the part of someone else, so the target is valid but is not the
        // player being drawn.
        m_player.ChangeObserverTarget(c.watchOther ? m_other.GetOwnHandle() : m_world.GetOwnHandle());
        EXPECT_EQ(m_other.DrawModel(1), c.drawn) << c.what;
    }
}

TEST_F(PlayerViewTest, TheLocalPlayerAlwaysInterpolatesOthersByTheEntityRule) {
    // The local player has no model here either, so its answer does not come from the entity rule
    // that refuses the other player below.
    EXPECT_TRUE(m_player.NeedsInterpolation());
    // No model, no leaf entry, no children: the entity rule says no.
    EXPECT_FALSE(m_other.NeedsInterpolation());
}

TEST_F(PlayerViewTest, TableQueriesAnswerFromTheirState) {
    m_player.SetWorldPosition(Vector(1, 2, 3));
    m_player.SetWorldRotation(QAngle(0, 90, 0));
    // Cancels the yaw: 90 - 90 = 0, so the aim must point along +x. Leaving out either angle would
    // point it along the y axis.
    m_player.m_Local.m_vecPunchAngle = QAngle(0, -90, 0);
    ExpectNear(m_player.GetAimVector(), Vector(1, 0, 0), 1e-6f, "absolute angles + punch");
    ExpectNear(m_player.GetShootOrigin(), Vector(1, 2, 67), 0.0f, "eye origin");
    // Only the observer mode changes between the two checks; no target is needed to count as an
    // observer.
    m_player.m_iObserverMode = C_BasePlayer::kObserverChase;
    EXPECT_FALSE(m_player.IsActiveParticipant());
    m_player.m_iObserverMode = 0;
    EXPECT_TRUE(m_player.IsActiveParticipant());
    m_player.m_Local.m_iFOV = 40;
    EXPECT_EQ(m_player.GetFieldOfView(), 40.0f);
    EXPECT_EQ(m_player.GetSolidMask(), 0x0201400Bu);
}

}  // namespace
