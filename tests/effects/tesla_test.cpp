// The tesla entity's bursts (message, sound, drawing at the next think) and
// the hairballs "CreateHairball" makes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "beamrecorder.h"
#include "effects/c_hairball.h"
#include "effects/c_tesla.h"
#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/bitstream.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// Defaults give a burst at the world origin that has something to draw, so a test sets just the
// fields it is about. Colours are 0 to 255, since each goes out as a single byte.
struct Burst {
    int32_t x = 0;  // the origin's x; y and z are 0
    int32_t entity = 0;
    float radius = 100.0f;
    int32_t r = 255, g = 128, b = 0;
    int32_t beams = 3;
    float width = 4.0f, life = 0.5f;
};

// The message the server sends for one burst.
std::vector<uint8_t> BurstMessage(const Burst& burst, int32_t bytes = 64) {
    // The buffer starts zeroed and is sent whole, so the bytes after the last field are zeros. The
    // fields need about 22 bytes when x is present, well inside the default 64.
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    CBitStreamWriter w(out.data(), bytes);
    // Only x present, as a whole coordinate.
    w.WriteOneBit(burst.x != 0);
    w.WriteOneBit(0);
    w.WriteOneBit(0);
    if (burst.x != 0) {
        w.WriteOneBit(1);  // integer part
        w.WriteOneBit(0);  // no fraction
        w.WriteOneBit(burst.x < 0);
        // The integer part is stored less one, because the presence bit already covers zero: -20
        // goes out as a sign bit of 1 and then 19. Fourteen bits therefore reach magnitudes from 1
        // to 16384.
        w.WriteUnsigned(static_cast<uint32_t>((burst.x < 0 ? -burst.x : burst.x) - 1), 14);
    }
    w.WriteSignedShort(burst.entity);
    // Floats travel as their raw 32-bit patterns, so the value read back is exact and can be
    // compared without rounding slack.
    w.WriteUnsigned(std::bit_cast<uint32_t>(burst.radius), 32);
    // The cast keeps the low eight bits: 255 is written as -1 and 128 as -128, yet the same bits
    // read unsigned give the colour back. A fourth byte of 0 follows the three colours.
    for (int32_t c : {burst.r, burst.g, burst.b, 0}) w.WriteSigned(static_cast<int8_t>(c), 8);
    // The beam count is a signed byte, which is what lets a test send -4. Counts outside -128 to
    // 127 do not fit.
    w.WriteSigned(burst.beams, 8);
    w.WriteUnsigned(std::bit_cast<uint32_t>(burst.width), 32);
    w.WriteUnsigned(std::bit_cast<uint32_t>(burst.life), 32);
    return out;
}

// Gives the tests a fake engine, a network layer that creates and messages entities, and a
// recorder standing where beams would be drawn. Members are destroyed in reverse order, so the
// engine outlives the other two.
class TeslaEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        g_pEngineTrace = &engine.trace;
        g_pEngineSound = &engine.engineSound;
        g_pSoundEmitter = &engine.soundEmitter;
        materials = g_pMaterialSystem = &engine.materialSystem;
        host::SoundScriptEntry zap;
        zap.name = "Tesla.Zap";
        zap.waves = {"ambient/zap.wav"};
        engine.soundEmitter.AddScript(zap);
        engine.modelInfo.AddSprite("sprites/physbeam.kmt", Vector(-1, -1, -1), Vector(1, 1, 1));
        // The clock is set by hand and nothing in these tests advances it. The frame time of 0.05
        // s makes twenty thinks add up to one second.
        engine.globals.curtime = 3.0f;
        engine.globals.frametime = 0.05f;
        // Walls all round, so every arc lands.
        engine.trace.AddWorldBox(Vector(-1000, -1000, -1000), Vector(1000, 1000, -200), 0x1);
        // Together the six boxes leave a hollow cube from -200 to 200 on each axis, with the
        // bursts' origins inside it.
        engine.trace.AddWorldBox(Vector(-1000, -1000, 200), Vector(1000, 1000, 1000), 0x1);
        engine.trace.AddWorldBox(Vector(-1000, -1000, -200), Vector(-200, 1000, 200), 0x1);
        engine.trace.AddWorldBox(Vector(200, -1000, -200), Vector(1000, 1000, 200), 0x1);
        engine.trace.AddWorldBox(Vector(-200, -1000, -200), Vector(200, -200, 200), 0x1);
        engine.trace.AddWorldBox(Vector(-200, 200, -200), Vector(200, 1000, 200), 0x1);
    }
    void TearDown() override {
        // Entities go first, while the engine interfaces are still bound, and the queue is drained
        // before those pointers are cleared. Slots 1 to 7 cover the entity the tests create.
        for (int32_t i = 1; i < 8; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        C_BasePlayer::SetLocalPlayer(nullptr);
        materials = g_pMaterialSystem = nullptr;
        g_pSoundEmitter = nullptr;
        g_pEngineSound = nullptr;
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
    }
    // Creates the entity in slot 1, the index that Send addresses. The result is null if the
    // network layer made no C_Tesla, so callers assert on it before use.
    C_Tesla* MakeTesla(const char* sprite = "sprites/physbeam.kmt") {
        auto* tesla = dynamic_cast<C_Tesla*>(net.CreateEntity(
            "CTesla", 1, 1,
            {ServerProp::String("m_SoundName", "Tesla.Zap"), ServerProp::String("m_iszSpriteName", sprite)}));
        // No frame loop runs here, so change notices queued by the creation have to be delivered
        // by hand.
        DataChangedQueue_Deliver();
        return tesla;
    }
    // With the default of -1 the whole message is sent. A smaller count cuts it short without
    // touching the vector.
    bool Send(const std::vector<uint8_t>& message, int32_t bytes = -1) {
        return net.SendEntityMessage(1, net.FindClass("CTesla")->m_ClassID, message.data(),
                                     bytes < 0 ? static_cast<int32_t>(message.size()) : bytes);
    }

    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    BeamRecorder beams;
};

TEST_F(TeslaEntityTest, TwoBurstsInAFrameAreBothDrawnAtTheNextThinkInOrderEachWithItsSound) {
    C_Tesla* tesla = MakeTesla();
    ASSERT_NE(tesla, nullptr);
    Burst first;
    first.x = 10;
    first.beams = 2;
    Burst second;
    second.x = -20;
    second.beams = 3;
    second.r = 0;
    ASSERT_TRUE(Send(BurstMessage(first)));
    ASSERT_TRUE(Send(BurstMessage(second)));
    // The sound belongs to the arrival of the message: both have been emitted here although no
    // think has run.
    EXPECT_EQ(engine.engineSound.Emitted().size(), 2u) << "each burst plays the sound once";
    ASSERT_EQ(tesla->PendingCount(), 2);
    EXPECT_EQ(beams.Count(), 0) << "nothing drawn before the think";

    // This reference points into the pending list, so it is read before ClientThink empties that
    // list.
    const TeslaRecord& record = tesla->PendingAt(0);
    EXPECT_EQ(record.m_vPos, Vector(10, 0, 0));
    EXPECT_FLOAT_EQ(record.m_vColor.x, 1.0f);
    // The green byte 128 becomes 128 / 255, about 0.50196.
    EXPECT_NEAR(record.m_vColor.y, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(record.m_vColor.z, 0.0f);
    EXPECT_FLOAT_EQ(record.m_flRadius, 100.0f);
    EXPECT_STREQ(record.m_pszSpriteName, "sprites/physbeam.kmt");

    tesla->ClientThink();
    // Two beams from the first burst plus three from the second. Calls 0 and 1 start at x = 10 and
    // call 2 at x = -20, which shows that arrival order is kept.
    ASSERT_EQ(beams.Count(), 5);
    EXPECT_EQ(beams.Calls()[0].desc.m_vecStart, Vector(10, 0, 0));
    EXPECT_EQ(beams.Calls()[1].desc.m_vecStart, Vector(10, 0, 0));
    EXPECT_EQ(beams.Calls()[2].desc.m_vecStart, Vector(-20, 0, 0));
    EXPECT_EQ(tesla->PendingCount(), 0);
    tesla->ClientThink();
    EXPECT_EQ(beams.Count(), 5) << "each burst is drawn once";
}

TEST_F(TeslaEntityTest, BadBurstsDrawNothingAndThePendingListIsCapped) {
    // A sprite path that climbs out with ".." does not stop the entity from being created; the
    // effect is seen later, as a null name in the pending record.
    C_Tesla* tesla = MakeTesla("../../secret");
    ASSERT_NE(tesla, nullptr);
    Burst burst;
    // A negative count is still queued as a pending burst. It is at the think that it comes to
    // nothing.
    burst.beams = -4;
    ASSERT_TRUE(Send(BurstMessage(burst)));
    ASSERT_EQ(tesla->PendingCount(), 1);
    EXPECT_EQ(tesla->PendingAt(0).m_pszSpriteName, nullptr) << "a name leaving the game's folders";
    // Cut short: dropped without a sound.
    const size_t sounds = engine.engineSound.Emitted().size();
    // Six bytes hold 48 bits. The three presence bits and the 16-bit entity index take 19, so the
    // message ends inside the 32-bit radius.
    Send(BurstMessage(Burst()), 6);
    EXPECT_EQ(tesla->PendingCount(), 1);
    EXPECT_EQ(engine.engineSound.Emitted().size(), sounds);
    tesla->ClientThink();
    EXPECT_EQ(beams.Count(), 0) << "a negative count draws nothing";

    // The think above emptied the list, and none runs during this loop, so the last eight bursts
    // arrive at a full list and must not enlarge it.
    for (int32_t i = 0; i < C_Tesla::kMaxPendingBursts + 8; ++i) Send(BurstMessage(Burst()));
    EXPECT_EQ(tesla->PendingCount(), C_Tesla::kMaxPendingBursts);
}

TEST_F(TeslaEntityTest, TwentyHairballsLandInABoxAheadOfTheLocalPlayerAndDrawOnlyWithTheirMaterial) {
    C_BasePlayer player;
    // With zero angles the player looks along +x, so a box ahead spans 300 to 400 in x and is
    // checked from 0 to 100 in y and z.
    player.SetWorldPosition(Vector(0, 0, 0));
    player.SetWorldRotation(QAngle(0, 0, 0));
    C_BasePlayer::SetLocalPlayer(&player);
    std::vector<C_Hairball*> balls;
    ASSERT_EQ(CreateHairballs(), 20);
    ClientEntityIterator it;
    while (C_BaseEntity* e = it.Next())
        if (auto* ball = dynamic_cast<C_Hairball*>(e)) balls.push_back(ball);
    ASSERT_EQ(balls.size(), 20u);
    for (C_Hairball* ball : balls) {
        const Vector& at = ball->GetWorldPosition();
        EXPECT_GE(at.x, 300.0f);
        EXPECT_LE(at.x, 400.0f);
        EXPECT_GE(at.y, 0.0f);
        EXPECT_LE(at.y, 100.0f);
        EXPECT_GE(at.z, 0.0f);
        EXPECT_LE(at.z, 100.0f);
        EXPECT_EQ(ball->m_pMaterial, nullptr) << "no \"cable/cable\" here";
        EXPECT_EQ(ball->DrawModel(0), 0);
    }

    // The first think roots every hair; a second later the hairs hang down
    // from their roots, the first node still pinned.
    C_Hairball* ball = balls[0];
    ball->ClientThink();
    // A hair owns three consecutive nodes: node h * 3 is pinned at the root and h * 3 + 2 is the
    // free tip.
    for (int32_t h = 0; h < C_Hairball::kHairs; ++h)
        EXPECT_LT(Vector_Length(ball->NodeAt(h * 3).m_vPos - ball->WorldRoot(h)), 1e-3f);
    for (int32_t f = 0; f < 20; ++f) ball->ClientThink();
    for (int32_t h = 0; h < C_Hairball::kHairs; ++h) {
        EXPECT_LT(Vector_Length(ball->NodeAt(h * 3).m_vPos - ball->WorldRoot(h)), 1e-3f);
        EXPECT_LT(ball->NodeAt(h * 3 + 2).m_vPos.z, ball->WorldRoot(h).z - 5.0f);
    }

    engine.materialSystem.AddMaterial("cable/cable");
    // The ball was created before this material existed and holds null, so the pointer is set by
    // hand.
    ball->m_pMaterial = engine.materialSystem.FindMaterial("cable/cable", "Other textures", false, nullptr);
    engine.materialSystem.Mesh().ClearDraws();
    EXPECT_EQ(ball->DrawModel(0), 1);
    EXPECT_EQ(engine.materialSystem.Mesh().DrawCount(), C_Hairball::kHairs) << "a strip per hair";
    // The first batch is released before hairballs are created again, and the pointers in the list
    // are not used after this.
    for (C_Hairball* b : balls) b->NetworkRelease();

    // Without a local player only the first one is made, and left where it is.
    C_BasePlayer::SetLocalPlayer(nullptr);
    EXPECT_EQ(CreateHairballs(), 1);
    ClientEntityIterator again;
    while (C_BaseEntity* e = again.Next())
        if (auto* b = dynamic_cast<C_Hairball*>(e)) b->NetworkRelease();
}

}  // namespace
