// The particle temp entities' base: its class record (events and engine-made
// objects), its table of one origin, and a receiver that embeds it.
#include <gtest/gtest.h>

#include <cstring>

#include "effects/c_te_particlesystem.h"
#include "effects/particlemgr.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"

// A receiver of the kind the sprays and bursts are: the base's origin and one
// field of its own.
DECLARE_NET_RECV_TABLE(DT_TETestSpray)

class C_TETestSpray : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TETestSpray)
    void PostDataUpdate(int32_t) override { m_DrawnAt = m_vecOrigin; }
    int32_t m_nCount = 0;
    // Filled from m_vecOrigin in PostDataUpdate, so it holds the right place only if the fields
    // were written before that call.
    Vector m_DrawnAt;
};

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TETestSpray, DT_TEParticleSystem)
    NetProp_Int("m_nCount", TE_FIELD(C_TETestSpray, m_nCount), 4),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TETestSpray, "CTETestSpray", DT_TETestSpray)

namespace {

// Gives null when no registered class has this network name, so the tests assert on the result
// before they follow it.
NetClassEntry* FindClass(const char* name) {
    for (NetClassEntry* c = ClientClassList_Head(); c; c = c->m_pNext)
        if (std::strcmp(c->GetName(), name) == 0) return c;
    return nullptr;
}

// Searches by address the list of static temp entities, which is separate from the list headed by
// g_DynamicTempEntityList.
bool OnStaticList(const C_BaseTempEntity* te) {
    for (C_BaseTempEntity* it = g_TempEntityList; it; it = it->GetNext())
        if (it == te) return true;
    return false;
}

// The origin is sent as three separate floats because the table receives one property per
// component. The empty "baseclass" table answers the embedded base table at index 0.
host::ServerPropList Origin(float x, float y, float z) {
    return {host::ServerProp::Table("baseclass", {}), host::ServerProp::Float("m_vecOrigin[0]", x),
            host::ServerProp::Float("m_vecOrigin[1]", y), host::ServerProp::Float("m_vecOrigin[2]", z)};
}

class TEParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override { C_BaseTempEntity::ClearDynamicTempEnts(); }
    void TearDown() override { C_BaseTempEntity::ClearDynamicTempEnts(); }
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(TEParticleSystemTest, TheClassRecordMakesEventsAndEntitiesOverATableOfOneOrigin) {
    NetClassEntry* entry = FindClass("CTEParticleSystem");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->m_pCreateFn, nullptr);
    ASSERT_NE(entry->m_pCreateEventFn, nullptr);
    // The event function must hand out the one static instance, not a new object; m_pCreateFn is
    // the one that makes new ones.
    EXPECT_EQ(entry->m_pCreateEventFn(), C_TEParticleSystem::Instance()->GetNetworkPart());
    EXPECT_TRUE(OnStaticList(C_TEParticleSystem::Instance()));

    const NetReceiveTable* table = entry->m_pRecvTable;
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), "DT_TEParticleSystem");
    // Four properties are the embedded base table and the three components, so component i is
    // found at index i + 1.
    ASSERT_EQ(table->GetNumProps(), 4);
    EXPECT_STREQ(table->GetProp(0)->m_pVarName, "baseclass");
    // The addresses are compared, so an equal copy of the base's table would not pass.
    EXPECT_EQ(table->GetProp(0)->m_pDataTable, &DT_BaseTempEntity::g_RecvTable);
    const char* names[] = {"m_vecOrigin[0]", "m_vecOrigin[1]", "m_vecOrigin[2]"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(table->GetProp(i + 1)->m_pVarName, names[i]);
        EXPECT_EQ(table->GetProp(i + 1)->m_RecvType, DPT_Float);
    }
}

TEST_F(TEParticleSystemTest, AnEventFillsTheOriginAndDrawsNothing) {
    // The particle manager is shared between tests, so the count is compared with its value before
    // the event and not with zero.
    const int32_t effects = ParticleMgr()->EffectCount();
    IClientNetworkable* event = m_net.FireTempEntity("CTEParticleSystem", Origin(1.5f, -2.0f, 300.0f));
    ASSERT_EQ(event, C_TEParticleSystem::Instance()->GetNetworkPart());
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(C_TEParticleSystem::Instance()->m_vecOrigin, Vector(1.5f, -2.0f, 300.0f));
    EXPECT_EQ(ParticleMgr()->EffectCount(), effects);
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
}

TEST_F(TEParticleSystemTest, AnEngineMadeObjectLivesOnTheDynamicListOnlyUntilTheLevelStarts) {
    IClientNetworkable* made = m_net.CreateEntity("CTEParticleSystem", 9, 4, Origin(7, 8, 9));
    ASSERT_NE(made, nullptr);
    C_BaseTempEntity* te = static_cast<C_BaseTempEntity*>(made);
    EXPECT_NE(te, C_TEParticleSystem::Instance());
    EXPECT_EQ(g_DynamicTempEntityList, te);
    EXPECT_EQ(te->GetNextDynamic(), nullptr);
    EXPECT_FALSE(OnStaticList(te));
    // The object was asked for as entity 9, yet the client entity list has nothing at that index:
    // it is reachable through the dynamic list alone.
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(9), nullptr);
    EXPECT_STREQ(te->GetClassTypeName(), "C_TEParticleSystem");
    EXPECT_EQ(static_cast<C_TEParticleSystem*>(te)->m_vecOrigin, Vector(7, 8, 9));
    // The static object was not written.
    EXPECT_NE(C_TEParticleSystem::Instance()->m_vecOrigin, Vector(7, 8, 9));

    // Expiring leaves the object linked; the delete call that follows is what frees it. From then
    // on te dangles and must not be read.
    C_BaseTempEntity::ExpireDynamicTempEnts();
    EXPECT_EQ(g_DynamicTempEntityList, te);
    C_BaseTempEntity::DeleteDynamicTempEnts();  // the sanitiser checks the delete
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
}

TEST_F(TEParticleSystemTest, AReceiverEmbeddingTheTableGetsTheOriginThroughItsBaseclass) {
    NetClassEntry* entry = FindClass("CTETestSpray");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_pRecvTable->GetProp(0)->m_pDataTable, &DT_TEParticleSystem::g_RecvTable);
    // The tables nest two deep, since the spray's table embeds the particle system's, which embeds
    // the base temp entity's. The origin therefore sits one level down and m_nCount at the top.
    host::ServerPropList props = {
        host::ServerProp::Table("baseclass", {host::ServerProp::Table("baseclass", {}),
                                              host::ServerProp::Float("m_vecOrigin[0]", 4.0f),
                                              host::ServerProp::Float("m_vecOrigin[1]", 5.0f),
                                              host::ServerProp::Float("m_vecOrigin[2]", 6.0f)}),
        host::ServerProp::Int("m_nCount", 12)};
    ASSERT_EQ(m_net.FireTempEntity("CTETestSpray", props), C_TETestSpray::Instance()->GetNetworkPart());
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    // This value was copied in PostDataUpdate, which proves that the origin inherited through the
    // nested table was in place by then.
    EXPECT_EQ(C_TETestSpray::Instance()->m_DrawnAt, Vector(4, 5, 6));
    EXPECT_EQ(C_TETestSpray::Instance()->m_nCount, 12);
}

}  // namespace
