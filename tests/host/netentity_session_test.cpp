// The session's networked entities, run through the whole host the way
// qmhost runs them: on a copy of the module of its own, since a module
// carries its state from one start-up to the next.
#include <gtest/gtest.h>

#include <string>

#include "host/entityscript.h"
#include "host/fakeengine.h"
#include "host/hostmedia.h"
#include "host/session.h"
#include "host/steadylevel.h"
#include "plinth/commandline.h"
#include "sessioncopy.h"

namespace {

class NetEntitySession : public hosttest::SessionCopyTest {};

TEST_F(NetEntitySession, EntitiesAreCountedOrSkippedWithoutTheirClass) {
    host::SessionOptions options;
    options.netEntities = 40;
    options.frames = 120;
    int rc = -1;
    const std::string report = Run(options, rc);
    EXPECT_EQ(rc, 0) << report;
    int created = -1, moved = -1, hidden = -1, shown = -1, released = -1;
    const size_t at = report.find("client: network entities:");
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + at,
                          "client: network entities: %d created, %d moved, %d hidden, %d shown, %d released",
                          &created, &moved, &hidden, &shown, &released),
              5);
    if (report.find("no networked class \"CBaseEntity\": the 40 network entities are skipped") !=
        std::string::npos) {
        EXPECT_EQ(created + moved + hidden + shown + released, 0) << report;
    } else {
        // 40 updates: the first creates, each later one moves every entity in
        // view; each entity is away for the last four updates of every 32
        // (staggered by five updates from one entity to the next) and moves
        // again as it comes back. Four are still away when the level ends.
        // The level's animated entities and its beam are created and
        // released once.
        EXPECT_EQ(created, 40 + host::kSessionAnimatedEntities + host::kSessionBeamEntities);
        EXPECT_EQ(moved, 1374);
        EXPECT_EQ(hidden, 48);
        EXPECT_EQ(shown, 44);
        EXPECT_EQ(released, 40 + host::kSessionAnimatedEntities + host::kSessionBeamEntities);
        EXPECT_NE(report.find("(0 unknown to the client, 0 of another type); 0 network call(s) refused"),
                  std::string::npos)
            << report;
    }
    // The level settles after its first second (frame 67 at 0.015 s a tick).
    EXPECT_NE(report.find("allocations under tag \"client\" in the steady frames 67 to 120"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("session finished: ok"), std::string::npos) << report;
}

TEST_F(NetEntitySession, TheDefaultEntitiesStayInViewAndGlideBetweenUpdates) {
    host::SessionOptions options;
    options.frames = 120;
    options.verbose = true;
    int rc = -1;
    const std::string report = Run(options, rc);
    EXPECT_EQ(rc, 0) << report;
    if (report.find("no networked class \"CBaseEntity\"") != std::string::npos) GTEST_SKIP() << report;
    // The four view entities, the level's animated ones and its beam, which
    // never move.
    const int32_t made = 4 + host::kSessionAnimatedEntities + host::kSessionBeamEntities;
    const std::string counts = "client: network entities: " + std::to_string(made) +
                               " created, 156 moved, 0 hidden, 0 shown, " + std::to_string(made) +
                               " released";
    EXPECT_NE(report.find(counts), std::string::npos) << report;
    // On a circle of radius 80 at 0.05 radians an update, three frames an
    // update: 4/3 units every frame, not 4 units every third frame.
    int moved = -1, frames = -1;
    float least = -1.0f, greatest = -1.0f;
    const size_t at = report.find("client: entity 9 moved in");
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + at, "client: entity 9 moved in %d of %d steady frames, %f to %f",
                          &moved, &frames, &least, &greatest),
              4);
    EXPECT_EQ(frames, 120 - 67 + 1);
    EXPECT_EQ(moved, frames);
    EXPECT_NEAR(least, 4.0f / 3.0f, 0.01f);
    EXPECT_NEAR(greatest, 4.0f / 3.0f, 0.01f);
    // Verbose: one line per frame for the followed entity, 0.12 s (eight
    // frames) behind: at frame 16 a third of the way from where the update
    // of frame 7 put it to where that of frame 10 did.
    EXPECT_NE(report.find("  frame  16: entity 9 at (463.46, -390.69, 0.00), 1.33 units on (network update)"),
              std::string::npos)
        << report;
}

// A steady frame's time is summed around the module's calls, and whatever
// the engine's fakes record inside those calls is summed with it: the level
// stops every record it never reads, and the fakes answer all the same.
TEST_F(NetEntitySession, ASteadyLevelsFakesRecordNothingTheLevelDoesNotRead) {
    CommandLine_Plinth()->SetCommandLine("qmhost");
    host::UseMediaStandIns();
    host::HostModule client;
    ASSERT_TRUE(client.Load(m_dir.string(), "client")) << client.Error();
    {
        host::SteadyLevel level(client);
        ASSERT_TRUE(level.Start(64, nullptr));
        // Past the first second, with 24 network updates.
        for (int32_t frame = 0; frame < 70; ++frame) level.RunFrame();
        ASSERT_EQ(level.Refused(), 0);
        host::FakeEngine* engine = level.Engine();
        ASSERT_NE(engine, nullptr);
        EXPECT_FALSE(engine->KeepsCallLogs());
        EXPECT_TRUE(engine->frameLog.empty());
        EXPECT_TRUE(engine->materialLog.empty());
        EXPECT_TRUE(engine->shadowMgr.projectionLog.empty());
        // Locks still reach the cache, in pairs, and the moving entities
        // still cast shadows.
        EXPECT_GT(engine->modelCache.Begins(), 24 * 64);
        EXPECT_EQ(engine->modelCache.Begins(), engine->modelCache.Ends());
        EXPECT_EQ(engine->modelCache.Unbalanced(), 0);
        EXPECT_GT(engine->shadowMgr.LiveCount(), 0);
        // What the fakes keep per call regardless holds the last frame's
        // calls alone: one viewport adjustment a frame.
        EXPECT_EQ(engine->tools.ViewportAdjusts(), 1);
    }
    client.Unload();
}

TEST_F(NetEntitySession, MoreEntitiesThanTheLevelHasRoomForAreRefused) {
    for (int count : {-1, host::kMaxSessionNetEntities + 1}) {
        host::SessionOptions options;
        options.netEntities = count;
        int rc = -1;
        const std::string report = Run(options, rc);
        EXPECT_EQ(rc, 1) << count;
        EXPECT_NE(report.find("the level has room for 0 to 2039"), std::string::npos) << report;
        EXPECT_EQ(report.find("qmhost: loaded"), std::string::npos) << report;
    }
}

}  // namespace

// Mid-level the engine saves the client's part, loads it from its file into
// fresh save data and restores it: every networked entity is still at its
// saved index, so each comes back, and the save data is handed back whole.
TEST_F(NetEntitySession, AMidLevelSaveRestoresEveryNetworkedEntity) {
    host::SessionOptions options;
    options.frames = 60;
    int rc = -1;
    const std::string report = Run(options, rc);
    EXPECT_EQ(rc, 0) << report;
    int restored = -1, entries = -1;
    const size_t at = report.find("client: saved mid-level:");
    ASSERT_NE(at, std::string::npos) << report;
    const size_t counts = report.find("restored ", at);
    ASSERT_NE(counts, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + counts, "restored %d of %d entities", &restored, &entries), 2);
    if (report.find("no networked class \"CBaseEntity\"") == std::string::npos) {
        EXPECT_EQ(entries, host::kSessionViewEntities + host::kSessionAnimatedEntities);
        EXPECT_EQ(restored, host::kSessionViewEntities + host::kSessionAnimatedEntities);
    }
    EXPECT_NE(report.find("client: save data blocks live after the save was dropped: 0"), std::string::npos)
        << report;
}

// The level of networked entities alone: after its first second, frames in
// which entities move, leave the view and come back allocate nothing in the
// module, and the report gives the module's and the host's time per frame.
TEST_F(NetEntitySession, ASteadyLevelAllocatesNothingAfterItsFirstSecond) {
    host::SessionOptions options;
    options.netEntities = 64;
    options.steady = true;
    // Long enough for every entity to leave the view and come back once
    // after the first second: 32 updates a round, three frames an update.
    options.frames = 67 + 3 * host::kScriptViewCycle + 3;
    int rc = -1;
    const std::string report = Run(options, rc);
    if (report.find("no networked class \"CBaseEntity\"") != std::string::npos) GTEST_SKIP() << report;
    EXPECT_EQ(rc, 0) << report;
    const std::string frames = std::to_string(options.frames);
    // A network update every third frame, from the first on.
    const std::string updates = std::to_string((options.frames + 2) / 3);
    EXPECT_NE(report.find("client: steady level: 64 networked entities, " + frames + " frames, " + updates +
                          " network updates"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("client: per steady frame (67 to " + frames + "): client module "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("client: 0 allocations under tag \"client\" in the steady frames 67 to " + frames),
              std::string::npos)
        << report;
    // None of the default session's scenes run.
    EXPECT_EQ(report.find("user message"), std::string::npos) << report;
    EXPECT_NE(report.find("session finished: ok"), std::string::npos) << report;
}
