// Ragdoll retirement: which ragdoll goes when there are too many, the cap on
// important ragdolls, burning ragdolls, the low-violence switch and the
// debug drawing of ragdolls chosen for removal.
#include <gtest/gtest.h>

#include <string>

#include "entities/bullets.h"
#include "entities/ragdollretirement.h"
#include "frame/sharedutil.h"
#include "lattice/convar.h"
#include "ragdolltestenv.h"

namespace qmtest {
namespace {

// The retirement list, the console variables and the low-violence switch are globals shared by all
// tests in the program. Both SetUp and TearDown put them into a known state, so a test may change
// them freely.
class RetirementTest : public RagdollWorld {
protected:
    void SetUp() override {
        RagdollWorld::SetUp();
        for (ConVar* var : {&violence_hblood, &violence_ablood, &violence_hgibs, &violence_agibs})
            var->SetString("1");
        qx2_episodic.SetString("0");
        // Eight ordinary ragdolls may stay, and two important ones. The tests below build one more
        // than these limits.
        g_ragdoll_maxcount.SetString("8");
        g_ragdoll_important_maxcount.SetString("2");
        g_debug_ragdoll_removal.SetString("0");
        // Has to come after the variables are set: the switch is worked out here from their
        // current values and is not followed afterwards.
        RagdollLowViolence_LevelInit("qx_testmap");
        s_RagdollLRU.LevelInitBeforeEntities();
        m_model = AddModel(3, 3, studiotest::RagdollCollisionText(3, true));
    }
    void TearDown() override {
        // The lists are emptied while the entities they refer to still exist. The base TearDown
        // comes last.
        s_RagdollLRU.LevelInitBeforeEntities();
        s_RagdollLRU.Shutdown();
        for (ConVar* var : {&violence_hblood, &violence_ablood, &violence_hgibs, &violence_agibs})
            var->SetString("1");
        qx2_episodic.SetString("0");
        g_debug_ragdoll_removal.SetString("0");
        RagdollLowViolence_LevelInit("qx_testmap");
        RagdollWorld::TearDown();
    }

    // Ragdoll i stands at x = 100 i, far enough from the others that no
    // two boxes touch.
    static Vector Place(int i) { return Vector(100.0f * static_cast<float>(i), 0, 0); }
    // Builds a ragdoll at its place and puts it at the tail of the list, so the order of calls is
    // the order of age. The number i fixes only the position. It matches the index in m_entities
    // only if no other entity was made first.
    RagdollEntity& Ragdoll(int i, bool important = false) {
        RagdollEntity& e = MakeEntity(m_model);
        EXPECT_NE(Ragdollize(e, Place(i)), nullptr);
        s_RagdollLRU.AddRagdoll(&e, important);
        return e;
    }
    void Hide(int i) {
        // Answers "not visible, not in the view cluster" for a small box around the ragdoll's
        // origin, which makes that ragdoll count as unseen.
        engine.engineClient.SetBoxTests(Place(i) - Vector(1, 1, 1), Place(i) + Vector(1, 1, 1), 0, 0);
    }
    // One digit for each entity in the order of creation, giving how often it was removed: "010"
    // means the second, once, and a 2 would show a double removal. It reads every entry, so it
    // must not be called after a test has reset one.
    std::string Removed() {
        std::string out;
        for (const auto& e : m_entities) out += std::to_string(e->removes);
        return out;
    }

    int32_t m_model = 0;
};

TEST_F(RetirementTest, WhichRagdollGoesWhenThereAreNine) {
    struct Case {
        const char* name;
        int hidden;  // -1: every ragdoll visible
        const char* removed;
        int32_t counted;  // the first pass counts up to the one it removes
    };
    // The first pass walks from the oldest and takes the first unseen ragdoll. With number 1
    // hidden it has counted 2 when it stops. With number 8 hidden, or none, it counts all 9.
    const Case cases[] = {
        {"all visible: the oldest, in the second pass", -1, "100000000", 9},
        {"the oldest seen, the second not: the second", 1, "010000000", 2},
        {"only the newest unseen: the newest", 8, "000000001", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no entities, no box tests and an empty list, or the ages and
        // counts would carry over.
        m_entities.clear();
        engine.engineClient.ClearBoxTests();
        s_RagdollLRU.LevelInitBeforeEntities();
        for (int i = 0; i < 9; ++i) Ragdoll(i);
        if (c.hidden >= 0) Hide(c.hidden);
        s_RagdollLRU.Update(0.0f);
        EXPECT_EQ(Removed(), c.removed);
        EXPECT_EQ(s_RagdollLRU.ListCount(), 8);
        EXPECT_EQ(s_RagdollLRU.RagdollCount(), c.counted);
        EXPECT_EQ(s_RagdollLRU.SimulatedCount(), c.counted);
        // Eight left: nothing more goes.
        s_RagdollLRU.Update(0.0f);
        // The string still holds a single 1, so the second update removed neither another ragdoll
        // nor the same one twice.
        EXPECT_EQ(Removed(), c.removed);
    }
}

TEST_F(RetirementTest, BurningRagdollsStayUntilTheFlameGoes) {
    // The flame takes index 0 in m_entities, so ragdoll i is found at i + 1 and the removal string
    // has ten digits.
    RagdollEntity& flame = MakeEntity(m_model);
    for (int i = 0; i < 9; ++i) {
        RagdollEntity& e = Ragdoll(i);
        e.m_hEffectEntity.Set(&flame);
    }
    // Ragdoll 0 is both the oldest and unseen, the first choice of the first pass, and still stays
    // while it burns.
    Hide(0);
    s_RagdollLRU.Update(0.0f);
    s_RagdollLRU.Update(0.0f);
    EXPECT_EQ(Removed(), "0000000000");
    // Nine remain although the limit is 8: burning ragdolls may hold the list above its limit.
    EXPECT_EQ(s_RagdollLRU.ListCount(), 9);

    m_entities.front().reset();  // the flame burns out
    s_RagdollLRU.Update(0.0f);
    int removed = 0;
    // Starts at 1 because entry 0 has just been reset and is null.
    for (size_t i = 1; i < m_entities.size(); ++i) removed += m_entities[i]->removes;
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(m_entities[1]->removes, 1);  // the hidden one, in the first pass
}

TEST_F(RetirementTest, LowViolenceRemovesEveryRagdollOnePerUpdate) {
    violence_agibs.SetString("0");
    // The switch is worked out at level start, so it has to run again after the variable has
    // changed.
    RagdollLowViolence_LevelInit("qx_testmap");
    ASSERT_TRUE(RagdollLowViolence_IsActive());
    RagdollEntity& flame = MakeEntity(m_model);
    // Three ragdolls are well below the limit of 8, and all of them burn. Neither fact protects
    // them under low violence.
    for (int i = 0; i < 3; ++i) Ragdoll(i).m_hEffectEntity.Set(&flame);
    // The first digit is the flame, which is not in the list. The ragdolls go oldest first, and
    // the fourth update finds nothing left to remove.
    const char* expected[] = {"0100", "0110", "0111", "0111"};
    for (const char* step : expected) {
        s_RagdollLRU.Update(0.0f);
        EXPECT_EQ(Removed(), step);
    }
    EXPECT_EQ(s_RagdollLRU.ListCount(), 0);
}

TEST_F(RetirementTest, LowViolenceSwitchByViolenceSettingsAndMap) {
    struct Case {
        const char* name;
        ConVar* off;  // set to 0; null: all on
        bool episodic;
        const char* map;
        bool active;
    };
    // Any one of the four settings at 0 is enough to turn the switch on, unless the map is on a
    // kept list. Which list applies depends on the episodic setting: "qxe_mound_02" is kept only
    // with it on, and "qx_queen_01" is not kept then. Map names are compared without regard to
    // case, and a null name matches nothing.
    const Case cases[] = {
        {"all violence on", nullptr, false, "qx_testmap", false},
        {"human blood off", &violence_hblood, false, "qx_testmap", true},
        {"alien blood off", &violence_ablood, false, "qx_testmap", true},
        {"human gibs off", &violence_hgibs, false, "qx_testmap", true},
        {"alien gibs off", &violence_agibs, false, "qx_testmap", true},
        {"a kept map, any case", &violence_hblood, false, "QX_Hive_01", false},
        {"a kept episode map outside the episodes", &violence_hblood, false, "qxe_mound_02", true},
        {"a kept episode map in the episodes", &violence_hblood, true, "qxe_mound_02", false},
        {"a kept main map in the episodes", &violence_hblood, true, "qx_queen_01", true},
        {"no map", &violence_hblood, false, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four are set in each round, so a setting turned off by one row is on again for the
        // next.
        for (ConVar* var : {&violence_hblood, &violence_ablood, &violence_hgibs, &violence_agibs})
            var->SetString(var == c.off ? "0" : "1");
        qx2_episodic.SetString(c.episodic ? "1" : "0");
        RagdollLowViolence_CheckMap(c.map);
        EXPECT_EQ(RagdollLowViolence_IsActive(), c.active);
    }
}

TEST_F(RetirementTest, ImportantRagdollsAreCapped) {
    Ragdoll(0, true);
    Ragdoll(1, true);
    EXPECT_EQ(Removed(), "00");
    Ragdoll(2, true);
    // The cap of 2 is applied while the third is being added, without an update, and the oldest
    // one goes.
    EXPECT_EQ(Removed(), "100");
    EXPECT_EQ(s_RagdollLRU.ImportantCount(), 2);
    // Important ragdolls are kept in a list of their own and do not count towards the ordinary
    // limit.
    EXPECT_EQ(s_RagdollLRU.ListCount(), 0);

    // A head already gone is not replaced by a living one this time.
    m_entities[1].reset();
    Ragdoll(3, true);
    EXPECT_EQ(m_entities[2]->removes, 0);
    EXPECT_EQ(m_entities[3]->removes, 0);
    // Three entries, of which two are alive: the departed head is still in the list after this
    // call.
    EXPECT_EQ(s_RagdollLRU.ImportantCount(), 3);
}

TEST_F(RetirementTest, ListKeepsOneEntryPerRagdollAndForgetsTheDeparted) {
    RagdollEntity& first = Ragdoll(0);
    Ragdoll(1);
    Ragdoll(2);
    s_RagdollLRU.AddRagdoll(&first, false);  // again: moves to the tail
    // Three and not four, because adding a ragdoll again moves its entry. The order is now 1, 2,
    // 0.
    EXPECT_EQ(s_RagdollLRU.ListCount(), 3);

    m_entities[2].reset();
    // Overrides the limit of 8 from the console variable.
    s_RagdollLRU.SetMaxRagdollCount(1);
    s_RagdollLRU.Update(0.0f);
    // Ragdoll 2 is gone and not counted. The two that live are one more than the limit of 1, so
    // one has to go.
    EXPECT_EQ(s_RagdollLRU.RagdollCount(), 2);
    // Ragdoll 1 is now the oldest; the departed one's entry is gone.
    EXPECT_EQ(m_entities[1]->removes, 1);
    EXPECT_EQ(m_entities[0]->removes, 0);
    EXPECT_EQ(s_RagdollLRU.ListCount(), 1);

    // A new level forgets the override and the lists.
    s_RagdollLRU.LevelInitBeforeEntities();
    EXPECT_EQ(s_RagdollLRU.ListCount(), 0);
    for (int i = 3; i < 5; ++i) Ragdoll(i);
    s_RagdollLRU.Update(0.0f);
    // Both stay under the usual limit of 8. Had the override of 1 survived the level change, one
    // of them would have gone.
    EXPECT_EQ(s_RagdollLRU.ListCount(), 2);
}

TEST_F(RetirementTest, DebugDrawingShowsWhichTestChoseTheRagdoll) {
    struct Case {
        const char* name;
        int32_t visible, inViewCluster;
        bool candidate;
        int32_t r, g, b;
    };
    // A ragdoll may be removed if it is not visible or if it is in the view cluster, and the
    // colour tells which test decided. Only one that is visible and outside the cluster is kept.
    const Case cases[] = {
        {"not visible: green", 0, 0, true, 0, 255, 0},
        {"in the view cluster: blue", 1, 1, true, 0, 0, 255},
        {"visible and outside: kept, nothing drawn", 1, 0, false, 0, 0, 0},
    };
    g_debug_ragdoll_removal.SetString("1");
    RagdollEntity& e = Ragdoll(0);
    // Read once for all cases, since the ragdoll is not updated between them. The drawn box must
    // match these bounds exactly.
    const Vector origin = e.m_pRagdoll->GetOrigin();
    Vector mins, maxs;
    e.m_pRagdoll->GetBounds(&mins, &maxs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the drawings of the previous case, so that exactly one box and one line are
        // expected each time.
        engine.debugOverlay.Forget();
        engine.engineClient.SetBoxTests(Place(0), Place(0), c.visible, c.inViewCluster);
        EXPECT_EQ(Ragdoll_IsRetirementCandidate(&e), c.candidate);
        if (!c.candidate) {
            EXPECT_TRUE(engine.debugOverlay.Boxes().empty());
            continue;
        }
        ASSERT_EQ(engine.debugOverlay.Boxes().size(), 1u);
        const auto& box = engine.debugOverlay.Boxes()[0];
        EXPECT_EQ(box.origin, origin);
        EXPECT_EQ(box.mins, mins);
        EXPECT_EQ(box.maxs, maxs);
        EXPECT_EQ(box.r, c.r);
        EXPECT_EQ(box.g, c.g);
        EXPECT_EQ(box.b, c.b);
        EXPECT_EQ(box.a, 16);
        EXPECT_EQ(box.duration, 5.0f);
        ASSERT_EQ(engine.debugOverlay.Lines().size(), 1u);
        const auto& line = engine.debugOverlay.Lines()[0];
        EXPECT_EQ(line.start, origin);
        EXPECT_EQ(line.end, origin + Vector(0, 0, 64));
        EXPECT_TRUE(line.noDepthTest);
        EXPECT_EQ(line.duration, 5.0f);
    }
    g_debug_ragdoll_removal.SetString("0");
    engine.debugOverlay.Forget();
    engine.engineClient.SetBoxTests(Place(0), Place(0), 0, 0);
    // With the variable off the answer is the same as before. Only the drawing stops.
    EXPECT_TRUE(Ragdoll_IsRetirementCandidate(&e));
    EXPECT_TRUE(engine.debugOverlay.Boxes().empty());
}

}  // namespace
}  // namespace qmtest
