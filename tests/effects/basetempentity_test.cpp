// Temp-entity objects: the static list the precache pass walks, the dynamic
// list of objects the engine makes as entities, and the receiver pattern a
// temp-entity class registers itself with.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/c_basetempentity.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"

// ---------------------------------------------------------------------------
// A receiver built by the pattern, as the module's own are.

DECLARE_NET_RECV_TABLE(DT_TETestBurst)

class C_TETestBurst : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TETestBurst)

    void PostDataUpdate(int32_t updateType) override {
        ++m_nDrawn;
        m_LastUpdateType = updateType;
    }
    void Precache() override { ++m_nPrecached; }

    float m_flScale = 1.0f;
    int32_t m_nCount = 0;
    int32_t m_nDrawn = 0;
    int32_t m_LastUpdateType = -1;
    int32_t m_nPrecached = 0;
};

// clang-format off
BEGIN_TEMP_ENTITY_RECV_TABLE(DT_TETestBurst, DT_BaseTempEntity)
    NetProp_Float("m_flScale", TE_FIELD(C_TETestBurst, m_flScale)),
    NetProp_Int("m_nCount", TE_FIELD(C_TETestBurst, m_nCount), 4),
END_NET_RECV_TABLE()
// clang-format on

IMPLEMENT_TEMP_ENTITY_CLASS(C_TETestBurst, "CTETestBurst", DT_TETestBurst)

namespace {

NetClassEntry* FindClass(const char* name) {
    for (NetClassEntry* c = ClientClassList_Head(); c; c = c->m_pNext)
        if (std::strcmp(c->GetName(), name) == 0) return c;
    return nullptr;
}

std::vector<C_BaseTempEntity*> StaticList() {
    std::vector<C_BaseTempEntity*> out;
    for (C_BaseTempEntity* te = g_TempEntityList; te; te = te->GetNext()) out.push_back(te);
    return out;
}

std::vector<C_BaseTempEntity*> DynamicList() {
    std::vector<C_BaseTempEntity*> out;
    for (C_BaseTempEntity* te = g_DynamicTempEntityList; te; te = te->GetNextDynamic()) out.push_back(te);
    return out;
}

bool OnStaticList(const C_BaseTempEntity* te) {
    for (C_BaseTempEntity* it = g_TempEntityList; it; it = it->GetNext())
        if (it == te) return true;
    return false;
}

// The object behind a networkable part the create function gave.
C_BaseTempEntity* Object(IClientNetworkable* networkable) {
    return networkable ? static_cast<C_BaseTempEntity*>(networkable) : nullptr;
}

// Records the order in which the precache pass reaches it.
class OrderedTempEntity : public C_BaseTempEntity {
public:
    explicit OrderedTempEntity(std::vector<const C_BaseTempEntity*>& visits) : m_Visits(visits) {}
    void Precache() override { m_Visits.push_back(this); }

private:
    std::vector<const C_BaseTempEntity*>& m_Visits;
};

// A dynamic object whose life may be over; counts its deletion.
class ExpiringTempEntity : public C_BaseTempEntity {
public:
    ExpiringTempEntity(bool expired, int32_t& deleted)
        : C_BaseTempEntity(DynamicObject{}), m_bExpired(expired), m_Deleted(deleted) {}
    ~ExpiringTempEntity() override { ++m_Deleted; }
    bool ShouldDestroy() override { return m_bExpired; }

private:
    bool m_bExpired;
    int32_t& m_Deleted;
};

class TempEntityListsTest : public ::testing::Test {
protected:
    void SetUp() override { C_BaseTempEntity::ClearDynamicTempEnts(); }
    void TearDown() override { C_BaseTempEntity::ClearDynamicTempEnts(); }
};

TEST_F(TempEntityListsTest, PrecacheVisitsNewestFirstAndReachesTheModulesObjects) {
    std::vector<const C_BaseTempEntity*> visits;
    const int32_t burstsBefore = C_TETestBurst::Instance()->m_nPrecached;
    const size_t before = StaticList().size();
    {
        OrderedTempEntity older(visits);
        OrderedTempEntity newer(visits);
        ASSERT_EQ(StaticList().size(), before + 2);
        C_BaseTempEntity::PrecacheAll();
        ASSERT_EQ(visits.size(), 2u);
        EXPECT_EQ(visits[0], &newer);
        EXPECT_EQ(visits[1], &older);
        EXPECT_EQ(g_TempEntityList, &newer);
    }
    // The static objects built at load were reached too.
    EXPECT_EQ(C_TETestBurst::Instance()->m_nPrecached, burstsBefore + 1);
    // Objects that died left the list; walking it again meets only live ones.
    EXPECT_EQ(StaticList().size(), before);
    C_BaseTempEntity::PrecacheAllClasses();
    EXPECT_EQ(visits.size(), 2u);
    EXPECT_EQ(C_TETestBurst::Instance()->m_nPrecached, burstsBefore + 2);
}

TEST_F(TempEntityListsTest, EngineMadeObjectsStayOffTheStaticListAndLiveUntilCleared) {
    NetClassEntry* base = FindClass("CBaseTempEntity");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->m_pCreateFn, nullptr);
    EXPECT_EQ(base->m_pCreateEventFn, nullptr);
    ASSERT_NE(base->m_pRecvTable, nullptr);
    EXPECT_STREQ(base->m_pRecvTable->GetName(), "DT_BaseTempEntity");
    EXPECT_EQ(base->m_pRecvTable->GetNumProps(), 0);

    const size_t staticBefore = StaticList().size();
    C_BaseTempEntity* a = Object(base->m_pCreateFn(10, 1));
    C_BaseTempEntity* b = Object(base->m_pCreateFn(11, 2));
    C_BaseTempEntity* c = Object(CreateBaseTempEntity(12, 3));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(DynamicList(), (std::vector<C_BaseTempEntity*>{c, b, a}));
    EXPECT_EQ(StaticList().size(), staticBefore);
    EXPECT_FALSE(OnStaticList(a) || OnStaticList(b) || OnStaticList(c));
    EXPECT_EQ(a->GetNetClassEntry(), base);

    // Nothing expires: each check reverses the survivors, a second one
    // restores them; the objects live on.
    C_BaseTempEntity::PruneDynamicList();
    EXPECT_EQ(DynamicList(), (std::vector<C_BaseTempEntity*>{a, b, c}));
    C_BaseTempEntity::ExpireDynamicTempEnts();
    EXPECT_EQ(DynamicList(), (std::vector<C_BaseTempEntity*>{c, b, a}));
    for (int frame = 0; frame < 10; ++frame) C_BaseTempEntity::ExpireDynamicTempEnts();
    EXPECT_EQ(DynamicList().size(), 3u);

    // The level start deletes them all (the sanitiser checks each delete).
    C_BaseTempEntity::DeleteDynamicTempEnts();
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
    // Both passes over an empty list do nothing.
    C_BaseTempEntity::PruneDynamicList();
    C_BaseTempEntity::ClearDynamicTempEnts();
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
    EXPECT_EQ(StaticList().size(), staticBefore);
}

TEST_F(TempEntityListsTest, PruneDeletesExpiredObjectsAndKeepsTheRestReversed) {
    int32_t deleted = 0;
    // Kept, expired, kept, expired, kept: linked oldest first.
    const bool expired[] = {false, true, false, true, false};
    std::vector<C_BaseTempEntity*> made;
    for (bool e : expired) {
        auto* te = new ExpiringTempEntity(e, deleted);
        ASSERT_TRUE(te->Init(0, 0));
        made.push_back(te);
    }
    EXPECT_EQ(DynamicList(), (std::vector<C_BaseTempEntity*>{made[4], made[3], made[2], made[1], made[0]}));

    C_BaseTempEntity::PruneDynamicList();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(DynamicList(), (std::vector<C_BaseTempEntity*>{made[0], made[2], made[4]}));
    C_BaseTempEntity::PruneDynamicList();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(DynamicList(), (std::vector<C_BaseTempEntity*>{made[4], made[2], made[0]}));

    C_BaseTempEntity::ClearDynamicTempEnts();
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
}

TEST_F(TempEntityListsTest, ServerCreatedBaseTempEntityIsNoListedEntity) {
    CClientEntityList& list = ClientEntityList();
    host::ClientNetworkLayer net(ClientClassList_Head(), &list);
    IClientNetworkable* made = net.CreateEntity("CBaseTempEntity", 7, 3, {});
    ASSERT_NE(made, nullptr);
    // It answers as no entity: no slot, no handle, no parts but itself.
    EXPECT_EQ(list.GetClientNetworkable(7), nullptr);
    C_BaseTempEntity* te = Object(made);
    EXPECT_EQ(DynamicList(), (std::vector<C_BaseTempEntity*>{te}));
    EXPECT_FALSE(te->GetOwnHandle().IsValid());
    EXPECT_EQ(te->GetNetworkPart(), made);
    EXPECT_EQ(made->GetOwnerUnknown(), static_cast<IClientUnknown*>(te));
    EXPECT_EQ(te->GetEntityBase(), nullptr);
    EXPECT_EQ(te->GetRenderPart(), nullptr);
    EXPECT_EQ(made->GetEntityIndex(), 0);
    EXPECT_EQ(made->GetReceiveBase(), static_cast<void*>(te));
    EXPECT_STREQ(te->GetClassTypeName(), "C_BaseTempEntity");
    // The engine's release leaves it to the level start.
    made->NetworkRelease();
    EXPECT_EQ(DynamicList().size(), 1u);
    C_BaseTempEntity::ClearDynamicTempEnts();
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
}

TEST(TempEntityPattern, ReceiverHasOneObjectAClassRecordAndATableOpeningWithBaseclass) {
    NetClassEntry* entry = FindClass("CTETestBurst");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_pCreateFn, nullptr);
    ASSERT_NE(entry->m_pCreateEventFn, nullptr);
    C_TETestBurst* object = C_TETestBurst::Instance();
    EXPECT_EQ(entry->m_pCreateEventFn(), object->GetNetworkPart());
    EXPECT_EQ(entry->m_pCreateEventFn(), entry->m_pCreateEventFn());
    EXPECT_EQ(object->GetNetClassEntry(), entry);
    EXPECT_STREQ(object->GetClassTypeName(), "C_TETestBurst");
    EXPECT_STREQ(object->GetTypeLabel(), "C_TETestBurst");
    EXPECT_TRUE(OnStaticList(object));

    const NetReceiveTable* table = entry->m_pRecvTable;
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), "DT_TETestBurst");
    ASSERT_EQ(table->GetNumProps(), 3);
    const NetReceiveProp* first = table->GetProp(0);
    EXPECT_STREQ(first->m_pVarName, "baseclass");
    EXPECT_EQ(first->m_RecvType, DPT_DataTable);
    EXPECT_EQ(first->m_pDataTable, &DT_BaseTempEntity::g_RecvTable);
    EXPECT_EQ(first->m_Offset, 0);
}

TEST(TempEntityPattern, AnEventDecodesIntoTheOneObjectAndDrawsThere) {
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    C_TETestBurst* object = C_TETestBurst::Instance();
    const int32_t drawn = object->m_nDrawn;
    IClientNetworkable* event = net.FireTempEntity(
        "CTETestBurst", {host::ServerProp::Table("baseclass", {}), host::ServerProp::Float("m_flScale", 2.5f),
                         host::ServerProp::Int("m_nCount", 7)});
    ASSERT_EQ(event, object->GetNetworkPart());
    EXPECT_EQ(net.LastStats().unmatched, 0);
    EXPECT_EQ(object->m_flScale, 2.5f);
    EXPECT_EQ(object->m_nCount, 7);
    EXPECT_EQ(object->m_nDrawn, drawn + 1);
    EXPECT_EQ(object->m_LastUpdateType, DATA_UPDATE_CREATED);
    // The next event of the class reuses the same object.
    EXPECT_EQ(net.FireTempEntity("CTETestBurst", {host::ServerProp::Int("m_nCount", 9)}), event);
    EXPECT_EQ(object->m_nCount, 9);
    EXPECT_EQ(object->m_flScale, 2.5f);
    // Nothing is made as an entity by an event.
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
    // The base class makes entities, not events.
    EXPECT_EQ(net.FireTempEntity("CBaseTempEntity", {}), nullptr);
}

}  // namespace
