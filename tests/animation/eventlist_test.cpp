// The animation event table: the shared rows and their types, private events
// numbered above the highest id, the silent shared refusal and the
// shared/private collision, and what survives a free.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "animation/activitylist.h"
#include "animation/eventlist.h"
#include "plinth/dbg.h"
#include "support/testsupport.h"

namespace {

// Registers events through the table's own calls and checks the ids, types, name lookups and
// refusals that come back. The table is state shared by the whole program, so the fixture rebuilds
// it before each test: highest ids reset, rows freed, shared rows registered. Each test therefore
// starts with shared ids 0 to 39, and the first private event gets 40. The last test leaves out
// the reset on purpose, to show what a free alone keeps.
class EventListTest : public ::testing::Test {
protected:
    // World initialisation, then its precache in its order.
    void SetUp() override {
        // Freeing the rows does not lower the highest id, so it is reset separately. Otherwise
        // private ids from an earlier test would carry over and the first one here would not be
        // 40.
        ActivityList_ResetHighestIndex();
        EventList_ResetHighestIndex();
        Precache();
    }
    // Frees before registering, because a shared name or id that is still in the table is refused.
    // The highest id is left as it was.
    static void Precache() {
        ActivityList_Free();
        EventList_Free();
        ActivityList_RegisterShared();
        EventList_RegisterShared();
    }
};

TEST_F(EventListTest, SharedEventsCarryTheirIdsAndTypes) {
    ASSERT_EQ(EventList_Count(), kSharedEventCount);
    EXPECT_EQ(EventList_HighestIndex(), 39);
    const struct {
        const char* name;
        int32_t id;
        int32_t type;
    } cases[] = {
        {"AE_EMPTY", 0, 1},
        {"AE_NPC_LEFTFOOT", 1, 1},
        {"AE_NPC_DRAW", 13, 1},
        {"AE_NPC_WEAPON_FIRE", 14, 9},
        {"AE_CL_PLAYSOUND", 15, 16},
        {"ae_cl_playsound", 15, 16},
        {"AE_SV_PLAYSOUND", 16, 1},
        {"AE_CL_STOPSOUND", 17, 16},
        {"AE_CLIENT_EFFECT_ATTACH", 20, 16},
        {"AE_MUZZLEFLASH", 21, 16},
        {"AE_NPC_MUZZLEFLASH", 22, 16},
        {"AE_NPC_SET_INTERACTION_CANTDIE", 30, 1},
        {"AE_GRUBWING_WALK_FOOTSTEP", 33, 1},
        {"AE_GRUBWING_CLOSE_WINGS", 39, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventList_IndexForName(c.name), c.id) << c.name;
        EXPECT_EQ(EventList_GetEventType(c.id), c.type) << c.name;
    }
    // Every other shared event is of type 1; ids sit at their positions.
    const std::set<int32_t> special = {14, 15, 17, 20, 21, 22};
    // EventList_Entry takes a position while the type lookup takes an id; this loop shows that the
    // two agree for the shared rows.
    for (int32_t i = 0; i < kSharedEventCount; ++i) {
        const EventListEntry* e = EventList_Entry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->eventIndex, i);
        EXPECT_EQ(e->isPrivate, 0);
        if (!special.count(i)) {
            EXPECT_EQ(e->eventType, 1) << i;
        }
    }
    EXPECT_EQ(EventList_IndexForName("AE_NOT_THERE"), kEventNone);
    EXPECT_EQ(EventList_IndexForName(nullptr), kEventNone);
    EXPECT_EQ(EventList_GetEventType(40), -1);
    EXPECT_EQ(EventList_GetEventType(-1), -1);
}

TEST_F(EventListTest, PrivateEventsAreNumberedAboveTheHighestIdAndKeptByName) {
    qmtest::SpewCapture spew;
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_MODEL_STOMP"), 40);
    EXPECT_EQ(EventList_GetEventType(40), 1);
    // A known private name gives back its existing id whatever its case and adds no row, so two
    // names over three calls make the count 40 + 2 = 42.
    EXPECT_EQ(EventList_RegisterPrivateEvent("ae_model_stomp"), 40) << "a second model naming it";
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_MODEL_ROAR"), 41);
    EXPECT_EQ(EventList_IndexForName("AE_MODEL_ROAR"), 41);
    EXPECT_EQ(EventList_HighestIndex(), 41);
    EXPECT_EQ(EventList_Count(), 42);
    EXPECT_EQ(EventList_Entry(40)->isPrivate, 1);
    EXPECT_EQ(spew.AllText(), "");
}

TEST_F(EventListTest, SharedDuplicatesAreRefusedSilently) {
    qmtest::SpewCapture spew;
    // Id 100 is free, so the name alone causes this refusal; two lines down the name is new and id
    // 5 is the taken part.
    EXPECT_FALSE(EventList_RegisterSharedEvent("AE_EMPTY", 100, 16)) << "known name";
    EXPECT_FALSE(EventList_RegisterSharedEvent("ae_empty", 100, 16)) << "known name in other case";
    EXPECT_FALSE(EventList_RegisterSharedEvent("AE_BRAND_NEW", 5, 16)) << "known id";
    EXPECT_EQ(spew.AllText(), "");
    EXPECT_EQ(EventList_Count(), kSharedEventCount);
    // Still type 1, not 16: a refused call leaves the existing row as it was.
    EXPECT_EQ(EventList_GetEventType(5), 1);
    EXPECT_EQ(EventList_IndexForName("AE_BRAND_NEW"), kEventNone);

    // The name refused with id 5 is accepted with a free id. The highest id jumps from 39 to 50,
    // so the next private event gets 51 and the ids between stay unused.
    EXPECT_TRUE(EventList_RegisterSharedEvent("AE_BRAND_NEW", 50, 16));
    EXPECT_EQ(EventList_HighestIndex(), 50);
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_AFTER_IT"), 51);
}

TEST_F(EventListTest, AModelNamingASharedEventAsPrivateIsWarnedAndGetsNone) {
    qmtest::SpewCapture spew;
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_MUZZLEFLASH"), kEventNone);
    EXPECT_EQ(spew.Text(SpewType::Warning), "***\nShared<->Private Event collision!\n***\n");
    EXPECT_EQ(EventList_Count(), kSharedEventCount);
    EXPECT_EQ(EventList_RegisterPrivateEvent(nullptr), kEventNone);
}

TEST_F(EventListTest, PrivateIdsKeepClimbingAcrossPrecachesUntilTheWorldIsReset) {
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_MODEL_STOMP"), 40);
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_MODEL_ROAR"), 41);
    // Read after both registrations, so the step of one checked below comes from the free alone.
    const int32_t version = EventList_Version();

    EventList_Free();
    EXPECT_EQ(EventList_Version(), version + 1);
    EXPECT_EQ(EventList_Count(), 0);
    EXPECT_EQ(EventList_IndexForName("AE_CL_PLAYSOUND"), kEventNone);
    EXPECT_EQ(EventList_GetEventType(15), -1);
    EXPECT_EQ(EventList_HighestIndex(), 41);

    EventList_RegisterShared();
    // The name was 41 before the free. Its row is gone but the highest id is still 41, so it is
    // numbered afresh as 42.
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_MODEL_ROAR"), 42) << "the old private ids are gone";

    EventList_ResetHighestIndex();
    Precache();
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_MODEL_ROAR"), 40);
}

}  // namespace
