// The minimap as the map entities use it so far: running ids, permanent and
// timed objects, objects without an icon, removal of what is there and of
// what is not, and the log of both.
#include <gtest/gtest.h>

#include <string>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "game/ui/mapoverview.h"

namespace qmtest {
namespace {

class MapOverviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_globals.curtime = 50.0f;
        g_pGlobals = &m_globals;
    }
    void TearDown() override { g_pGlobals = nullptr; }

    EngineGlobals m_globals;
    CMapOverviewObjects m_overview;
};

TEST_F(MapOverviewTest, IdsRunOnAndLifetimesOfZeroOrLessArePermanent) {
    const int32_t a = m_overview.AddObject("minimaps/heal_ant", 12, -1.0f);
    const int32_t b = m_overview.AddObject(nullptr, 13, 0.0f);
    const int32_t c = m_overview.AddObject("sprites/queen_ant", 14, 4.0f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    ASSERT_EQ(m_overview.ObjectCount(), 3);
    EXPECT_EQ(m_overview.FindObject(a)->expires, -1.0f);
    EXPECT_EQ(m_overview.FindObject(b)->expires, -1.0f);
    EXPECT_EQ(m_overview.FindObject(c)->expires, 54.0f);
    EXPECT_FALSE(m_overview.FindObject(b)->hasIcon);
    EXPECT_STREQ(m_overview.FindObject(b)->icon, "");
    EXPECT_STREQ(m_overview.FindObject(a)->icon, "minimaps/heal_ant");
    EXPECT_EQ(m_overview.FindObject(c)->entityIndex, 14);

    // A removed id is never handed out again.
    m_overview.RemoveObject(b);
    EXPECT_EQ(m_overview.AddObject("x", 1, 0.0f), 4);
}

TEST_F(MapOverviewTest, RemovingTakesOnlyThatObjectAndAnAbsentIdChangesNothing) {
    const int32_t a = m_overview.AddObject("a", 1, -1.0f);
    const int32_t b = m_overview.AddObject("b", 2, -1.0f);
    const int32_t c = m_overview.AddObject("c", 3, -1.0f);
    m_overview.RemoveObject(b);
    ASSERT_EQ(m_overview.ObjectCount(), 2);
    EXPECT_NE(m_overview.FindObject(a), nullptr);
    EXPECT_EQ(m_overview.FindObject(b), nullptr);
    EXPECT_NE(m_overview.FindObject(c), nullptr);
    for (int32_t absent : {b, 99, -1, 0}) m_overview.RemoveObject(absent);
    EXPECT_EQ(m_overview.ObjectCount(), 2);

    // Every call is logged in order; a removal names the entity it took,
    // 0 when it took nothing.
    ASSERT_EQ(m_overview.LogCount(), 8);
    EXPECT_TRUE(m_overview.LogAt(0).added);
    EXPECT_STREQ(m_overview.LogAt(2).icon, "c");
    EXPECT_FALSE(m_overview.LogAt(3).added);
    EXPECT_EQ(m_overview.LogAt(3).id, b);
    EXPECT_EQ(m_overview.LogAt(3).entityIndex, 2);
    EXPECT_STREQ(m_overview.LogAt(3).icon, "b");
    EXPECT_EQ(m_overview.LogAt(4).entityIndex, 0);
    EXPECT_EQ(m_overview.LogAt(5).id, 99);
}

TEST_F(MapOverviewTest, LongNamesAreCutAndAFullLogDropsTheOldest) {
    const std::string longName(200, 'm');
    const int32_t id = m_overview.AddObject(longName.c_str(), 1, -1.0f);
    EXPECT_EQ(std::string(m_overview.FindObject(id)->icon),
              longName.substr(0, CMapOverviewObjects::kIconNameBytes - 1));
    for (int32_t i = 0; i < CMapOverviewObjects::kMaxLogEntries + 5; ++i) m_overview.RemoveObject(1000 + i);
    ASSERT_EQ(m_overview.LogCount(), CMapOverviewObjects::kMaxLogEntries);
    EXPECT_EQ(m_overview.LogAt(0).id, 1000 + 5);  // the add and five removals went
    EXPECT_EQ(m_overview.LogAt(CMapOverviewObjects::kMaxLogEntries - 1).id, 1000 + CMapOverviewObjects::kMaxLogEntries + 4);

    // A full table still hands out ids; removing such an id takes nothing.
    CMapOverviewObjects full;
    for (int32_t i = 0; i < CMapOverviewObjects::kMaxObjects; ++i) full.AddObject("o", i, -1.0f);
    const int32_t extra = full.AddObject("late", 7, -1.0f);
    EXPECT_EQ(extra, CMapOverviewObjects::kMaxObjects + 1);
    EXPECT_EQ(full.ObjectCount(), CMapOverviewObjects::kMaxObjects);
    full.RemoveObject(extra);
    EXPECT_EQ(full.ObjectCount(), CMapOverviewObjects::kMaxObjects);
}

// While an overview panel lives, the map entities' objects go to it; before
// and after, to the module-wide table.
TEST_F(MapOverviewTest, TheLiveOverviewTakesTheObjectsAndRecordsItsMode) {
    CMapOverviewObjects& unshown = MapOverview();
    unshown.Reset();
    EXPECT_EQ(Get_MapOverview(), nullptr);
    {
        CMapOverview overview(nullptr);
        EXPECT_EQ(Get_MapOverview(), &overview);
        EXPECT_STREQ(overview.GetName(), "overview");
        EXPECT_FALSE(overview.HasInputElements());
        EXPECT_FALSE(overview.IsVisible());
        EXPECT_EQ(overview.GetMode(), CMapOverview::kModeOff);
        MapOverview().AddObject("sprites/queen_ant", 3, -1.0f);
        EXPECT_EQ(overview.ObjectCount(), 1);
        EXPECT_EQ(unshown.ObjectCount(), 0);
        overview.SetMode(CMapOverview::kModeLarge);
        overview.SetMode(CMapOverview::kModeLarge);
        EXPECT_EQ(overview.GetMode(), CMapOverview::kModeLarge);
        EXPECT_EQ(overview.ModeSets(), 2);
    }
    EXPECT_EQ(Get_MapOverview(), nullptr);
    EXPECT_EQ(&MapOverview(), &unshown);
}

}  // namespace
}  // namespace qmtest
