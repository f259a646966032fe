// The movement command frame: preparing the command, the lagged frame time,
// the dead player, the yaw wrap, the velocity check, the dispatch and the
// periodic checks, over the host's trace world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/movehelper.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "support/testsupport.h"

namespace {

// Registers itself in the client entity list on construction, so it has a valid handle and a
// chosen index before a test body runs. The index matters: the periodic checks add it to the
// command number, and the stuck limiter looks it up in a table.
class MovePlayerEntity : public C_BasePlayer {
public:
    explicit MovePlayerEntity(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// Records what the walk step was handed, so the frame can be checked apart
// from the walking itself.
class FrameMovement : public CGameMovement {
public:
    // Replaces the real walk, so a frame of walking leaves origin and velocity as the steps around
    // it made them. Frame time and move are copied here because MovePlayer puts the frame time
    // back before it returns.
    void RunWalkMode() override {
        ++walks;
        walkFrameTime = g_pGlobals->frametime;
        walkMove = *m_pMove;
    }
    // Binds the move for this one call and unbinds it afterwards, since callers pass a local that
    // dies before the fixture's movement does.
    void Clamp(PlayerMoveState& move) {
        m_pMove = &move;
        ClampVelocity();
        m_pMove = nullptr;
    }
    // The answer depends on the player's index and current command. The player stays bound after
    // the call, as it does in StuckTurn.
    bool Due(C_BasePlayer* player, int32_t kind) {
        m_pPlayer = player;
        return IsCheckDue(kind);
    }
    bool StuckTurn(C_BasePlayer* player, float now) {
        m_pPlayer = player;
        return TakeStuckCheckTurn(now);
    }

    int walks = 0;
    // Starts at a value no frame here produces, so a test that expects a frame time fails if the
    // walk step was never reached.
    float walkFrameTime = -1.0f;
    PlayerMoveState walkMove;
};

class GameMovementTest : public ::testing::Test {
protected:
    // The floor's top is at z = 0 and the player starts one unit above it, clear of the solid. The
    // globals and the trace must be in place before any movement call, because the frame reads
    // both.
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineTrace = &m_engine.trace;
        m_engine.globals.frametime = 0.1f;
        // PeriodicChecksSpreadByEntityIndex relies on this tick length: its 26, 20 and 13 tick
        // intervals change with it.
        m_engine.globals.interval_per_tick = 0.015f;
        m_engine.globals.curtime = 10.0f;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        m_engine.trace.AddWorldBox(Vector(-512, -512, -16), Vector(512, 512, 0), CONTENTS_SOLID);
        m_player.m_iHealth = 100;
        m_player.SetMovementKind(MOVETYPE_WALK, 0);
        // The handle is already valid, because the player's constructor put it in the entity list.
        m_move.playerHandle = m_player.GetOwnHandle();
        m_move.origin = Vector(0, 0, 1);
    }
    // Runs before the fixture's members are destroyed, so the global pointers are cleared while
    // the engine they point to still exists.
    void TearDown() override {
        m_engine.trace.AttachEntityList(nullptr);
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }

    host::FakeEngine m_engine;
    C_MultiplayRules m_rules;
    MovePlayerEntity m_player{1};
    FrameMovement m_movement;
    PlayerMoveState m_move;
};

// The module's movement is the game's, and it runs the shared frame.
TEST_F(GameMovementTest, ModuleMovementIsTheGames) {
    ASSERT_NE(g_pGameMovement, nullptr);
    // The global is an interface pointer; the cast yields null unless the module's movement
    // derives from CGameMovement.
    auto* shared = dynamic_cast<CGameMovement*>(g_pGameMovement);
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->GetMovementClassName(), "movement");
    const GameRulesViewVectors* hulls = m_rules.GetHullTable();
    EXPECT_EQ(g_pGameMovement->GetHullMins(true), hulls->m_vDuckHullMin);
    EXPECT_EQ(g_pGameMovement->GetHullMaxs(false), hulls->m_vHullMax);
    EXPECT_EQ(g_pGameMovement->GetEyeOffset(true), hulls->m_vDuckView);
}

// A lag value of 0.5 turns the 0.1 s frame into 0.05 s. The timers count in milliseconds, so each
// running one loses 50: 1000 becomes 950, 510 becomes 460, and 30 would reach -20 but is held at
// 0.
TEST_F(GameMovementTest, LaggedMovementHalvesTimedStepsAndRestoresFrameTime) {
    m_player.m_flLaggedMovementValue = 0.5f;
    m_player.m_Local.m_flDucktime = 1000.0f;
    m_player.m_Local.m_flDuckJumpTime = 30.0f;  // runs out: clamps at 0
    m_player.m_Local.m_flJumpTime = 510.0f;
    m_player.m_flSwimSoundTime = 0.0f;  // not above 0: untouched
    m_movement.MovePlayer(&m_player, &m_move);

    EXPECT_FLOAT_EQ(m_movement.walkFrameTime, 0.05f);
    EXPECT_FLOAT_EQ(m_player.m_Local.m_flDucktime, 950.0f);
    EXPECT_FLOAT_EQ(m_player.m_Local.m_flDuckJumpTime, 0.0f);
    EXPECT_FLOAT_EQ(m_player.m_Local.m_flJumpTime, 460.0f);
    EXPECT_FLOAT_EQ(m_player.m_flSwimSoundTime, 0.0f);
    // The scaled time lasts only for the command; the shared global has to come back unscaled for
    // whoever reads it next.
    EXPECT_FLOAT_EQ(m_engine.globals.frametime, 0.1f);
}

// The cap works on the length of the move amounts and keeps their direction: (400, 300) has length
// 500, so a cap of 200 scales both by 0.4 to (160, 120). A client maximum of 0 sets no cap. Yaw
// wraps only above 180, so 190 becomes 190 - 360 = -170 while 180 itself stays.
TEST_F(GameMovementTest, PrepareCommandCases) {
    struct Case {
        const char* what;
        int32_t health;
        uint8_t moveType;
        int32_t flags;
        float clientMax;
        Vector amounts;
        QAngle angles;
        Vector expectAmounts;
        QAngle expectAngles;  // roll is 0 for each: no sideways speed
    };
    // Three distinct nonzero angles, so the dead case shows that the old angles are taken whole,
    // roll included, in place of the command's (1, 2, 3).
    const QAngle old(5, 6, 7);
    const Case cases[] = {
        {"client cap 200 crops",
         100,
         MOVETYPE_WALK,
         0,
         200,
         {400, 300, 0},
         {0, 10, 0},
         {160, 120, 0},
         {0, 10, 0}},
        {"under the cap stays",
         100,
         MOVETYPE_WALK,
         0,
         0,
         {400, 300, 0},
         {0, 10, 0},
         {400, 300, 0},
         {0, 10, 0}},
        {"noclip is not capped",
         100,
         MOVETYPE_NOCLIP,
         0,
         200,
         {400, 300, 0},
         {0, 10, 0},
         {400, 300, 0},
         {0, 10, 0}},
        {"dead: no moves, old angles", 0, MOVETYPE_WALK, 0, 0, {400, 300, 9}, {1, 2, 3}, {0, 0, 0}, old},
        {"frozen: no moves", 100, MOVETYPE_WALK, FL_FROZEN, 0, {100, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"on a train: no moves",
         100,
         MOVETYPE_WALK,
         FL_ONTRAIN,
         0,
         {100, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0}},
        {"yaw 190 wraps", 100, MOVETYPE_WALK, 0, 0, {0, 0, 0}, {0, 190, 0}, {0, 0, 0}, {0, -170, 0}},
        {"yaw 180 stays", 100, MOVETYPE_WALK, 0, 0, {0, 0, 0}, {0, 180, 0}, {0, 0, 0}, {0, 180, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player.m_iHealth = c.health;
        m_player.SetMovementKind(c.moveType, 0);
        m_player.m_fFlags = c.flags;
        // Set again for each case because the dead player's frame overwrites it with the dead view
        // height, which would otherwise leak into the next case.
        m_player.m_vecViewOffset = Vector(0, 0, 64);
        m_move.clientMaxSpeed = c.clientMax;
        m_move.forwardMove = c.amounts.x;
        m_move.sideMove = c.amounts.y;
        m_move.upMove = c.amounts.z;
        m_move.angles = c.angles;
        m_move.oldAngles = old;
        // Zero velocity keeps the sideways roll out of the expected angles and drops whatever
        // speed the previous case left behind.
        m_move.velocity = Vector();
        m_movement.MovePlayer(&m_player, &m_move);
        EXPECT_FLOAT_EQ(m_move.forwardMove, c.expectAmounts.x);
        EXPECT_FLOAT_EQ(m_move.sideMove, c.expectAmounts.y);
        EXPECT_FLOAT_EQ(m_move.upMove, c.expectAmounts.z);
        EXPECT_EQ(m_move.angles, c.expectAngles);
        const Vector expectOffset =
            c.health > 0 ? Vector(0, 0, 64) : m_rules.GetHullTable()->m_vDeadViewHeight;
        EXPECT_EQ(m_player.m_vecViewOffset, expectOffset);
    }
}

TEST_F(GameMovementTest, LivingPlayerSeesPunchAndRoll) {
    // Sideways speed beyond the roll speed gives the whole roll the record
    // asks for. The punch springs back: this frame moves only its velocity.
    m_player.m_Local.m_vecPunchAngle = QAngle(2, 0, 0);
    m_move.angles = QAngle(0, 0, 4);
    // At 400 the sideways speed is past the point where roll stops growing, so the full 4 degrees
    // come out.
    m_move.velocity = Vector(0, -400, 0);  // right of yaw 0 is -y
    m_movement.MovePlayer(&m_player, &m_move);
    EXPECT_FLOAT_EQ(m_move.angles.z, 4.0f);
    // The command's pitch was 0, so the 2 seen here is the punch angle added to the view.
    EXPECT_FLOAT_EQ(m_move.angles.x, 2.0f);
    // Spring 65 x 0.1 is held at 2.
    EXPECT_FLOAT_EQ(m_player.m_Local.m_vecPunchAngleVel.x, -4.0f);

    // The frame wrote its result into these angles, so the requested roll of 4 has to be put back
    // before the second run.
    m_move.angles = QAngle(0, 0, 4);
    m_move.velocity = Vector(0, 100, 0);
    // Clearing the punch and its velocity leaves roll as the only thing that can change the view.
    m_player.m_Local.m_vecPunchAngle = QAngle();
    m_player.m_Local.m_vecPunchAngleVel = QAngle();
    m_movement.MovePlayer(&m_player, &m_move);
    // Leftward motion flips the sign, and a speed of 100 earns only half of the 4 degrees asked
    // for.
    EXPECT_NEAR(m_move.angles.z, -2.0f, 0.01f);
}

// Velocity is held to 1500 either way on each axis, limits included. A NaN or infinite component
// becomes 0 instead of the limit and is reported as NaN, so -inf never counts as too low. Axes are
// handled X, Y, Z, and on one axis the origin's report comes before the speed limit's, as the last
// case shows.
TEST_F(GameMovementTest, ClampVelocityRepairsAndReports) {
    struct Case {
        const char* what;
        Vector velocity;
        Vector origin;
        Vector expectVelocity;
        Vector expectOrigin;
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"too high", {2000, 0, 0}, {1, 2, 3}, {1500, 0, 0}, {1, 2, 3}, "PM  Got a velocity too high on X\n"},
        {"too low", {0, 0, -1501}, {}, {0, 0, -1500}, {}, "PM  Got a velocity too low on Z\n"},
        {"at the limit", {1500, -1500, 0}, {}, {1500, -1500, 0}, {}, ""},
        {"NaN velocity", {0, nan, 0}, {}, {0, 0, 0}, {}, "PM  Got a NaN velocity Y\n"},
        {"infinite velocity", {-inf, 0, 0}, {}, {0, 0, 0}, {}, "PM  Got a NaN velocity X\n"},
        {"infinite origin", {}, {inf, 0, 5}, {}, {0, 0, 5}, "PM  Got a NaN origin on X\n"},
        {"axes in order",
         {0, 3000, nan},
         {0, nan, 0},
         {0, 1500, 0},
         {0, 0, 0},
         "PM  Got a NaN origin on Y\nPM  Got a velocity too high on Y\nPM  Got a NaN velocity Z\n"},
    };
    // Developer messages depend on this global level, so it is raised for the test and the old
    // value put back for the tests that follow.
    const int previous = Spew_GetDeveloperLevel();
    Spew_SetDeveloperLevel(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the text compared holds only that case's messages.
        qmtest::SpewCapture spew;
        PlayerMoveState move;
        move.velocity = c.velocity;
        move.origin = c.origin;
        m_movement.Clamp(move);
        EXPECT_EQ(move.velocity, c.expectVelocity);
        EXPECT_EQ(move.origin, c.expectOrigin);
        EXPECT_EQ(spew.Text(SpewType::DevMessage), c.message);
    }
    Spew_SetDeveloperLevel(previous);
}

// A move type the dispatch has no branch for ends in a developer message. Origin and velocity must
// come back exactly as given, so neither gravity nor friction may touch them on this path.
TEST_F(GameMovementTest, UnknownMoveTypeIsReportedAndMovesNothing) {
    const int previous = Spew_GetDeveloperLevel();
    Spew_SetDeveloperLevel(1);
    qmtest::SpewCapture spew;
    m_player.SetMovementKind(7, 0);
    m_move.origin = Vector(10, 20, 1);
    m_move.velocity = Vector(100, 0, 0);
    m_movement.MovePlayer(&m_player, &m_move);
    // Restored before the checks; the capture already holds the text.
    Spew_SetDeveloperLevel(previous);
    EXPECT_EQ(spew.Text(SpewType::DevMessage), "Bogus pmove player movetype 7 on (0) 0=cl 1=sv\n");
    EXPECT_EQ(m_move.origin, Vector(10, 20, 1));
    EXPECT_EQ(m_move.velocity, Vector(100, 0, 0));
    EXPECT_EQ(m_movement.walks, 0);
}

TEST_F(GameMovementTest, MoveTypeDispatch) {
    // Walk and isometric walk reach the walk step; a ladder player off any
    // ladder walks again, with collide 0; the other kinds never walk.
    const struct {
        uint8_t type;
        int walks;
        uint8_t typeAfter;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {4, 0, 4}, {5, 0, 5}, {8, 0, 8}, {9, 1, 2}, {10, 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        m_movement.walks = 0;
        // Collide 3 is a marker: it must survive every kind except 9, where falling back to
        // walking resets it to 0.
        m_player.SetMovementKind(c.type, 3);
        m_movement.MovePlayer(&m_player, &m_move);
        EXPECT_EQ(m_movement.walks, c.walks);
        EXPECT_EQ(m_player.m_MoveType, c.typeAfter);
        EXPECT_EQ(m_player.m_MoveCollide, c.type == 9 ? 0 : 3);
    }
}

// A check is due when command number plus entity index divides evenly by the interval, which
// spreads players over different ticks. Entity 5 has its stuck check (every 26) on commands 21,
// 47, 73 and its ground check (every 20) on 15, 35, 55.
TEST_F(GameMovementTest, PeriodicChecksSpreadByEntityIndex) {
    EXPECT_EQ(m_movement.GetCheckTickInterval(MOVE_CHECK_STUCK), 26);
    EXPECT_EQ(m_movement.GetCheckTickInterval(MOVE_CHECK_GROUND), 20);
    EXPECT_EQ(m_movement.GetCheckTickInterval(MOVE_CHECK_LADDER), 13);
    // An unknown kind gets interval 1, so it is due on every command.
    EXPECT_EQ(m_movement.GetCheckTickInterval(7), 1);

    MovePlayerEntity other(5);
    CUserCmd command;
    other.SetCurrentCommand(&command);
    // 200 commands cover seven full stuck cycles and ten ground cycles.
    for (int32_t number = 0; number < 200; ++number) {
        command.number = number;
        EXPECT_EQ(m_movement.Due(&other, MOVE_CHECK_STUCK), (number + 5) % 26 == 0) << number;
        EXPECT_EQ(m_movement.Due(&other, MOVE_CHECK_GROUND), (number + 5) % 20 == 0) << number;
    }
    // No command on the player counts as command 0.
    MovePlayerEntity twenty(20);
    // Command 0 plus index 20 divides by 20 but not by 26, so only the ground check is due.
    EXPECT_TRUE(m_movement.Due(&twenty, MOVE_CHECK_GROUND));
    EXPECT_FALSE(m_movement.Due(&twenty, MOVE_CHECK_STUCK));
    // The command is destroyed before the entity, being declared after it, so the pointer is
    // dropped first.
    other.SetCurrentCommand(nullptr);
}

// Ticks that are long, zero, negative or NaN must still give an interval of at least 1, because
// the due test takes a remainder by it and a remainder by 0 is undefined. Command 7 plus index 1
// is 8, which interval 1 divides.
TEST_F(GameMovementTest, LongTicksStillCheckEveryTick) {
    for (const float tick : {0.25f, 1.0f, 0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(tick);
        m_engine.globals.interval_per_tick = tick;
        for (int32_t kind = 0; kind < 3; ++kind) EXPECT_GE(m_movement.GetCheckTickInterval(kind), 1);
        CUserCmd command;
        command.number = 7;
        m_player.SetCurrentCommand(&command);
        EXPECT_TRUE(m_movement.Due(&m_player, MOVE_CHECK_STUCK));
        // Runs the whole frame as well, since it uses the same intervals along the way.
        m_movement.MovePlayer(&m_player, &m_move);
        m_player.SetCurrentCommand(nullptr);
    }
}

// A turn is refused 0.04 s after the last granted one and allowed after 0.06 s. The refusal at
// 10.04 does not restart the wait, or 10.06 would come only 0.02 s into it. Index 80 is the last
// the table holds.
TEST_F(GameMovementTest, StuckChecksAreRateLimitedWithinTheTable) {
    MovePlayerEntity last(80);
    EXPECT_TRUE(m_movement.StuckTurn(&last, 10.0f));
    EXPECT_FALSE(m_movement.StuckTurn(&last, 10.04f));
    EXPECT_TRUE(m_movement.StuckTurn(&last, 10.06f));
    // Past the table nothing is remembered, so nothing is limited.
    MovePlayerEntity beyond(81);
    MovePlayerEntity far(2000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m_movement.StuckTurn(&beyond, 10.0f));
        EXPECT_TRUE(m_movement.StuckTurn(&far, 10.0f));
    }
}

TEST_F(GameMovementTest, ContentsCacheAnswersNearbyPoints) {
    m_engine.trace.AddVolume(Vector(0, 0, 0), Vector(100, 100, 100), CONTENTS_WATER);
    struct Probe : CGameMovement {
        int32_t Ask(const Vector& p) { return GetContentsCached(p); }
        // Writes the marker for an empty cache, which forces the next question to go to the
        // engine.
        void Empty() { m_nCachedContents = kNoCachedContents; }
    } probe;
    probe.Empty();
    EXPECT_EQ(probe.Ask(Vector(50, 50, 99.5f)), CONTENTS_WATER);
    // Within one unit of the cached point its answer stands, even across
    // the surface; further away the engine is asked again.
    EXPECT_EQ(probe.Ask(Vector(50, 50, 100.4f)), CONTENTS_WATER);
    // Two units from the cached 99.5, so the engine answers afresh, and this point lies above the
    // water's top at 100.
    EXPECT_EQ(probe.Ask(Vector(50, 50, 101.5f)), 0);
    probe.Empty();
    // The same point that answered water from the cache is dry once the cache is emptied.
    EXPECT_EQ(probe.Ask(Vector(50, 50, 100.4f)), 0);
}

TEST_F(GameMovementTest, FindBlockingEntityNamesTheWorldSolid) {
    struct Probe : CGameMovement {
        EHandle Find(C_BasePlayer* player, PlayerMoveState* move, const Vector& at) {
            m_pPlayer = player;
            m_pMove = move;
            // Required by the call as an output; only the returned handle is of interest here.
            TraceResult trace;
            return FindBlockingEntity(at, COLLISION_GROUP_PLAYER_MOVEMENT, trace);
        }
    } probe;
    C_BaseEntity world;
    // The world has to be in the list at index 0 so that a hit on a world box can be named by a
    // handle.
    ClientEntityList().AddNetworkableEntity(&world, 0);
    // At z = -8 the hull's bottom lies inside the floor, which spans -16 to 0; at z = 1 it clears
    // the floor and the handle comes back invalid.
    EXPECT_EQ(probe.Find(&m_player, &m_move, Vector(0, 0, -8)), world.GetOwnHandle());
    EXPECT_FALSE(probe.Find(&m_player, &m_move, Vector(0, 0, 1)).IsValid());
}

}  // namespace
