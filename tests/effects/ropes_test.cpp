// Ropes: node counts and spring lengths, the length fields and the impulse
// message from the server, resting and waking, world collision under
// "rope_collide", "ShakeRopes", the end attachments; the strips the manager
// builds (subdivision, soft edges, texture steps, light) and its batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "effects/c_ropekeyframe.h"
#include "effects/dispatcheffect.h"
#include "effects/ropes.h"
#include "engine/clientinterfaces.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/viewvectors.h"
#include "tessel/toolkit.h"
#include "tests/entities/enginebinding.h"

// TearDown does not reset this variable, so a test that sets it must set it back itself.
extern ConVar mat_fullbright;

namespace {

using host::ServerProp;

// Collects the text of messages spewed while a test runs. It is at namespace scope because
// KeepSpew has no object to store into; SetUp empties it.
std::vector<std::string> g_Spew;
void KeepSpew(SpewType, int, const char* text) { g_Spew.emplace_back(text); }

// Slot and serial must be the ones given to CreateEntity: an entity created as (2, 3) is named by
// NetworkHandle(2, 3).
int32_t NetworkHandle(int32_t slot, int32_t serial) {
    return static_cast<int32_t>(host::NetworkHandle(slot, serial));
}

// Three floats as the impulse message carries them.
std::vector<uint8_t> ImpulseMessage(float x, float y, float z) {
    // Three 32-bit values fill exactly 12 bytes. The floats go out as raw bits, so NaN and
    // infinity reach the receiver unchanged.
    std::vector<uint8_t> bytes(12);
    CBitStreamWriter writer(bytes.data(), 12);
    for (float v : {x, y, z}) writer.WriteUnsigned(std::bit_cast<uint32_t>(v), 32);
    return bytes;
}

// A still point a rope can hang from.
class Anchor : public C_BaseEntity {};

// Gives a test a fake engine, a network layer that creates entities in the client entity list, and
// helpers for client-only ropes. Tests step time through Settle or call ClientThink themselves.
// Convars, the rope manager and the global interface pointers outlive a test, so TearDown has to
// reset them.
class RopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(engine);
        g_pEngineTrace = &engine.trace;
        materials = g_pMaterialSystem = &engine.materialSystem;
        g_pMaterialSystemHardwareConfig = &engine.hardwareConfig;
        engine.materialSystem.AddMaterial("cable/rope");
        engine.materialSystem.AddMaterial("cable/rope_back");
        engine.materialSystem.AddMaterial("cable/plain");
        // Time starts above zero and moves by a sixtieth of a second, so 60 frames of Settle make
        // one second.
        engine.globals.curtime = 10.0f;
        engine.globals.frametime = 1.0f / 60.0f;
        View_ResetRecords();
        // Far from every rope, so no wind reaches them.
        View_SetMainView(Vector(0, 0, 100000), QAngle());
        // The strip builder measures its distance from this view, not the main one: a rope at x =
        // 1000 counts as 1000 units away, which the soft-edge test relies on.
        View_SetupCurrentView(Vector(0, 0, 0), QAngle(), 0);
        g_Spew.clear();
        // The earlier output function is kept so that TearDown can put it back; otherwise later
        // tests would go on writing into g_Spew.
        m_previousSpew = SpewOutput_Set(KeepSpew);
        // The manager is shared by the whole run, so ropes queued by an earlier test must not be
        // left for this one to draw.
        RopeManager()->ClearRenderCache();
    }
    void TearDown() override {
        // Client-only entities go first, then what the server created in slots 1 to 7. Slots a
        // test released itself are empty and are skipped. A test that uses slot 8 or above must
        // widen this range.
        for (C_BaseEntity* e : made) e->NetworkRelease();
        for (int32_t i = 1; i < 8; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) net.ReleaseEntity(i);
        // Drains the pending data changes while the engine interfaces are still bound.
        DataChangedQueue_Deliver();
        RopeManager()->ClearRenderCache();
        // Convars are process-wide. A test that changes another rope variable should add it to
        // this list, or its value leaks into the tests that follow.
        for (ConVar* v : {&rope_collide, &rope_shake, &r_ropetranslucent, &rope_subdiv, &rope_averagelight})
            v->SetString(v->GetDefault());
        SpewOutput_Set(m_previousSpew);
        // These globals point into the engine member, which is destroyed after TearDown, so they
        // are cleared here rather than left dangling.
        g_pMaterialSystemHardwareConfig = nullptr;
        materials = g_pMaterialSystem = nullptr;
        g_pEngineTrace = nullptr;
        View_ResetRecords();
        qmtest::UnbindEngineInterfaces();
    }

    // The anchor is recorded in made, and TearDown releases it; tests must not delete it.
    Anchor* MakeAnchor(const Vector& at) {
        auto* a = new Anchor;
        EXPECT_TRUE(a->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
        a->SetWorldPosition(at);
        made.push_back(a);
        return a;
    }
    // Creates two fresh anchors per rope and adds ROPE_SIMULATE and ROPE_NO_WIND to the caller's
    // flags. Both anchors enter made before the rope, but in no fixed order between them, because
    // C++ leaves the evaluation order of arguments open.
    C_RopeKeyframe* MakeRope(const Vector& from, const Vector& to, int32_t segments, int32_t flags,
                             const char* material = "cable/rope") {
        C_RopeKeyframe* rope = C_RopeKeyframe::Create(MakeAnchor(from), MakeAnchor(to), 0, 0, 2.0f, material,
                                                      segments, flags | ROPE_SIMULATE | ROPE_NO_WIND);
        // A failed creation is passed on as null and not recorded, since TearDown calls through
        // each pointer in made.
        if (rope) made.push_back(rope);
        return rope;
    }
    // A rope of n nodes laid straight along x from the origin, 10 units apart.
    C_RopeKeyframe* StraightRope(int32_t n, int32_t flags = 0) {
        // n must lie between 2 and 10, the range of node counts a rope can have; beyond that the
        // loop below would index nodes that do not exist. For n = 10 the far anchor sits at x =
        // 90.
        C_RopeKeyframe* rope = MakeRope(Vector(0, 0, 0), Vector(10.0f * (n - 1), 0, 0), n, flags);
        // Starts the physics directly, without waiting for a first think, so the nodes can be
        // placed by hand.
        EXPECT_TRUE(rope->StartRopePhysics());
        for (int32_t i = 0; i < n; ++i) {
            CSimplePhysics::Node& node = rope->NodeAt(i);
            // All three positions are set together: equal current and previous positions leave the
            // node without motion, and the smoothed one is what the strip builder reads.
            node.m_vPos = node.m_vPrevPos = node.m_vSmoothPos = Vector(10.0f * i, 0, 0);
        }
        return rope;
    }
    // The clock moves before the think, so each think sees a new time. 120 frames amount to two
    // seconds.
    void Settle(C_RopeKeyframe* rope, int32_t frames) {
        for (int32_t f = 0; f < frames; ++f) {
            engine.globals.curtime += engine.globals.frametime;
            rope->ClientThink();
        }
    }
    // Looks at the simulated positions, not the smoothed ones, because collision is judged on
    // those.
    static float LowestNode(C_RopeKeyframe* rope) {
        float lowest = std::numeric_limits<float>::max();
        for (int32_t i = 0; i < rope->NodeCount(); ++i) lowest = std::min(lowest, rope->NodeAt(i).m_vPos.z);
        return lowest;
    }

    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    // Entities made on the client, in creation order. Those created through net are left out, as
    // they are released by slot.
    std::vector<C_BaseEntity*> made;
    SpewOutputFunc m_previousSpew = nullptr;
};

// ---------------------------------------------------------------------------
// Nodes, lengths and the server's fields

TEST_F(RopeTest, SegmentCountsGiveTwoToTenNodesAndTheSpringLengthDividesInIntegers) {
    // Counts below 2 are raised to 2 and counts above 10 lowered to 10: -5 gives 2 nodes and 25
    // gives 10, while 6 passes through.
    struct Case {
        int32_t segments, nodes;
    } cases[] = {{1, 2}, {0, 2}, {-5, 2}, {6, 6}, {10, 10}, {25, 10}};
    for (const Case& c : cases) {
        C_RopeKeyframe* rope = MakeRope(Vector(0, 0, 0), Vector(100, 0, 0), c.segments, 0);
        ASSERT_NE(rope, nullptr);
        EXPECT_EQ(rope->NodeCount(), c.nodes) << c.segments;
    }
    C_RopeKeyframe* rope = MakeRope(Vector(0, 0, 0), Vector(100, 0, 0), 10, 0);
    // Ten nodes have nine gaps, and 250 / 9 is 27.78 before truncation, so a division in floats
    // would fail the check below.
    rope->m_RopeLength = 300;
    rope->m_Slack = 50;
    rope->UpdateSpringLength();
    EXPECT_FLOAT_EQ(rope->Physics().SpringLength(), 27.0f) << "(300 + 50 - 100) / 9 in integers";
    // Values near the integer limits neither overflow nor go negative by wrapping.
    rope->m_RopeLength = std::numeric_limits<int32_t>::max();
    // The sum has to be formed in more than 32 bits: (4294967294 - 100) / 9 is about 4.77e8.
    // Wrapping would give -102 / 9, and holding the sum to the 32-bit limit would give about
    // 2.4e8, so both fall short of the bound.
    rope->m_Slack = std::numeric_limits<int32_t>::max();
    rope->UpdateSpringLength();
    EXPECT_GT(rope->Physics().SpringLength(), 4.0e8f);
}

// Follows a rope from its received fields through delivery to its first think, with no call to
// UpdateSpringLength by the test.
TEST_F(RopeTest, TheServersRopeTakesItsMaterialFromTheModelNameAndItsLengthFromBothFields) {
    // Without its extension this name equals a material that SetUp registered; the returned index
    // is what the rope receives.
    const int32_t model = engine.modelInfo.AddSprite("cable/rope.kmt", Vector(-1, -1, -1), Vector(1, 1, 1));
    // The two end points get slot and serial 2, 3 and 3, 4, which the handles in the rope's fields
    // repeat.
    ASSERT_NE(net.CreateEntity("CBaseEntity", 2, 3, {ServerProp::Vec("m_vecOrigin", 0, 0, 100)}), nullptr);
    ASSERT_NE(net.CreateEntity("CBaseEntity", 3, 4, {ServerProp::Vec("m_vecOrigin", 200, 0, 100)}), nullptr);
    auto* rope = dynamic_cast<C_RopeKeyframe*>(net.CreateEntity(
        "CRopeKeyframe", 1, 1,
        {ServerProp::Int("m_iRopeMaterialModelIndex", model),
         ServerProp::Int("m_hStartPoint", NetworkHandle(2, 3)),
         ServerProp::Int("m_hEndPoint", NetworkHandle(3, 4)), ServerProp::Int("m_fLockedPoints", 3),
         ServerProp::Int("m_Slack", 50), ServerProp::Int("m_RopeLength", 300),
         ServerProp::Int("m_nSegments", 10), ServerProp::Int("m_RopeFlags", ROPE_SIMULATE),
         ServerProp::Int("m_Subdiv", 255), ServerProp::Float("m_Width", 3.0f)}));
    // The cast yields null if the class name produced some other type, so this checks the type as
    // well as the creation.
    ASSERT_NE(rope, nullptr);
    // The received fields are put to use when the queue is delivered, so the material, node count
    // and spring length are checked after this.
    DataChangedQueue_Deliver();
    EXPECT_EQ(rope->m_pMaterial,
              engine.materialSystem.FindMaterial("cable/rope", "Other textures", false, nullptr))
        << "the model's name without its extension";
    EXPECT_NE(rope->m_pBackMaterial, nullptr);
    EXPECT_EQ(rope->m_Subdiv, 255);
    EXPECT_EQ(rope->NodeCount(), 10);
    // The same (300 + 50 - 100) / 9 as for a rope created on the client, so both routes agree.
    EXPECT_FLOAT_EQ(rope->Physics().SpringLength(), 27.0f);

    // The physics starts at the first think: the nodes lie evenly between the ends.
    rope->ClientThink();
    // With ten nodes, 0 and 9 are the two ends, and they must lie on the entities named by the
    // handles.
    EXPECT_NEAR(rope->NodeAt(0).m_vPos.x, 0.0f, 0.01f);
    EXPECT_NEAR(rope->NodeAt(9).m_vPos.x, 200.0f, 0.01f);
    Vector origin;
    QAngle angles;
    // Attachment 2 is the far end of the rope. Number 3 does not exist, and the call reports that
    // by returning false.
    ASSERT_TRUE(rope->GetAttachmentPose(2, origin, angles));
    EXPECT_NEAR(origin.x, 200.0f, 0.5f);
    EXPECT_FALSE(rope->GetAttachmentPose(3, origin, angles));

    // A rope whose model is unknown looks for "asdf" and has no material.
    auto* bare = dynamic_cast<C_RopeKeyframe*>(
        net.CreateEntity("CRopeKeyframe", 4, 1, {ServerProp::Int("m_iRopeMaterialModelIndex", 999)}));
    // No sprite was registered under index 999, so the lookup of the model finds nothing.
    ASSERT_NE(bare, nullptr);
    DataChangedQueue_Deliver();
    EXPECT_EQ(bare->m_pMaterial, nullptr);
    // A rope without a material must not open an entry. The emptiness check also needs the
    // manager's list of pairs to be unused so far, so this test has to run before those that draw.
    RopeManager()->AddToRenderCache(bare);
    EXPECT_TRUE(static_cast<CRopeManager*>(RopeManager())->RenderCache().empty()) << "never cached";
}

// Sends one good message and then three bad ones, and checks that the first impulse survives them
// unchanged.
TEST_F(RopeTest, TheImpulseMessageTakesThreeFiniteFloatsOfItsOwnClass) {
    auto* rope = dynamic_cast<C_RopeKeyframe*>(net.CreateEntity("CRopeKeyframe", 1, 1, {}));
    ASSERT_NE(rope, nullptr);
    DataChangedQueue_Deliver();
    // The message names the class it is meant for, so the id is looked up rather than written as a
    // number.
    const int32_t own = net.FindClass("CRopeKeyframe")->m_ClassID;
    std::vector<uint8_t> message = ImpulseMessage(1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(net.SendEntityMessage(1, own, message.data(), 12));
    EXPECT_EQ(rope->m_vImpulse, Vector(1, 2, 3));

    // One bad component is enough to drop the whole message: the finite 5s beside the NaN must not
    // be stored either.
    message = ImpulseMessage(5.0f, std::numeric_limits<float>::quiet_NaN(), 5.0f);
    net.SendEntityMessage(1, own, message.data(), 12);
    message = ImpulseMessage(std::numeric_limits<float>::infinity(), 5.0f, 5.0f);
    net.SendEntityMessage(1, own, message.data(), 12);
    message = ImpulseMessage(7.0f, 7.0f, 7.0f);
    // The buffer holds three good floats but the stated length of 8 covers just two, so the
    // message must be judged by its length.
    net.SendEntityMessage(1, own, message.data(), 8);
    EXPECT_EQ(rope->m_vImpulse, Vector(1, 2, 3)) << "non-finite and short messages are dropped";
}

// A finite but enormous push, from a message or from shakes, is held to the
// rope's impulse limit, its direction kept, and the hanging rope stays finite.
TEST_F(RopeTest, AnEnormousImpulseIsHeldToItsLimitAndTheNodesStayFinite) {
    // Repeats the rope's own limit; the two must be changed together.
    constexpr float kLimit = 10000.0f;
    auto nodesFinite = [](C_RopeKeyframe* rope) {
        for (int32_t i = 0; i < rope->NodeCount(); ++i) {
            const Vector& p = rope->NodeAt(i).m_vPos;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        }
        return true;
    };
    C_RopeKeyframe* rope = MakeRope(Vector(0, 0, 100), Vector(200, 0, 100), 10, 0);
    ASSERT_NE(rope, nullptr);
    rope->m_RopeLength = 300;
    Settle(rope, 10);
    const int32_t own = rope->GetNetClassEntry()->m_ClassID;

    // The square of 1e30 overflows a float, so a plain length would be infinite and scaling by it
    // would lose the direction. Held to the limit, the two equal parts become 10000 / sqrt(2),
    // about 7071 each.
    std::vector<uint8_t> message = ImpulseMessage(1e30f, 0.0f, -1e30f);
    // This rope was made on the client and has no network slot to send to, so the message is
    // handed to it directly.
    CBitStreamReader reader(message.data(), 12);
    rope->HandleEntityMessage(own, reader);
    EXPECT_NEAR(rope->m_vImpulse.x, kLimit / std::sqrt(2.0f), 0.5f);
    EXPECT_EQ(rope->m_vImpulse.y, 0.0f);
    EXPECT_NEAR(rope->m_vImpulse.z, -kLimit / std::sqrt(2.0f), 0.5f);
    Settle(rope, 120);
    EXPECT_TRUE(nodesFinite(rope)) << "after the message";

    // Shakes add up; each is held to the same limit, and a non-finite one adds nothing.
    CEffectData data;
    data.m_vOrigin = Vector(100, 0, 0);
    // The radius is so large that the whole rope lies within it, and the nodes' shares add up
    // almost undiminished.
    data.m_flRadius = 1.0e6f;
    // 3e38 is close to the largest float, so adding the shares of just two nodes would overflow
    // without the limit. Infinity checks that a non-finite push is skipped.
    for (float magnitude : {1e30f, 3e38f, std::numeric_limits<float>::infinity()}) {
        data.m_flMagnitude = magnitude;
        DispatchEffect("ShakeRopes", data);
        // The impulse is not reset between rounds, so the limit must hold for the sum. The small
        // factor allows for rounding.
        EXPECT_LE(Vector_Length(rope->m_vImpulse), kLimit * 1.0001f) << magnitude;
        EXPECT_TRUE(std::isfinite(rope->m_vImpulse.z)) << magnitude;
    }
    Settle(rope, 120);
    EXPECT_TRUE(nodesFinite(rope)) << "after the shakes";
}

// ---------------------------------------------------------------------------
// Resting, waking and collision

TEST_F(RopeTest, AStillRopeRestsTenTestsAfterItsLocksChangedAndAMovedEndWakesIt) {
    // IsResting changes state: each call counts as one test. Adding or removing a call in this
    // test shifts the count that it checks.
    C_RopeKeyframe* rope = MakeRope(Vector(0, 0, 100), Vector(200, 0, 100), 10, 0);
    rope->m_RopeLength = 300;
    Settle(rope, 1200);
    ASSERT_TRUE(rope->IsResting()) << "hung still for twenty seconds";

    // Any change of the lock bits starts the count again. The call just below notices the change,
    // nine more calls stay false, and the next one is true.
    rope->m_fLockedPoints |= 0x10;
    EXPECT_FALSE(rope->IsResting()) << "the locks changed";
    for (int32_t test = 1; test < 10; ++test) EXPECT_FALSE(rope->IsResting()) << test;
    EXPECT_TRUE(rope->IsResting()) << "the tenth still test";

    // A resting rope does not move when it thinks.
    const Vector before = rope->NodeAt(5).m_vPos;
    Settle(rope, 5);
    // Compared exactly, with no tolerance, because a resting rope's think must leave the nodes
    // untouched.
    EXPECT_EQ(rope->NodeAt(5).m_vPos, before);

    // Moving a locked end wakes it.
    static_cast<C_BaseEntity*>(rope->m_hEndPoint.Get())->SetWorldPosition(Vector(200, 0, 110));
    // A single think must both wake the rope and carry its last node to the anchor's new height.
    rope->ClientThink();
    EXPECT_FALSE(rope->IsResting());
    EXPECT_NEAR(rope->NodeAt(rope->NodeCount() - 1).m_vPos.z, 110.0f, 0.01f);
}

TEST_F(RopeTest, RopeCollideDecidesWhichRopesTheWorldHolds) {
    // A floor just under the ends: a rope 300 long between ends 200 apart sags through it.
    engine.trace.AddWorldBox(Vector(-1000, -1000, -100), Vector(1000, 1000, 90), 0x1);
    // With "1" a rope needs ROPE_COLLIDE to be held; "2" holds a rope without the flag; "0" lets
    // even a flagged rope through.
    struct Case {
        int32_t flags;
        const char* collide;
        bool held;
    } cases[] = {{0, "1", false}, {0, "2", true}, {ROPE_COLLIDE, "1", true}, {ROPE_COLLIDE, "0", false}};
    for (const Case& c : cases) {
        // Set before the rope exists, so the value is in force from its first simulated frame.
        rope_collide.SetString(c.collide);
        C_RopeKeyframe* rope = MakeRope(Vector(0, 0, 100), Vector(200, 0, 100), 10, c.flags);
        rope->m_RopeLength = 300;
        Settle(rope, 120);
        if (c.held) {
            EXPECT_GE(LowestNode(rope), 90.0f) << c.flags << " " << c.collide;
            EXPECT_GT(rope->NodesTouchingWorld(), 0);
        } else {
            // The bound lies 10 units below the floor's top, so a rope merely grazing the surface
            // does not pass as having fallen through.
            EXPECT_LT(LowestNode(rope), 80.0f) << c.flags << " " << c.collide;
            EXPECT_EQ(rope->NodesTouchingWorld(), 0);
        }
    }
}

// Uses two nodes and no gravity, so that the forces read below come from the impulse alone.
TEST_F(RopeTest, ShakeRopesPushesNodesUpByDistanceAndTheImpulseDecaysPerForceQuery) {
    C_RopeKeyframe* rope = StraightRope(2, ROPE_NO_GRAVITY);
    // One node lies inside the radius of 100 and one outside: at distance 50 the share is (1 - 50
    // / 100) * 50 = 25, and at 500 it is nothing.
    rope->NodeAt(0).m_vPos = Vector(50, 0, 0);
    rope->NodeAt(1).m_vPos = Vector(500, 0, 0);
    CEffectData data;
    data.m_vOrigin = Vector(0, 0, 0);
    data.m_flRadius = 100.0f;
    data.m_flMagnitude = 50.0f;
    DispatchEffect("ShakeRopes", data);
    EXPECT_FLOAT_EQ(rope->m_vImpulse.z, 25.0f)
        << "half way out: half the magnitude; the far node adds nothing";

    Vector force;
    // NodeForce both reads and shrinks the impulse, so the order of calls matters. The first call
    // gives 25 * 20 = 500 and leaves 23.75; the second therefore gives 475.
    rope->Physics().NodeForce(&rope->NodeAt(0), 0, &force);
    EXPECT_FLOAT_EQ(force.z, 25.0f * 20.0f);
    EXPECT_FLOAT_EQ(rope->m_vImpulse.z, 25.0f * 0.95f);
    rope->Physics().NodeForce(&rope->NodeAt(0), 1, &force);
    EXPECT_FLOAT_EQ(force.z, 25.0f * 0.95f * 20.0f);

    // A radius of 0 reaches no node and leaves no NaN behind.
    data.m_flRadius = 0.0f;
    // The share depends on distance divided by radius, so a zero radius must be caught before it
    // can spoil the stored impulse.
    DispatchEffect("ShakeRopes", data);
    EXPECT_TRUE(std::isfinite(rope->m_vImpulse.z));
}

// ---------------------------------------------------------------------------
// Strips and batches

TEST_F(RopeTest, SubdivisionsPutSplinePointsBetweenNodes) {
    RopeSegData data;
    C_RopeKeyframe* rope = StraightRope(10);
    // The count is the nodes plus the points in the nine gaps: 10 + 9 * 2 = 28. A subdivision of
    // 200 is held to 8, giving 82, and a barbed rope at 2 comes out as 10 + 9 * 3 = 37.
    struct Case {
        int32_t subdiv;
        int32_t flags;
        int32_t segments;
    } cases[] = {{2, 0, 28}, {8, 0, 82}, {0, 0, 10}, {200, 0, 82}, {2, ROPE_BARBED, 37}};
    for (const Case& c : cases) {
        rope->m_Subdiv = static_cast<uint8_t>(c.subdiv);
        // Assigns the flags afresh, so ROPE_BARBED does not carry over into a later case.
        rope->m_RopeFlags = ROPE_SIMULATE | c.flags;
        CRopeManager::BuildRope(rope, &data);
        EXPECT_EQ(data.m_nSegmentCount, c.segments) << c.subdiv;
    }
    // Between nodes 1 and 2 of an evenly spaced straight rope the spline
    // points sit a third and two thirds of the way.
    rope->m_RopeFlags = ROPE_SIMULATE;
    rope->m_Subdiv = 2;
    CRopeManager::BuildRope(rope, &data);
    // With two points per gap a node falls on every third segment, so segment 3 is node 1 and
    // segments 4 and 5 lie in the gap after it.
    EXPECT_NEAR(data.m_Segments[3].m_vPos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(data.m_Segments[4].m_vPos.x, 10.0f + 10.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(data.m_Segments[5].m_vPos.x, 10.0f + 20.0f / 3.0f, 1e-4f);
    // 255 follows "rope_subdiv".
    rope->m_Subdiv = 255;
    // 10 + 9 * 1 = 19 segments, which shows that the variable is used and not the 255 stored in
    // the rope.
    rope_subdiv.SetIntValue(1);
    CRopeManager::BuildRope(rope, &data);
    EXPECT_EQ(data.m_nSegmentCount, 19);
}

TEST_F(RopeTest, TextureStepsFollowTheLengthAndAZeroScaleOrHeightStandsStill) {
    RopeSegData data;
    C_RopeKeyframe* rope = StraightRope(10);
    rope->m_Subdiv = 2;
    rope->m_RopeLength = 300;
    rope->m_Slack = 50;
    rope->m_TextureScale = 4.0f;
    rope->m_TextureHeight = 2.0f;
    CRopeManager::BuildRope(rope, &data);
    // The 250 is length plus slack less 100, as in the spring length. The step is about 6.579, so
    // segment 27 lies near 177.6.
    const float step = 250.0f * (4.0f / 4.0f) / 19.0f / 2.0f;
    EXPECT_FLOAT_EQ(data.m_Segments[1].m_flTexCoord, step);
    EXPECT_FLOAT_EQ(data.m_Segments[27].m_flTexCoord, 27.0f * step);
    for (float scale : {0.0f, 4.0f}) {
        rope->m_TextureScale = scale;
        // Pairs a zero scale with a height of 2, then a scale of 4 with a zero height. The height
        // is a divisor, so its zero must not yield infinity.
        rope->m_TextureHeight = scale == 0.0f ? 2.0f : 0.0f;
        CRopeManager::BuildRope(rope, &data);
        for (int32_t i = 0; i < data.m_nSegmentCount; ++i) EXPECT_EQ(data.m_Segments[i].m_flTexCoord, 0.0f);
    }
}

TEST_F(RopeTest, ThinFarRopesGetSoftEdgesAndTheirAlphaFollowsTheScreenWidth) {
    CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
    // Connects the fake surface, whose screen size the builder uses to turn world widths into
    // pixels.
    tessel::ConnectInterfaces("CLIENT", factories, 1);
    engine.surface.SetScreenSize(1024, 768);
    C_RopeKeyframe* rope = MakeRope(Vector(1000, 0, 0), Vector(1000, 90, 0), 10, 0);
    ASSERT_TRUE(rope->StartRopePhysics());
    // Changing the smoothed positions is enough, since the strips are built from them. The rope
    // runs across the view, so its first segment is exactly 1000 away.
    for (int32_t i = 0; i < 10; ++i) rope->NodeAt(i).m_vSmoothPos = Vector(1000, 10.0f * i, 0);
    rope->m_Width = 2.0f;
    RopeSegData data;
    CRopeManager::BuildRope(rope, &data);
    // The width on screen is 1.024 pixels, 512 being half the screen width. Alpha rises from 0.2
    // at 0.3 pixels, giving about 0.35 here, and the solid core is about 0.63 wide.
    const float w = 2.0f / 1000.0f * 512.0f;
    EXPECT_NEAR(data.m_Segments[0].m_flAlpha, 0.2f + (w - 0.3f) * 0.3f / 1.45f, 1e-4f);
    EXPECT_FLOAT_EQ(data.m_Segments[0].m_flWidth, 2.0f);
    EXPECT_NEAR(data.m_flSolidWidth[0], 2.0f - 1000.0f * 1.4f / 1024.0f, 1e-4f);

    // Ten times as far, it shrinks to the least screen width instead of vanishing.
    for (int32_t i = 0; i < 10; ++i) rope->NodeAt(i).m_vSmoothPos = Vector(10000, 10.0f * i, 0);
    CRopeManager::BuildRope(rope, &data);
    // The rope's own width would cover about 0.1 pixels, so it is widened to 0.3 pixels, which is
    // 5.86 units at this distance. The solid core would come out negative and is held to 0.
    EXPECT_NEAR(data.m_Segments[0].m_flWidth, 0.3f * 10000.0f / 512.0f, 1e-3f);
    EXPECT_FLOAT_EQ(data.m_Segments[0].m_flAlpha, 0.2f);
    EXPECT_FLOAT_EQ(data.m_flSolidWidth[0], 0.0f);

    // Without the back material, or on hardware saving fill rate: hard edges.
    engine.hardwareConfig.lowFillRate = true;
    CRopeManager::BuildRope(rope, &data);
    EXPECT_FLOAT_EQ(data.m_Segments[0].m_flAlpha, 0.3f);
    // A solid width of -1 marks a segment built without soft edges, as distinct from the 0 of a
    // soft edge with no core.
    EXPECT_FLOAT_EQ(data.m_flSolidWidth[0], -1.0f);
    // Connecting with an empty factory drops the fake surface again before this test's engine goes
    // away.
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
}

TEST_F(RopeTest, LightValuesAverageOrTakeTheBrightestSide) {
    engine.engineClient.pointLight = Vector(0.5f, 0.25f, 0.0f);
    // Side 4 is the brightest with length 3; the other sides are dim and of another colour, so
    // mixing them in would show.
    engine.engineClient.sideLights = [](const Vector&, int32_t side) {
        return side == 4 ? Vector(0.0f, 3.0f, 0.0f) : Vector(0.1f, 0.0f, 0.0f);
    };
    C_RopeKeyframe* rope = StraightRope(3);
    rope->ComputeLightValues();
    EXPECT_EQ(rope->m_LightValues[1], Vector(0.5f, 0.25f, 0.0f));
    // With averaging off, the point light keeps its hue and takes the brightest side's strength:
    // (0.5, 0.25, 0) at length 3 is about (2.68, 1.34, 0), and dividing by the largest part gives
    // (1, 0.5, 0).
    rope_averagelight.SetIntValue(0);
    rope->ComputeLightValues();
    EXPECT_NEAR(rope->m_LightValues[1].x, 1.0f, 1e-5f) << "scaled to length 3, then brought back to 1";
    EXPECT_NEAR(rope->m_LightValues[1].y, 0.5f, 1e-5f);

    // Fullbright draws every rope white, whatever its light.
    RopeSegData data;
    // Set just around the build and cleared before the check, so a failed check cannot leave it
    // on.
    mat_fullbright.SetIntValue(1);
    CRopeManager::BuildRope(rope, &data);
    mat_fullbright.SetIntValue(0);
    EXPECT_EQ(data.m_Segments[0].m_vColor, Vector(1, 1, 1));
}

TEST_F(RopeTest, EachMaterialPairDrawsInOneMeshPerPassAndTheCacheHoldsAHundredAndTwentyEight) {
    CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
    tessel::ConnectInterfaces("CLIENT", factories, 1);
    engine.surface.SetScreenSize(1024, 768);
    auto* manager = static_cast<CRopeManager*>(RopeManager());
    std::vector<C_RopeKeyframe*> ropes;
    // Three ropes share one material pair, so they should be batched together. The fourth uses a
    // material for which SetUp registers no back material.
    for (int32_t i = 0; i < 3; ++i) ropes.push_back(StraightRope(4));
    C_RopeKeyframe* plain = MakeRope(Vector(0, 0, 0), Vector(30, 0, 0), 4, 0, "cable/plain");
    ASSERT_TRUE(plain->StartRopePhysics());
    for (C_RopeKeyframe* rope : ropes) rope->m_Subdiv = 2;
    plain->m_Subdiv = 2;
    // DrawModel queues the rope for the manager. Queuing these three before the plain one makes
    // their pair entry 0, which the checks below rely on.
    for (C_RopeKeyframe* rope : ropes) EXPECT_EQ(rope->DrawModel(0), 1);
    EXPECT_EQ(plain->DrawModel(0), 1);
    // Counts pairs, not ropes. It holds just when no earlier test has left a pair in the manager's
    // list.
    ASSERT_EQ(manager->RenderCache().size(), 2u);
    EXPECT_EQ(manager->RenderCache()[0].m_nCacheCount, 3);

    host::FakeMesh& mesh = engine.materialSystem.Mesh();
    mesh.ClearDraws();
    manager->DrawRenderCache();
    // The pair with a back material: a soft-edge mesh and a solid mesh of all
    // three ropes (10 segments, 20 vertices, 54 indexes each); the plain one
    // draws solid only.
    ASSERT_EQ(mesh.DrawCount(), 3);
    EXPECT_EQ(mesh.DrawAt(0).material, ropes[0]->m_pBackMaterial);
    // Four nodes with two points in each gap make 4 + 3 * 2 = 10 segments. Two vertices per
    // segment and six indexes per gap between segments give 20 and 54, times three ropes.
    EXPECT_EQ(mesh.DrawAt(0).vertices.size(), 60u);
    EXPECT_EQ(mesh.DrawAt(0).indexes.size(), 162u);
    EXPECT_EQ(mesh.DrawAt(1).material, ropes[0]->m_pMaterial);
    EXPECT_EQ(mesh.DrawAt(2).material, plain->m_pMaterial);
    EXPECT_EQ(mesh.DrawAt(2).vertices.size(), 20u);
    // The mark is 3, the size of the larger batch, and not the four ropes drawn in total.
    EXPECT_EQ(manager->SegmentCacheHighWater(), 3);

    // The 129th rope of a pair is refused with a warning.
    manager->ClearRenderCache();
    // The same rope can fill the cache because duplicates are not merged; adding it 129 times
    // leaves the count at 128.
    for (int32_t i = 0; i < 129; ++i) manager->AddToRenderCache(ropes[0]);
    EXPECT_EQ(manager->RenderCache()[0].m_nCacheCount, 128);
    ASSERT_FALSE(g_Spew.empty());
    // The text is compared exactly, so its spelling here must match the manager's.
    EXPECT_EQ(g_Spew.back(), "CRopeManager::AddToRenderCache count to large for cache!\n");

    // Hidden: "r_ropetranslucent" 0, or a rope that does not simulate.
    EXPECT_TRUE(ropes[0]->WantsToDraw());
    r_ropetranslucent.SetIntValue(0);
    EXPECT_FALSE(ropes[0]->WantsToDraw());
    r_ropetranslucent.SetIntValue(1);
    // Removes just this flag. The rope then refuses in DrawModel too, returning 0, so it is not
    // queued even if asked to draw.
    ropes[1]->m_RopeFlags &= ~ROPE_SIMULATE;
    EXPECT_FALSE(ropes[1]->WantsToDraw());
    EXPECT_EQ(ropes[1]->DrawModel(0), 0);
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
}

// Declared after the batch test: its rope's material pair stays in the
// manager's list of pairs, which that test expects to find empty.
//
// The width arrives from the server: NaN draws the strip with no width, and
// anything past the widest rope either way is drawn that wide, so every
// vertex handed to the engine stays finite and near the rope, with soft
// edges and without.
TEST_F(RopeTest, AReceivedWidthThatIsNaNOrHugeLeavesEveryVertexFiniteAndNearTheRope) {
    // Repeats the builder's greatest width; the expected half width of 500 follows from it.
    constexpr float kWidest = 1000.0f;
    CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
    tessel::ConnectInterfaces("CLIENT", factories, 1);
    engine.surface.SetScreenSize(1024, 768);
    const int32_t model = engine.modelInfo.AddSprite("cable/rope.kmt", Vector(-1, -1, -1), Vector(1, 1, 1));
    ASSERT_NE(net.CreateEntity("CBaseEntity", 2, 3, {ServerProp::Vec("m_vecOrigin", 100, 0, 100)}), nullptr);
    ASSERT_NE(net.CreateEntity("CBaseEntity", 3, 4, {ServerProp::Vec("m_vecOrigin", 300, 0, 100)}), nullptr);
    auto* manager = static_cast<CRopeManager*>(RopeManager());
    host::FakeMesh& mesh = engine.materialSystem.Mesh();
    struct Case {
        const char* what;
        float width;
        float half;  // the strip's half width as drawn
    } cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {"1e30", 1.0e30f, kWidest / 2},
        {"infinity", std::numeric_limits<float>::infinity(), kWidest / 2},
    };
    for (bool soft : {true, false}) {
        // The low fill rate setting selects hard edges, so both ways of building the strip meet
        // the same bad widths.
        engine.hardwareConfig.lowFillRate = !soft;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (soft ? ", soft edges" : ", hard edges"));
            // A new rope is created in slot 1 for each width, so the value takes the whole path
            // from the received field to the drawn vertices.
            auto* rope = dynamic_cast<C_RopeKeyframe*>(net.CreateEntity(
                "CRopeKeyframe", 1, 1,
                {ServerProp::Int("m_iRopeMaterialModelIndex", model),
                 ServerProp::Int("m_hStartPoint", NetworkHandle(2, 3)),
                 ServerProp::Int("m_hEndPoint", NetworkHandle(3, 4)), ServerProp::Int("m_fLockedPoints", 3),
                 ServerProp::Int("m_RopeLength", 200), ServerProp::Int("m_nSegments", 5),
                 ServerProp::Int("m_RopeFlags", ROPE_SIMULATE), ServerProp::Int("m_Subdiv", 2),
                 ServerProp::Float("m_Width", c.width)}));
            ASSERT_NE(rope, nullptr);
            DataChangedQueue_Deliver();
            rope->ClientThink();
            ASSERT_EQ(rope->DrawModel(0), 1);
            mesh.ClearDraws();
            manager->DrawRenderCache();
            // The queue is emptied after drawing, so the next case draws its own rope alone and
            // the mesh count below stays exact.
            manager->ClearRenderCache();
            // Soft edges need one mesh for the back material and one for the solid core; hard
            // edges need the solid mesh alone.
            ASSERT_EQ(mesh.DrawCount(), soft ? 2 : 1);

            // Seen from the origin along +x, the rope's strips spread along y.
            float widest = 0.0f;
            // Counts the vertices checked, since the loops would pass without testing anything if
            // the meshes were empty.
            size_t drawn = 0;
            for (int32_t d = 0; d < mesh.DrawCount(); ++d) {
                const std::vector<host::FakeMeshVertex>& vertices = mesh.DrawAt(d).vertices;
                drawn += vertices.size();
                for (const host::FakeMeshVertex& v : vertices) {
                    ASSERT_TRUE(std::isfinite(v.position[0]) && std::isfinite(v.position[1]) &&
                                std::isfinite(v.position[2]));
                    // The ends are at x = 100 and x = 300. A unit of slack is allowed either way,
                    // so the great width must not spread along the rope.
                    EXPECT_GE(v.position[0], 100.0f - 1.0f);
                    EXPECT_LE(v.position[0], 300.0f + 1.0f);
                    widest = std::max(widest, std::fabs(v.position[1]));
                }
            }
            ASSERT_GT(drawn, 0u);
            // The largest distance from the rope's line is half the drawn width: 500 for the
            // oversized values and 0 for NaN.
            EXPECT_NEAR(widest, c.half, 0.5f);
            // Frees slot 1 and delivers the pending changes before the next case creates its rope
            // there.
            net.ReleaseEntity(1);
            DataChangedQueue_Deliver();
        }
    }
    engine.hardwareConfig.lowFillRate = false;
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
}

}  // namespace
