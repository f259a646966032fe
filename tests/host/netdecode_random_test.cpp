// Random property values, lengths and string sizes through the host's
// decoder into the networked test class and into teams, many seeds over: the
// sanitizers watch every write, and the guard field must survive.
#include <gtest/gtest.h>

#include <random>

#include "frame/c_team.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "netentity.h"
#include "randomprops.h"
#include "support/testsupport.h"

namespace {

class SeededSource : public qmtest::ByteSource {
public:
    explicit SeededSource(uint32_t seed) : m_Engine(seed) {}
    // Each call spends one 32-bit engine output and keeps its low eight bits, so the seed alone
    // fixes the byte sequence.
    uint8_t Byte() override { return static_cast<uint8_t>(m_Engine()); }

private:
    std::mt19937 m_Engine;
};

TEST(NetDecodeRandom, NoWriteLeavesItsField) {
    qmtest::SpewCapture quiet;
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        SeededSource src(seed);
        // The index is 0 to 255, so over 1500 seeds slots must come up again, some still holding
        // an earlier seed's entity.
        const int32_t index = static_cast<int32_t>(src.Byte());
        // The engine releases an index's old entity before it reuses the index.
        net.ReleaseEntity(index);
        ASSERT_NE(net.CreateEntity("CNetTest", index, static_cast<int32_t>(src.U32() % 1024),
                                   qmtest::RandomProps(src, qmtest::NetTestEntityTable(), 0)),
                  nullptr);
        // Zero to three updates reach the same entity, so a vector can grow in one and shrink in
        // the next.
        const int updates = src.Byte() % 4;
        for (int u = 0; u < updates; ++u)
            net.UpdateEntity(index, qmtest::RandomProps(src, qmtest::NetTestEntityTable(), 0));
        auto* e = static_cast<qmtest::C_NetTestEntity*>(ClientEntityList().GetClientNetworkable(index));
        ASSERT_NE(e, nullptr);
        // No receive table entry names m_iGuard, so a changed value means a write strayed out of
        // its own field.
        EXPECT_EQ(e->m_Fields.m_iGuard, 0x5A5A5A5A) << "seed " << seed;
        // 16 and 4 are the maximums the table gives m_Values and m_PairList; a full vector is
        // allowed.
        EXPECT_LE(e->m_Fields.m_Values.Count(), 16) << "seed " << seed;
        EXPECT_LE(e->m_Fields.m_PairList.Count(), 4) << "seed " << seed;
        EXPECT_LT(std::strlen(e->m_Fields.m_szName), sizeof e->m_Fields.m_szName) << "seed " << seed;
        // About half the entities go before delivery, so the queue is run with its entity alive
        // and with it already released.
        if (src.Byte() & 1) net.ReleaseEntity(index);
        DataChangedQueue_Deliver();
        // Entities kept alive pile up until this clears them; the last time is at seed 1472, and
        // the call after the loop takes the rest.
        if (seed % 64 == 0) ClientEntityList().ReleaseAllEntities();
    }
    ClientEntityList().ReleaseAllEntities();
}

TEST(NetDecodeRandom, TeamsKeepTheirPlayerListAndNameInBounds) {
    qmtest::SpewCapture quiet;
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    ASSERT_NE(net.FindClass("CTeam"), nullptr);
    const NetReceiveTable* table = net.FindClass("CTeam")->m_pRecvTable;
    for (uint32_t seed = 1; seed <= 800; ++seed) {
        SeededSource src(seed);
        const int32_t index = 1 + static_cast<int32_t>(src.Byte() % 64);
        net.ReleaseEntity(index);
        ASSERT_NE(net.CreateEntity("CTeam", index, 1, qmtest::RandomProps(src, table, 0)), nullptr);
        const int updates = src.Byte() % 4;
        for (int u = 0; u < updates; ++u) net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));
        auto* team = static_cast<C_Team*>(ClientEntityList().GetClientNetworkable(index));
        ASSERT_NE(team, nullptr);
        EXPECT_LE(team->GetPlayerCount(), C_Team::kMaxPlayers) << "seed " << seed;
        // Strictly less, since the terminating zero must also lie inside m_szTeamname, while the
        // player count may equal its maximum.
        EXPECT_LT(std::strlen(team->GetTeamNameText()), sizeof team->m_szTeamname) << "seed " << seed;
        DataChangedQueue_Deliver();
        if (seed % 64 == 0) ClientEntityList().ReleaseAllEntities();
    }
    ClientEntityList().ReleaseAllEntities();
}

}  // namespace
