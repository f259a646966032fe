// The client module as the engine's network layer drives it: entities created
// by class at an index and serial, updates decoded through the receive tables
// with the hooks around them, notifications delivered at render start.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "netentity.h"
#include "support/testsupport.h"

using host::ServerProp;
using qmtest::C_NetTestEntity;

namespace {

class NetworkLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ClientEntityList().ReleaseAllEntities(); }
    void TearDown() override {
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
    }
    // What the render-start stage does with the queue.
    void RenderStart() { DataChangedQueue_Deliver(); }

    C_NetTestEntity* At(int32_t index) {
        return static_cast<C_NetTestEntity*>(ClientEntityList().GetClientNetworkable(index));
    }

    host::ClientNetworkLayer m_Net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(NetworkLayerTest, CreatesByClassAtIndexAndSerial) {
    ASSERT_NE(m_Net.FindClass("CNetTest"), nullptr);
    EXPECT_EQ(m_Net.FindClass("cnettest"), nullptr);
    IClientNetworkable* n = m_Net.CreateEntity("CNetTest", 12, 5, {ServerProp::Int("m_iInt", 42)});
    ASSERT_NE(n, nullptr);
    C_NetTestEntity* e = At(12);
    ASSERT_EQ(static_cast<IClientNetworkable*>(e), n);
    EXPECT_EQ(e->GetOwnHandle(), EHandle(12, 5));
    EXPECT_EQ(e->GetEntityIndex(), 12);
    EXPECT_EQ(e->m_Fields.m_iInt, 42);
    // Pre-update, the once-per-delivery hook, post-update, then the news
    // that it is sent.
    EXPECT_EQ(std::string(e->m_Hooks.begin(), e->m_Hooks.end()), "BbPS");
    // The engine numbered the classes it found.
    EXPECT_GE(m_Net.FindClass("CNetTest")->m_ClassID, 0);

    EXPECT_EQ(m_Net.CreateEntity("CNoSuchClass", 13, 0, {}), nullptr);
    EXPECT_EQ(m_Net.CreateEntity("CNetTest", 2048, 0, {}), nullptr);
    qmtest::SpewCapture spew;
    EXPECT_EQ(m_Net.CreateEntity("CNetTest", 12, 6, {}), nullptr);  // slot taken
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
}

TEST_F(NetworkLayerTest, OneCreatedNotificationThenChanged) {
    m_Net.CreateEntity("CNetTest", 3, 1, {ServerProp::Int("m_iInt", 1)});
    ASSERT_TRUE(m_Net.UpdateEntity(3, {ServerProp::Int("m_iInt", 2)}));
    C_NetTestEntity* e = At(3);
    EXPECT_TRUE(e->m_Changes.empty());
    EXPECT_EQ(std::string(e->m_Hooks.begin(), e->m_Hooks.end()), "BbPSBP");

    RenderStart();
    EXPECT_EQ(e->m_Changes, std::vector<int32_t>{DATA_UPDATE_CREATED});
    EXPECT_EQ(e->m_Fields.m_iInt, 2);

    m_Net.UpdateEntity(3, {ServerProp::Int("m_iInt", 3)});
    RenderStart();
    EXPECT_EQ(e->m_Changes, (std::vector<int32_t>{DATA_UPDATE_CREATED, DATA_UPDATE_DATATABLE_CHANGED}));
    RenderStart();
    EXPECT_EQ(e->m_Changes.size(), 2u);
}

TEST_F(NetworkLayerTest, EntityReleasedBeforeRenderStartHearsNothing) {
    std::vector<int32_t> changes;
    struct Watch : IClientEntityListener {
        int deleted = 0;
        void OnEntityCreated(C_BaseEntity*) override {}
        void OnEntityDeleted(C_BaseEntity*) override { ++deleted; }
    } watch;
    ClientEntityList().AddListener(&watch);
    m_Net.CreateEntity("CNetTest", 9, 2, {});
    m_Net.CreateEntity("CNetTest", 10, 2, {});
    m_Net.UpdateEntity(9, {ServerProp::Int("m_iInt", 5)});
    const int32_t destroyedBefore = qmtest::TestEntity::s_Destroyed;
    ASSERT_TRUE(m_Net.ReleaseEntity(9));
    EXPECT_EQ(qmtest::TestEntity::s_Destroyed, destroyedBefore + 1);
    EXPECT_EQ(watch.deleted, 1);
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(9), nullptr);
    EXPECT_EQ(DataChangedQueue_Count(), 1);
    RenderStart();  // the released entity's element is gone: nothing touches freed memory
    EXPECT_EQ(At(10)->m_Changes, std::vector<int32_t>{DATA_UPDATE_CREATED});
    EXPECT_FALSE(m_Net.UpdateEntity(9, {}));
    ClientEntityList().RemoveListener(&watch);
}

TEST_F(NetworkLayerTest, DecodesEveryKindOfProperty) {
    std::vector<ServerProp> values;
    for (int32_t v : {7, 8, 9}) values.push_back(ServerProp::Int("", v));
    const host::ServerPropList props = {
        ServerProp::Table("baseclass", {ServerProp::Int("m_iBase", -3)}),
        ServerProp::Int("m_iInt", 0x12345678),
        ServerProp::Int("m_iByte", 0x1FF),
        ServerProp::Int("m_iShort", 0x18000),
        ServerProp::Float("m_flFloat", 2.5f),
        ServerProp::Vec("m_vecVector", 1.0f, 2.0f, 3.0f),
        ServerProp::String("m_szName", "queen_of_the_hill"),
        ServerProp::Int("m_hOwner", static_cast<int32_t>(host::NetworkHandle(5, 3))),
        ServerProp::Int("m_clrRender", static_cast<int32_t>(0xFF804020u)),
        ServerProp::Array("m_Fixed",
                          {ServerProp::Int("", 1), ServerProp::Int("", 2), ServerProp::Int("", 3)}),
        ServerProp::Table("m_Internal", {ServerProp::Int("001", 11), ServerProp::Int("003", 33)}),
        ServerProp::Table(
            "m_Pairs", {ServerProp::Table("002", {ServerProp::Int("a", 4), ServerProp::Float("b", 0.5f)})}),
        ServerProp::UtlVector("m_Values", 16, 3, values),
        ServerProp::UtlVector(
            "m_PairList", 4, 2,
            {ServerProp::Table("", {ServerProp::Int("a", 1)}),
             ServerProp::Table("", {ServerProp::Int("a", 2), ServerProp::Float("b", 2.0f)})}),
    };
    m_Net.CreateEntity("CNetTest", 20, 0, props);
    const host::DecodeStats& stats = m_Net.LastStats();
    EXPECT_EQ(stats.unmatched, 0);
    EXPECT_EQ(stats.mismatched, 0);

    const qmtest::NetFields& f = At(20)->m_Fields;
    EXPECT_EQ(f.m_iBase, -3);
    EXPECT_EQ(f.m_iInt, 0x12345678);
    EXPECT_EQ(f.m_iByte, 0xFF);
    EXPECT_EQ(static_cast<uint16_t>(f.m_iShort), 0x8000);
    EXPECT_EQ(f.m_flFloat, 2.5f);
    EXPECT_EQ(f.m_vecVector[2], 3.0f);
    EXPECT_STREQ(f.m_szName, "queen_o");
    EXPECT_EQ(f.m_hOwner, (3u << 12) | 5u);
    EXPECT_EQ(f.m_clrRender[0], 0xFF);
    EXPECT_EQ(f.m_clrRender[1], 0x80);
    EXPECT_EQ(f.m_clrRender[2], 0x40);
    EXPECT_EQ(f.m_clrRender[3], 0x20);
    EXPECT_EQ(f.m_iArrayLength, 3);
    EXPECT_EQ(f.m_Fixed[0], 1);
    EXPECT_EQ(f.m_Fixed[2], 3);
    EXPECT_EQ(f.m_Fixed[3], 0);
    EXPECT_EQ(f.m_Internal[0], 0);
    EXPECT_EQ(f.m_Internal[1], 11);
    EXPECT_EQ(f.m_Internal[3], 33);
    EXPECT_EQ(f.m_Pairs[2].a, 4);
    EXPECT_EQ(f.m_Pairs[2].b, 0.5f);
    ASSERT_EQ(f.m_Values.Count(), 3);
    EXPECT_EQ(f.m_Values[0], 7);
    EXPECT_EQ(f.m_Values[2], 9);
    ASSERT_EQ(f.m_PairList.Count(), 2);
    EXPECT_EQ(f.m_PairList[1].a, 2);
    EXPECT_EQ(f.m_PairList[1].b, 2.0f);
    EXPECT_EQ(f.m_iGuard, 0x5A5A5A5A);

    // A no-entity handle, and a later update that shrinks the vector.
    m_Net.UpdateEntity(20, {ServerProp::Int("m_hOwner", static_cast<int32_t>(host::kNoNetworkHandle)),
                            ServerProp::UtlVector("m_Values", 16, 1, {})});
    EXPECT_EQ(f.m_hOwner, 0xFFFFFFFFu);
    ASSERT_EQ(f.m_Values.Count(), 1);
    EXPECT_EQ(f.m_Values[0], 7);
}

TEST_F(NetworkLayerTest, ServerLengthsAndNamesCannotReachOutside) {
    m_Net.CreateEntity("CNetTest", 21, 0, {});
    std::vector<ServerProp> many;
    for (int32_t i = 0; i < 40; ++i) many.push_back(ServerProp::Int("", i));
    m_Net.UpdateEntity(21,
                       {
                           ServerProp::Array("m_Fixed", many),                      // 40 elements for 5
                           ServerProp::UtlVector("m_Values", 16, 100000, many),     // length far past 16
                           ServerProp::String("m_szName", std::string(5000, 'x')),  // longer than any buffer
                           ServerProp::Table("m_Internal", {ServerProp::Int("004", 1)}),  // no such element
                           ServerProp::Float("m_iInt", 1.0f),                             // wrong type
                           ServerProp::Int("m_nothing", 1),                               // no such name
                       });
    const host::DecodeStats& stats = m_Net.LastStats();
    EXPECT_EQ(stats.mismatched, 1);
    EXPECT_EQ(stats.unmatched, 2 + (40 - 16));  // and the elements past the vector's maximum
    const qmtest::NetFields& f = At(21)->m_Fields;
    EXPECT_EQ(f.m_iArrayLength, 5);
    EXPECT_EQ(f.m_Fixed[4], 4);
    EXPECT_EQ(f.m_Values.Count(), 16);
    EXPECT_EQ(f.m_Values[15], 15);
    EXPECT_EQ(std::strlen(f.m_szName), 7u);
    EXPECT_EQ(f.m_iInt, 0);
    EXPECT_EQ(f.m_iGuard, 0x5A5A5A5A);

    m_Net.UpdateEntity(21, {ServerProp::UtlVector("m_Values", 16, -5, {})});
    EXPECT_EQ(f.m_Values.Count(), 0);
}

TEST_F(NetworkLayerTest, OnlyWholeNamesMatch) {
    m_Net.CreateEntity("CNetTest", 22, 0, {});
    const qmtest::NetFields& f = At(22)->m_Fields;
    // Shorter, longer, another case, empty, and the right name followed by
    // a zero byte and more: none is the table's "m_iInt".
    const std::string nearMisses[] = {
        "m_iIn", "m_iIntX", "M_iInt", "", std::string("m_iInt\0X", 8), std::string("m_iInt\0", 7)};
    for (const std::string& name : nearMisses) {
        SCOPED_TRACE(testing::Message() << "name of " << name.size() << " bytes");
        ASSERT_TRUE(m_Net.UpdateEntity(22, {ServerProp::Int(name, 99)}));
        EXPECT_EQ(m_Net.LastStats().unmatched, 1);
        EXPECT_EQ(m_Net.LastStats().written, 0);
        EXPECT_EQ(f.m_iInt, 0);
    }
    ASSERT_TRUE(m_Net.UpdateEntity(22, {ServerProp::Int("m_iInt", 6)}));
    EXPECT_EQ(m_Net.LastStats().unmatched, 0);
    EXPECT_EQ(f.m_iInt, 6);

    // The engine's own look for the origin goes by whole names too.
    m_Net.ResetCounts();
    ASSERT_TRUE(m_Net.UpdateEntity(22, {ServerProp::Vec("m_vecOrigi", 1, 2, 3),
                                        ServerProp::Vec(std::string("m_vecOrigin\0", 12), 1, 2, 3)}));
    EXPECT_EQ(m_Net.Counts().moved, 0);
    ASSERT_TRUE(m_Net.UpdateEntity(22, {host::BaseClassOriginProp(Vector(1, 2, 3))}));
    EXPECT_EQ(m_Net.Counts().moved, 1);
}

// ---- Transmit state, entity messages, the snapshot clock, counts --------

TEST_F(NetworkLayerTest, TransmitStateChangesReachTheHookOnce) {
    m_Net.CreateEntity("CNetTest", 30, 0, {});
    C_NetTestEntity* e = At(30);
    EXPECT_TRUE(m_Net.IsTransmitted(30));
    // Each row: the call, whether it is a change, the entity's states after it.
    struct Step {
        bool stop;
        bool changes;
        std::vector<int32_t> states;
    };
    // Its creation told it that it is sent.
    const int32_t S = SHOULDTRANSMIT_START, E = SHOULDTRANSMIT_END;
    const Step steps[] = {
        {false, false, {S}},
        {true, true, {S, E}},
        {true, false, {S, E}},
        {false, true, {S, E, S}},
        {true, true, {S, E, S, E}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.stop ? m_Net.StopTransmitting(30) : m_Net.StartTransmitting(30), step.changes);
        EXPECT_EQ(e->m_TransmitStates, step.states);
        EXPECT_EQ(m_Net.IsTransmitted(30), !step.stop);
    }
    EXPECT_EQ(SHOULDTRANSMIT_END, 1);
    EXPECT_EQ(SHOULDTRANSMIT_START, 0);

    // No entity, or a slot outside the networked ones: nothing to tell.
    for (int32_t index : {31, -1, host::kMaxNetworkedEntities}) {
        EXPECT_FALSE(m_Net.StopTransmitting(index)) << index;
        EXPECT_FALSE(m_Net.StartTransmitting(index)) << index;
        EXPECT_FALSE(m_Net.IsTransmitted(index)) << index;
    }
    // A new entity in a slot whose last one left unseen starts out sent.
    m_Net.ReleaseEntity(30);
    m_Net.CreateEntity("CNetTest", 30, 1, {});
    EXPECT_TRUE(m_Net.IsTransmitted(30));
    EXPECT_EQ(At(30)->m_TransmitStates, std::vector<int32_t>{SHOULDTRANSMIT_START});
}

TEST_F(NetworkLayerTest, EntityMessageBytesArriveIntactThroughTheReader) {
    m_Net.CreateEntity("CNetTest", 40, 0, {});
    C_NetTestEntity* e = At(40);
    // Every bit pattern a byte-wise reader could get wrong: both ends of the
    // range, single high and low bits, and lengths off a word boundary.
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(255 - i);
    const std::vector<std::vector<uint8_t>> payloads = {
        {0x01},
        {0x80, 0x00, 0x7F},
        {0xFF, 0x01, 0x80, 0x00, 0xA5},
        {0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0},
        all,
        {},
    };
    int32_t classID = 3;
    for (const std::vector<uint8_t>& payload : payloads) {
        std::vector<uint8_t> sent = payload;
        ASSERT_TRUE(m_Net.SendEntityMessage(40, classID, sent.data(), static_cast<int32_t>(sent.size())));
        // The entity had the engine's copy: what the sender does afterwards
        // cannot change what it read, and what it read is all there was.
        for (uint8_t& b : sent) b ^= 0xFF;
        const qmtest::NetMessageSeen& seen = e->m_Messages.back();
        EXPECT_EQ(seen.classID, classID);
        EXPECT_EQ(seen.bitsGiven, static_cast<int32_t>(payload.size() * 8));
        EXPECT_EQ(seen.bytes, payload);
        EXPECT_TRUE(seen.overflowed);
        ++classID;
    }
    EXPECT_EQ(e->m_Messages.size(), payloads.size());

    const uint8_t byte = 1;
    EXPECT_FALSE(m_Net.SendEntityMessage(41, 0, &byte, 1));   // nobody there
    EXPECT_FALSE(m_Net.SendEntityMessage(40, 0, &byte, -1));  // a size no reader has
    EXPECT_FALSE(m_Net.SendEntityMessage(40, 0, nullptr, 4));
    EXPECT_FALSE(m_Net.SendEntityMessage(40, 0, &byte, INT32_MAX / 8 + 1));
    EXPECT_EQ(e->m_Messages.size(), payloads.size());
}

// The engine's clock bound the way start-up binds it.
class NetworkLayerClockTest : public NetworkLayerTest {
protected:
    void SetUp() override {
        NetworkLayerTest::SetUp();
        m_Engine = std::make_unique<host::FakeEngine>();
        g_pGlobals = &m_Engine->globals;
        g_pEngineClient = &m_Engine->engineClient;
    }
    void TearDown() override {
        NetworkLayerTest::TearDown();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        m_Engine.reset();
    }
    std::unique_ptr<host::FakeEngine> m_Engine;
};

TEST_F(NetworkLayerClockTest, SnapshotTickAndTimeAreSetBeforeThePreUpdateHook) {
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList(), &m_Engine->globals,
                                 m_Engine->engineClient.LastTimeStampSlot());
    m_Engine->globals.tickcount = 7;
    m_Engine->engineClient.SetLastTimeStamp(0.105f);

    net.BeginSnapshot(1005, 15.075f);
    EXPECT_EQ(net.SnapshotTick(), 1005);
    EXPECT_EQ(net.SnapshotTime(), 15.075f);
    net.CreateEntity("CNetTest", 50, 0, {});
    net.CreateEntity("CNetTest", 51, 0, {});
    net.BeginSnapshot(1008, 15.12f);
    net.UpdateEntity(50, {});
    net.UpdateEntity(51, {});
    // A snapshot may repeat a tick (the server paused); the clock still moves.
    net.BeginSnapshot(1008, 15.135f);
    net.UpdateEntity(51, {});

    const std::vector<qmtest::NetClockSeen>& first = At(50)->m_Clocks;
    const std::vector<qmtest::NetClockSeen>& second = At(51)->m_Clocks;
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(first[0].tickCount, 1005);
    EXPECT_EQ(first[0].lastTimeStamp, 15.075f);
    EXPECT_EQ(first[1].tickCount, 1008);
    EXPECT_EQ(first[1].lastTimeStamp, 15.12f);
    EXPECT_EQ(second[0].tickCount, 1005);
    EXPECT_EQ(second[1].lastTimeStamp, 15.12f);
    EXPECT_EQ(second[2].tickCount, 1008);
    EXPECT_EQ(second[2].lastTimeStamp, 15.135f);
    // The clock stays until the next snapshot: the render stages read it too.
    EXPECT_EQ(m_Engine->globals.tickcount, 1008);
    EXPECT_EQ(m_Engine->engineClient.GetLastTimeStamp(), 15.135f);
}

TEST_F(NetworkLayerTest, CountsFollowWhatTheServerDid) {
    using host::ServerPropList;
    const ServerPropList at = {ServerProp::Vec("m_vecOrigin", 1.0f, 2.0f, 3.0f),
                               ServerProp::Vec("m_angRotation", 0.0f, 90.0f, 0.0f)};
    m_Net.ResetCounts();
    m_Net.CreateEntity("CNetTest", 60, 0, at);
    m_Net.CreateEntity("CNetTest", 61, 0, {});
    m_Net.CreateEntity("CNoSuchClass", 62, 0, at);  // not made: not counted

    // Each row: an update of entity 60 and whether it moved the entity.
    struct Row {
        const char* what;
        ServerPropList props;
        bool moved;
    };
    const Row rows[] = {
        {"same origin and angles", at, false},
        {"nothing positional", {ServerProp::Int("m_iInt", 4)}, false},
        {"origin", {ServerProp::Vec("m_vecOrigin", 1.0f, 2.0f, 3.5f)}, true},
        {"angles only", {ServerProp::Vec("m_angRotation", 0.0f, 91.0f, 0.0f)}, true},
        {"back to the same angles", {ServerProp::Vec("m_angRotation", 0.0f, 91.0f, 0.0f)}, false},
        {"negative zero is another value on the wire",
         {ServerProp::Vec("m_vecOrigin", 1.0f, 2.0f, -0.0f)},
         true},
        {"origin in a base class's table",
         {ServerProp::Table("baseclass", {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", 9.0f,
                                                                                          2.0f, 0.0f)})})},
         true},
        {"a nested table that is not a base class",
         {ServerProp::Table("m_Pairs", {ServerProp::Vec("m_vecOrigin", 5.0f, 5.0f, 5.0f)})},
         false},
        {"an origin of the wrong kind", {ServerProp::Int("m_vecOrigin", 3)}, false},
    };
    int32_t moved = 0;
    for (const Row& row : rows) {
        ASSERT_TRUE(m_Net.UpdateEntity(60, row.props)) << row.what;
        moved += row.moved ? 1 : 0;
        EXPECT_EQ(m_Net.Counts().moved, moved) << row.what;
    }
    // The first position an entity is sent after its creation is a move.
    m_Net.UpdateEntity(61, {ServerProp::Vec("m_vecOrigin", 0.0f, 0.0f, 0.0f)});
    EXPECT_EQ(m_Net.Counts().moved, moved + 1);
    EXPECT_FALSE(m_Net.UpdateEntity(62, at));

    m_Net.StopTransmitting(60);
    m_Net.StopTransmitting(60);
    m_Net.StopTransmitting(61);
    m_Net.StartTransmitting(60);
    m_Net.StartTransmitting(60);
    EXPECT_TRUE(m_Net.ReleaseEntity(61));  // while out of view
    EXPECT_FALSE(m_Net.ReleaseEntity(61));
    EXPECT_TRUE(m_Net.ReleaseEntity(60));

    const host::NetEntityCounts& c = m_Net.Counts();
    EXPECT_EQ(c.created, 2);
    EXPECT_EQ(c.moved, moved + 1);
    EXPECT_EQ(c.hidden, 2);
    EXPECT_EQ(c.shown, 1);
    EXPECT_EQ(c.released, 2);

    // A new entity in a released slot starts from no known position.
    m_Net.ResetCounts();
    m_Net.CreateEntity("CNetTest", 60, 1, {});
    m_Net.UpdateEntity(60, at);
    EXPECT_EQ(m_Net.Counts().created, 1);
    EXPECT_EQ(m_Net.Counts().moved, 1);
    EXPECT_EQ(m_Net.Counts().released, 0);
}

}  // namespace
