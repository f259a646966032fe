// The game's movement in the host's box world: hulls, speed factors, the
// acceleration cap, the clamp, walking, crouching, the observer, wall
// walking and its scenes, the wall jump and flight.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "entities/c_physicsprop.h"
#include "frame/kbutton.h"
#include "game/player/c_qm_team.h"
#include "game/player/gamemovetest.h"
#include "game/world/c_game_rules.h"
#include "game/world/structure.h"

namespace qmtest {
namespace {

using host::GameMoveWorld;
constexpr int32_t kStick = qm::movement::kButtonStick;
const Vector kUp(0.0f, 0.0f, 1.0f);

// The tolerance holds for each axis on its own, not for the distance between the two vectors, so a
// failure names the component that is off.
void ExpectNear(const Vector& got, const Vector& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

using MoveTest = GameMoveTest;

// ---------------------------------------------------------------------------
// Hulls and the interface

TEST_F(MoveTest, HullQueriesAnswerTheMovingOrLocalPlayersCaste) {
    EXPECT_STREQ(m_movement.GetMovementClassName(), "movement");
    // Outside a command and without a local game player: the shared hulls.
    const Vector shared = m_movement.CGameMovement::GetHullMaxs(false);
    // The qualified call above skips the override and gives the base class's answer. Comparing
    // against it keeps the shared size out of the test.
    EXPECT_EQ(m_movement.GetHullMaxs(false), shared);

    C_BasePlayer::SetLocalPlayer(m_player.get());
    // The worker's body is 80 wide and 32 high: 0.35 x 80 gives the half width of 28. Crouching
    // keeps the width and drops the height to 0.
    EXPECT_EQ(m_movement.GetHullMaxs(false), Vector(28, 28, 32));
    EXPECT_EQ(m_movement.GetHullMaxs(true), Vector(28, 28, 0));
    EXPECT_EQ(m_movement.GetHullMins(true), Vector(-28, -28, 0));
    ExpectNear(m_movement.GetEyeOffset(true), Vector(0, 23.8f, 9.6f), 1e-5f, "crouched eye");

    PlayerMoveState move;
    // Bind makes this player and move the subject of the "current" queries, which then read the
    // crouch flag and the observer mode. The move is a local, so Unbind has to come before it
    // leaves scope.
    m_movement.Bind(m_player.get(), &move);
    EXPECT_EQ(m_movement.GetCurrentHullMaxs(), Vector(28, 28, 32));
    m_player->m_Local.m_bDucked = true;
    EXPECT_EQ(m_movement.GetCurrentHullMaxs(), Vector(28, 28, 0));
    // The crouch flag is still set here, so this also shows that roaming outranks crouching: the
    // crouched mins would be (-28, -28, 0).
    m_player->m_iObserverMode = C_BasePlayer::kObserverRoaming;
    EXPECT_EQ(m_movement.GetCurrentHullMins(), Vector(-10, -10, -10));
    m_movement.Unbind();
}

TEST_F(MoveTest, TheModuleMovementIsTheGamesAndABrokenNormalCountsAsTheFloors) {
    // The global interface pointer must lead to the derived movement, not merely to a
    // CGameMovement, or the overrides tested here would not be the ones in use.
    ASSERT_NE(dynamic_cast<qm::movement*>(g_pGameMovement), nullptr);
    const float inf = std::numeric_limits<float>::infinity();
    Run(1);
    // Only y is broken, yet the whole normal must be replaced. An infinite component left in place
    // could spread through the projections into the origin, which is why the origin is checked
    // too.
    m_player->m_wall_normal = Vector(0.0f, inf, 0.0f);
    Run(1);
    EXPECT_EQ(m_player->m_wall_normal, kUp);
    EXPECT_TRUE(std::isfinite(m_move.origin.x) && std::isfinite(m_move.origin.z));
}

// ---------------------------------------------------------------------------
// Speed factors

TEST_F(MoveTest, SpeedFactorsByUpgradeCasteStatusEffectsAndLoad) {
    // Neither object is handed to the movement, but the factors depend on the mode in one and the
    // level in the other, so both must live until the last case has run.
    c_game_rules rules;
    c_qm_team team;
    team.m_iTeamNum = 2;
    dev_upgrade_count.SetIntValue(5);
    // The think is what carries the console variable into the team's level. Without it the level
    // would stay behind and the 1.25 in the rows below would not hold, hence the ASSERT that
    // follows.
    team.RunClientThink();
    ASSERT_EQ(team.get_upgrade_level(), 5);

    struct Case {
        const char* what;
        int32_t mode, classId, status, status2, carry, mass;
        float factor;
    };
    // The factors multiply. Status 9 gives zero even with both speed bits set. The mass counts
    // only with carry 2: kind 1 halves the speed, kinds 0 and 2 leave 0.7, and an unknown kind
    // changes nothing. The larva queen ends at 1.25 x 0.8 x 0.4 = 0.4.
    const Case cases[] = {
        {"worker, level 5, light barricade", 0, 1, 5, 0, 2, 1, 1.25f * 1.1f * 0.5f},
        {"game mode 1 ignores the level", 1, 1, 5, 0, 2, 1, 1.1f * 0.5f},
        {"class 0 is never scaled", 0, 0, 4, 0x4, 2, 1, 1.0f},
        {"immobile, whatever else", 0, 2, 9, 0x3, 0, 0, 0.0f},
        {"both speed bits", 0, 2, 5, 0x3, 0, 0, 1.25f * 3.0f},
        {"slowed", 0, 2, 5, 0x4, 0, 0, 1.25f * 0.1f},
        {"larva queen", 0, 7, 4, 0, 0, 0, 1.25f * 0.8f * 0.4f},
        {"burrowed, carrying an object", 0, 2, 6, 0, 1, 0, 1.25f * 0.2f * 0.85f},
        {"heavy barricade, kind 0", 0, 2, 5, 0, 2, 0, 1.25f * 0.7f},
        {"heavy barricade, kind 2", 0, 2, 5, 0, 2, 2, 1.25f * 0.7f},
        {"unknown barricade kind", 0, 2, 5, 0, 2, 3, 1.25f},
    };
    PlayerMoveState move;
    for (const Case& c : cases) {
        rules.m_game_mode = c.mode;
        StepPlayer& p = *m_player;
        p.m_current_class = c.classId;
        p.m_status = c.status;
        p.m_status2 = c.status2;
        p.m_carry = c.carry;
        p.m_barricade_mass = c.mass;
        // The factor is applied to the move in place, so both inputs are written afresh for each
        // row; otherwise the factors would pile up from row to row. The opposite signs show that
        // direction is kept.
        move.forwardMove = 200.0f;
        move.sideMove = -100.0f;
        m_movement.Bind(m_player.get(), &move);
        m_movement.apply_speed_factors();
        EXPECT_NEAR(move.forwardMove, 200.0f * c.factor, 1e-3f) << c.what;
        EXPECT_NEAR(move.sideMove, -100.0f * c.factor, 1e-3f) << c.what;
    }
    // The first case exactly as a designer reads it.
    rules.m_game_mode = 0;
    // The carry is not set again: the table's last row left it at 2, which the barricade factor
    // needs. The sum is 200 x 1.25 x 1.1 x 0.5 = 137.5.
    m_player->m_current_class = 1;
    m_player->m_status = 5;
    m_player->m_status2 = 0;
    m_player->m_barricade_mass = 1;
    move.forwardMove = 200.0f;
    m_movement.apply_speed_factors();
    EXPECT_FLOAT_EQ(move.forwardMove, 137.5f);

    // The level table, for a soldier with nothing else.
    m_player->m_current_class = 2;
    m_player->m_carry = 0;
    // Indexed by level: each level adds 0.05 up to level 5, and level 6 gets no more than 5 does.
    // The loop's bound must match the number of entries.
    const float byLevel[] = {1.0f, 1.05f, 1.1f, 1.15f, 1.2f, 1.25f, 1.25f};
    for (int32_t level = 0; level < 7; ++level) {
        dev_upgrade_count.SetIntValue(level == 0 ? 0 : level);
        team.RunClientThink();
        EXPECT_FLOAT_EQ(m_movement.speed_factor(), byLevel[level]) << level;
    }
    // The console variable outlives this test, so the level goes back to 0 for whatever runs next.
    dev_upgrade_count.SetIntValue(0);
    m_movement.Unbind();
}

// ---------------------------------------------------------------------------
// Acceleration, clamp, gravity

TEST_F(MoveTest, OneAccelerationStepAddsAtMostTheCapAndMeasuresTheWholeSpeed) {
    PlayerMoveState move;
    m_movement.Bind(m_player.get(), &move);
    // The huge acceleration takes the frame's share out of play, so only the cap limits the step:
    // 800 is wished for and 500 is added.
    m_movement.ApplyAcceleration(Vector(1, 0, 0), 800.0f, 100000.0f);
    EXPECT_EQ(move.velocity, Vector(500, 0, 0));

    // Sideways speed counts against the wish: only the rest is added.
    move.velocity = Vector(0, 300, 0);
    // The current speed is the length of the whole velocity, not its part along the wish. Here 400
    // - 300 leaves 100 to add; a projection onto x would have found 0 and added the full 400.
    m_movement.ApplyAcceleration(Vector(1, 0, 0), 400.0f, 100000.0f);
    EXPECT_EQ(move.velocity, Vector(100, 300, 0));
    move.velocity = Vector(0, 450, 0);
    // At 450 the player is already faster than the wish of 400, so nothing is added. Nothing is
    // taken away either: acceleration never brakes here.
    m_movement.ApplyAcceleration(Vector(1, 0, 0), 400.0f, 100000.0f);
    EXPECT_EQ(move.velocity, Vector(0, 450, 0));

    // A small step is the friction-scaled share of the frame.
    move.velocity = Vector();
    m_movement.ApplyAcceleration(Vector(0, 1, 0), 320.0f, 8.0f);
    EXPECT_FLOAT_EQ(move.velocity.y, 320.0f * 8.0f * kFrameTime);

    // The dead do not accelerate, unless they roam.
    move.velocity = Vector();
    m_player->pl.deadflag = true;
    m_movement.ApplyAcceleration(Vector(1, 0, 0), 400.0f, 8.0f);
    EXPECT_EQ(move.velocity, Vector());
    // The dead flag is still up, so the speed gained below comes from the observer mode alone.
    m_player->m_iObserverMode = C_BasePlayer::kObserverRoaming;
    m_movement.ApplyAcceleration(Vector(1, 0, 0), 400.0f, 8.0f);
    EXPECT_GT(move.velocity.x, 0.0f);
    m_movement.Unbind();
}

TEST_F(MoveTest, TheClampHoldsStandingPlayersToTheGroundCapAndRepairsNonFiniteValues) {
    PlayerMoveState move;
    m_movement.Bind(m_player.get(), &move);
    m_player->SetGroundEntity(&m_worldEntity);
    // The clamp works on each axis separately instead of scaling the vector. Both components end
    // at 500, so the direction of travel changes as well as the speed.
    move.velocity = Vector(600, -700, 0);
    m_movement.clamp_velocity();
    EXPECT_EQ(move.velocity, Vector(500, -500, 0));

    m_player->SetGroundEntity(nullptr);
    move.velocity = Vector(600, -700, 0);
    m_movement.clamp_velocity();
    EXPECT_EQ(move.velocity, Vector(600, -700, 0));
    // Without ground the limit is 1500 on each axis, the vertical one included, and -1600 keeps
    // its sign as -1500.
    move.velocity = Vector(2000, 0, -1600);
    m_movement.clamp_velocity();
    EXPECT_EQ(move.velocity, Vector(1500, 0, -1500));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Broken components become 0 one by one while the good ones stay. Infinity also ends at 0 and
    // not at the 1500 limit, so the repair has to happen before the clamp.
    move.velocity = Vector(nan, 5, std::numeric_limits<float>::infinity());
    move.origin = Vector(1, nan, 3);
    m_movement.clamp_velocity();
    EXPECT_EQ(move.velocity, Vector(0, 5, 0));
    EXPECT_EQ(move.origin, Vector(1, 0, 3));
    m_movement.Unbind();
}

TEST_F(MoveTest, GravityIsOneWholeStepAndAWalkRestoresTheSavedFactor) {
    PlayerMoveState move;
    m_movement.Bind(m_player.get(), &move);
    m_player->m_flGravity = 0.5f;
    m_player->m_vecBaseVelocity = Vector(0, 0, 64);
    // One call applies the full frame of gravity: half of 800 for the factor 0.5, plus the upward
    // base velocity of 64 over the same frame.
    m_movement.ApplyFullGravity();
    EXPECT_FLOAT_EQ(move.velocity.z, -0.5f * 800.0f * kFrameTime + 64.0f * kFrameTime);
    // The vertical base velocity is used up by the step. Left in place, it would be added again on
    // the next frame.
    EXPECT_EQ(m_player->m_vecBaseVelocity.z, 0.0f);
    m_player->m_flGravity = 0.0f;  // taken by a wall: counts as 1
    move.velocity = Vector();
    m_movement.ApplyFullGravity();
    EXPECT_FLOAT_EQ(move.velocity.z, -800.0f * kFrameTime);
    m_movement.m_saved_gravity = 0.75f;
    m_movement.restore_gravity();
    EXPECT_EQ(m_player->m_flGravity, 0.75f);
    m_movement.Unbind();
}

TEST_F(MoveTest, WalkingFollowsTheViewInThreeAxesAndReachesItsSpeed) {
    // Two idle frames let the player find the floor. Everything after this assumes the ground
    // entity is set, so the test stops here if it is not.
    Run(2);
    ASSERT_EQ(Ground(), &m_worldEntity);
    m_move.viewAngles = QAngle(0, 90, 0);
    Run(64, 200.0f);
    // A worker walks at 1.1 x the command.
    EXPECT_NEAR(Vector_Length2D(m_move.velocity), 220.0f, 1.0f);
    EXPECT_GT(m_move.origin.y, 100.0f);
    EXPECT_NEAR(m_move.origin.z, 0.0f, 0.1f);

    // Looking down, the wish points into the floor; the walk keeps its
    // height and the acceleration its slant.
    PlayerMoveState move;
    // A fresh move state lets MoveOnGround be called by itself, so its velocity can be read before
    // any other step of a command changes it.
    move.playerHandle = m_player->GetOwnHandle();
    move.origin = m_move.origin;
    // At a pitch of 45 degrees the forward vector has equal parts ahead and down, so the
    // velocity's x must equal its negated z. The origin still keeps its height.
    move.viewAngles = QAngle(45, 0, 0);
    move.forwardMove = 200.0f;
    move.maxSpeed = 800.0f;
    m_movement.Bind(m_player.get(), &move);
    m_movement.MoveOnGround();
    EXPECT_LT(move.velocity.z, 0.0f);
    EXPECT_NEAR(move.velocity.x, -move.velocity.z, 1e-3f);
    EXPECT_EQ(move.origin.z, m_move.origin.z);
    EXPECT_GT(move.origin.x, m_move.origin.x);
    // Almost still: stops dead, less the base velocity.
    move.forwardMove = 0.0f;
    move.velocity = Vector(0.5f, 0, 0);
    m_player->m_vecBaseVelocity = Vector(0, 0.25f, 0);
    m_movement.MoveOnGround();
    EXPECT_EQ(move.velocity, Vector(0, -0.25f, 0));
    m_movement.Unbind();
}

// ---------------------------------------------------------------------------
// Crouching

TEST_F(MoveTest, OnlyALivingPlayingTeamPlayerCrouches) {
    struct Case {
        const char* what;
        int32_t health, team, status;
    };
    // Each row breaks one condition and leaves the others good, so a failure points at the check
    // that let the crouch through.
    const Case cases[] = {{"no health", 0, 2, 5}, {"spectator", 100, 1, 5}, {"larva", 100, 2, 4}};
    for (const Case& c : cases) {
        MakeCaste(1, c.status, c.team);
        Place(GameMoveWorld::kOpen);
        Run(2);
        // Health is taken away only after the two settling frames, so the row tests the crouch
        // itself and not how a dead player lands.
        m_player->m_iHealth = c.health;
        const Vector origin = m_move.origin;
        // The crouch test below finishes its crouch in the same 40 frames, so the unchanged flags
        // mean a refusal and not a press that was too short.
        Run(40, 0, 0, BTN_DUCK);
        EXPECT_EQ(m_player->m_fFlags & FL_DUCKING, 0) << c.what;
        EXPECT_FALSE(m_player->m_Local.m_bDucked) << c.what;
        EXPECT_FALSE(m_player->m_Local.m_bDucking) << c.what;
        EXPECT_EQ(m_move.origin, origin) << c.what;
        // A refused crouch must still record the button as held, and the release in the next frame
        // must clear it. Otherwise later presses and releases would be read wrongly.
        EXPECT_NE(m_move.oldButtons & BTN_DUCK, 0) << c.what;
        Run(1);
        EXPECT_EQ(m_move.oldButtons & BTN_DUCK, 0) << c.what;
    }
}

TEST_F(MoveTest, AWorkerCrouchesFlatAndStandsBackUp) {
    Run(2);
    Run(40, 0, 0, BTN_DUCK);
    EXPECT_NE(m_player->m_fFlags & FL_DUCKING, 0);
    EXPECT_TRUE(m_player->m_Local.m_bDucked);
    ExpectNear(m_player->m_vecViewOffset, Vector(0, 23.8f, 9.6f), 1e-5f, "crouched eye");
    // The crouched hull has no height at all. The eye is still at 0.3 x 32 = 9.6 above the origin,
    // so it lies outside the hull.
    EXPECT_EQ(m_player->GetHullMaxs().z, 0.0f);
    EXPECT_NEAR(m_move.origin.z, 0.0f, 0.1f);
    Run(20);
    EXPECT_EQ(m_player->m_fFlags & FL_DUCKING, 0);
    ExpectNear(m_player->m_vecViewOffset, Vector(0, 23.8f, 19.2f), 1e-5f, "standing eye");

    // In the air the knees come up: the origin rises by the height.
    PlayerMoveState move;
    move.playerHandle = m_player->GetOwnHandle();
    move.origin = Vector(0, 0, 100);
    m_player->SetGroundEntity(nullptr);
    m_movement.Bind(m_player.get(), &move);
    // The rise is the standing height less the crouched one, 32 - 0, which takes the origin from
    // 100 to 132.
    m_movement.BeginUnduckJump();
    EXPECT_NEAR(move.origin.z, 132.0f, 0.1f);
    // Partway back down: the eye stands but for what the fraction left.
    TraceResult trace;
    trace.fraction = 0.5f;
    // Half the way down leaves 32 x 0.5 = 16 over, so the origin is at 116 and the view offset is
    // 19.2 - 16 = 3.2. The eye is then at 119.2, exactly where it would be for a player standing
    // at 100.
    m_movement.CompleteUnduckJump(trace);
    EXPECT_NEAR(move.origin.z, 116.0f, 0.1f);
    EXPECT_NEAR(m_player->m_vecViewOffset.z, 19.2f - 16.0f, 1e-4f);
    EXPECT_FALSE(m_player->m_Local.m_bDucked);
    m_movement.Unbind();
}

// ---------------------------------------------------------------------------
// Observer

TEST_F(MoveTest, TheRoamingObserverFliesByTheSpectatorSettings) {
    Place(Vector(0, 0, 300));
    m_player->m_iObserverMode = C_BasePlayer::kObserverRoaming;
    m_player->SetMovementKind(MOVETYPE_OBSERVER, 0);
    // Zero turns gradual acceleration off: the velocity is set to the wish at once, so one frame
    // is enough to check it.
    sv_specaccelerate.SetFloatValue(0.0f);
    Run(1, 100.0f);
    // Straight to the wish: 3 x 100, moved through walls by noclip.
    ExpectNear(m_move.velocity, Vector(300, 0, 0), 1e-3f, "the wish");
    EXPECT_NEAR(m_move.origin.x, 300.0f * kFrameTime, 1e-4f);
    Run(1, 100.0f, 0.0f, qm::movement::kButtonSpeed);
    ExpectNear(m_move.velocity, Vector(150, 0, 0), 1e-3f, "halved");
    // A negative acceleration moves, then stops.
    sv_specaccelerate.SetFloatValue(-1.0f);
    // Taken after the earlier frames, so the difference below measures this one move. The full 300
    // is travelled first and only then is the velocity cleared.
    const float x = m_move.origin.x;
    Run(1, 100.0f);
    EXPECT_EQ(m_move.velocity, Vector());
    EXPECT_NEAR(m_move.origin.x - x, 300.0f * kFrameTime, 1e-4f);

    // Following a target takes its place.
    C_BaseEntity target;
    target.SetWorldPosition(Vector(5, 6, 7));
    target.index = 50;
    // The observer keeps only a handle to its target, so the target must be in the entity list to
    // be found. It is a local and has to leave the list before the test returns.
    ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&target), 50);
    m_player->m_iObserverMode = C_BasePlayer::kObserverChase;
    m_player->m_hObserverTarget = target.GetOwnHandle();
    Run(1);
    EXPECT_EQ(m_move.origin, Vector(5, 6, 7));
    ClientEntityList().RemoveEntityByHandle(target.GetOwnHandle());
}

// ---------------------------------------------------------------------------
// Wall walking

class WallTest : public GameMoveTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it provides the world that the calls below add to.
        // Each entity is made the owner of one wall, so a trace that hits that wall reports the
        // entity.
        GameMoveTest::SetUp();
        m_character.reset(new Character);
        m_wallPlayer.reset(new C_BasePlayer);
        m_world->AddEntityWall(GameMoveWorld::Wall::kPlayer,
                               static_cast<IClientUnknown*>(m_wallPlayer.get()));
        m_world->AddEntityWall(GameMoveWorld::Wall::kCharacter,
                               static_cast<IClientUnknown*>(m_character.get()));
        m_world->AddEntityWall(GameMoveWorld::Wall::kStructure, static_cast<IClientUnknown*>(&m_structure));
        m_world->AddEntityWall(GameMoveWorld::Wall::kPhysicsProp, static_cast<IClientUnknown*>(&m_prop));
    }
    void TearDown() override {
        m_world.reset();  // the boxes go before their owners
        GameMoveTest::TearDown();
    }
    // On the floor, `gap` short of the wall face at kWallX in `lane`.
    void AtWall(float lane, float gap = 1.0f) {
        // The gap is measured from the front of the hull, so a worker with a gap of 1 stands 29
        // from the wall. The hull belongs to the current caste, so MakeCaste must come before this
        // call.
        Place(Vector(GameMoveWorld::kWallX - m_player->hull().standing_maxs.x - gap, lane, 0.0f));
        Run(2);
    }
    // Differs from a plain entity only in its answer to IsAiCharacter, which is all the scene
    // table needs to tell it apart.
    struct Character : C_BaseEntity {
        bool IsAiCharacter() const override { return true; }
    };
    std::unique_ptr<Character> m_character;
    std::unique_ptr<C_BasePlayer> m_wallPlayer;
    structure m_structure;
    C_PhysicsProp m_prop;
};

TEST_F(WallTest, StillOnFlatGroundWithoutStickTakesTheFloorsNormal) {
    Run(2);
    // A tilted normal of unit length, so it passes as valid and the return to the floor's normal
    // can be seen.
    m_player->m_wall_normal = Vector(0.6f, 0.0f, 0.8f);
    Run(1);
    EXPECT_EQ(m_player->m_wall_normal, kUp);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_WALK);
}

TEST_F(WallTest, WalkingIntoAWallAttachesAndLookingUpClimbsIt) {
    AtWall(0.0f);
    Run(1, 200.0f, 0.0f, BTN_FORWARD);
    ASSERT_EQ(m_player->m_MoveType, MOVETYPE_LADDER);
    // Looking at the wall, the wish is all into it: nothing is left.
    EXPECT_NEAR(Vector_Length(m_move.velocity), 0.0f, 1e-3f);
    // Only the view for the next run changes here. No frame runs before the four checks below, so
    // they still describe the moment of attaching.
    m_move.viewAngles = QAngle(-60, 0, 0);
    EXPECT_EQ(m_player->m_wall_normal, Vector(-1, 0, 0));
    EXPECT_EQ(m_player->m_vecLadderNormal, Vector(-1, 0, 0));
    // Attaching takes the player's gravity and keeps the old factor aside, so that restore_gravity
    // can give it back when walking resumes.
    EXPECT_EQ(m_player->m_flGravity, 0.0f);
    EXPECT_EQ(m_movement.m_saved_gravity, 1.0f);
    const float z = m_move.origin.z;
    Run(32, 200.0f, 0.0f, BTN_FORWARD);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_LADDER);
    EXPECT_GT(m_move.origin.z, z + 50.0f);
    EXPECT_EQ(Ground(), &m_worldEntity);  // it stands on the wall's entity

    // Let go with nothing held: the probe into the wall still touches it.
    Run(8);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_LADDER);
    EXPECT_NEAR(Vector_Length(m_move.velocity), 0.0f, 1.0f);
}

TEST_F(WallTest, StickOnACeilingWithoutMovesStaysAttached) {
    // The hull is 32 high, so an origin at top - 32 puts its upper face half a unit below the
    // ceiling, close enough for the probe.
    const float top = GameMoveWorld::kCeilingZ - 0.5f;
    Place(GameMoveWorld::kUnderCeiling + Vector(0, 0, top - 32.0f));
    // The three settings build the attached state by hand: normal, movement kind and no gravity.
    // The run then has to keep it, not reach it.
    m_player->m_wall_normal = Vector(0, 0, -1);
    m_player->SetMovementKind(MOVETYPE_LADDER, 0);
    m_player->m_flGravity = 0.0f;
    Run(16, 0.0f, 0.0f, kStick);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_LADDER);
    EXPECT_EQ(m_player->m_wall_normal, Vector(0, 0, -1));
    EXPECT_NEAR(m_move.origin.z, top - 32.0f, 0.01f);
    ExpectNear(m_player->surface_offset(), Vector(), 1e-6f, "not drawn yet");
    // Called for its side effect: the offset is worked out when the render position is asked for,
    // not by the movement, which is why it was still zero above.
    m_player->GetRenderPosition();
    EXPECT_GT(m_player->surface_offset().z, 0.0f);  // easing toward the ceiling's full height
}

TEST_F(WallTest, SceneTable) {
    struct Case {
        const char* what;
        float lane;
        int32_t status;
        bool attached;
        Vector normal;
    };
    // The refusals come in two kinds. Surface flags, contents and the larva's status prevent
    // attaching, but the normal still turns to the wall. Walls owned by an entity, and being
    // burrowed, leave the floor's normal alone. The plain wall at the end is the control, with the
    // same input and a successful attachment.
    const Case cases[] = {
        {"a larva follows the wall but never attaches", 0.0f, 4, false, Vector(-1, 0, 0)},
        {"surface flag 0x2", GameMoveWorld::WallLane(GameMoveWorld::Wall::kFlag2), 5, false,
         Vector(-1, 0, 0)},
        {"surface flag 0x4", GameMoveWorld::WallLane(GameMoveWorld::Wall::kFlag4), 5, false,
         Vector(-1, 0, 0)},
        {"contents 0x4000", GameMoveWorld::WallLane(GameMoveWorld::Wall::kContents4000), 5, false,
         Vector(-1, 0, 0)},
        {"contents 0x10000", GameMoveWorld::WallLane(GameMoveWorld::Wall::kContents10000), 5, false,
         Vector(-1, 0, 0)},
        {"a player", GameMoveWorld::WallLane(GameMoveWorld::Wall::kPlayer), 5, false, kUp},
        {"a character", GameMoveWorld::WallLane(GameMoveWorld::Wall::kCharacter), 5, false, kUp},
        {"a structure", GameMoveWorld::WallLane(GameMoveWorld::Wall::kStructure), 5, false, kUp},
        {"a physics prop", GameMoveWorld::WallLane(GameMoveWorld::Wall::kPhysicsProp), 5, false, kUp},
        {"burrowed never checks", 0.0f, 6, false, kUp},
        {"a plain wall", 0.0f, 5, true, Vector(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        MakeCaste(1, c.status, 2);
        AtWall(c.lane);
        // Reset after AtWall, whose frames run the movement, so a wall normal seen below can only
        // come from the one frame under test.
        m_player->m_wall_normal = kUp;
        Run(1, 200.0f, 0.0f, BTN_FORWARD | kStick);
        EXPECT_EQ(m_player->m_MoveType == MOVETYPE_LADDER, c.attached) << c.what;
        EXPECT_EQ(m_player->m_wall_normal, c.normal) << c.what;
        if (!c.attached) {
            // A player who did not attach must keep some gravity, or it would float once it left
            // the floor.
            EXPECT_NE(m_player->m_flGravity, 0.0f) << c.what;
        }
    }
}

TEST_F(WallTest, ProbingIntoEmptySpaceWhileStandingAttachesToNothing) {
    Run(2);
    PlayerMoveState& move = m_move;
    move.buttons = kStick;
    move.forwardMove = 0.0f;
    move.sideMove = 0.0f;
    // A normal pointing down probes up into the open.
    m_player->m_wall_normal = Vector(0, 0, -1);
    m_movement.Bind(m_player.get(), &move);
    // The probe goes against the normal, so upward here, and hits nothing. Standing on the ground
    // is what makes the check succeed: it switches to the wall kind, takes the up normal and gives
    // up the ground entity.
    EXPECT_TRUE(m_movement.wall_check());
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_LADDER);
    EXPECT_EQ(m_player->m_wall_normal, kUp);
    EXPECT_EQ(Ground(), nullptr);
    // Now on nothing, the same probe answers false.
    m_player->m_wall_normal = Vector(0, 0, -1);
    // The first check replaced the normal, so it is set again to repeat the same probe. The only
    // difference that matters now is the missing ground.
    EXPECT_FALSE(m_movement.wall_check());
    m_movement.Unbind();
}

// ---------------------------------------------------------------------------
// Wall jump

TEST_F(WallTest, TheWallJumpSpendsTenStaminaAndPushesOffTheWall) {
    struct Case {
        const char* what;
        float stamina;
        int32_t status, status2;
        int32_t surface;  // -1 none
        bool jumps;
        float speed;
    };
    // The speeds have the form sqrt(2 x gravity x height): 2 x 800 x 96 = 153600. The larva's 24
    // is a quarter of that height and so gives half the speed, the same as the half-jump surface.
    // Slowed uses a tenth, 9.6.
    const float full = std::sqrt(153600.0f);
    const Case cases[] = {
        {"nine stamina", 9.0f, 5, 0, -1, false, 0.0f},
        {"ten stamina", 10.0f, 5, 0, -1, true, full},
        {"half-jump surface", 10.0f, 5, 0, m_world->bouncy, true, full * 0.5f},
        {"a larva", 10.0f, 4, 0, -1, true, std::sqrt(2.0f * 800.0f * 24.0f)},
        {"slowed", 10.0f, 5, 0x4, -1, true, std::sqrt(2.0f * 800.0f * 9.6f)},
    };
    for (const Case& c : cases) {
        MakeCaste(1, c.status, 2);
        m_player->m_status2 = c.status2;
        m_player->m_stamina = c.stamina;
        m_player->m_pSurfaceData =
            c.surface >= 0 ? m_world->Surfaces().GetSurfaceMoveRecord(c.surface) : nullptr;
        AtWall(0.0f);
        // AtWall has just run two frames of movement, which can change the surface and the normal,
        // so both are put in place again right before the direct call.
        m_player->m_pSurfaceData =
            c.surface >= 0 ? m_world->Surfaces().GetSurfaceMoveRecord(c.surface) : nullptr;
        m_player->m_wall_normal = Vector(-1, 0, 0);
        // Emptied so that the single step counted below is the jump's own and not one from the
        // approach.
        m_player->steps.clear();
        PlayerMoveState& move = m_move;
        move.buttons = BTN_JUMP;
        // The jump needs a fresh press: held now and not held the frame before. The zero velocity
        // makes the result the push alone.
        move.oldButtons = 0;
        move.velocity = Vector();
        move.outStepHeight = 0.0f;
        m_movement.Bind(m_player.get(), &move);
        EXPECT_EQ(m_movement.wall_jump(), c.jumps) << c.what;
        if (!c.jumps) {
            // A refused jump must cost nothing, so both stamina and velocity are checked before
            // the row ends.
            EXPECT_EQ(m_player->m_stamina, c.stamina) << c.what;
            EXPECT_EQ(move.velocity, Vector()) << c.what;
            continue;
        }
        EXPECT_EQ(m_player->m_stamina, c.stamina - 10.0f) << c.what;
        // The push follows the wall's normal (-1, 0, 0), so the whole speed shows up as negative
        // x.
        EXPECT_NEAR(move.velocity.x, -c.speed, 1e-3f) << c.what;
        EXPECT_NEAR(move.outJumpVelocity.x, -c.speed, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(move.outStepHeight, 0.15f) << c.what;
        // Marking jump as held keeps the same press from counting as a new one next frame. The
        // restick time a quarter second ahead keeps the wall from taking the player straight back.
        EXPECT_NE(move.oldButtons & BTN_JUMP, 0);
        EXPECT_FLOAT_EQ(m_movement.m_restick_time, m_engine.globals.curtime + 0.25f);
        EXPECT_EQ(Ground(), nullptr);
        ASSERT_EQ(m_player->steps.size(), 1u);
        EXPECT_TRUE(m_player->steps[0].force);
        EXPECT_EQ(m_world->Helper().lastAnimation, MOVE_ANIM_JUMP);
    }
    EXPECT_NEAR(full, 391.918f, 1e-3f);

    // Held jump, stick, or a wall too far away: no jump, no stamina spent.
    MakeCaste(1, 5, 2);
    AtWall(0.0f, 30.0f);
    m_player->m_wall_normal = Vector(-1, 0, 0);
    m_player->m_stamina = 50.0f;
    m_move.buttons = BTN_JUMP;
    m_move.oldButtons = 0;
    m_movement.Bind(m_player.get(), &m_move);
    EXPECT_FALSE(m_movement.wall_jump());
    AtWall(0.0f);
    // AtWall ran whole commands since the last direct call, so the buttons are set and the player
    // is bound again before the next one.
    m_move.buttons = BTN_JUMP | kStick;
    m_move.oldButtons = 0;
    m_movement.Bind(m_player.get(), &m_move);
    EXPECT_FALSE(m_movement.wall_jump());
    m_move.buttons = BTN_JUMP;
    m_move.oldButtons = BTN_JUMP;
    EXPECT_FALSE(m_movement.wall_jump());
    EXPECT_EQ(m_player->m_stamina, 50.0f);
    // Burrowed: the jump check refuses before anything else.
    m_player->m_status = 6;
    // Jump is still pressed, and clearing the old buttons makes it a fresh press. The refusal
    // therefore comes from the burrowed status and not from a held key.
    m_move.oldButtons = 0;
    EXPECT_FALSE(m_movement.TryJump());
    m_movement.Unbind();
}

// ---------------------------------------------------------------------------
// Flight

TEST_F(MoveTest, FlightLiftsWithJumpFallsWithoutAndLandsOnTouch) {
    MakeCaste(4, 5, 2);  // a flying soldier
    m_player->m_fly = 1;
    Place(Vector(0, 0, 300));
    m_player->SetMovementKind(MOVETYPE_FLYGRAVITY, 0);
    m_player->SetGroundEntity(nullptr);

    Run(1, 0.0f, 0.0f, BTN_JUMP);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_FLYGRAVITY);
    // With jump held the flyer gains a net 400 per second; without it the fall is the full 800.
    // Two frames of lift are thus cancelled by one frame without jump, and the next one starts the
    // descent.
    EXPECT_FLOAT_EQ(m_move.velocity.z, 400.0f * kFrameTime);
    Run(1, 0.0f, 0.0f, BTN_JUMP);
    EXPECT_FLOAT_EQ(m_move.velocity.z, 800.0f * kFrameTime);
    EXPECT_EQ(m_player->m_wall_normal, kUp);

    Run(1);
    EXPECT_FLOAT_EQ(m_move.velocity.z, 800.0f * kFrameTime - 800.0f * kFrameTime);
    Run(1);
    EXPECT_FLOAT_EQ(m_move.velocity.z, -800.0f * kFrameTime);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_FLYGRAVITY);

    // Falling to the floor: the touch walks and checks the surface.
    m_player->m_wall_normal = Vector(0.6f, 0.0f, 0.8f);
    // The limit of 400 frames keeps a flyer that never lands from looping forever; the check after
    // the loop then reports it.
    for (int32_t i = 0; i < 400 && m_player->m_MoveType != MOVETYPE_WALK; ++i) Run(1);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_WALK);
    EXPECT_EQ(m_player->m_wall_normal, kUp);
    EXPECT_LT(m_move.origin.z, 1.0f);
    // Only a wall jump sets the restick time, so landing must leave it at zero.
    EXPECT_EQ(m_movement.m_restick_time, 0.0f);
}

TEST_F(WallTest, AFlyerHoldingJumpAfterAWallJumpTakesOffOnceTheRestickTimePasses) {
    MakeCaste(4, 5, 2);
    m_player->m_fly = 1;
    AtWall(0.0f);
    Run(1, 200.0f, 0.0f, BTN_FORWARD);
    ASSERT_EQ(m_player->m_MoveType, MOVETYPE_LADDER);
    m_move.viewAngles = QAngle(-60, 0, 0);
    // A few frames of climbing take the player off the floor, so the jump that follows starts from
    // the wall.
    Run(8, 200.0f, 0.0f, BTN_FORWARD);
    Run(1, 0.0f, 0.0f, BTN_JUMP);
    EXPECT_LT(m_move.velocity.x, -300.0f);
    // Still within a quarter second: held jump does nothing yet.
    Run(4, 0.0f, 0.0f, BTN_JUMP);
    EXPECT_NE(m_player->m_MoveType, MOVETYPE_FLYGRAVITY);
    // Jump has stayed down since the wall jump, so the take-off cannot depend on a new press. What
    // changes between the two runs is that the quarter second has passed.
    Run(16, 0.0f, 0.0f, BTN_JUMP);
    EXPECT_EQ(m_player->m_MoveType, MOVETYPE_FLYGRAVITY);
    EXPECT_EQ(m_player->m_wall_normal, kUp);
}

}  // namespace
}  // namespace qmtest
