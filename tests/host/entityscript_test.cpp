// The session's server script for networked entities, run over the test
// class: the schedule of moves, departures and returns the session reports,
// and the snapshot clock every update is decoded under.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/entityscript.h"
#include "host/fakeengine.h"
#include "netentity.h"

using qmtest::C_NetTestEntity;

namespace {

class EntityScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientEntityList().ReleaseAllEntities();
        g_pGlobals = &m_Engine.globals;
        g_pEngineClient = &m_Engine.engineClient;
    }
    void TearDown() override {
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
    }

    host::FakeEngine m_Engine;
    host::ClientNetworkLayer m_Net{ClientClassList_Head(), &ClientEntityList(), &m_Engine.globals,
                                   m_Engine.engineClient.LastTimeStampSlot()};
};

TEST_F(EntityScriptTest, RunsTheScheduleTheSessionReports) {
    constexpr int32_t kCount = 40, kFirst = 9, kUpdates = 40;
    host::EntityScript script(m_Net, kCount, kFirst, 2, Vector(-12.0f, -12.0f, 0.0f),
                              Vector(12.0f, 12.0f, 32.0f), "CNetTest");
    // The session's network updates: every third frame from frame 1.
    for (int32_t update = 0; update < kUpdates; ++update) {
        const int32_t tick = 1 + 3 * update;
        m_Net.BeginSnapshot(tick, static_cast<float>(tick) * 0.015f);
        script.Update(update, tick);
        DataChangedQueue_Deliver();
    }
    EXPECT_EQ(script.Refused(), 0);
    const host::NetEntityCounts& counts = m_Net.Counts();
    // The figures the session's report shows for a level of 120 frames.
    EXPECT_EQ(counts.created, kCount);
    EXPECT_EQ(counts.moved, 1374);
    EXPECT_EQ(counts.hidden, 48);
    EXPECT_EQ(counts.shown, 44);
    EXPECT_EQ(counts.released, 0);

    int32_t updatesSeen = 0;
    for (int32_t i = 0; i < kCount; ++i) {
        C_NetTestEntity* e =
            static_cast<C_NetTestEntity*>(ClientEntityList().GetClientNetworkable(kFirst + i));
        ASSERT_NE(e, nullptr) << i;
        // Away means no updates: each departure is followed by the return
        // (or the level's end), never by a pre-update hook.
        const std::string hooks(e->m_Hooks.begin(), e->m_Hooks.end());
        for (size_t at = hooks.find('E'); at != std::string::npos; at = hooks.find('E', at + 1))
            EXPECT_TRUE(at + 1 == hooks.size() || hooks[at + 1] == 'S') << i << ": " << hooks;
        EXPECT_EQ(hooks.find("SS"), std::string::npos) << hooks;
        // Every update was decoded under its own snapshot's clock.
        ASSERT_FALSE(e->m_Clocks.empty());
        for (const qmtest::NetClockSeen& clock : e->m_Clocks) {
            EXPECT_EQ(clock.tickCount % 3, 1) << i;
            EXPECT_EQ(clock.lastTimeStamp, static_cast<float>(clock.tickCount) * 0.015f) << i;
        }
        EXPECT_EQ(e->m_Clocks.front().tickCount, 1);
        updatesSeen += static_cast<int32_t>(e->m_Clocks.size());
    }
    EXPECT_EQ(updatesSeen, counts.created + counts.moved);

    script.ReleaseAll();
    EXPECT_EQ(script.Refused(), 0);
    EXPECT_EQ(m_Net.Counts().released, kCount);
    for (int32_t i = 0; i < kCount; ++i)
        EXPECT_EQ(ClientEntityList().GetClientNetworkable(kFirst + i), nullptr);
}

TEST_F(EntityScriptTest, AClassTheModuleLacksIsRefusedNotCrashed) {
    host::EntityScript script(m_Net, 3, 9, 2, Vector(), Vector(), "CNoSuchClass");
    script.Update(0, 1);
    script.Update(1, 4);
    EXPECT_EQ(m_Net.Counts().created, 0);
    EXPECT_GT(script.Refused(), 0);
}

}  // namespace
