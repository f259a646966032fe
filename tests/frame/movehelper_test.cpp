// The move helper: touches once per entity, the world handle, sounds to the
// local player through the host's recorder, and the notification line.
#include <gtest/gtest.h>

#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/movehelper.h"
#include "host/fakeengine.h"

namespace {

// Puts itself in the client entity list on construction, so declaring one on the stack is enough
// to make its handle resolve. Its lifetime matters: the world handle test expects the entry to be
// gone once the object leaves scope.
class HelperEntity : public C_BaseEntity {
public:
    explicit HelperEntity(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// The same registration for a player, which is needed where a test sets the local player.
class HelperPlayer : public C_BasePlayer {
public:
    explicit HelperPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

class MoveHelperTest : public ::testing::Test {
protected:
    // The move helper is one object shared by the whole module, so touches recorded by an earlier
    // test are dropped before this one starts.
    void SetUp() override {
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        g_pEngineClient = &m_engine.engineClient;
        g_pMoveHelper->ClearTouches();
    }
    void TearDown() override {
        g_pMoveHelper->ClearTouches();
        // The players are locals of the test body and are already destroyed here; without this the
        // local player pointer would be left dangling.
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        g_pEngineClient = nullptr;
    }
    // Fills in just the entity and the fraction; the other trace fields keep their defaults.
    static TraceResult Hit(IHandleEntity* entity, float fraction) {
        TraceResult trace;
        trace.entity = entity;
        trace.fraction = fraction;
        return trace;
    }

    host::FakeEngine m_engine;
};

TEST_F(MoveHelperTest, ModuleHelperIsTheClientObject) {
    ASSERT_NE(g_pMoveHelper, nullptr);
    EXPECT_NE(dynamic_cast<CMoveHelperClient*>(g_pMoveHelper), nullptr);
    // The comparison with "" fails on a null pointer, so a handle that names no entity must still
    // give a usable empty string.
    EXPECT_STREQ(g_pMoveHelper->GetEntityName(EHandle(3, 1)), "");
    EXPECT_TRUE(g_pMoveHelper->ApplyFallDamage());
    EXPECT_EQ(g_pMoveHelper->GetSurfaceTable(), g_pPhysicsSurfaceProps);
}

// Touches are told apart by entity alone: the third call has a new fraction and velocity but the
// same entity as the first, so it is refused with false and the count stays at 2.
TEST_F(MoveHelperTest, EachEntityIsTouchedOncePerCommand) {
    auto& helper = static_cast<CMoveHelperClient&>(*g_pMoveHelper);
    HelperEntity a(7), b(8);
    EXPECT_TRUE(helper.RecordTouch(Hit(&a, 0.5f), Vector(1, 0, 0)));
    EXPECT_TRUE(helper.RecordTouch(Hit(&b, 0.25f), Vector(2, 0, 0)));
    EXPECT_FALSE(helper.RecordTouch(Hit(&a, 0.75f), Vector(3, 0, 0)));
    ASSERT_EQ(helper.TouchCount(), 2);
    // The first touch is the one kept, with the velocity it came with.
    EXPECT_EQ(helper.Touch(0).trace.entity, &a);
    EXPECT_FLOAT_EQ(helper.Touch(0).trace.fraction, 0.5f);
    EXPECT_EQ(helper.Touch(0).velocity, Vector(1, 0, 0));
    EXPECT_EQ(helper.Touch(1).trace.entity, &b);

    // A new command starts over.
    helper.ClearTouches();
    EXPECT_EQ(helper.TouchCount(), 0);
    // The same entity is accepted again, which shows that clearing forgets who was touched as well
    // as resetting the count.
    EXPECT_TRUE(helper.RecordTouch(Hit(&a, 0.5f), Vector()));
}

// While there is no entity 0 the default handle counts as the world; once entity 0 exists, its own
// handle does and the default one stops matching.
TEST_F(MoveHelperTest, WorldHandleBeforeAndAfterTheWorld) {
    EXPECT_TRUE(g_pMoveHelper->IsWorldHandle(EHandle()));
    // This handle points at entry 0 but is not the default handle, so it does not match while that
    // entry is empty.
    EXPECT_FALSE(g_pMoveHelper->IsWorldHandle(EHandle(0, 0)));
    {
        HelperEntity world(0);
        EXPECT_FALSE(g_pMoveHelper->IsWorldHandle(EHandle()));
        EXPECT_TRUE(g_pMoveHelper->IsWorldHandle(world.GetOwnHandle()));
        HelperEntity other(4);
        EXPECT_FALSE(g_pMoveHelper->IsWorldHandle(other.GetOwnHandle()));
    }
    // The world left the list at the end of the block, so the answer returns to what it was at the
    // start.
    EXPECT_TRUE(g_pMoveHelper->IsWorldHandle(EHandle()));
}

// Four calls give two sounds, because a null name or sample plays nothing. Player 3 exists
// throughout but must not appear among the recipients.
TEST_F(MoveHelperTest, SoundsReachOnlyTheLocalPlayer) {
    HelperPlayer local(2);
    HelperPlayer other(3);
    C_BasePlayer::SetLocalPlayer(&local);

    g_pMoveHelper->PlayMoveSound(Vector(1, 2, 3), "Player.Swim");
    g_pMoveHelper->PlayMoveSound(Vector(), nullptr);
    g_pMoveHelper->PlayMoveSample(Vector(4, 5, 6), 4, "player/jump.wav", 0.5f, 80, 0, 95);
    g_pMoveHelper->PlayMoveSample(Vector(), 4, nullptr, 1.0f, 75, 0, 100);

    const auto& sounds = m_engine.engineSound.Emitted();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].sample, "Player.Swim");
    EXPECT_EQ(sounds[0].recipients, std::vector<int32_t>{2});
    // No entity is attached to the sound (-1); the position passed by the caller places it
    // instead.
    EXPECT_EQ(sounds[0].entityIndex, -1);
    EXPECT_TRUE(sounds[0].hasOrigin);
    EXPECT_EQ(sounds[0].origin, Vector(1, 2, 3));

    EXPECT_EQ(sounds[1].sample, "player/jump.wav");
    EXPECT_EQ(sounds[1].recipients, std::vector<int32_t>{2});
    EXPECT_EQ(sounds[1].entityIndex, -1);
    EXPECT_EQ(sounds[1].channel, 4);
    EXPECT_FLOAT_EQ(sounds[1].volume, 0.5f);
    EXPECT_EQ(sounds[1].soundLevel, 80);
    EXPECT_EQ(sounds[1].pitch, 95);
    EXPECT_EQ(sounds[1].origin, Vector(4, 5, 6));
    // The script name was resolved and the sample looked up, and so both
    // precached, before they played.
    EXPECT_EQ(m_engine.soundEmitter.Precached(),
              (std::vector<std::string>{"Player.Swim", "player/jump.wav"}));
}

TEST_F(MoveHelperTest, NotifyLineGetsTheFormattedText) {
    m_engine.engineClient.ClearNotifyLines();
    // The last argument is an empty string, so the text ends in the bare slash, which shows that
    // formatting takes it as it is.
    g_pMoveHelper->PrintOnNotifyLine(0, "%s stuck on object %i/%s", "client", 12, "");
    const auto& lines = m_engine.engineClient.NotifyLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, 0);
    EXPECT_EQ(lines[0].text, "client stuck on object 12/");
}

}  // namespace
