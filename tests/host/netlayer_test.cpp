// The client module as the engine's network layer drives it: entities created
// by class at an index and serial, updates decoded through the receive tables
// with the hooks around them, notifications delivered at render start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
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
    // Pre-update, the once-per-delivery hook, then post-update.
    EXPECT_EQ(std::string(e->m_Hooks.begin(), e->m_Hooks.end()), "BbP");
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
    EXPECT_EQ(std::string(e->m_Hooks.begin(), e->m_Hooks.end()), "BbPBP");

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

}  // namespace
