// Walking, falling, jumping and swimming through the host's trace world: a
// floor and a few boxes, the player moved by the module's own movement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "effects/predictionsystem.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/movehelper.h"
#include "frame/prediction.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"

namespace {

constexpr float kWalkFrameTime = 1.0f / 64.0f;  // exact in binary, so positions stay exact
constexpr float kJumpSpeed = 268.3281573f;
constexpr int32_t kButtonJump = 0x2;
// The trace world stops sweeps a little short of what they hit, so a hull
// at rest against a surface stands within this of it.
constexpr float kWalkContactSlack = 1.0f / 16.0f;

// Records what movement asks of the world outside the player.
class RecordingMoveHelper final : public IMoveHelper {
public:
    const char* GetEntityName(EHandle) override { return ""; }
    void ClearTouches() override { touched.clear(); }
    bool RecordTouch(const TraceResult& trace, const Vector&) override {
        for (IHandleEntity* entity : touched) {
            if (entity == trace.entity) return false;
        }
        touched.push_back(trace.entity);
        return true;
    }
    void ApplyTouches() override {}
    void PrintOnNotifyLine(int32_t, const char*, ...) override {}
    void PlayMoveSound(const Vector&, const char* soundName) override { sounds.emplace_back(soundName); }
    void PlayMoveSample(const Vector&, int32_t, const char*, float, int32_t, int32_t, int32_t) override {}
    void PlayEventHook(int32_t) override {}
    bool ApplyFallDamage() override {
        ++fallDamageCalls;
        return true;
    }
    void AnimatePlayer(int32_t animation) override { animations.push_back(animation); }
    IPhysicsSurfaceProps* GetSurfaceTable() override { return nullptr; }
    bool IsWorldHandle(EHandle) override { return false; }

    std::vector<IHandleEntity*> touched;
    std::vector<std::string> sounds;
    std::vector<int32_t> animations;
    int32_t fallDamageCalls = 0;
};

class WalkPlayer : public C_BasePlayer {
public:
    void EmitFootstep(const Vector&, const PhysSurfaceMoveRecord*, float volume, bool force) override {
        footstepVolumes.push_back(volume);
        EXPECT_TRUE(force);
    }
    std::vector<float> footstepVolumes;
};

// Reaches the operations a walk is made of, one at a time.
class WalkMovement : public CGameMovement {
public:
    void Bind(C_BasePlayer* player, PlayerMoveState* move) {
        m_pPlayer = player;
        m_pMove = move;
    }
};

class WalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedHelper = g_pMoveHelper;
        g_pMoveHelper = &m_helper;
        g_pEngineTrace = &m_engine.trace;
        g_pGlobals = &m_engine.globals;
        m_engine.globals.frametime = kWalkFrameTime;
        m_engine.globals.interval_per_tick = kWalkFrameTime;
        m_engine.globals.maxClients = 8;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_world), 0);
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_player), 1);
        m_world.index = 0;
        m_player.index = 1;
        m_player.m_MoveType = MOVETYPE_WALK;
        m_player.m_iHealth = 100;
        m_player.m_Local.m_flStepSize = 18.0f;
        m_player.m_Local.m_bAllowAutoMovement = true;
        m_player.m_vecViewOffset = Vector(0.0f, 0.0f, 64.0f);
        m_halfWidth = m_rules.GetHullTable()->m_vHullMax.x;
        m_move.playerHandle = m_player.GetOwnHandle();
        m_movement.Bind(&m_player, &m_move);
        for (ConVar* var : {&sv_gravity, &sv_friction, &sv_stopspeed, &sv_accelerate, &sv_maxspeed}) {
            var->ResetToDefault();
        }
    }
    void TearDown() override {
        ClientEntityList().RemoveEntityByHandle(m_player.GetOwnHandle());
        ClientEntityList().RemoveEntityByHandle(m_world.GetOwnHandle());
        m_engine.trace.AttachEntityList(nullptr);
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pMoveHelper = m_savedHelper;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }

    void AddFloor() {
        m_engine.trace.AddWorldBox(Vector(-1024, -1024, -64), Vector(1024, 1024, 0), CONTENTS_SOLID);
    }
    void StandOnWorld() { m_movement.SetStandingEntity(&m_world); }

    // Commands of one frame each, walking with the given yaw and forward amount.
    void Walk(int32_t frames, float yaw, float forward) {
        for (int32_t i = 0; i < frames; ++i) {
            m_move.viewAngles = QAngle(0.0f, yaw, 0.0f);
            m_move.angles = m_move.viewAngles;
            m_move.forwardMove = forward;
            m_move.sideMove = 0.0f;
            m_move.upMove = 0.0f;
            m_movement.MovePlayer(&m_player, &m_move);
        }
        m_movement.Bind(&m_player, &m_move);
    }

    host::FakeEngine m_engine;
    C_MultiplayRules m_rules;
    RecordingMoveHelper m_helper;
    IMoveHelper* m_savedHelper = nullptr;
    C_BaseEntity m_world;
    WalkPlayer m_player;
    PlayerMoveState m_move;
    WalkMovement m_movement;
    float m_halfWidth = 0.0f;
};

// ---- Walls, creases and corners ----------------------------------------------

TEST_F(WalkTest, WallHeadOnStopsAndAWallHitAtAnAngleSlides) {
    AddFloor();
    // A wall across +x whose face stands at x = 64.
    m_engine.trace.AddWorldBox(Vector(64, -1024, 0), Vector(128, 1024, 200), CONTENTS_SOLID);

    Walk(64, 0.0f, 400.0f);
    EXPECT_NEAR(m_move.origin.x, 64.0f - m_halfWidth, kWalkContactSlack);
    EXPECT_NEAR(m_move.origin.y, 0.0f, kWalkContactSlack);
    EXPECT_NEAR(m_move.origin.z, 0.0f, kWalkContactSlack);
    EXPECT_EQ(m_move.velocity.x, 0.0f);

    // Turned 45 degrees the walk keeps its sideways part along the wall.
    const float yBefore = m_move.origin.y;
    Walk(64, 45.0f, 400.0f);
    EXPECT_NEAR(m_move.origin.x, 64.0f - m_halfWidth, kWalkContactSlack);
    EXPECT_GT(m_move.origin.y, yBefore + 50.0f);
    EXPECT_GT(m_move.velocity.y, 0.0f);
    EXPECT_EQ(m_move.velocity.x, 0.0f);
    EXPECT_NEAR(m_move.origin.z, 0.0f, kWalkContactSlack);
}

TEST_F(WalkTest, TwoPlanesLeaveMotionAlongTheirCreaseAndThreeStopIt) {
    const float w = m_halfWidth;
    // Walls whose faces meet at (64, 64): the player's hull touches both.
    m_engine.trace.AddWorldBox(Vector(64, -512, -512), Vector(128, 512, 512), CONTENTS_SOLID);
    m_engine.trace.AddWorldBox(Vector(-512, 64, -512), Vector(512, 128, 512), CONTENTS_SOLID);
    m_move.origin = Vector(64 - w, 64 - w, 0);
    m_move.velocity = Vector(100, 100, 50);
    m_movement.SlideAlongPlanes();
    EXPECT_EQ(m_move.velocity.x, 0.0f);
    EXPECT_EQ(m_move.velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(m_move.velocity.z, 50.0f);
    EXPECT_GT(m_move.origin.z, 0.0f);

    // A ceiling touching the hull's top closes the last way out.
    const float top = m_rules.GetHullTable()->m_vHullMax.z;
    m_engine.trace.AddWorldBox(Vector(-512, -512, top), Vector(512, 512, top + 64), CONTENTS_SOLID);
    m_move.origin = Vector(64 - w, 64 - w, 0);
    m_move.velocity = Vector(100, 100, 50);
    m_movement.SlideAlongPlanes();
    EXPECT_EQ(m_move.velocity.x, 0.0f);
    EXPECT_EQ(m_move.velocity.y, 0.0f);
    EXPECT_EQ(m_move.velocity.z, 0.0f);
    EXPECT_EQ(m_move.origin, Vector(64 - w, 64 - w, 0));
}

// ---- Steps ------------------------------------------------------------------

TEST_F(WalkTest, AStepIsClimbedOnlyWithAutoMovement) {
    struct Case {
        bool autoMovement;
        float endZ;
    };
    for (const Case& c : {Case{true, 18.0f}, Case{false, 0.0f}}) {
        SCOPED_TRACE(c.autoMovement);
        m_engine.trace.RemoveBoxesOf(nullptr);
        AddFloor();
        m_engine.trace.AddWorldBox(Vector(48, -512, 0), Vector(512, 512, 18), CONTENTS_SOLID);
        m_player.m_Local.m_bAllowAutoMovement = c.autoMovement;
        m_move = PlayerMoveState();
        m_move.playerHandle = m_player.GetOwnHandle();
        Walk(64, 0.0f, 400.0f);
        EXPECT_NEAR(m_move.origin.z, c.endZ, kWalkContactSlack);
        if (c.autoMovement) {
            EXPECT_GT(m_move.origin.x, 48.0f);
        } else {
            EXPECT_NEAR(m_move.origin.x, 48.0f - m_halfWidth, kWalkContactSlack);
        }
    }
}

// ---- Jumping ----------------------------------------------------------------

TEST_F(WalkTest, JumpAddsAFixedSpeedWhateverTheGravityThenHalfAFrameOfIt) {
    struct Case {
        float gravity;
        bool ducked;
        float expected;  // before the half frame of gravity
    };
    const Case cases[] = {
        {800.0f, false, 10.0f + kJumpSpeed},
        {200.0f, false, 10.0f + kJumpSpeed},
        {800.0f, true, kJumpSpeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gravity);
        sv_gravity.SetFloatValue(c.gravity);
        StandOnWorld();
        m_player.RemoveFlagBits(FL_DUCKING);
        if (c.ducked) m_player.AddFlagBits(FL_DUCKING);
        m_move.velocity = Vector(0, 0, 10);
        m_move.oldButtons = 0;
        m_move.outJumpVelocity = Vector();
        EXPECT_TRUE(m_movement.TryJump());
        EXPECT_FLOAT_EQ(m_move.velocity.z, c.expected - c.gravity * kWalkFrameTime * 0.5f);
        EXPECT_FALSE(m_player.m_hGroundEntity.IsValid());
        EXPECT_TRUE(m_move.oldButtons & kButtonJump);
    }
    EXPECT_EQ(m_helper.animations, std::vector<int32_t>(3, 2));
}

TEST_F(WalkTest, NoSecondJumpUntilTheButtonIsReleased) {
    AddFloor();
    m_move.buttons = kButtonJump;
    Walk(1, 0.0f, 0.0f);
    ASSERT_GT(m_move.velocity.z, 200.0f);
    // Back on the ground with the button still held.
    m_move.velocity = Vector();
    m_move.origin = Vector();
    StandOnWorld();
    Walk(1, 0.0f, 0.0f);
    EXPECT_EQ(m_move.velocity.z, 0.0f);
    // Released for one command, then pressed again.
    m_move.buttons = 0;
    Walk(1, 0.0f, 0.0f);
    m_move.buttons = kButtonJump;
    Walk(1, 0.0f, 0.0f);
    EXPECT_GT(m_move.velocity.z, 200.0f);
}

// ---- Friction ---------------------------------------------------------------

TEST_F(WalkTest, FrictionLeavesACrawlAloneAndStopsAWalkWithinASecond) {
    StandOnWorld();
    m_move.velocity = Vector(0.05f, 0, 0);
    m_movement.ApplyGroundFriction();
    EXPECT_EQ(m_move.velocity.x, 0.05f);

    m_move.velocity = Vector(50, 0, 0);
    for (int32_t frame = 0; frame < 64; ++frame) {
        m_movement.ApplyGroundFriction();
    }
    EXPECT_EQ(m_move.velocity.x, 0.0f);
}

// ---- Landing ----------------------------------------------------------------

TEST_F(WalkTest, LandingSoundsAndPunchFollowTheFallSpeed) {
    struct Case {
        float fallSpeed;
        int32_t fallDamageCalls;
        float volume;  // negative: no footstep
        float roll;
    };
    const Case cases[] = {
        {600.0f, 1, 1.0f, 7.8f},
        {400.0f, 0, 0.85f, 5.2f},
        // Below the landing speed a fall is an ordinary step.
        {300.0f, 0, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fallSpeed);
        m_helper.fallDamageCalls = 0;
        m_player.footstepVolumes.clear();
        m_player.m_Local.m_vecPunchAngle = QAngle(12, 0, 0);
        StandOnWorld();
        m_player.m_Local.m_flFallVelocity = c.fallSpeed;
        m_movement.HandleLanding();
        EXPECT_EQ(m_helper.fallDamageCalls, c.fallDamageCalls);
        if (c.volume < 0.0f) {
            EXPECT_TRUE(m_player.footstepVolumes.empty());
            EXPECT_EQ(m_player.m_Local.m_vecPunchAngle, QAngle(12, 0, 0));
        } else {
            ASSERT_EQ(m_player.footstepVolumes.size(), 1u);
            EXPECT_FLOAT_EQ(m_player.footstepVolumes[0], c.volume);
            EXPECT_FLOAT_EQ(m_player.m_Local.m_vecPunchAngle.z, c.roll);
            EXPECT_EQ(m_player.m_Local.m_vecPunchAngle.x, 8.0f);
        }
        EXPECT_EQ(m_player.m_Local.m_flFallVelocity, 0.0f);
    }
}

// ---- Water ------------------------------------------------------------------

TEST_F(WalkTest, ASwimmerWithoutInputSinks) {
    m_engine.trace.AddVolume(Vector(-1024, -1024, -1024), Vector(1024, 1024, 512), CONTENTS_WATER);
    Walk(32, 0.0f, 0.0f);
    EXPECT_EQ(m_player.m_nWaterLevel, 3);
    EXPECT_LT(m_move.velocity.z, 0.0f);
    EXPECT_LT(m_move.origin.z, 0.0f);
    EXPECT_TRUE(m_helper.sounds.empty());
}

TEST_F(WalkTest, EnteringAndLeavingWaterPlaysTheSwimSoundToTheLocalPlayer) {
    // Through the module's own helper to the host's sound recorder.
    g_pMoveHelper = m_savedHelper;
    g_pEngineSound = &m_engine.engineSound;
    g_pSoundEmitter = &m_engine.soundEmitter;
    C_BasePlayer::SetLocalPlayer(&m_player);
    auto swimSounds = [&] {
        std::vector<std::string> samples;
        for (const auto& sound : m_engine.engineSound.Emitted()) {
            EXPECT_EQ(sound.recipients, std::vector<int32_t>{1});
            samples.push_back(sound.sample);
        }
        return samples;
    };

    m_engine.trace.AddVolume(Vector(-1024, -1024, -512), Vector(1024, 1024, 0), CONTENTS_WATER);
    m_move.origin = Vector(0, 0, 1);
    m_move.velocity = Vector(0, 0, -300);
    Walk(1, 0.0f, 0.0f);
    ASSERT_GT(m_player.m_nWaterLevel, 0);
    EXPECT_EQ(swimSounds(), std::vector<std::string>{"Player.Swim"});

    // Still in: no sound.
    m_move.velocity = Vector(0, 0, -10);
    Walk(1, 0.0f, 0.0f);
    EXPECT_EQ(swimSounds().size(), 1u);

    m_move.origin = Vector(0, 0, -3);
    m_move.velocity = Vector(0, 0, 400);
    Walk(1, 0.0f, 0.0f);
    EXPECT_EQ(m_player.m_nWaterLevel, 0);
    EXPECT_EQ(swimSounds(), (std::vector<std::string>{"Player.Swim", "Player.Swim"}));
}

TEST_F(WalkTest, ACommandRerunASecondTimeDoesNotPlayItsSwimSoundAgain) {
    g_pMoveHelper = m_savedHelper;
    g_pEngineSound = &m_engine.engineSound;
    g_pSoundEmitter = &m_engine.soundEmitter;
    C_BasePlayer::SetLocalPlayer(&m_player);
    m_engine.trace.AddVolume(Vector(-1024, -1024, -512), Vector(1024, 1024, 0), CONTENTS_WATER);

    // One command that drops the player into the water, run from the same
    // state each time as prediction would after restoring it; `firstTime`
    // says whether prediction has run this command before.
    auto runEnteringWater = [&](bool firstTime) {
        m_move.origin = Vector(0, 0, 1);
        m_move.velocity = Vector(0, 0, -300);
        m_player.m_nWaterLevel = 0;
        prediction->SetPredictionFlagsForTest(true, firstTime);
        IPredictionSystem::SuppressEvents(!firstTime);
        Walk(1, 0.0f, 0.0f);
        IPredictionSystem::SuppressEvents(false);
        prediction->SetPredictionFlagsForTest(false, false);
        EXPECT_GT(m_player.m_nWaterLevel, 0);
    };
    auto heardByThePlayer = [&] {
        int32_t heard = 0;
        for (const auto& sound : m_engine.engineSound.Emitted())
            if (sound.recipients == std::vector<int32_t>{1}) ++heard;
        return heard;
    };

    runEnteringWater(true);
    EXPECT_EQ(heardByThePlayer(), 1);
    // The same command again, and again: nobody hears it.
    runEnteringWater(false);
    runEnteringWater(false);
    EXPECT_EQ(heardByThePlayer(), 1);
    for (const auto& sound : m_engine.engineSound.Emitted())
        EXPECT_TRUE(sound.recipients.empty() || sound.recipients == std::vector<int32_t>{1});
    // A new command is heard again.
    runEnteringWater(true);
    EXPECT_EQ(heardByThePlayer(), 2);
}

}  // namespace

// ---- Ramps ------------------------------------------------------------------

namespace {

constexpr float kRampFoot = 64.0f;  // x where the ramp leaves the floor

// A ramp rising along +x from the floor at kRampFoot, its slope `degrees`
// above the horizontal, so its normal's z is cos(degrees).
void AddRampAlongX(host::TraceWorld& world, float degrees) {
    const float radians = degrees * 3.14159265f / 180.0f;
    const Vector normal(-std::sin(radians), 0.0f, std::cos(radians));
    const float top = (512.0f - kRampFoot) * std::tan(radians);
    ASSERT_NE(world.AddWorldRamp(Vector(kRampFoot, -512, 0), Vector(512, 512, top), normal,
                                 kRampFoot * normal.x, CONTENTS_SOLID),
              host::TraceWorld::kNoBox);
}

// The height of the ramp's surface under the hull's leading bottom edge.
float RampHeightAt(float degrees, float x) {
    return (x - kRampFoot) * std::tan(degrees * 3.14159265f / 180.0f);
}

}  // namespace

TEST_F(WalkTest, AWalkableRampIsWalkedUpAndStoodOn) {
    const float degrees = 40.0f;  // normal z 0.766, just walkable
    AddFloor();
    AddRampAlongX(m_engine.trace, degrees);

    Walk(96, 0.0f, 400.0f);
    ASSERT_GT(m_move.origin.x, kRampFoot + 32.0f);
    EXPECT_NEAR(m_move.origin.z, RampHeightAt(degrees, m_move.origin.x + m_halfWidth), kWalkContactSlack);
    EXPECT_TRUE(m_player.m_hGroundEntity.IsValid());

    // Let go: friction brings it to rest and it stays where it stopped.
    Walk(64, 0.0f, 0.0f);
    const Vector rest = m_move.origin;
    Walk(128, 0.0f, 0.0f);
    EXPECT_EQ(m_move.origin, rest);
    EXPECT_EQ(m_move.velocity, Vector());
    EXPECT_TRUE(m_player.m_hGroundEntity.IsValid());
}

TEST_F(WalkTest, ASteepRampIsSlidDown) {
    const float degrees = 60.0f;  // normal z 0.5: no footing
    AddFloor();
    AddRampAlongX(m_engine.trace, degrees);
    // Just above the slope, its leading edge 52 units up the ramp.
    const float startX = kRampFoot + 52.0f - m_halfWidth;
    m_move.origin = Vector(startX, 0, RampHeightAt(degrees, startX + m_halfWidth) + 1.0f);

    Walk(8, 0.0f, 0.0f);
    EXPECT_FALSE(m_player.m_hGroundEntity.IsValid());
    EXPECT_LT(m_move.origin.x, startX);
    EXPECT_LT(m_move.velocity.x, 0.0f);
    EXPECT_LT(m_move.velocity.z, 0.0f);

    // Off the foot of the ramp and at rest on the floor before it.
    Walk(184, 0.0f, 0.0f);
    EXPECT_LT(m_move.origin.x, kRampFoot - m_halfWidth);
    EXPECT_NEAR(m_move.origin.z, 0.0f, kWalkContactSlack);
    EXPECT_TRUE(m_player.m_hGroundEntity.IsValid());
}
