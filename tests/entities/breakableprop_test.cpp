// The breakable prop's network class and the data its broken pieces share.
#include <gtest/gtest.h>

#include "entities/c_breakableprop.h"
#include "entities/physpropclientside.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "tests/entities/enginebinding.h"

namespace {

// Checks breakable props from two sides. One test has the client network layer create entity 1 by
// class name and compares its class entry, receive table and starting damage mode; the other,
// outside the fixture, copies break data between two client-side props. The fixture binds the
// engine interfaces first and, at the end, releases entity 1 and delivers the queued data changes
// before it unbinds them.
class BreakablePropTest : public ::testing::Test {
protected:
    void SetUp() override { qmtest::BindEngineInterfaces(engine); }
    void TearDown() override {
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
        qmtest::UnbindEngineInterfaces();
    }
    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(BreakablePropTest, ArrivesTakingDamageWithOnlyItsBaseTable) {
    NetClassEntry* entry = net.FindClass("CBreakableProp");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->m_pRecvTable->m_pNetTableName, "DT_BreakableProp");
    // This must hold before element 0 of the table is read below.
    ASSERT_EQ(entry->m_pRecvTable->m_nProps, 1);
    EXPECT_STREQ(entry->m_pRecvTable->m_pProps[0].m_pVarName, "baseclass");

    auto* prop = dynamic_cast<C_BreakableProp*>(net.CreateEntity("CBreakableProp", 1, 1, {}));
    DataChangedQueue_Deliver();
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->m_nDamageMode, 2);
    EXPECT_EQ(prop->GetNetClassEntry(), entry);
    EXPECT_EQ(prop->FadeMinDistance(), 0.0f);
    EXPECT_EQ(prop->FadeMaxDistance(), 0.0f);
}

TEST(BreakablePieces, TakeTheirFadeRangeAndTheirOwnersBreakData) {
    C_PhysPropClientside owner;
    C_PhysPropClientside piece;
    owner.m_iBreakData = 0x5A5A1234;
    owner.SetFadeDistances(100.0f, 400.0f);
    piece.SetFadeDistances(300.0f, 900.0f);
    piece.CopyBreakData(&owner);
    EXPECT_EQ(piece.BreakData(), 0x5A5A1234);
    // The fade range is the piece's own, not copied with the break data.
    EXPECT_EQ(piece.FadeMinDistance(), 300.0f);
    EXPECT_EQ(piece.FadeMaxDistance(), 900.0f);
    // A null owner leaves the piece as it was, so the value copied one step earlier must still be
    // there.
    piece.CopyBreakData(nullptr);
    EXPECT_EQ(piece.BreakData(), 0x5A5A1234);
}

}  // namespace
