// Ducking, ladders, noclip, spectators, free flight and getting unstuck,
// through the host's trace world with the module's own movement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/kbutton.h"
#include "frame/movehelper.h"
#include "frame/sharedutil.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace {

// 25 ms a command: the duck timers step by exactly 25.
constexpr float kFrameTime = 0.025f;
// Allowed gap, 0.0625 units, for positions that end in contact with a surface. Results that come
// from plain arithmetic are compared more tightly.
constexpr float kContactSlack = 1.0f / 16.0f;

// Replaces the module's helper with one that counts touches and keeps printed lines for the tests
// to read. Sounds, effects and animation do nothing, and fall damage reports true.
class SpecialMoveHelper final : public IMoveHelper {
public:
    const char* GetEntityName(EHandle) override { return "crate"; }
    void ClearTouches() override { touches = 0; }
    bool RecordTouch(const TraceResult&, const Vector&) override {
        ++touches;
        return true;
    }
    void ApplyTouches() override {}
    // Formats into 256 bytes, cutting longer text, and puts the line number in front. The test
    // with the crate reads back "0:client stuck on object 2/crate".
    void PrintOnNotifyLine(int32_t line, const char* format, ...) override {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        printed.push_back(std::to_string(line) + ":" + text);
    }
    void PlayMoveSound(const Vector&, const char*) override {}
    void PlayMoveSample(const Vector&, int32_t, const char*, float, int32_t, int32_t, int32_t) override {}
    void PlayEventHook(int32_t) override {}
    bool ApplyFallDamage() override { return true; }
    void AnimatePlayer(int32_t) override {}
    IPhysicsSurfaceProps* GetSurfaceTable() override { return surfaces; }
    // Without a world set, the answer is false for any handle.
    bool IsWorldHandle(EHandle handle) override { return world && handle == world->GetOwnHandle(); }

    IPhysicsSurfaceProps* surfaces = nullptr;
    C_BaseEntity* world = nullptr;
    int32_t touches = 0;
    std::vector<std::string> printed;
};

// Reaches the single operations.
class SpecialMovement : public CGameMovement {
public:
    // Gives the movement its player and move state without running a command, so a test can call
    // one operation alone. The pointers aren't owned and must outlive the calls.
    void Bind(C_BasePlayer* player, PlayerMoveState* move) {
        m_pPlayer = player;
        m_pMove = move;
    }
    // Changes the angles and the basis vectors together, because an operation called directly has
    // no full command before it to derive the basis. Bind must come first, as the angles are
    // written through m_pMove.
    void SetView(const QAngle& angles) {
        m_pMove->viewAngles = angles;
        QAngle_ToBasis(angles, &m_vecForward, &m_vecRight, &m_vecUp);
    }
    // Makes the duck crop available again, as at the start of a new command.
    void ClearSpeedCrop() { m_bSpeedCropped = false; }
};

// Holds a small world with three entities (the world, the player and one other) and a movement
// bound to the player. Tests either call single operations or run whole commands through Run, and
// both work on the same m_player and m_move.
class SpecialMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The helper is a global that other tests use too, so TearDown puts this one back.
        m_savedHelper = g_pMoveHelper;
        g_pMoveHelper = &m_helper;
        m_helper.world = &m_world;
        g_pEngineTrace = &m_engine.trace;
        g_pGlobals = &m_engine.globals;
        m_engine.globals.frametime = kFrameTime;
        m_engine.globals.interval_per_tick = kFrameTime;
        m_engine.globals.maxClients = 8;
        m_engine.globals.curtime = 10.0f;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        // The entities must be in the list before anything asks for their handles, such as the
        // move state below. The indices matter as well: the stuck message names the other entity
        // as 2.
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_world), 0);
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_player), 1);
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_other), 2);
        m_world.index = 0;
        m_player.index = 1;
        m_other.index = 2;
        m_player.m_MoveType = MOVETYPE_WALK;
        m_player.m_iHealth = 100;
        m_player.m_Local.m_flStepSize = 18.0f;
        m_player.m_Local.m_bAllowAutoMovement = true;
        // The eye starts at standing height, the value the duck tests measure their blends
        // against.
        m_player.m_vecViewOffset = m_rules.GetHullTable()->m_vView;
        m_move.playerHandle = m_player.GetOwnHandle();
        m_movement.Bind(&m_player, &m_move);
        m_movement.SetView(QAngle(0, 0, 0));
        // Console variables outlive a test, so each starts from the defaults that the expected
        // numbers are worked out from.
        for (ConVar* var : {&sv_gravity, &sv_friction, &sv_maxspeed, &sv_noclipaccelerate, &sv_noclipspeed,
                            &sv_specaccelerate, &sv_specspeed, &sv_specnoclip, &sv_accelerate, &developer}) {
            var->ResetToDefault();
        }
    }
    void TearDown() override {
        // The entities are members of the fixture, so they leave the global list before they are
        // destroyed.
        for (C_BaseEntity* e : {static_cast<C_BaseEntity*>(&m_player), &m_world, &m_other}) {
            ClientEntityList().RemoveEntityByHandle(e->GetOwnHandle());
        }
        m_engine.trace.AttachEntityList(nullptr);
        g_pMoveHelper = m_savedHelper;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
        developer.ResetToDefault();
    }

    // World boxes, kept so a case can take its own away again.
    host::TraceWorld::BoxId AddSolid(const Vector& mins, const Vector& maxs, int32_t contents) {
        // The id is both kept for ClearSolids and returned, so a caller can give the box a
        // surface.
        const host::TraceWorld::BoxId id = m_engine.trace.AddWorldBox(mins, maxs, contents);
        m_solids.push_back(id);
        return id;
    }
    void ClearSolids() {
        // Takes away everything added through AddSolid, the floor included. A test that still
        // needs ground has to add it again.
        for (host::TraceWorld::BoxId id : m_solids) m_engine.trace.RemoveBox(id);
        m_solids.clear();
    }
    const GameRulesViewVectors& Hulls() { return *m_rules.GetHullTable(); }
    void AddFloor() { AddSolid(Vector(-1024, -1024, -64), Vector(1024, 1024, 0), CONTENTS_SOLID); }
    void StandOnWorld() { m_movement.SetStandingEntity(&m_world); }

    // Full commands with the given buttons, level view facing +x.
    void Run(int32_t commands, int32_t buttons, float forward = 0.0f) {
        // Inputs are written anew for each command, while origin, velocity and old buttons carry
        // over in m_move. Each command lasts 25 ms, but curtime stands still, so a test that
        // depends on the clock has to advance it.
        for (int32_t i = 0; i < commands; ++i) {
            m_move.viewAngles = QAngle(0, 0, 0);
            m_move.angles = m_move.viewAngles;
            m_move.buttons = buttons;
            m_move.forwardMove = forward;
            m_move.sideMove = 0.0f;
            m_move.upMove = 0.0f;
            m_movement.MovePlayer(&m_player, &m_move);
        }
        // Binds again so that single operations can follow a run of full commands.
        m_movement.Bind(&m_player, &m_move);
    }
    // The flag and the local state must agree. A duck still in progress doesn't count.
    bool FullyDucked() { return (m_player.m_fFlags & FL_DUCKING) && m_player.m_Local.m_bDucked; }
    float Eye() const { return m_player.m_vecViewOffset.z; }

    host::FakeEngine m_engine;
    C_MultiplayRules m_rules;
    SpecialMoveHelper m_helper;
    IMoveHelper* m_savedHelper = nullptr;
    C_BaseEntity m_world;
    C_BaseEntity m_other;
    C_BasePlayer m_player;
    PlayerMoveState m_move;
    SpecialMovement m_movement;
    std::vector<host::TraceWorld::BoxId> m_solids;
};

// Eases in and out between 0 and 1. It gives 0.5 at t = 0.5, and 1.6875 - 0.84375 = 0.84375 at t =
// 0.75.
float SplineOf(float t) { return 3 * t * t - 2 * t * t * t; }

// ---- Ducking ------------------------------------------------------------------

TEST_F(SpecialMoveTest, HoldingDuckBlendsTheEyeBySplineAndDucksFullyAfterFourTenths) {
    AddFloor();
    const float standing = Hulls().m_vView.z;
    const float ducked = Hulls().m_vDuckView.z;
    // With equal heights the blend checks below would pass without any blending.
    ASSERT_NE(standing, ducked);

    Run(1, BTN_DUCK);  // the press: the timer starts
    // The timer starts at 1000 and loses 25 a command, so the time spent ducking is 1000 less the
    // timer. Eight more commands leave 800, or 200 of 400 ms. Twelve leave 700, sixteen leave
    // exactly 600, and the seventeenth, at 575, is the first past the limit.
    EXPECT_EQ(m_player.m_Local.m_flDucktime, 1000.0f);
    EXPECT_TRUE(m_player.m_Local.m_bDucking);
    Run(8, BTN_DUCK);  // 0.2 s: half-way by the spline
    EXPECT_NEAR(Eye(), (standing + ducked) * 0.5f, 1e-4f);
    Run(4, BTN_DUCK);  // 0.3 s: spline(0.75) of the way
    EXPECT_NEAR(Eye(), standing + (ducked - standing) * SplineOf(0.75f), 1e-4f);
    EXPECT_FALSE(FullyDucked());
    Run(4, BTN_DUCK);  // exactly 0.4 s is not yet past it
    EXPECT_FALSE(FullyDucked());
    Run(1, BTN_DUCK);
    EXPECT_TRUE(FullyDucked());
    EXPECT_FALSE(m_player.m_Local.m_bDucking);
    EXPECT_EQ(m_player.m_vecViewOffset, Hulls().m_vDuckView);
    // The ducked hull's floor is the standing one's: the feet stayed down.
    EXPECT_NEAR(m_move.origin.z, 0.0f, kContactSlack);
}

TEST_F(SpecialMoveTest, ADuckReleasedHalfWayUnducksInTheMatchingShare) {
    AddFloor();
    Run(1, BTN_DUCK);
    Run(7, BTN_DUCK);
    // The release command counts the timer down to 800 (0.2 s ducking),
    // then turns it into 900: 0.1 s of the 0.2 s unduck already done.
    Run(1, 0);
    EXPECT_FLOAT_EQ(m_player.m_Local.m_flDucktime, 900.0f);
    // Half ducked and half unducked are the same height, since the spline gives 0.5 at the middle.
    // Turning round half-way therefore doesn't make the view jump.
    EXPECT_NEAR(Eye(), (Hulls().m_vView.z + Hulls().m_vDuckView.z) * 0.5f, 1e-4f);
    EXPECT_TRUE(m_player.m_Local.m_bDucking);
    // Four commands take the timer from 900 to 800, exactly 200 ms from its start at 1000. Only
    // the fifth, at 775, goes past the limit and ends the unduck.
    Run(4, 0);  // 0.2 s since the unduck's virtual start: not past it
    EXPECT_TRUE(m_player.m_Local.m_bDucking);
    Run(1, 0);
    EXPECT_FALSE(m_player.m_Local.m_bDucking);
    EXPECT_FALSE(m_player.m_Local.m_bDucked);
    EXPECT_EQ(m_player.m_fFlags & FL_DUCKING, 0);
    EXPECT_EQ(m_player.m_Local.m_flDucktime, 0.0f);
    EXPECT_EQ(m_player.m_vecViewOffset, Hulls().m_vView);
}

TEST_F(SpecialMoveTest, DuckingInTheAirCompletesAtOnceRaisingTheFeet) {
    // How much taller the standing hull is than the ducked one, which is also how far the feet
    // move in the air. At z 100 the 40-high standing hull reaches 140. Ducked, the feet are at 110
    // and the 30-high hull still ends at 140.
    const Vector sizeDifference =
        (Hulls().m_vHullMax - Hulls().m_vHullMin) - (Hulls().m_vDuckHullMax - Hulls().m_vDuckHullMin);
    ASSERT_EQ(sizeDifference, Vector(0, 0, 10));  // the default view vectors
    m_move.origin = Vector(0, 0, 100);
    m_move.buttons = BTN_DUCK;
    // Called alone, without a full command, so gravity doesn't move the origin and it can be
    // compared exactly.
    m_movement.UpdateDuck();
    EXPECT_TRUE(FullyDucked());
    EXPECT_EQ(m_move.origin, Vector(0, 0, 110));
    EXPECT_EQ(m_player.m_vecViewOffset, Hulls().m_vDuckView);

    // Letting go in the air stands up at once, the feet coming back down.
    m_move.oldButtons = BTN_DUCK;
    // Held in the old buttons and clear in the new ones, which reads as a release.
    m_move.buttons = 0;
    m_movement.UpdateDuck();
    EXPECT_FALSE(FullyDucked());
    EXPECT_EQ(m_move.origin, Vector(0, 0, 100));
}

TEST_F(SpecialMoveTest, UnderALowCeilingThePlayerStaysDuckedUntilThereIsRoom) {
    AddFloor();
    // Room for the ducked hull (30 high) and not for the standing one (40).
    AddSolid(Vector(-64, -64, 35), Vector(64, 64, 64), CONTENTS_SOLID);
    // Ducked under it, duck just let go.
    m_player.AddFlagBits(FL_DUCKING);
    m_player.m_Local.m_bDucked = true;
    m_player.m_vecViewOffset = Hulls().m_vDuckView;
    m_move.oldButtons = BTN_DUCK;

    // With no room to stand, the timer is back at 1000 after each command instead of running down
    // to 925, so no part of the unduck is counted while under the ceiling.
    Run(3, 0);
    EXPECT_TRUE(FullyDucked());
    EXPECT_EQ(m_player.m_Local.m_flDucktime, 1000.0f);
    EXPECT_EQ(Eye(), Hulls().m_vDuckView.z);

    // Out from under it the unduck runs its 0.2 s.
    m_move.origin.x = 200.0f;
    // Eight commands bring the timer from 1000 to 800, exactly 200 ms and not yet past it. The
    // ninth completes the unduck.
    Run(8, 0);
    EXPECT_TRUE(m_player.m_Local.m_bDucking);
    Run(1, 0);
    EXPECT_FALSE(FullyDucked());
    EXPECT_EQ(m_player.m_vecViewOffset, Hulls().m_vView);
}

TEST_F(SpecialMoveTest, TheDuckCropsGroundMovesToAThirdOncePerCommand) {
    AddFloor();
    m_player.AddFlagBits(FL_DUCKING);
    StandOnWorld();
    m_move.forwardMove = 300.0f;
    m_move.sideMove = -150.0f;
    m_move.upMove = 30.0f;
    m_movement.ApplyDuckSpeedCrop();
    // A second crop in the same command must change nothing. Without the guard, 300 would fall to
    // 100 and then to about 33.
    m_movement.ApplyDuckSpeedCrop();
    EXPECT_EQ(m_move.forwardMove, 300.0f * 0.33333334f);
    EXPECT_EQ(m_move.sideMove, -150.0f * 0.33333334f);
    EXPECT_EQ(m_move.upMove, 30.0f * 0.33333334f);

    // Not in the air.
    m_movement.ClearSpeedCrop();
    // The duck flag is still set, so only the missing ground can prevent the crop here. The crop
    // mark had to be cleared first, or it alone would have left the 300 untouched.
    m_movement.SetStandingEntity(nullptr);
    m_move.forwardMove = 300.0f;
    m_movement.ApplyDuckSpeedCrop();
    EXPECT_EQ(m_move.forwardMove, 300.0f);
}

TEST_F(SpecialMoveTest, ADuckJumpPutsTheFeetDownWhenTheGroundIsNear) {
    AddFloor();
    // Tucked up in a duck-jump, 20 units above the floor, duck let go.
    m_player.AddFlagBits(FL_DUCKING);
    m_player.m_Local.m_bDucked = true;
    m_player.m_Local.m_bInDuckJump = true;
    m_move.oldButtons = 0;
    m_move.buttons = 0;
    // Filled by the check. Its fraction tells how far down the ground was met, and the expected
    // values below are built from it.
    TraceResult probe;
    m_move.origin = Vector(0, 0, 60);
    EXPECT_FALSE(m_movement.HasRoomToUnduckJump(probe)) << "ground 60 below is out of reach";

    m_move.origin = Vector(0, 0, 20);
    ASSERT_TRUE(m_movement.HasRoomToUnduckJump(probe));
    const float fraction = probe.fraction;
    ASSERT_GT(fraction, 0.5f);
    ASSERT_LT(fraction, 0.6f);

    m_movement.UpdateDuck();
    EXPECT_FALSE(FullyDucked());
    EXPECT_FALSE(m_player.m_Local.m_bInDuckJump);
    // The feet drop by the fraction's share of the 10 units between the hulls, and the eye and the
    // timer take the rest. With a fraction of 0.55 the origin goes from 20 to 14.5, the eye sits
    // 4.5 below standing height, and the timer is 0.45 * 200 + 800 = 890.
    EXPECT_FLOAT_EQ(m_move.origin.z, 20.0f - 10.0f * fraction);
    EXPECT_FLOAT_EQ(Eye(), Hulls().m_vView.z - (10.0f - 10.0f * fraction));
    EXPECT_FLOAT_EQ(m_player.m_Local.m_flDuckJumpTime, (1.0f - fraction) * 200.0f + 800.0f);

    // The eye rises back to standing within 0.2 s of the timer.
    m_player.m_Local.m_flDuckJumpTime = 900.0f;
    m_movement.UpdateDuckJumpEye();
    // The eye is back at standing height when the timer reaches 800, so 900 leaves 100 of 200 ms,
    // half of the way by the spline.
    EXPECT_NEAR(Eye(), Hulls().m_vView.z + (Hulls().m_vDuckView.z - Hulls().m_vView.z) * 0.5f, 1e-4f);
    // Already past 800, so the eye goes to its standing height and the timer is cleared.
    m_player.m_Local.m_flDuckJumpTime = 790.0f;
    m_movement.UpdateDuckJumpEye();
    EXPECT_EQ(Eye(), Hulls().m_vView.z);
    EXPECT_EQ(m_player.m_Local.m_flDuckJumpTime, 0.0f);
}

TEST_F(SpecialMoveTest, ACrouchCaughtInASolidIsLiftedOutOrLeftWhereItWas) {
    struct Case {
        float slabTop;
        float expectedZ;
    };
    // A slab the ducked hull overlaps from z 5: lifted to stand on its top
    // when that is within 36 steps, otherwise put back.
    for (const Case& c : {Case{8.0f, 8.0f}, Case{30.0f, 30.0f}, Case{60.0f, 0.0f}}) {
        SCOPED_TRACE(c.slabTop);
        // Without this the slab of the previous case would still be in the way.
        ClearSolids();
        AddSolid(Vector(-64, -64, 5), Vector(64, 64, c.slabTop), CONTENTS_SOLID);
        m_player.m_Local.m_bDucked = true;
        m_move.origin = Vector(0, 0, 0);
        m_movement.FreeCrouchStuck(true);
        EXPECT_EQ(m_move.origin, Vector(0, 0, c.expectedZ));
    }
}

// ---- Ladders --------------------------------------------------------------------

class LadderTest : public SpecialMoveTest {
protected:
    void SetUp() override {
        // The base fixture comes first, since it connects the engine and the helper that the lines
        // below add to.
        SpecialMoveTest::SetUp();
        // Returns the index of the concrete surface. The cases reach the other surfaces by their
        // offset from it.
        m_concrete = m_engine.physicsSurfaceProps.AddMovementSurfaces();
        m_helper.surfaces = &m_engine.physicsSurfaceProps;
        AddFloor();
    }
    // A box whose face towards the player is at x = 64.
    host::TraceWorld::BoxId AddFacing(int32_t contents) {
        return AddSolid(Vector(64, -32, 0), Vector(80, 32, 256), contents);
    }
    void FaceIt() {
        // Leaves one unit between the front of the hull and the face at x 64.
        m_move.origin = Vector(64 - Hulls().m_vHullMax.x - 1, 0, 0);
        m_move.velocity = Vector(0, 0, 0);
        StandOnWorld();
    }
    int32_t m_concrete = 0;
};

TEST_F(LadderTest, TheLadderBitOrAClimbableSurfaceMakesALadderAPlainWallDoesNot) {
    struct Case {
        const char* name;
        int32_t contents;
        int32_t surfaceOffset;  // from "concrete"; -1: none
        bool ladder;
    };
    const Case cases[] = {
        {"ladder bit", CONTENTS_SOLID | CONTENTS_LADDER, -1, true},
        {"climbable surface", CONTENTS_SOLID, 3, true},
        {"ice wall", CONTENTS_SOLID, 1, false},
        {"plain wall", CONTENTS_SOLID, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSolids();
        // ClearSolids also removed the floor that SetUp added, and the plain wall cases need it to
        // stand on.
        AddFloor();
        const host::TraceWorld::BoxId box = AddFacing(c.contents);
        if (c.surfaceOffset >= 0) {
            m_engine.trace.SetSurface(box, static_cast<int16_t>(m_concrete + c.surfaceOffset));
        }
        // An earlier case may have left the player on a ladder, which would let a plain wall start
        // from the wrong state.
        m_player.SetMovementKind(MOVETYPE_WALK, 0);
        FaceIt();
        const float startZ = m_move.origin.z;
        Run(4, BTN_FORWARD, 200.0f);
        EXPECT_EQ(m_player.m_MoveType, c.ladder ? MOVETYPE_LADDER : MOVETYPE_WALK);
        if (c.ladder) {
            // The normal points out of the face, back towards the player.
            EXPECT_EQ(m_player.m_vecLadderNormal, Vector(-1, 0, 0));
            EXPECT_NEAR(m_move.velocity.z, 200.0f, 1e-3f);
            // Four commands of 25 ms at 200 units a second climb 20 units.
            EXPECT_NEAR(m_move.origin.z, startZ + 4 * 200.0f * kFrameTime, 1e-3f);
            EXPECT_EQ(m_player.m_flGravity, 0.0f);
        } else {
            EXPECT_NEAR(m_move.origin.z, startZ, kContactSlack);
        }
    }
}

TEST_F(LadderTest, OnTheLadderTheKeysClimbAndJumpPushesOff) {
    AddFacing(CONTENTS_SOLID | CONTENTS_LADDER);
    m_player.SetMovementKind(MOVETYPE_LADDER, 0);
    m_player.m_vecLadderNormal = Vector(-1, 0, 0);
    struct Case {
        const char* name;
        int32_t buttons;
        float z;           // where the player hangs: 0 at the foot
        Vector velocity;   // after the ladder move
        uint8_t moveType;  // after it
    };
    // The view faces +x, so the player's right is -y and sideways gives -200 there. At the foot,
    // backing up also moves away from the ladder along its normal. The jump replaces the climb
    // with 270 along the normal and returns the player to walking.
    const Case cases[] = {
        {"forward up the ladder climbs", BTN_FORWARD, 100, Vector(0, 0, 200), MOVETYPE_LADDER},
        {"back up the ladder descends", BTN_BACK, 100, Vector(0, 0, -200), MOVETYPE_LADDER},
        {"back at the foot steps away", BTN_BACK, 0, Vector(-200, 0, -200), MOVETYPE_LADDER},
        {"both cancel", BTN_FORWARD | BTN_BACK, 100, Vector(0, 0, 0), MOVETYPE_LADDER},
        {"sideways moves along it", BTN_MOVERIGHT, 100, Vector(0, -200, 0), MOVETYPE_LADDER},
        {"no keys hang still", 0, 100, Vector(0, 0, 0), MOVETYPE_LADDER},
        {"jump pushes off along the normal", BTN_JUMP | BTN_FORWARD, 100, Vector(-270, 0, 0), MOVETYPE_WALK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_player.SetMovementKind(MOVETYPE_LADDER, 0);
        m_player.m_vecLadderNormal = Vector(-1, 0, 0);
        m_move.origin = Vector(64 - Hulls().m_vHullMax.x - 1, 0, c.z);
        // Standing on the world is what makes this the foot of the ladder. Higher up the player
        // has no ground.
        if (c.z == 0.0f) {
            StandOnWorld();
        } else {
            m_movement.SetStandingEntity(nullptr);
        }
        // A leftover speed on all three axes, so the zeros expected below show that the ladder
        // move replaces the old velocity and doesn't add to it.
        m_move.velocity = Vector(5, 5, 5);
        m_move.buttons = c.buttons;
        // Both move amounts are zero, so the 200 units a second can only come from the buttons.
        m_move.forwardMove = 0.0f;
        m_move.sideMove = 0.0f;
        m_movement.SetView(QAngle(0, 0, 0));
        EXPECT_TRUE(m_movement.TryLadderMove());
        EXPECT_NEAR(m_move.velocity.x, c.velocity.x, 1e-3f);
        EXPECT_NEAR(m_move.velocity.y, c.velocity.y, 1e-3f);
        EXPECT_NEAR(m_move.velocity.z, c.velocity.z, 1e-3f);
        EXPECT_EQ(m_player.m_MoveType, c.moveType);
    }
}

TEST_F(LadderTest, NoclipNeverClimbsAndLeavingTheLadderWalksAgain) {
    AddFacing(CONTENTS_SOLID | CONTENTS_LADDER);
    FaceIt();
    m_player.SetMovementKind(MOVETYPE_NOCLIP, 0);
    m_move.forwardMove = 200.0f;
    // The player faces the ladder from one unit away with a forward wish, so it is the move type
    // that refuses the climb.
    EXPECT_FALSE(m_movement.TryLadderMove());

    // On the ladder, moved away from it: the frame drops back to walking.
    m_player.SetMovementKind(MOVETYPE_LADDER, 0);
    m_player.m_vecLadderNormal = Vector(-1, 0, 0);
    // Puts the ladder's face 164 units ahead, out of reach.
    m_move.origin.x = -100.0f;
    Run(1, 0);
    EXPECT_EQ(m_player.m_MoveType, MOVETYPE_WALK);
}

// ---- Noclip, spectators ------------------------------------------------------------

TEST_F(SpecialMoveTest, NoclipAcceleratesWithFrictionOrMovesByTheWishAlone) {
    m_player.SetMovementKind(MOVETYPE_NOCLIP, 0);
    m_move.forwardMove = 400.0f;
    // The figures worked out below hold only for these defaults.
    ASSERT_EQ(sv_noclipaccelerate.GetFloat(), 5.0f);
    ASSERT_EQ(sv_noclipspeed.GetFloat(), 5.0f);

    // Wish 400 × 5 = 2000 of a 4000 cap: accelerate 5 × 0.025 × 2000 =
    // 250, then friction takes max(250, 1000) × 4 × 0.025 = 100.
    m_movement.RunNoclipMode(sv_noclipspeed.GetFloat(), sv_noclipaccelerate.GetFloat());
    EXPECT_NEAR(m_move.velocity.x, 150.0f, 1e-3f);
    EXPECT_NEAR(m_move.velocity.z, 0.0f, 1e-3f);
    EXPECT_NEAR(m_move.origin.x, 150.0f * kFrameTime, 1e-4f);

    // The speed button halves the wish: 1000, so 125 added, 100 dropped.
    m_move = PlayerMoveState();
    // Assigning a new state in place keeps the address the movement is bound to, but wipes the
    // handle, so it is set again.
    m_move.playerHandle = m_player.GetOwnHandle();
    m_move.forwardMove = 400.0f;
    m_move.buttons = BTN_SPEED;
    m_movement.RunNoclipMode(5.0f, 5.0f);
    EXPECT_NEAR(m_move.velocity.x, 25.0f, 1e-3f);

    // Without acceleration the wish is the move, and nothing is kept.
    m_move = PlayerMoveState();
    m_move.forwardMove = 400.0f;
    m_movement.SetView(QAngle(-90, 0, 0));  // looking straight up flies up
    // A negative acceleration selects the direct move. The wish of 2000 lasts one command of 0.025
    // s, so the player rises 50 units.
    m_movement.RunNoclipMode(5.0f, -1.0f);
    EXPECT_NEAR(m_move.origin.z, 2000.0f * kFrameTime, 1e-2f);
    EXPECT_NEAR(m_move.origin.x, 0.0f, 1e-2f);
    EXPECT_EQ(m_move.velocity, Vector(0, 0, 0));

    // A crawl below 1 unit/s stops without moving.
    m_move = PlayerMoveState();
    m_move.velocity = Vector(0.5f, 0, 0);
    // The speed of 0.5 is under the limit and there is no wish, so the velocity is cleared before
    // it can shift the origin.
    m_movement.RunNoclipMode(5.0f, 5.0f);
    EXPECT_EQ(m_move.velocity, Vector(0, 0, 0));
    EXPECT_EQ(m_move.origin, Vector(0, 0, 0));
}

TEST_F(SpecialMoveTest, ARoamingSpectatorFliesThroughAWallOnlyWithSpecNoclip) {
    // Half the width of the spectator's hull, needed to turn the wall's faces into origins.
    const float obsHalf = Hulls().m_vObsHullMax.x;
    struct Case {
        int32_t specNoclip;
        bool through;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.specNoclip);
        ClearSolids();
        AddSolid(Vector(64, -512, -512), Vector(66, 512, 512), CONTENTS_SOLID);
        sv_specnoclip.SetIntValue(c.specNoclip);
        m_player.m_iObserverMode = OBSERVER_ROAMING;
        m_player.SetMovementKind(MOVETYPE_OBSERVER, 0);
        // Back to the origin at rest. Otherwise the second case would start beyond the wall that
        // the first one flew through.
        m_move = PlayerMoveState();
        m_move.playerHandle = m_player.GetOwnHandle();
        // Eighty commands are two seconds of flight, enough to pass the wall or to settle against
        // it.
        Run(80, 0, 400.0f);
        if (c.through) {
            // Beyond the far face by more than half the hull, so no part of the spectator is still
            // in the wall.
            EXPECT_GT(m_move.origin.x, 66.0f + obsHalf);
        } else {
            // Stopped with the front of the hull at the near face, and the speed into the wall is
            // gone.
            EXPECT_NEAR(m_move.origin.x, 64.0f - obsHalf, kContactSlack);
            EXPECT_EQ(m_move.velocity.x, 0.0f);
        }
    }
    sv_specnoclip.ResetToDefault();
}

TEST_F(SpecialMoveTest, FollowingObserversTakeTheTargetsPlaceAndOthersStayPut) {
    m_other.SetWorldPosition(Vector(100, 200, 300));
    m_other.SetWorldRotation(QAngle(10, 20, 0));
    m_other.SetWorldVelocity(Vector(1, 2, 3));
    struct Case {
        int32_t mode;
        bool target;
        bool follows;
    };
    // Following needs both a following mode and a valid target. The third case has the mode
    // without a target, and the last two have a target without the mode.
    const Case cases[] = {
        {OBSERVER_IN_EYE, true, true},
        {OBSERVER_CHASE, true, true},
        {OBSERVER_IN_EYE, false, false},
        {2, true, false},
        {1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_player.m_iObserverMode = c.mode;
        m_player.m_hObserverTarget = c.target ? m_other.GetOwnHandle() : EHandle();
        // Values that differ from the target's, so both a copy and the lack of one can be seen.
        m_move.origin = Vector(-5, -5, -5);
        m_move.viewAngles = QAngle(0, 0, 0);
        m_move.velocity = Vector(0, 0, 0);
        m_movement.RunObserverMode();
        if (c.follows) {
            EXPECT_EQ(m_move.origin, Vector(100, 200, 300));
            EXPECT_EQ(m_move.viewAngles, QAngle(10, 20, 0));
            EXPECT_EQ(m_move.velocity, Vector(1, 2, 3));
        } else {
            EXPECT_EQ(m_move.origin, Vector(-5, -5, -5));
            EXPECT_EQ(m_move.velocity, Vector(0, 0, 0));
        }
    }
}

// ---- Free flight -----------------------------------------------------------------

TEST_F(SpecialMoveTest, ATossedBodyBouncesThenComesToRestOnTheFloor) {
    AddFloor();
    struct Case {
        uint8_t collide;
        bool bounces;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.collide);
        m_player.SetMovementKind(MOVETYPE_FLYGRAVITY, c.collide);
        // A bounce keeps 2 - friction of the speed into the floor.
        m_player.m_surfaceFriction = 0.5f;
        // The case before ended resting on the floor. With its ground kept, the body would not
        // start out falling.
        m_movement.SetStandingEntity(nullptr);
        m_move = PlayerMoveState();
        m_move.playerHandle = m_player.GetOwnHandle();
        m_move.origin = Vector(0, 0, 100);
        m_move.velocity = Vector(0, 0, -300);
        bool rose = false;
        for (int32_t i = 0; i < 400; ++i) {
            Run(1, 0);
            // Remembers any upward speed during the fall, because by the end both cases are at
            // rest and look alike.
            rose = rose || m_move.velocity.z > 0.0f;
        }
        EXPECT_EQ(rose, c.bounces);
        EXPECT_EQ(m_move.velocity, Vector(0, 0, 0));
        EXPECT_NEAR(m_move.origin.z, 0.0f, kContactSlack);
        EXPECT_EQ(m_player.m_hGroundEntity, m_world.GetOwnHandle());
        // At rest it stays put.
        const Vector rest = m_move.origin;
        Run(10, 0);
        // Compared exactly: a body that has come to rest must not creep or sink over further
        // commands.
        EXPECT_EQ(m_move.origin, rest);
    }
}

// ---- Getting unstuck ---------------------------------------------------------------

TEST_F(SpecialMoveTest, TheStuckNudgesComeInTheirOrderAndWrap) {
    // The list in the order of trial. Small single-axis nudges take indices 0 to 8 and small
    // corners 9 to 16. Large single-axis ones take 17 to 25, their combinations 26 to 52, and a
    // zero nudge is last at 53.
    std::vector<Vector> expected;
    for (float z : {-0.125f, 0.0f, 0.125f}) expected.emplace_back(0, 0, z);
    for (float y : {-0.125f, 0.0f, 0.125f}) expected.emplace_back(0, y, 0);
    for (float x : {-0.125f, 0.0f, 0.125f}) expected.emplace_back(x, 0, 0);
    for (float x : {-0.125f, 0.125f})
        for (float y : {-0.125f, 0.125f})
            for (float z : {-0.125f, 0.125f}) expected.emplace_back(x, y, z);
    for (float z : {0.0f, 1.0f, 6.0f}) expected.emplace_back(0, 0, z);
    for (float y : {-2.0f, 0.0f, 2.0f}) expected.emplace_back(0, y, 0);
    for (float x : {-2.0f, 0.0f, 2.0f}) expected.emplace_back(x, 0, 0);
    for (float z : {0.0f, 1.0f, 6.0f})
        for (float x : {-2.0f, 0.0f, 2.0f})
            for (float y : {-2.0f, 0.0f, 2.0f}) expected.emplace_back(x, y, z);
    expected.emplace_back(0, 0, 0);
    ASSERT_EQ(expected.size(), 54u);
    // A few fixed points, so the loops above cannot drift with the code.
    EXPECT_EQ(expected[9], Vector(-0.125f, -0.125f, -0.125f));
    EXPECT_EQ(expected[27], Vector(-2, 0, 0));
    EXPECT_EQ(expected[52], Vector(2, 2, 6));

    m_player.m_StuckLast = 0;
    // Three calls beyond the end show the wrap: calls 54, 55 and 56 return 0, 1 and 2. The
    // player's counter itself isn't wrapped and ends at 57.
    for (int32_t i = 0; i < 54 + 3; ++i) {
        Vector offset;
        EXPECT_EQ(m_movement.TakeStuckOffset(offset), i % 54);
        EXPECT_EQ(offset, expected[i % 54]) << i;
    }
    EXPECT_EQ(m_player.m_StuckLast, 57);
    m_movement.ResetStuckOffsets();
    EXPECT_EQ(m_player.m_StuckLast, 0);
}

TEST_F(SpecialMoveTest, APlayerStuckInTheWorldIsFreedByTheFirstNudgeThatClearsIt) {
    const float half = Hulls().m_vHullMax.x;
    struct Case {
        const char* name;
        Vector mins, maxs;  // the solid
        Vector origin;      // 0.1 inside it
        Vector nudge;       // the first that clears
    };
    const Case cases[] = {
        {"sunk in the floor", Vector(-512, -512, -64), Vector(512, 512, 0), Vector(0, 0, -0.1f),
         Vector(0, 0, 0.125f)},
        {"in a wall ahead", Vector(half, -512, -512), Vector(512, 512, 512), Vector(0.1f, 0, 0),
         Vector(-0.125f, 0, 0)},
        {"in a wall to the left", Vector(-512, half, -512), Vector(512, 512, 512), Vector(0, 0.1f, 0),
         Vector(0, -0.125f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSolids();
        AddSolid(c.mins, c.maxs, CONTENTS_SOLID);
        m_move.origin = c.origin;
        // A count left over from earlier must not decide where the search starts. From 7 on, the
        // first nudge to clear the floor would be a corner that also shifts the player sideways,
        // instead of the plain lift at index 2.
        m_player.m_StuckLast = 7;
        EXPECT_EQ(m_movement.ResolveStuck(), 0);
        // For the floor, -0.1 + 0.125 leaves the feet 0.025 above it. The nudges before it in the
        // list don't move the player up.
        EXPECT_EQ(m_move.origin, c.origin + c.nudge);
        EXPECT_EQ(m_player.m_StuckLast, 0);
        EXPECT_EQ(m_movement.ResolveStuck(), 0) << "free now";
    }

    // Deep inside no nudge helps: still stuck, where it was.
    ClearSolids();
    AddSolid(Vector(-512, -512, -512), Vector(512, 512, 512), CONTENTS_SOLID);
    m_move.origin = Vector(0, 0, 0);
    // After all the nudges have failed, the result is 1 and the origin is put back, so the failed
    // tries don't make the player drift.
    EXPECT_EQ(m_movement.ResolveStuck(), 1);
    EXPECT_EQ(m_move.origin, Vector(0, 0, 0));
}

TEST_F(SpecialMoveTest, AgainstAnEntityOneNudgePerTwentiethAndSmallNudgesAreNotApplied) {
    IHandleEntity* crate = static_cast<IClientUnknown*>(&m_other);
    // The player's feet 0.1 inside the crate's top: only the third nudge,
    // (0, 0, 0.125), clears it.
    m_engine.trace.AddEntityBox(crate, Vector(-64, -64, -64), Vector(64, 64, 0), CONTENTS_SOLID);
    m_move.origin = Vector(0, 0, -0.1f);
    m_player.m_StuckLast = 0;
    // The stuck message is expected with developer on. TearDown resets the variable.
    developer.SetIntValue(1);

    EXPECT_EQ(m_movement.ResolveStuck(), 1);  // nudge 0
    // Unlike the world case, one call tries a single nudge and the counter remembers the next one.
    // A touch on the crate is recorded as well.
    EXPECT_EQ(m_player.m_StuckLast, 1);
    EXPECT_EQ(m_helper.touches, 1);
    ASSERT_FALSE(m_helper.printed.empty());
    EXPECT_EQ(m_helper.printed.back(), "0:client stuck on object 2/crate");

    m_engine.globals.curtime += 0.04f;  // too soon: no attempt
    EXPECT_EQ(m_movement.ResolveStuck(), 1);
    EXPECT_EQ(m_player.m_StuckLast, 1);
    EXPECT_EQ(m_helper.touches, 1);

    // Now 0.06 s since the first attempt. The refused call at 0.04 s must not have restarted the
    // wait, or this one would come only 0.02 s after it and be refused too.
    m_engine.globals.curtime += 0.02f;
    EXPECT_EQ(m_movement.ResolveStuck(), 1);  // nudge 1
    m_engine.globals.curtime += 0.06f;
    EXPECT_EQ(m_movement.ResolveStuck(), 0);  // nudge 2 clears...
    EXPECT_EQ(m_move.origin, Vector(0, 0, -0.1f)) << "...but is not taken";
    EXPECT_EQ(m_player.m_StuckLast, 0);

    // From index 27 on a clearing nudge is taken: 35 is (-2, -2, 1).
    m_player.m_StuckLast = 35;
    m_engine.globals.curtime += 0.06f;
    EXPECT_EQ(m_movement.ResolveStuck(), 0);
    // The nudge (-2, -2, 1) is added to the origin, so z becomes -0.1 + 1 = 0.9.
    EXPECT_EQ(m_move.origin, Vector(-2, -2, 0.9f));
    EXPECT_EQ(m_player.m_StuckLast, 0);
    // The crate's box was added directly to the trace world and not through AddSolid, so
    // ClearSolids doesn't know about it.
    m_engine.trace.RemoveBoxesOf(crate);
}

TEST_F(SpecialMoveTest, TheFrameSkipsTheRestOfTheCommandWhileStuck) {
    AddSolid(Vector(-512, -512, -512), Vector(512, 512, 512), CONTENTS_SOLID);
    m_move.origin = Vector(0, 0, 0);
    m_move.velocity = Vector(0, 0, -100);
    // A command whose number makes the stuck check due (every 16 ticks).
    CUserCmd command;
    // The number is tied to the interval of the check. With another value the command might run
    // without looking for a stuck player.
    command.number = 239;
    m_player.SetCurrentCommand(&command);
    Run(1, 0, 400.0f);
    // The command is local to this test, so the player must not keep a pointer to it.
    m_player.SetCurrentCommand(nullptr);
    EXPECT_EQ(m_move.origin, Vector(0, 0, 0));
    // The downward speed is exactly as it was, so neither gravity nor the forward wish of 400 was
    // applied after the stuck check.
    EXPECT_EQ(m_move.velocity, Vector(0, 0, -100));
}

}  // namespace
