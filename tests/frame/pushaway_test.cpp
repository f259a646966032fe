// Push-away from light props through the host's partition: what the query
// collects, the push each prop adds to a command by its distance, mass and
// physics mode, and which players the input's commands push.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/clientmode.h"
#include "frame/gamemovement.h"
#include "frame/input.h"
#include "frame/pushaway.h"
#include "frame/usercmd.h"
#include "lattice/convar.h"
#include "networld.h"
#include "pushprop.h"

namespace qmtest {
namespace {

const Vector kPlayerMins(-16.0f, -16.0f, 0.0f);
const Vector kPlayerMaxs(16.0f, 16.0f, 72.0f);
const Vector kPropMins(-8.0f, -8.0f, 0.0f);
const Vector kPropMaxs(8.0f, 8.0f, 16.0f);
constexpr float kMassScale = 0.033333335f;

class PushPlayer : public C_BasePlayer {
public:
    PushPlayer(int32_t entityIndex, const Vector& origin) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
        m_Collision.SetSolidKind(SOLID_KIND_AXIS_BOX);
        SetBoxSize(kPlayerMins, kPlayerMaxs);
        SetWorldPosition(origin);
    }
};

// The player stands at the origin (centre (0, 0, 36)); props are added
// beside it and entered into the host's partition.
class PushAwayTest : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        m_player = std::make_unique<PushPlayer>(1, Vector());
    }
    void TearDown() override {
        m_props.clear();
        m_player.reset();
        sv_pushaway_player_force.SetString(sv_pushaway_player_force.GetDefault());
        sv_pushaway_max_player_force.SetString(sv_pushaway_max_player_force.GetDefault());
        NetWorld::TearDown();
    }

    PushProp* AddProp(const Vector& origin, float mass, int32_t mode = 1, const Vector& mins = kPropMins,
                      const Vector& maxs = kPropMaxs) {
        m_props.push_back(std::make_unique<PushProp>(10 + static_cast<int32_t>(m_props.size()), origin, mins,
                                                     maxs, mass, mode));
        m_props.back()->EnterPartition(m_engine->partition);
        return m_props.back().get();
    }

    std::unique_ptr<PushPlayer> m_player;
    std::vector<std::unique_ptr<PushProp>> m_props;
};

TEST_F(PushAwayTest, ConsoleVariablesCarryTheirDefaultsFlagsAndHelp) {
    struct Row {
        const ConVar* var;
        const char* name;
        const char* value;
        int32_t flags;
        const char* help;
    };
    const Row rows[] = {
        {&sv_pushaway_force, "sv_pushaway_force", "30000", 0x2000,
         "How hard physics objects are pushed away from the players on the server."},
        {&sv_pushaway_min_player_speed, "sv_pushaway_min_player_speed", "75", 0x2000,
         "If a player is moving slower than this, don't push away physics objects (enables ducking behind "
         "things)."},
        {&sv_pushaway_max_force, "sv_pushaway_max_force", "1000", 0x2000,
         "Maximum amount of force applied to physics objects by players."},
        {&sv_pushaway_clientside, "sv_pushaway_clientside", "0", 0x2000,
         "Clientside physics push away (0=off, 1=only localplayer, 1=all players)"},
        {&sv_pushaway_player_force, "sv_pushaway_player_force", "200000", 0x6000,
         "How hard the player is pushed away from physics objects (falls off with inverse square of "
         "distance)."},
        {&sv_pushaway_max_player_force, "sv_pushaway_max_player_force", "10000", 0x6000,
         "Maximum of how hard the player is pushed away from physics objects."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.var->NameText(), row.name);
        EXPECT_STREQ(row.var->GetDefault(), row.value);
        EXPECT_STREQ(row.var->GetString(), row.value);
        EXPECT_EQ(row.var->Flags() & 0x6000, row.flags);
        EXPECT_STREQ(row.var->HelpString(), row.help);
    }
}

TEST_F(PushAwayTest, CollectQueriesThePlayersBoxGrownByTheMarginWithTheGivenMask) {
    m_player->SetWorldPosition(Vector(10.0f, 20.0f, 30.0f));
    C_BaseEntity* list[4] = {};
    EXPECT_EQ(CollectPushawayEntities(m_player.get(), list, 4, 2.0f, 0x24), 0);
    const auto& query = m_engine->partition.LastBoxQuery();
    EXPECT_EQ(query.listMask, 0x24);
    EXPECT_EQ(query.mins, Vector(-8.0f, 2.0f, 28.0f));
    EXPECT_EQ(query.maxs, Vector(28.0f, 38.0f, 104.0f));
}

TEST_F(PushAwayTest, CollectKeepsListedEntitiesOfThePushGroupUpToTheCapacity) {
    PushProp* a = AddProp(Vector(25.0f, 0.0f, 0.0f), 30.0f);
    PushProp* b = AddProp(Vector(-25.0f, 0.0f, 0.0f), 30.0f);
    PushProp* other = AddProp(Vector(0.0f, 25.0f, 0.0f), 30.0f);
    other->SetCollisionClass(0);
    // A member of the group the entity list does not know.
    std::unique_ptr<C_BaseEntity> stray(new C_BaseEntity);
    stray->SetCollisionClass(COLLISION_GROUP_PUSHAWAY);
    const SpatialPartitionHandle_t strayHandle =
        m_engine->partition.CreateHandle(stray.get(), PARTITION_CLIENT_SOLID, Vector(), Vector(1, 1, 1));

    C_BaseEntity* list[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(CollectPushawayEntities(m_player.get(), list, 3, 0.0f, PARTITION_CLIENT_SOLID), 2);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    EXPECT_EQ(list[2], nullptr);

    // One slot: the second match is dropped and nothing is written past it.
    C_BaseEntity* one[2] = {nullptr, nullptr};
    CPushAwayEnumerator enumerator(one, 1);
    EXPECT_EQ(CollectPushawayEntities(m_player.get(), one, 1, 0.0f, PARTITION_CLIENT_SOLID, &enumerator), 1);
    EXPECT_EQ(one[0], a);
    EXPECT_EQ(one[1], nullptr);

    // Another list of the partition finds nothing.
    EXPECT_EQ(CollectPushawayEntities(m_player.get(), list, 3, 0.0f, PARTITION_CLIENT_TRIGGER), 0);
    m_engine->partition.DestroyHandle(strayHandle);
}

struct PushCase {
    const char* name;
    Vector origin;  // of the prop, whose box is kPropMins..kPropMaxs
    float mass;
    int32_t mode;
    float yaw;      // of the command's view
    bool uncapped;  // the force cap raised out of the way
    float forward;  // expected forward move added
    float side;     // expected side move added
};

TEST_F(PushAwayTest, EachPropAddsItsForceAlongThePushProjectedOnTheView) {
    const PushCase cases[] = {
        // Touching at one unit: 0.25 x min(200000, 10000).
        {"heavy prop in front", {25, 0, 0}, 30, 1, 0, false, -2500.0f, 0.0f},
        {"prop on the right pushes left", {0, -25, 0}, 30, 1, 0, false, 0.0f, -2500.0f},
        {"view turned a quarter", {25, 0, 0}, 30, 1, 90, false, 0.0f, -2500.0f},
        {"light prop counts as ten", {25, 0, 0}, 5, 1, 0, true, -10 * kMassScale * 200000 * 0.25f, 0.0f},
        {"heavy prop counts as thirty", {25, 0, 0}, 80, 1, 0, true, -30 * kMassScale * 200000 * 0.25f, 0.0f},
        {"force falls with distance",
         {28, 0, 0},
         20,
         1,
         0,
         true,
         -20 * kMassScale * 200000 / 4 * 0.25f,
         0.0f},
        {"closer than one counts as one",
         {24.5f, 0, 0},
         30,
         1,
         0,
         true,
         -30 * kMassScale * 200000 * 0.25f,
         0.0f},
        {"five units still push", {29, 0, 0}, 30, 1, 0, true, -30 * kMassScale * 200000 / 5 * 0.25f, 0.0f},
        {"six units add nothing", {30, 0, 0}, 30, 1, 0, true, 0.0f, 0.0f},
        {"physics mode 0 adds nothing", {25, 0, 0}, 30, 0, 0, false, 0.0f, 0.0f},
        {"physics mode 2 adds nothing", {25, 0, 0}, 30, 2, 0, false, 0.0f, 0.0f},
    };
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        sv_pushaway_max_player_force.SetString(c.uncapped ? "1e9" : "10000");
        AddProp(c.origin, c.mass, c.mode);
        CUserCmd command;
        command.view_angles = QAngle(0.0f, c.yaw, 0.0f);
        command.forward_move = 100.0f;
        command.side_move = -50.0f;
        ApplyPropPushaway(m_player.get(), &command);
        EXPECT_NEAR(command.forward_move - 100.0f, c.forward, 0.05f);
        EXPECT_NEAR(command.side_move + 50.0f, c.side, 0.05f);
        m_props.clear();
    }
}

// Faces in contact leave no gap to push along: the push runs from the
// prop's nearest point to the player's centre.
TEST_F(PushAwayTest, APropTouchingFacesPushesTowardThePlayersCentre) {
    AddProp(Vector(24.0f, 0.0f, 0.0f), 30.0f);  // nearest point (16, 0, 16)
    CUserCmd command;
    ApplyPropPushaway(m_player.get(), &command);
    Vector away(-16.0f, 0.0f, 20.0f);
    const float length = away.DistanceFrom(Vector());
    EXPECT_NEAR(command.forward_move, away.x / length * 2500.0f, 0.05f);
    EXPECT_NEAR(command.side_move, 0.0f, 0.05f);
}

// A prop reaching past the player's centre: the nearest points coincide
// with the centre, so the push runs from the prop's centre.
TEST_F(PushAwayTest, APropHoldingThePlayersCentrePushesFromItsOwnCentre) {
    AddProp(Vector(4.0f, 0.0f, 28.0f), 30.0f, 1, Vector(-8, -8, 0), Vector(8, 8, 16));
    CUserCmd command;
    ApplyPropPushaway(m_player.get(), &command);
    EXPECT_NEAR(command.forward_move, -2500.0f, 0.05f);
    EXPECT_NEAR(command.side_move, 0.0f, 0.05f);
}

TEST_F(PushAwayTest, PushesOfSeveralPropsAddUpAndAPropWithoutTheInterfaceWeighsThirty) {
    AddProp(Vector(25.0f, 0.0f, 0.0f), 30.0f);
    AddProp(Vector(0.0f, -25.0f, 0.0f), 30.0f);
    // A plain entity of the group, beside the player on its left.
    class PlainProp : public C_BaseEntity {
    public:
        explicit PlainProp(const Vector& origin) {
            index = 20;
            ClientEntityList().AddNetworkableEntity(this, 20);
            SetCollisionClass(COLLISION_GROUP_PUSHAWAY);
            m_Collision.SetSolidKind(SOLID_KIND_AXIS_BOX);
            SetBoxSize(kPropMins, kPropMaxs);
            SetWorldPosition(origin);
        }
    };
    std::unique_ptr<PlainProp> plain(new PlainProp(Vector(0.0f, 28.0f, 0.0f)));  // four units off
    const SpatialPartitionHandle_t handle = m_engine->partition.CreateHandle(
        plain.get(), PARTITION_CLIENT_SOLID, Vector(-16, 12, -8), Vector(16, 44, 24));
    sv_pushaway_max_player_force.SetString("1e9");

    CUserCmd command;
    ApplyPropPushaway(m_player.get(), &command);
    const float touching = 30 * kMassScale * 200000 * 0.25f;
    const float plainPush = 30 * kMassScale * 200000 / 4 * 0.25f;  // toward -y, the right
    EXPECT_NEAR(command.forward_move, -touching, 0.1f);
    EXPECT_NEAR(command.side_move, -touching + plainPush, 0.1f);
    m_engine->partition.DestroyHandle(handle);
}

// The command the input builds for the local player carries the push, on
// the view the engine holds; a dead, observing or unmoved player, or a
// player that is not the local one, is not pushed.
TEST_F(PushAwayTest, BuildingACommandPushesOnlyALivingLocalPlayerThatMoves) {
    struct Case {
        const char* name;
        bool local;
        uint8_t moveType;
        int32_t observerMode;
        uint8_t lifeState;
        float side;  // the push on the command; forward stays 0
    };
    const Case cases[] = {
        {"walking", true, MOVETYPE_WALK, C_BasePlayer::kObserverNone, 0, -2500.0f},
        {"not the local player", false, MOVETYPE_WALK, C_BasePlayer::kObserverNone, 0, 0.0f},
        {"dead", true, MOVETYPE_WALK, C_BasePlayer::kObserverNone, 2, 0.0f},
        {"observing", true, MOVETYPE_WALK, C_BasePlayer::kObserverChase, 0, 0.0f},
        {"no movement", true, MOVETYPE_NONE, C_BasePlayer::kObserverNone, 0, 0.0f},
        {"flying through", true, MOVETYPE_NOCLIP, C_BasePlayer::kObserverNone, 0, 0.0f},
        {"observer movement", true, MOVETYPE_OBSERVER, C_BasePlayer::kObserverNone, 0, 0.0f},
    };
    IClientMode* savedMode = g_pClientMode;
    g_pClientMode = nullptr;
    CInput in;
    in.Init();
    AddProp(Vector(25.0f, 0.0f, 0.0f), 30.0f);  // touching the player's front
    // Turned a quarter: the push along -x lies on the view's right axis.
    m_engine->engineClient.SetViewAngles(QAngle(0.0f, 90.0f, 0.0f));
    int32_t number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_BasePlayer::SetLocalPlayer(c.local ? m_player.get() : nullptr);
        m_player->m_MoveType = c.moveType;
        m_player->m_iObserverMode = c.observerMode;
        m_player->m_lifeState = c.lifeState;
        in.BuildUserCommand(number, 0.015f, false);
        const CUserCmd* command = in.FindUserCommand(number++);
        ASSERT_NE(command, nullptr);
        EXPECT_NEAR(command->forward_move, 0.0f, 0.05f);
        EXPECT_NEAR(command->side_move, c.side, 0.05f);
    }
    C_BasePlayer::SetLocalPlayer(nullptr);
    in.Shutdown();
    g_pClientMode = savedMode;
}

}  // namespace
}  // namespace qmtest
