// The caste animation state on a caste model: the main activity from speed,
// crouching, jumps and the timed actions; the weapon's aim sequence names
// and the fire overlay; the head and aim poses; the tilt onto a wall; and
// the server's animation events arriving as temporary entities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "animation/activitylist.h"
#include "animation/studio_sequence.h"
#include "engine/enginetrace.h"
#include "entities/c_basecombatweapon.h"
#include "entities/weaponscript.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/player/animation_state.h"
#include "game/player/player_anim_event.h"
#include "game/player/qm_player.h"
#include "game/weapons/weapon_info.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/sharedtables.h"
#include "tests/host/studiobuilder.h"

namespace {

using host::ServerProp;
using qm::player::animation_state;
namespace act = qm::player::act;

// Each test frame moves the clock by this much, so rates show up as multiples of it: a weight that
// changes by 2 per second moves 2 x 0.05 = 0.1 a frame.
constexpr float kFrame = 0.05f;  // seconds
// Slots 4 and 5 are filled by the event test and slot 12 is left empty there, so this index must
// stay clear of them.
constexpr int32_t kPlayerIndex = 3;

// The state's view of its player, with the weapon a test hands it.
class Helpers : public qm::player::i_animation_state_helpers {
public:
    // Read through the pointer on every call, so a test can change or drop the weapon between
    // frames without making a new state.
    C_BaseCombatWeapon* active_weapon() override { return weapon; }
    bool animates_movement() override { return true; }
    C_BaseCombatWeapon* weapon = nullptr;
};

// Sets up a fake engine, a network layer and one player on the caste model. Two animation states
// then exist for that player: `state`, which the fixture makes with `Helpers` and drives through
// Frames(), and the player's own, reached through animation(). Both work on the same player's
// sequence, layers and poses, but each keeps its own action flags.
class CasteAnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        m_engine->globals.interval_per_tick = 0.015f;
        m_engine->globals.maxClients = 8;
        m_engine->globals.curtime = 10.0f;
        m_engine->globals.frametime = kFrame;
        // Must come before the model is registered and the player is created, since both work
        // through the engine interfaces bound here.
        qmtest::BindEngineInterfaces(*m_engine);
        g_pEngineTrace = &m_engine->trace;
        studiotest::RebuildSharedTables();
        m_net = std::make_unique<host::ClientNetworkLayer>(ClientClassList_Head(), &ClientEntityList(),
                                                           &m_engine->globals);
        // The built bytes and blocks are moved into the model registry on the next statement, so
        // `built` is spent after that.
        studiotest::BuiltModel built = studiotest::CasteAnimModel("jaw").Build();
        m_model = m_engine->modelInfo.Studio().Register("caste_anim.mdl", std::move(built.bytes),
                                                        std::move(built.blocks));
        player = Create(kPlayerIndex);
        ASSERT_NE(player, nullptr);
        player->SetModelIndex(m_model);
        ASSERT_NE(player->GetStudioHeader(), nullptr);
        // Every later test looks sequences up by activity or name, so a model with missing
        // sequences is stopped here instead of failing in many places.
        ASSERT_EQ(player->GetStudioHeader()->SequenceCount(), studiotest::kCasteSequenceCount);
        player->m_iTeamNum = 2;
        // Neither of the two values the debug text reports as burrowing (6) or unburrowing (7), so
        // the tests begin from an ordinary life stage.
        player->m_status = 5;
        player->m_lifeState = 0;
        player->m_fFlags = FL_ONGROUND;
        // Local: its velocity is what the test sets, not an estimate.
        C_BasePlayer::SetLocalPlayer(player);
        // The state is made once the player has its model, and it keeps the address of `helpers`,
        // which must therefore outlive it.
        state.reset(animation_state::create(player, &helpers));
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override {
        // The state refers to the player, so it goes first, before the entity list releases the
        // player further down.
        state.reset();
        WeaponScripts_Clear();
        // Empties the queue while the entities it may refer to still exist.
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // Makes a player in the given slot with serial 1, the serial the event test builds its handles
    // with. The dynamic cast gives null if the network layer made nothing or something other than
    // a caste player, so callers check the result.
    c_qm_player* Create(int32_t index) {
        auto* p = static_cast<C_BaseEntity*>(m_net->CreateEntity("qm_player", index, 1, {}));
        DataChangedQueue_Deliver();
        return dynamic_cast<c_qm_player*>(p);
    }

    // Steps the clock first and updates second, so the first update after an event already sees it
    // 0.05 s old, and Frames(3) ends 0.15 s after it. The eye angles stay the same for the whole
    // run.
    void Frames(int32_t n, float eyeYaw = 0.0f, float eyePitch = 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            m_engine->globals.curtime += kFrame;
            state->UpdateFromEyeAngles(eyeYaw, eyePitch);
        }
    }
    float Now() const { return m_engine->globals.curtime; }

    // What the player's body really plays, read back from its sequence. It can differ from
    // CurrentMainActivity(), which is what the state has chosen, so the tests compare both.
    int32_t BodyActivity() { return player->ActivityOfSequence(player->GetSequence()); }
    // A negative sequence means none was found; it is named here so that it is never looked up in
    // the model and a failed comparison still prints something readable.
    std::string SequenceName(int32_t sequence) {
        return sequence < 0 ? std::string("<none>") : GetSequenceName(player->GetStudioHeader(), sequence);
    }
    // Pose parameters are stored as a 0..1 fraction of their range, and this turns the fraction
    // back into model units. In a range of -60 to 60, a stored 0.75 reads as -60 + 0.75 x 120 = 30
    // degrees.
    float Pose(const char* name) {
        const int32_t index = player->FindPoseParameter(name);
        float start = 0.0f, end = 1.0f;
        EXPECT_TRUE(player->PoseParameterLimits(index, start, end)) << name;
        return start + player->m_flPoseParameter[index] * (end - start);
    }

    // A weapon whose script's primary attack has the given animation keys.
    C_BaseCombatWeapon* Weapon(const char* prefix, const char* aimPrefix, bool aim) {
        // All three settings go into the name because the registry returns the existing record for
        // a known name; two different set-ups sharing a name would overwrite each other's keys.
        const std::string name = std::string("weapon_test_") + prefix + "_" + aimPrefix + (aim ? "_aim" : "");
        const WeaponInfoHandle_t handle = FindOrAddWeaponInfo(name.c_str());
        auto* record = dynamic_cast<qm::weapon::info*>(GetWeaponInfoByHandle(handle));
        EXPECT_NE(record, nullptr);
        if (!record) return nullptr;
        std::strcpy(record->primary.prefix, prefix);
        std::strcpy(record->primary.aim_prefix, aimPrefix);
        record->primary.aim = aim;
        // The fixture owns one weapon at a time. A second call destroys the first weapon, so the
        // caller has to put the returned pointer in `helpers.weapon` in place of the old one.
        m_weapon = std::make_unique<C_BaseCombatWeapon>();
        m_weapon->m_hWeaponFileInfo = handle;
        return m_weapon.get();
    }

    struct StateDeleter {
        // The state is given back through its interface's Release() rather than by delete, so the
        // unique_ptr needs this deleter.
        void operator()(animation_state* s) const { static_cast<IPlayerAnimState*>(s)->Release(); }
    };

    std::unique_ptr<host::FakeEngine> m_engine;
    // Holds a pointer to the engine's globals. Being declared after the engine, it is destroyed
    // before it.
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    std::unique_ptr<C_BaseCombatWeapon> m_weapon;
    int32_t m_model = -1;
    c_qm_player* player = nullptr;
    Helpers helpers;
    // Declared after `helpers`, which it points to, so even without TearDown() it would be
    // destroyed first.
    std::unique_ptr<animation_state, StateDeleter> state;
};

// ---------------------------------------------------------------------------
// Main activity

TEST_F(CasteAnimTest, SpeedAndCrouchChooseTheMovementActivityAndItsGroundSpeed) {
    struct Case {
        float speed;  // units/s along +x
        bool crouched;
        int32_t activity;
        float groundSpeed;
    };
    // The standing rows put the change from idle to walk between 0.5 and 100 units/s, and from
    // walk to run between 200 and 250. Crouching has one moving activity, with its own ground
    // speed of 85. The rows share one state, so each also tests the change from the row above it.
    const Case cases[] = {
        {0.0f, false, act::kIdle, 100.0f},     {0.5f, false, act::kIdle, 100.0f},
        {100.0f, false, act::kWalk, 100.0f},   {200.0f, false, act::kWalk, 100.0f},
        {250.0f, false, act::kRun, 250.0f},    {0.5f, true, act::kCrouchIdle, 0.0f},
        {60.0f, true, act::kRunCrouch, 85.0f},
    };
    for (const Case& c : cases) {
        // Taken as it stands because the player is the local one; the state would otherwise work
        // from an estimate.
        player->m_vecAbsVelocity = Vector(c.speed, 0.0f, 0.0f);
        player->m_fFlags = FL_ONGROUND | (c.crouched ? FL_DUCKING : 0);
        Frames(2);
        EXPECT_EQ(state->CurrentMainActivity(), c.activity) << c.speed << (c.crouched ? " crouched" : "");
        EXPECT_EQ(BodyActivity(), c.activity) << c.speed;
        EXPECT_FLOAT_EQ(state->MaxGroundSpeed(), c.groundSpeed) << c.speed;
    }
}

// The rate is the length of the velocity divided by 100, held between 0.01 and 10: 150 gives 1.5,
// 5000 would give 50 but is held at 10, and 0.6 would give 0.006 but is raised to 0.01. The last
// row counts as moving and 0.4 does not, and a body that is not moving plays at rate 1.
TEST_F(CasteAnimTest, PlaybackRateFollowsTheWholeVelocityOverTheStoredTopSpeed) {
    struct Case {
        Vector velocity;
        bool moving;
        float rate;
    };
    // Standing (the stored top speed is the idle's 100): climbing a wall
    // counts, however slow the body is across the ground.
    const Case cases[] = {
        {Vector(0.3f, 0.0f, 0.0f), false, 1.0f},  {Vector(0.0f, 0.0f, 0.4f), false, 1.0f},
        {Vector(0.0f, 0.0f, 150.0f), true, 1.5f}, {Vector(0.0f, 0.0f, -30.0f), true, 0.3f},
        {Vector(0.0f, 0.0f, 5000.0f), true, 10.0f}, {Vector(0.0f, 0.0f, 0.6f), true, 0.01f},
    };
    for (const Case& c : cases) {
        player->m_vecAbsVelocity = c.velocity;
        Frames(1);
        // The expected rates are all worked out against 100, so a different stored speed would
        // make the checks below meaningless.
        ASSERT_EQ(state->StoredMaxGroundSpeed(), 100.0f);
        // Starts as the opposite of the expected answer, so the check also fails if the call
        // leaves the flag unwritten.
        bool moving = !c.moving;
        EXPECT_NEAR(state->MovementPlaybackRate(&moving), c.rate, 1e-5f) << c.velocity.z;
        EXPECT_EQ(moving, c.moving) << c.velocity.z;
    }
}

TEST_F(CasteAnimTest, TimedActionsPlayAtOnceAndEndOnTheirClock) {
    struct Case {
        int32_t event;
        int32_t activity;
        int32_t flag;
        float seconds;  // how long the action holds
    };
    const Case cases[] = {
        {7, act::kDig, animation_state::kActionDig, 2.0f},
        {8, act::kRepair, animation_state::kActionRepair, 1.0f},
        {9, act::kScream, animation_state::kActionScream, 1.0f},
        {10, act::kExcrement, animation_state::kActionExcrement, 1.0f},
        {6, act::kUnburrow, animation_state::kActionUnburrow, 1.0f},
    };
    // The body walks throughout, so the end of an action shows as a return to the walk, an
    // activity none of the actions uses.
    player->m_vecAbsVelocity = Vector(100.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        Frames(2);
        ASSERT_EQ(BodyActivity(), act::kWalk);
        const float t = Now();
        // No frame runs between the event and the checks that follow, so the sequence change and
        // the restart at cycle 0 must come from the event call itself.
        state->animation_event(c.event);
        EXPECT_EQ(state->action_flags(), c.flag) << c.event;
        EXPECT_EQ(BodyActivity(), c.activity) << c.event << ": the body plays it at once";
        EXPECT_FLOAT_EQ(player->GetCycle(), 0.0f) << c.event;
        // Just before the end it still holds, whatever the body does.
        while (Now() + kFrame < t + c.seconds - 1e-3f) {
            // The loop stops one frame short of the end. Its 1e-3 s of slack keeps the rounding of
            // many added frames from letting in the frame that lands on the end itself.
            Frames(1);
            ASSERT_EQ(state->CurrentMainActivity(), c.activity) << c.event << " at " << Now() - t;
        }
        // For a one-second action the loop stopped at 0.95 s; two more frames reach 1.05 s, which
        // is past the end however the clock was rounded.
        Frames(2);
        EXPECT_EQ(state->CurrentMainActivity(), act::kWalk) << c.event;
        EXPECT_EQ(state->action_flags(), 0) << c.event;
    }
}

TEST_F(CasteAnimTest, BurrowHoldsUntilAnotherEventAndANewEventReplacesTheAction) {
    state->animation_event(5);
    // 100 frames are 5 s, more than twice the longest timed action (the dig's 2 s), so a burrow
    // with a clock of its own would have ended by now.
    Frames(100);
    EXPECT_EQ(state->CurrentMainActivity(), act::kBurrow);
    EXPECT_EQ(BodyActivity(), act::kBurrow);
    state->animation_event(8);
    // Compared for equality, not as a bit test: the new action must replace the burrow's flag, not
    // be added to it.
    EXPECT_EQ(state->action_flags(), animation_state::kActionRepair);
    Frames(1);
    EXPECT_EQ(state->CurrentMainActivity(), act::kRepair);
}

TEST_F(CasteAnimTest, EventsOutsideTheListChangeNothing) {
    player->m_vecAbsVelocity = Vector(100.0f, 0.0f, 0.0f);
    // A dig is under way first, so there are flags, a start time and a cycle that a stray event
    // could disturb.
    state->animation_event(7);
    Frames(1);
    const int32_t sequence = player->GetSequence();
    const float cycle = player->GetCycle();
    const float actionTime = state->action_time();
    // These are the gaps around the handled events (0, 3 and 5 to 10), with the extremes of the
    // type to catch an event number used unchecked as an index. No frame runs in the loop, so the
    // values can be compared exactly.
    for (int32_t event : {-1, 1, 2, 4, 11, 12, 1000, INT32_MIN, INT32_MAX}) {
        state->animation_event(event);
        EXPECT_EQ(state->action_flags(), animation_state::kActionDig) << event;
        EXPECT_EQ(state->action_time(), actionTime) << event;
        EXPECT_EQ(player->GetSequence(), sequence) << event;
        EXPECT_EQ(player->GetCycle(), cycle) << event;
        EXPECT_FALSE(state->fire_layer().playing) << event;
    }
}

TEST_F(CasteAnimTest, AJumpGlidesAndEndsOnlyAfterLandingOnTheGroundOrAWall) {
    struct Landing {
        const char* what;
        int32_t flags;
        uint8_t moveType;
    };
    // A wall counts as a landing by the move type alone: its row has no ground flag.
    const Landing landings[] = {{"ground", FL_ONGROUND, MOVETYPE_WALK}, {"wall", 0, MOVETYPE_LADDER}};
    for (const Landing& l : landings) {
        player->m_vecAbsVelocity = Vector(100.0f, 0.0f, 0.0f);
        // The second round has to start from the ground again, because the first left the state
        // just after a landing.
        player->m_fFlags = FL_ONGROUND;
        player->m_MoveType = MOVETYPE_WALK;
        Frames(2);
        state->animation_event(3);
        EXPECT_EQ(state->action_flags(), animation_state::kActionJump) << l.what;
        const float t = Now();
        // Still on the ground at take-off: the jump is too young to end.
        Frames(1);
        EXPECT_EQ(state->CurrentMainActivity(), act::kGlide) << l.what;
        EXPECT_TRUE(state->jump_fall_started()) << l.what;
        EXPECT_EQ(BodyActivity(), act::kGlide) << l.what;
        // In the air it glides on however long it takes.
        player->m_fFlags = 0;
        player->m_MoveType = MOVETYPE_WALK;
        // One second in the air, five times the 0.2 s minimum, shows that age alone does not end
        // the jump.
        Frames(20);
        EXPECT_EQ(state->CurrentMainActivity(), act::kGlide) << l.what;
        // Landing: over once more than 0.2 s have passed since the jump.
        player->m_fFlags = l.flags;
        player->m_MoveType = l.moveType;
        Frames(1);
        // By now 1 + 20 + 1 frames, or 1.1 s, have passed since the jump. The check stops the test
        // if a changed frame count ever brings that below the minimum age.
        ASSERT_GT(Now() - t, 0.2f);
        EXPECT_EQ(state->action_flags(), 0) << l.what;
        EXPECT_EQ(state->CurrentMainActivity(), act::kWalk) << l.what;
        EXPECT_FALSE(state->jump_fall_started()) << l.what;
    }
}

TEST_F(CasteAnimTest, AJumpLandingWithinTheFirstFifthOfASecondGoesOn) {
    state->animation_event(3);
    Frames(3);  // 0.15 s, on the ground throughout
    EXPECT_EQ(state->action_flags(), animation_state::kActionJump);
    // Goes from 0.15 s straight to 0.25 s, because at exactly 0.2 s the rounding of the clock
    // could decide the result either way.
    Frames(2);  // 0.25 s
    EXPECT_EQ(state->action_flags(), 0);
    EXPECT_EQ(state->CurrentMainActivity(), act::kIdle);
}

// ---------------------------------------------------------------------------
// The weapon's sequences

TEST_F(CasteAnimTest, AimSequenceNamesComeFromTheMovementAndTheWeapon) {
    struct Case {
        float speed;
        bool crouched;
        bool standing;  // the idle query
        const char* name;
    };
    // Names join a movement word to the aim prefix "jaw"; the attack prefix "bite" plays no part.
    // The idle query ignores running, so 250 units/s still gives "idle_jaw". It gives the crouched
    // name just when the body is crouched and still: at 60 units/s crouched it is back to
    // "idle_jaw".
    const Case cases[] = {
        {0.0f, false, true, "idle_jaw"},        {0.0f, false, false, "idle_jaw"},
        {100.0f, false, false, "walk_all_jaw"}, {250.0f, false, false, "run_all_jaw"},
        {250.0f, false, true, "idle_jaw"},      {60.0f, true, false, "crouch_walk_jaw"},
        {0.0f, true, false, "crouch_idle_jaw"}, {0.0f, true, true, "crouch_idle_jaw"},
        {60.0f, true, true, "idle_jaw"},
    };
    helpers.weapon = Weapon("bite", "jaw", true);
    for (const Case& c : cases) {
        player->m_vecAbsVelocity = Vector(c.speed, 0.0f, 0.0f);
        player->m_fFlags = FL_ONGROUND | (c.crouched ? FL_DUCKING : 0);
        Frames(1);
        float cycle = 0.0f, weight = 1.0f;
        EXPECT_EQ(SequenceName(state->AimLayerSequence(&cycle, &weight, c.standing)), c.name)
            << c.speed << (c.crouched ? " crouched" : "") << (c.standing ? " idle query" : "");
    }
}

TEST_F(CasteAnimTest, NoAimSequenceWithoutAWeaponThatAims) {
    struct Case {
        const char* what;
        bool weapon;
        const char* aimPrefix;
        bool aim;
    };
    // Each row takes away one of the three things aiming needs: the weapon, its aim switch, or its
    // aim prefix. In the first row no weapon is made, so its other columns go unused.
    const Case cases[] = {
        {"no weapon", false, "jaw", true},
        {"aim off", true, "jaw", false},
        {"no aim prefix", true, "", true},
    };
    for (const Case& c : cases) {
        helpers.weapon = c.weapon ? Weapon("bite", c.aimPrefix, c.aim) : nullptr;
        const int32_t before = player->GetSequence();
        Frames(3);
        float cycle = 0.0f, weight = 1.0f;
        EXPECT_EQ(state->AimLayerSequence(&cycle, &weight, true), -1) << c.what;
        EXPECT_EQ(state->aim_weight(), 0.0f) << c.what;
        // Layers 1 to 4 belong to aiming. Layer 0 is left out because the idle overlay plays there
        // with or without a weapon.
        for (int32_t i = 1; i <= 4; ++i) EXPECT_FALSE(player->GetLayer(i)->IsActive()) << c.what << " " << i;
        EXPECT_EQ(player->GetSequence(), before) << c.what;
    }
}

TEST_F(CasteAnimTest, TheAimLayersFadeInHalfwayInAGlideAndOutWithoutTheWeapon) {
    helpers.weapon = Weapon("bite", "jaw", true);
    Frames(1);
    // The weight rises by 2 per second, so one 0.05 s frame gives 0.1 and full weight takes half a
    // second.
    EXPECT_NEAR(state->aim_weight(), 2.0f * kFrame, 1e-5f);
    Frames(20);
    EXPECT_FLOAT_EQ(state->aim_weight(), 1.0f);
    EXPECT_TRUE(player->GetLayer(1)->IsActive());
    EXPECT_EQ(SequenceName(player->GetLayer(1)->m_nSequence), "idle_jaw");

    state->animation_event(3);
    // Off the ground, or the jump would end once it is older than 0.2 s and the weight would climb
    // back to 1.
    player->m_fFlags = 0;
    Frames(20);
    EXPECT_FLOAT_EQ(state->aim_weight(), 0.5f);

    helpers.weapon = nullptr;
    Frames(2);
    // The fade out also runs at 2 per second: two frames take 0.2 off the glide's 0.5 and leave
    // 0.3.
    EXPECT_NEAR(state->aim_weight(), 0.5f - 4.0f * kFrame, 1e-5f);
    Frames(20);
    EXPECT_EQ(state->aim_weight(), 0.0f);
    EXPECT_FALSE(player->GetLayer(1)->IsActive());
}

TEST_F(CasteAnimTest, MovingTheWeaponLayersAddTheMovementsAimSequenceAtTheRate) {
    helpers.weapon = Weapon("bite", "jaw", true);
    player->m_vecAbsVelocity = Vector(125.0f, 0.0f, 0.0f);  // a walk at 1.25 times its speed
    Frames(30);
    ASSERT_EQ(state->CurrentMainActivity(), act::kWalk);
    ASSERT_FLOAT_EQ(state->aim_weight(), 1.0f);
    EXPECT_EQ(SequenceName(player->GetLayer(1)->m_nSequence), "idle_jaw");
    const C_AnimationLayer& moving = *player->GetLayer(3);
    ASSERT_TRUE(moving.IsActive());
    EXPECT_EQ(SequenceName(moving.m_nSequence), "walk_all_jaw");
    // The walk's own speed is 100, so the rate is 125 / 100 = 1.25; times an aim weight of 1 that
    // would overshoot, and the layer's weight stops at 1.
    EXPECT_FLOAT_EQ(moving.m_flWeight, 1.0f) << "rate x aim weight, held at 1";
    // The standing layer takes what the moving one leaves, and a full
    // moving layer hides it.
    EXPECT_FALSE(player->GetLayer(1)->IsActive() && player->GetLayer(1)->m_flWeight > 0.0f);

    player->m_vecAbsVelocity = Vector();
    Frames(3);
    EXPECT_FALSE(player->GetLayer(3)->IsActive()) << "standing still: no moving layer";
    EXPECT_TRUE(player->GetLayer(1)->IsActive());
}

TEST_F(CasteAnimTest, TheFireOverlayPlaysThePrimaryAttacksSequenceOnce) {
    // Nothing to fire with: no overlay.
    state->animation_event(0);
    EXPECT_FALSE(state->fire_layer().playing);
    EXPECT_EQ(state->fire_layer().sequence, -1);
    // The attack's prefix is itself the sequence name. One the model does not have must leave the
    // overlay off, just as having no weapon does.
    helpers.weapon = Weapon("no_such_sequence", "jaw", true);
    state->animation_event(0);
    EXPECT_FALSE(state->fire_layer().playing);

    // Aiming is off here, which shows that the fire overlay does not depend on it.
    helpers.weapon = Weapon(studiotest::kCasteFireSequence, "jaw", false);
    state->animation_event(0);
    ASSERT_TRUE(state->fire_layer().playing);
    EXPECT_EQ(SequenceName(state->fire_layer().sequence), studiotest::kCasteFireSequence);
    Frames(1);
    const C_AnimationLayer& layer = *player->GetLayer(animation_state::kFireOverlay);
    EXPECT_EQ(layer.m_nSequence, state->fire_layer().sequence);
    // One frame's share of the sequence, since the overlay starts at cycle 0 and runs at normal
    // speed.
    EXPECT_NEAR(layer.m_flCycle, kFrame / studiotest::kCasteFireSeconds, 1e-4f);
    EXPECT_EQ(layer.m_flWeight, 1.0f);
    EXPECT_EQ(layer.m_nOrder, animation_state::kFireOverlay);
    // The cast drops any part frame and the added one makes up for it; with the frame already run,
    // the total passes the sequence's full length.
    Frames(static_cast<int32_t>(studiotest::kCasteFireSeconds / kFrame) + 1);
    EXPECT_FALSE(state->fire_layer().playing);
    EXPECT_EQ(state->fire_layer().sequence, -1);
    EXPECT_FALSE(player->GetLayer(animation_state::kFireOverlay)->IsActive());
}

TEST_F(CasteAnimTest, EveryFrameStartsFromSevenSwitchedOffOverlays) {
    helpers.weapon = Weapon("bite", "jaw", true);
    Frames(30);
    ASSERT_TRUE(player->GetLayer(1)->IsActive());
    state->ClearLayers();
    // The loop below reads layers by index, so the count is settled first. A layer is off when its
    // order is kOrderOff; one that is on carries its own index as its order.
    ASSERT_EQ(player->GetLayerCount(), animation_state::kOverlayCount);
    for (int32_t i = 0; i < animation_state::kOverlayCount; ++i)
        EXPECT_EQ(player->GetLayer(i)->m_nOrder, C_AnimationLayer::kOrderOff) << i;
}

// ---------------------------------------------------------------------------
// Poses

TEST_F(CasteAnimTest, HeadAndAimPosesStayWithinTheirRanges) {
    struct Case {
        float yaw;
        float headYaw, aimYaw;
    };
    // The yaw is first wrapped to -180..180 and then held to 60 degrees for the head and 45 for
    // the aim. 200 becomes -160 and so ends at -60 and -45, while 350 is just -10. 180 stays on
    // the positive side.
    const Case yaws[] = {{10.0f, 10.0f, 10.0f},    {50.0f, 50.0f, 45.0f},    {-70.0f, -60.0f, -45.0f},
                         {200.0f, -60.0f, -45.0f}, {350.0f, -10.0f, -10.0f}, {180.0f, 60.0f, 45.0f}};
    for (const Case& c : yaws) {
        // The return value is the head's yaw after clamping; the aim's narrower value can be seen
        // only in its pose.
        EXPECT_FLOAT_EQ(state->SetBodyYawPose(c.yaw), c.headYaw) << c.yaw;
        EXPECT_NEAR(Pose("head_yaw"), c.headYaw, 1e-3f) << c.yaw;
        EXPECT_NEAR(Pose("aim_yaw"), c.aimYaw, 1e-3f) << c.yaw;
    }
    struct Pitch {
        float eye;
        float pitch;
    };
    // Pitch is wrapped in the same way, 350 being -10, and both poses stop at 30 degrees up or
    // down.
    const Pitch pitches[] = {{10.0f, 10.0f}, {80.0f, 30.0f}, {-80.0f, -30.0f}, {350.0f, -10.0f}};
    for (const Pitch& p : pitches) {
        Frames(1, 0.0f, p.eye);
        EXPECT_NEAR(Pose("head_pitch"), p.pitch, 1e-3f) << p.eye;
        EXPECT_NEAR(Pose("aim_pitch"), p.pitch, 1e-3f) << p.eye;
    }
}

TEST_F(CasteAnimTest, AModelWithoutAHeadYawGetsNoYawPoses) {
    studiotest::BuiltModel built = studiotest::PlayerAnimModel().Build();
    const int32_t other = m_engine->modelInfo.Studio().Register("player_anim.mdl", std::move(built.bytes),
                                                                std::move(built.blocks));
    // The state was made on the caste model and is kept across the change, so it has to work from
    // the model the player has now.
    player->SetModelIndex(other);
    const float before = player->m_flPoseParameter[0];
    EXPECT_EQ(state->SetBodyYawPose(30.0f), 0.0f);
    EXPECT_EQ(player->m_flPoseParameter[0], before);
}

TEST_F(CasteAnimTest, MoveYawIsTheMovementsDirectionFromTheEyes) {
    // Eyes ahead along +x, moving along +y: the legs run 90 degrees left of
    // the eyes, and the pose says so with its sign turned.
    player->m_vecAbsVelocity = Vector(0.0f, 100.0f, 0.0f);
    Frames(2, 0.0f);
    EXPECT_NEAR(Pose("move_yaw"), -90.0f, 1e-2f);
    player->m_vecAbsVelocity = Vector(-100.0f, 0.0f, 0.0f);
    // Moving along -x is a heading of 180 degrees; less the eyes' 90 that leaves 90, so the pose
    // is -90 again. The pose depends on the difference, not on the world direction.
    Frames(2, 90.0f);
    EXPECT_NEAR(Pose("move_yaw"), -90.0f, 1e-2f);
}

TEST_F(CasteAnimTest, TheIdleOverlayBlendsInWhileStandingAndFadesWithSpeed) {
    Frames(1);
    const C_AnimationLayer& idle = *player->GetLayer(0);
    EXPECT_EQ(idle.m_nOrder, 0);
    EXPECT_EQ(SequenceName(idle.m_nSequence), "idle");
    // The idle overlay fades in at 4 per second, twice the aim layers' rate: 0.2 after one frame
    // and full after five.
    EXPECT_NEAR(idle.m_flWeight, 4.0f * kFrame, 1e-5f);
    Frames(10);
    EXPECT_FLOAT_EQ(player->GetLayer(0)->m_flWeight, 1.0f);
    // Walking at the walk's own speed leaves nothing for the idle.
    player->m_vecAbsVelocity = Vector(100.0f, 0.0f, 0.0f);
    Frames(3);
    EXPECT_EQ(BodyActivity(), act::kWalk);
    EXPECT_FLOAT_EQ(player->GetLayer(0)->m_flWeight, 0.0f);
    // Crouched, the crouch idle plays under the body.
    player->m_vecAbsVelocity = Vector();
    player->m_fFlags = FL_ONGROUND | FL_DUCKING;
    Frames(2);
    EXPECT_EQ(SequenceName(player->GetLayer(0)->m_nSequence), "crouch_idle");
    // Its cycle loops within 0..1.
    for (int32_t i = 0; i < 60; ++i) {
        // Sixty frames are 3 s of play. The cycle may touch 0 but must wrap before it reaches 1.
        Frames(1);
        ASSERT_GE(player->GetLayer(0)->m_flCycle, 0.0f);
        ASSERT_LT(player->GetLayer(0)->m_flCycle, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// The drawn body

TEST_F(CasteAnimTest, OnAWallTheRenderedAnglesEaseIntoTheWallFrame) {
    Frames(1, 30.0f);
    player->m_wall_normal = Vector(1.0f, 0.0f, 0.0f);
    QAngle target;
    // The goal is worked out from the feet's yaw, not the eyes', and kept to compare with where
    // the easing ends up.
    c_qm_player::wall_frame_angles(player->m_wall_normal, state->CurrentFeetYaw(), target);
    const QAngle before = state->RenderAngles();
    Frames(1, 30.0f);
    const QAngle drawn = state->RenderAngles();
    for (int32_t axis = 0; axis < 3; ++axis) {
        // The difference is normalized so that a step across the wrap, such as 359 to 1, counts as
        // 2 degrees and not 358.
        const float moved = std::fabs(Angle_Normalize(drawn[axis] - before[axis]));
        // The easing turns at most 180 degrees a second on each axis, which is 9 degrees in one
        // frame.
        EXPECT_LE(moved, 180.0f * kFrame + 1e-3f) << axis;
    }
    EXPECT_GT(std::fabs(Angle_Normalize(drawn.x - before.x)) + std::fabs(Angle_Normalize(drawn.z - before.z)),
              0.0f);
    Frames(100, 30.0f);
    // The player draws its own state's angles, which ease alike.
    player->m_angEyeAngles.y = 30.0f;
    for (int32_t i = 0; i < 100; ++i) player->RunClientSideAnimation();
    // Compares addresses, not values: the player must hand out its own state's angles, not a copy
    // or those of the fixture's state.
    EXPECT_EQ(&player->GetRenderRotation(), &player->animation()->RenderAngles());
    for (int32_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(Angle_Normalize(player->GetRenderRotation()[axis] - target[axis]), 0.0f, 1e-2f) << axis;
    for (int32_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(Angle_Normalize(state->RenderAngles()[axis] - target[axis]), 0.0f, 1e-2f) << axis;
}

TEST_F(CasteAnimTest, OnTheGroundTheBodyIsDrawnUprightAtTheFeetsYaw) {
    Frames(100, 40.0f);
    EXPECT_NEAR(state->RenderAngles().x, 0.0f, 1e-2f);
    EXPECT_NEAR(Angle_Normalize(state->RenderAngles().y - 40.0f), 0.0f, 1e-2f);
    EXPECT_NEAR(state->RenderAngles().z, 0.0f, 1e-2f);
}

TEST_F(CasteAnimTest, AnotherPlayersFeetLagTheEyesWithinTheBodyYaw) {
    // The fixture makes this player the local one; the lag of the feet is tested on a player who
    // is not.
    C_BasePlayer::SetLocalPlayer(nullptr);
    // Gives the feet a known start at yaw 0 before the turn.
    Frames(1, 0.0f);
    // A sharp turn standing still: the feet stay within 90 degrees of the
    // eyes, and the head takes up what it can of the rest.
    Frames(1, 150.0f);
    EXPECT_LE(std::fabs(Angle_Normalize(150.0f - state->CurrentFeetYaw())), 90.0f + 1e-3f);
    const float twist = Angle_Normalize(150.0f - state->CurrentFeetYaw());
    // The turn is 150 degrees and the feet may trail by no more than 90, so the twist can exceed
    // the head's own limit of 60; the pose then stays at 60.
    EXPECT_NEAR(Pose("head_yaw"), twist > 60.0f ? 60.0f : twist, 1e-2f);
    // Holding attack counts as moving: the feet come round at once.
    player->m_nButtons = 0x1;
    Frames(1, -100.0f);
    EXPECT_EQ(state->CurrentFeetYaw(), -100.0f);
    player->m_nButtons = 0;
    Frames(1, 150.0f);
    // Held still long enough, they come round to the eyes.
    Frames(200, 150.0f);
    EXPECT_NEAR(Angle_Normalize(state->CurrentFeetYaw() - 150.0f), 0.0f, 1e-2f);
    EXPECT_NEAR(Pose("head_yaw"), 0.0f, 1e-2f);
}

// ---------------------------------------------------------------------------
// The player's own state, and the debug text

TEST_F(CasteAnimTest, ThePlayersFactoryGivesTheCasteConfiguration) {
    animation_state* own = player->animation();
    ASSERT_NE(own, nullptr);
    // The player serves as its own helpers. The cast gives the address of that base within the
    // player, which need not equal the player's own address.
    EXPECT_EQ(own->helpers(), static_cast<qm::player::i_animation_state_helpers*>(player));
    EXPECT_EQ(own->Config().m_flMaxBodyYawDegrees, 90.0f);
    EXPECT_EQ(own->Config().m_LegAnimType, 1);
    EXPECT_TRUE(own->Config().m_bUseAimSequences);
    EXPECT_EQ(own->zero_vector(), Vector(0.0f, 0.0f, 0.0f));
    // Both states return the same object, not just equal values.
    EXPECT_EQ(&own->zero_vector(), &state->zero_vector());
    // Through the player: the event reaches its own state.
    player->do_animation_event(9);
    EXPECT_EQ(own->action_flags(), animation_state::kActionScream);
}

TEST_F(CasteAnimTest, TheDebugTextNamesTheOverlaysAndTheLifeStage) {
    struct Case {
        int32_t status;
        const char* line;
    };
    const Case cases[] = {{6, "status: BURROW"}, {7, "status: UNBURROW"}, {5, "status: OTHER"}};
    helpers.weapon = Weapon(studiotest::kCasteFireSequence, "jaw", false);
    state->animation_event(0);
    Frames(1);
    for (const Case& c : cases) {
        player->m_status = c.status;
        // Lines from the round before would otherwise stay in front and shift the indices checked
        // below.
        m_engine->engineClient.ClearNotifyLines();
        state->PrintStateOverlay(4);
        const auto& lines = m_engine->engineClient.NotifyLines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0].line, 4);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that lets more text follow. The cycle is what the one frame run above has played.
        EXPECT_EQ(lines[0].text.rfind("fire  : bite, cycle: 0.10", 0), 0u) << lines[0].text;
        EXPECT_EQ(lines[1].text.rfind("reload: [not reloading], cycle: 0.00", 0), 0u) << lines[1].text;
        EXPECT_EQ(lines[2].text.rfind(c.line, 0), 0u) << lines[2].text;
        // Printing began at row 4, so the fire, reload and status lines take rows 4 to 6 and the
        // shared text starts at 7.
        EXPECT_EQ(lines[3].line, 7) << "the shared lines follow";
        EXPECT_EQ(lines[3].text.rfind("main: ", 0), 0u) << lines[3].text;
    }
    Frames(20);
    m_engine->engineClient.ClearNotifyLines();
    state->PrintStateOverlay(0);
    ASSERT_FALSE(m_engine->engineClient.NotifyLines().empty());
    EXPECT_EQ(m_engine->engineClient.NotifyLines()[0].text.rfind("fire  : [not firing]", 0), 0u);
}

// ---------------------------------------------------------------------------
// The server's animation event

TEST_F(CasteAnimTest, TheEventTableAndClassNames) {
    const NetReceiveTable& table = DT_TEPlayerAnimEvent::g_RecvTable;
    EXPECT_STREQ(table.GetName(), "DT_TEPlayerAnimEvent");
    ASSERT_EQ(table.GetNumProps(), 2);
    EXPECT_STREQ(table.GetProp(0)->m_pVarName, "m_hPlayer");
    EXPECT_EQ(table.GetProp(0)->m_RecvType, DPT_Int);
    EXPECT_EQ(table.GetProp(0)->m_ProxyFn, &NetProxy_EntityHandle);
    EXPECT_STREQ(table.GetProp(1)->m_pVarName, "m_iEvent");
    EXPECT_EQ(table.GetProp(1)->m_RecvType, DPT_Int);
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(table.GetProp(i)->m_Flags, 0) << i;
    C_TEPlayerAnimEvent* event = C_TEPlayerAnimEvent::Instance();
    // This is the server's name for the class, without the underscore, and the one the next test
    // sends events under.
    EXPECT_STREQ(event->GetNetClassEntry()->GetName(), "CTEPlayerAnimEvent");
    EXPECT_STREQ(event->GetClassTypeName(), "C_TEPlayerAnimEvent");
    // The factory returns the network part of the one shared instance instead of making a new
    // event each time.
    EXPECT_EQ(C_TEPlayerAnimEvent::CreateEvent(), event->GetNetworkPart());
}

TEST_F(CasteAnimTest, EventsReachOnlyPlayersThisClientSees) {
    c_qm_player* other = Create(4);
    ASSERT_NE(other, nullptr);
    // Without a model the repair event would have no sequence to play.
    other->SetModelIndex(m_model);
    auto* spot = static_cast<C_BaseEntity*>(m_net->CreateEntity("resource_spot", 5, 1, {}));
    ASSERT_NE(spot, nullptr);
    ASSERT_FALSE(other->IsOutOfView());
    // The wire's form: the slot, then the serial (1) above 11 bits.
    const auto handle = [](C_BaseEntity* e) { return e->GetEntityIndex() | (1 << 11); };
    auto fire = [&](int32_t h, int32_t event) {
        return m_net->FireTempEntity("CTEPlayerAnimEvent",
                                     {ServerProp::Int("m_hPlayer", h), ServerProp::Int("m_iEvent", event)});
    };

    ASSERT_NE(fire(handle(other), 8), nullptr);
    EXPECT_EQ(C_TEPlayerAnimEvent::Instance()->m_iEvent, 8);
    // Checked on the receiving player's own state, since an event from the server does not go
    // through the fixture's `state`.
    EXPECT_EQ(other->animation()->action_flags(), animation_state::kActionRepair);
    EXPECT_EQ(other->ActivityOfSequence(other->GetSequence()), act::kRepair);

    // Dormant: the player is out of this client's view.
    other->m_bDormant = 1;
    fire(handle(other), 7);
    // Event 7 would have replaced the repair with a dig. No frame runs here, so the repair cannot
    // have run out on its own clock.
    EXPECT_EQ(other->animation()->action_flags(), animation_state::kActionRepair);
    // Back in view, so that the events below are turned away because of their handles and not
    // because the player is dormant.
    other->m_bDormant = 0;

    // A non-player entity, an empty slot and no handle at all.
    fire(handle(spot), 7);
    fire(12 | (1 << 11), 7);
    fire(0x1FFFFF, 7);
    EXPECT_EQ(other->animation()->action_flags(), animation_state::kActionRepair);
    // None of the events, including those with handles that lead to no player, may fall back on
    // the local player.
    EXPECT_EQ(player->animation()->action_flags(), 0);
}

}  // namespace
