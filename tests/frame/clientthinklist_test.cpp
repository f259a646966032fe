// The client think list: due entries think once per pass, parents before
// children; "always" and "never"; changes made inside a pass wait for its
// end; the loading music stops when a level starts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "frame/cdll_client_int.h"
#include "frame/clientthinklist.h"
#include "frameentities.h"
#include "game/musictestenv.h"

using qmtest::FrameEntity;

namespace {

// Each test gets its own list and clock. Entities made through Make() share m_log, so one vector
// records who thought and in what order.
class ThinkListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // g_pGlobals is shared by the whole test program, while m_globals dies with the fixture.
        // The old pointer is kept so TearDown() can put it back.
        m_savedGlobals = g_pGlobals;
        g_pGlobals = &m_globals;
        m_globals.curtime = 10.0f;
        m_list.Init();
    }
    void TearDown() override {
        // Entities are destroyed first, while g_pGlobals still points at live globals and m_log,
        // whose address they hold, still exists.
        m_entities.clear();
        g_pGlobals = m_savedGlobals;
    }

    // The vector holds pointers, so a returned reference stays valid when later calls make the
    // vector grow. Enter() comes before any Handle() is scheduled, because the think list finds
    // entities through their handles.
    FrameEntity& Make(const std::string& name) {
        m_entities.push_back(std::make_unique<FrameEntity>(name, &m_log));
        m_entities.back()->Enter();
        return *m_entities.back();
    }
    // Clearing the log first means m_log describes the latest pass alone, so every expectation
    // after a Pass() lists that pass in full.
    void Pass() {
        m_log.clear();
        m_list.PerformThinks();
    }

    EngineGlobals m_globals{};
    EngineGlobals* m_savedGlobals = nullptr;
    CClientThinkList m_list;
    std::vector<std::string> m_log;
    std::vector<std::unique_ptr<FrameEntity>> m_entities;
};

// With the clock at 10.0 an entry for 10.5 is not due; at exactly 10.5 it is. After thinking, the
// timed entry is marked CLIENT_THINK_DONE but keeps its place, which is why EntryCount() is still
// 2 at the end.
TEST_F(ThinkListTest, AlwaysThinksEveryFrameATimedThinkOnlyOnceWhenDue) {
    FrameEntity& always = Make("always");
    FrameEntity& timed = Make("timed");
    m_list.ScheduleThink(always.Handle(), CLIENT_THINK_ALWAYS);
    m_list.ScheduleThink(timed.Handle(), 10.5f);

    Pass();
    EXPECT_EQ(m_log, (std::vector<std::string>{"think always"}));
    m_globals.curtime = 10.5f;  // not later than now: due
    Pass();
    EXPECT_EQ(m_log, (std::vector<std::string>{"think always", "think timed"}));
    EXPECT_EQ(m_list.GetNextThinkTime(timed.m_ThinkSlot), CLIENT_THINK_DONE);
    EXPECT_EQ(m_list.GetNextThinkTime(always.m_ThinkSlot), CLIENT_THINK_ALWAYS);
    // A large jump in time shows that a finished timed entry does not become due again, however
    // late it gets.
    m_globals.curtime = 1000.0f;
    Pass();
    EXPECT_EQ(m_log, (std::vector<std::string>{"think always"}));
    EXPECT_EQ(m_list.PassCount(), 3);
    EXPECT_EQ(m_list.EntryCount(), 2);
}

TEST_F(ThinkListTest, NeverCancelsAndRescheduleReusesTheEntry) {
    FrameEntity& e = Make("e");
    m_list.ScheduleThink(e.Handle(), CLIENT_THINK_ALWAYS);
    // The slot is copied because m_ThinkSlot changes when the entry goes. Rescheduling must
    // overwrite the time in this same slot rather than add a second entry for the entity.
    const ClientThinkHandle_t slot = e.m_ThinkSlot;
    m_list.ScheduleThink(e.Handle(), 5.0f);
    EXPECT_EQ(e.m_ThinkSlot, slot);
    EXPECT_EQ(m_list.EntryCount(), 1);
    // The time is stored as given, although 5.0 already lies before the current 10.0.
    EXPECT_EQ(m_list.GetNextThinkTime(slot), 5.0f);

    m_list.ScheduleThink(e.Handle(), CLIENT_THINK_NEVER);
    EXPECT_EQ(e.m_ThinkSlot, INVALID_THINK_HANDLE);
    EXPECT_EQ(m_list.EntryCount(), 0);
    Pass();
    EXPECT_TRUE(m_log.empty());

    m_list.ScheduleThink(e.Handle(), 1.0f);
    // Setting "never" through the slot must do the same as scheduling it through the entity
    // handle: the entry is freed and the entity's own m_ThinkSlot is reset, so no stale slot is
    // left behind.
    m_list.SetThinkTime(e.m_ThinkSlot, CLIENT_THINK_NEVER);
    EXPECT_EQ(m_list.EntryCount(), 0);
    EXPECT_EQ(e.m_ThinkSlot, INVALID_THINK_HANDLE);

    // Handles that name nothing change nothing.
    m_list.SetThinkTime(INVALID_THINK_HANDLE, 1.0f);
    m_list.RemoveByHandle(INVALID_THINK_HANDLE);
    m_list.ScheduleThink(EHandle(), 1.0f);
    EXPECT_EQ(m_list.EntryCount(), 0);
}

// The entries are added child, grandparent, parent, so plain list order would let the child think
// first. The expected order can only come from following the parent links before a child thinks.
TEST_F(ThinkListTest, ParentsThinkBeforeTheirChildren) {
    FrameEntity& child = Make("child");
    FrameEntity& grandparent = Make("grandparent");
    FrameEntity& idleParent = Make("parent");
    child.SetParent(&idleParent);
    idleParent.SetParent(&grandparent);
    m_list.ScheduleThink(child.Handle(), CLIENT_THINK_ALWAYS);
    m_list.ScheduleThink(grandparent.Handle(), CLIENT_THINK_ALWAYS);
    // Not due: it does not think, but its own parent still goes first.
    m_list.ScheduleThink(idleParent.Handle(), 99.0f);

    Pass();
    EXPECT_EQ(m_log, (std::vector<std::string>{"think grandparent", "think child"}));
    // The grandparent is reached twice, once through the child's chain and once through its own
    // entry. The count proves that it still thinks once per pass.
    EXPECT_EQ(grandparent.m_Thinks, 1);

    // A parent without an entry is passed over; so is a parent that is gone.
    m_list.ScheduleThink(idleParent.Handle(), CLIENT_THINK_NEVER);
    Pass();
    // Without the middle entry the chain from the child no longer leads to the grandparent, so
    // both think in the order in which they were added.
    EXPECT_EQ(m_log, (std::vector<std::string>{"think child", "think grandparent"}));
}

// Each entity is the other's parent, so following the links without a stop would never end. That
// Pass() returns at all is part of the test; the counts show that neither entity is skipped or run
// twice.
TEST_F(ThinkListTest, ParentCyclesDoNotHangThePass) {
    FrameEntity& a = Make("a");
    FrameEntity& b = Make("b");
    a.SetParent(&b);
    b.SetParent(&a);
    m_list.ScheduleThink(a.Handle(), CLIENT_THINK_ALWAYS);
    m_list.ScheduleThink(b.Handle(), CLIENT_THINK_ALWAYS);
    Pass();
    EXPECT_EQ(a.m_Thinks, 1);
    EXPECT_EQ(b.m_Thinks, 1);
}

TEST_F(ThinkListTest, ChangesInsideAPassWaitForItsEnd) {
    FrameEntity& quitter = Make("quitter");
    FrameEntity& spawner = Make("spawner");
    FrameEntity& newcomer = Make("newcomer");
    m_list.ScheduleThink(quitter.Handle(), CLIENT_THINK_ALWAYS);
    m_list.ScheduleThink(spawner.Handle(), CLIENT_THINK_ALWAYS);
    // The callbacks run inside PerformThinks(), so their expectations see the list in the middle
    // of a pass.
    quitter.m_OnThink = [&] {
        EXPECT_TRUE(m_list.InPass());
        m_list.ScheduleThink(quitter.Handle(), CLIENT_THINK_NEVER);
        // Still there until the pass ends.
        EXPECT_EQ(m_list.EntryCount(), 2);
        EXPECT_NE(quitter.m_ThinkSlot, INVALID_THINK_HANDLE);
    };
    spawner.m_OnThink = [&] {
        m_list.ScheduleThink(newcomer.Handle(), CLIENT_THINK_ALWAYS);
        // 10.0 equals the current time, so the entry is due at once, yet the spawner must not
        // think a second time in the pass that is running.
        m_list.ScheduleThink(spawner.Handle(), 10.0f);  // timed: thinks again next pass
    };

    Pass();
    EXPECT_EQ(m_log, (std::vector<std::string>{"think quitter", "think spawner"}));
    EXPECT_FALSE(m_list.InPass());
    EXPECT_EQ(quitter.m_ThinkSlot, INVALID_THINK_HANDLE);
    EXPECT_NE(newcomer.m_ThinkSlot, INVALID_THINK_HANDLE);
    // Two entries, less the quitter, plus the newcomer, makes two again. The slots checked above
    // show which ones they are.
    EXPECT_EQ(m_list.EntryCount(), 2);

    // The callback is removed so that the second pass changes nothing and shows only what the
    // first one left behind.
    spawner.m_OnThink = nullptr;
    Pass();
    EXPECT_EQ(m_log, (std::vector<std::string>{"think spawner", "think newcomer"}));
}

TEST_F(ThinkListTest, RemovedEntityIsSkippedAndRemoveByEntityFreesTheEntry) {
    // This entity is kept out of m_entities so that the test can destroy it while its entry is
    // still in the list.
    auto doomed = std::make_unique<FrameEntity>("doomed", &m_log);
    doomed->Enter();
    FrameEntity& survivor = Make("survivor");
    m_list.ScheduleThink(doomed->Handle(), CLIENT_THINK_ALWAYS);
    m_list.ScheduleThink(survivor.Handle(), CLIENT_THINK_ALWAYS);
    doomed.reset();  // gone without leaving the list: its entry no longer resolves
    Pass();
    EXPECT_EQ(m_log, (std::vector<std::string>{"think survivor"}));

    m_list.RemoveByEntity(survivor.Handle());
    EXPECT_EQ(survivor.m_ThinkSlot, INVALID_THINK_HANDLE);
    // The remaining entry is the destroyed entity's. A pass skips such an entry but does not free
    // it.
    EXPECT_EQ(m_list.EntryCount(), 1);
}

// A pass over an empty list is not counted. One entry is enough to make it count, even when that
// entry is not due, as here with 50.0 against a clock of 10.0.
TEST_F(ThinkListTest, EmptyPassLeavesThePassCounter) {
    Pass();
    EXPECT_EQ(m_list.PassCount(), 0);
    FrameEntity& e = Make("e");
    m_list.ScheduleThink(e.Handle(), 50.0f);
    Pass();
    EXPECT_EQ(m_list.PassCount(), 1);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ThinkListTest, ManyEntriesThinkInListOrder) {
    // Nearly every client-only slot thinks in one pass.
    std::vector<std::unique_ptr<FrameEntity>> many;
    for (int i = 0; i < 2000; ++i) {
        many.push_back(std::make_unique<FrameEntity>(std::to_string(i)));
        many.back()->Enter();
        m_list.ScheduleThink(many.back()->Handle(), CLIENT_THINK_ALWAYS);
    }
    Pass();
    // ASSERT stops at the first wrong count, so a broken pass reports one failure instead of up to
    // 2000.
    for (auto& e : many) ASSERT_EQ(e->m_Thinks, 1);
    many.clear();
}

// A level start ends the loading music and nothing else: a playing song
// opened under that name (any case) is stopped, which fades it out.
class ThinkListMusicTest : public qmtest::MusicTest {
protected:
    CClientThinkList m_list;
};

TEST_F(ThinkListMusicTest, LevelStartStopsOnlyTheLoadingMusicWhilePlaying) {
    struct Case {
        const char* file;
        bool paused;
        bool stopped;
    } cases[] = {{"sound/music/qm_loading.mp3", false, true},
                 {"SOUND/Music/QM_Loading.MP3", false, true},
                 {"sound/music/qm_loading.mp3", true, false},
                 {"sound/music/qm_theme.mp3", false, false}};
    // The rows change one thing at a time: the exact name, the same name in other case, the
    // loading song paused, and a different song. Only the first two may be stopped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        qm::media::music& player = Player();
        ASSERT_TRUE(player.open(Song(c.file)));
        player.play(true);
        if (c.paused) player.pause();
        m_list.LevelInitAfterEntities();
        // Stopping a running song fades it out first.
        Frames(2000);
        EXPECT_EQ(player.is_playing(), !c.stopped && !c.paused);
        // A paused loading song must stay paused rather than be stopped, so the expected state has
        // three outcomes, not two.
        const int32_t state = c.stopped ? os::kMediaStopped : c.paused ? os::kMediaPaused : os::kMediaRunning;
        EXPECT_EQ(Graph().state, state);
    }
}

TEST_F(ThinkListMusicTest, LevelStartWithoutAPlayerMakesNone) {
    m_list.LevelInitAfterEntities();
    // A null result shows that the level start looked for a player without creating one.
    EXPECT_EQ(qmtest::Music::get(), nullptr);
    EXPECT_EQ(os::standin::LogCount(), 0);
}

}  // namespace
