// Playback of the music player: play and resume, stop with the default fade
// over the fade clock, pause fades, switches between songs, fades without a
// window, and mute against every volume change.
#include <cmath>

#include "game/musictestenv.h"

namespace qmtest {
namespace {

using qm::media::music;

// The linear volume an audio figure stands for.
float Linear(int32_t figure) {
    return static_cast<float>(std::pow(10.0, (figure + 10000.0) / 5000.0) / 100.0);
}

class MusicPlayback : public MusicTest {
protected:
    // A playing song: a 10-minute one, so no test reaches its end.
    music& Playing(const char* name, bool loop = false) {
        os::standin::SetDuration(name, 600 * os::kMediaUnitsPerSecond);
        music& player = Player();
        EXPECT_TRUE(player.open(Song(name)));
        player.play(loop);
        return player;
    }
};

TEST_F(MusicPlayback, PlayStartsTheSongFromItsBeginningAtTheStoredVolume) {
    host::EngineMusicVolume().SetFloatValue(0.1f);
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.set_position(0.5f);
    const int32_t first = os::standin::LogCount();
    player.play(true);
    EXPECT_EQ(os::standin::LogLines(first), (Lines{"KillTimer 65552 0 -> failed", "PutVolume #1 -5000",
                                                   "SetCurrentPosition #1 0", "Run #1"}));
    EXPECT_TRUE(player.is_playing());
}

TEST_F(MusicPlayback, DisabledMusicNeitherPlaysNorResumes) {
    music& player = Playing("sound/music/a.mp3");
    player.pause();
    music_enable.SetString("0");
    const int32_t first = os::standin::LogCount();
    player.play(true);
    player.resume();
    EXPECT_EQ(Calls(first, {"Run", "PutVolume", "SetCurrentPosition"}), Lines{});
    EXPECT_TRUE(player.is_paused());
}

TEST_F(MusicPlayback, StopFadesTheVolumeLinearlyOver2000TicksThenStopsAndRewinds) {
    host::EngineMusicVolume().SetFloatValue(0.8f);
    music& player = Playing("sound/music/a.mp3");
    Frames(50);
    player.stop();
    int32_t done = 0;
    // Below a hundredth of full the figures leave the system's range: the
    // last few ticks keep the volume the system took last.
    for (int32_t tick : {1, 250, 500, 1000, 1500, 1950}) {
        Frames(tick - done);
        done = tick;
        SCOPED_TRACE(tick);
        EXPECT_TRUE(player.is_playing());
        EXPECT_NEAR(Linear(Graph().volume), 0.8f * (1.0f - static_cast<float>(tick) / 2000.0f), 0.001f);
    }
    Frames(1999 - done);
    EXPECT_TRUE(player.is_playing());
    const int32_t first = os::standin::LogCount();
    Frames(1);
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(Graph().state, os::kMediaStopped);
    EXPECT_EQ(Graph().position, 0);
    EXPECT_EQ(Calls(first, {"Stop", "SetCurrentPosition", "KillTimer", "SetTimer"}),
              (Lines{"Stop #1", "SetCurrentPosition #1 0", "KillTimer 65552 0",
                     "KillTimer 65552 0 -> failed"}));  // the stop ends the fade, then the fade ends itself
    // The fade leaves the volume where it ended; the next play restores it.
    const int32_t faded = Graph().volume;
    EXPECT_LT(faded, -9000);
    player.play(false);
    EXPECT_EQ(Graph().volume, -484);  // 0.8
}

TEST_F(MusicPlayback, ASecondStopDuringTheFadeStopsAtOnce) {
    music& player = Playing("sound/music/a.mp3");
    Frames(100);
    player.stop();
    Frames(300);
    player.stop();
    EXPECT_EQ(Graph().state, os::kMediaStopped);
    EXPECT_EQ(Graph().position, 0);
    EXPECT_EQ(os::standin::TimerCount(), 0);
}

TEST_F(MusicPlayback, StopOnAPausedSongOrWithoutASongNeedsNoFade) {
    music& player = Playing("sound/music/a.mp3");
    Frames(100);
    player.pause();
    player.stop();
    EXPECT_EQ(Graph().state, os::kMediaStopped);
    EXPECT_EQ(Graph().position, 0);
    EXPECT_EQ(os::standin::TimerCount(), 0);
    player.close();
    const int32_t first = os::standin::LogCount();
    player.stop();
    EXPECT_EQ(os::standin::LogCount(), first);
}

TEST_F(MusicPlayback, FadeToWithNothingRunningOpensAndPlaysAtOnce) {
    music& player = Player();
    player.fade_to(Song("sound/music/b.mp3"), true);
    EXPECT_TRUE(player.is_playing());
    EXPECT_STREQ(player.get_current_file(), "sound/music/b.mp3");
    // A stopped song is not running either (the second stop ends the fade).
    player.stop();
    player.stop();
    player.fade_to(Song("sound/music/c.mp3"), false);
    EXPECT_TRUE(player.is_playing());
    EXPECT_STREQ(player.get_current_file(), "sound/music/c.mp3");
    EXPECT_EQ(os::standin::TimerCount(), 0);
}

TEST_F(MusicPlayback, FadeToWhileASongRunsFadesItOutFirstAndTheLastRequestWins) {
    music& player = Playing("sound/music/a.mp3", true);
    Song("sound/music/b.mp3");
    Song("sound/music/c.mp3");
    player.fade_to("sound/music/b.mp3", true);
    Frames(1000);
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    EXPECT_NEAR(Linear(Graph().volume), 0.5f, 0.001f);
    player.fade_to("sound/music/c.mp3", false);  // replaces b; the fade runs on
    Frames(999);
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    Frames(1);
    EXPECT_STREQ(player.get_current_file(), "sound/music/c.mp3");
    EXPECT_TRUE(player.is_playing());
    EXPECT_EQ(Graph().volume, 0);  // played at the stored volume again
    EXPECT_EQ(os::standin::GraphsMade(), 2);
    // c was asked for without loop: its end stops it.
    os::standin::PostGraphEvent(os::kMediaEventComplete);
    os::standin::DeliverPostedMessages();
    EXPECT_FALSE(player.is_playing());
}

TEST_F(MusicPlayback, APauseFadeEndsPausedWhereItWas) {
    music& player = Playing("sound/music/a.mp3");
    Frames(100);
    player.start_fade(false);
    Frames(1999);
    EXPECT_TRUE(player.is_playing());
    Frames(1);
    EXPECT_TRUE(player.is_paused());
    EXPECT_GT(Graph().position, 0);
    EXPECT_EQ(os::standin::TimerCount(), 0);
    // Resuming restores the volume the fade took away.
    player.resume();
    EXPECT_EQ(Graph().volume, 0);
    EXPECT_TRUE(player.is_playing());
}

// A stop or a switch asked for while a pause fade runs is due at once: the
// song has been fading already.
TEST_F(MusicPlayback, AStopOrASwitchDuringAPauseFadeHappensOnTheNextTick) {
    struct Case {
        bool toStop;
        int32_t state;
        const char* file;
    } cases[] = {{true, os::kMediaStopped, "sound/music/a.mp3"},
                 {false, os::kMediaRunning, "sound/music/b.mp3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toStop ? "stop" : "switch");
        music& player = Playing("sound/music/a.mp3");
        Frames(10);
        player.start_fade(false);
        Frames(500);
        if (c.toStop)
            player.start_fade(true);
        else
            player.fade_to(Song("sound/music/b.mp3"), false);
        Frames(1);
        EXPECT_EQ(Graph().state, c.state);
        EXPECT_STREQ(player.get_current_file(), c.file);
        EXPECT_EQ(os::standin::TimerCount(), 0);
        player.close();
    }
}

TEST_F(MusicPlayback, WithoutAWindowFadesStopPauseOrSwitchAtOnce) {
    os::standin::FailWindowClasses(true);
    music& player = Playing("sound/music/a.mp3");
    EXPECT_EQ(os::standin::LiveWindows(), 0);
    EXPECT_EQ(os::standin::HotKeyCount(), 0);
    Frames(100);
    player.stop();
    EXPECT_EQ(Graph().state, os::kMediaStopped);
    EXPECT_EQ(Graph().position, 0);
    player.play(false);
    Frames(100);
    player.start_fade(false);
    EXPECT_TRUE(player.is_paused());
    player.resume();
    player.fade_to(Song("sound/music/b.mp3"), false);
    EXPECT_STREQ(player.get_current_file(), "sound/music/b.mp3");
    EXPECT_TRUE(player.is_playing());
    EXPECT_EQ(Calls(0, {"SetTimer", "KillTimer"}), Lines{});
    EXPECT_EQ(Calls(0, {"SetNotifyWindow"}),
              (Lines{"SetNotifyWindow #1 0 33469 0", "SetNotifyWindow #2 0 33469 0"}));
}

TEST_F(MusicPlayback, WhileMutedNothingButUnmutingChangesTheVolume) {
    host::EngineMusicVolume().SetFloatValue(0.1f);
    music& player = Playing("sound/music/a.mp3");
    const int32_t first = os::standin::LogCount();
    EXPECT_TRUE(player.toggle_mute());
    EXPECT_TRUE(player.is_muted());
    player.play(true);
    player.set_volume(0.5f, true);
    player.resume();
    player.stop();
    Frames(2000);
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(StoredVolume(), 0.1f);
    // Another song opened while muted is silenced at once, or it would
    // start at the system's full volume.
    ASSERT_TRUE(player.open(Song("sound/music/b.mp3")));
    EXPECT_EQ(Graph().volume, os::kMediaVolumeSilent);
    EXPECT_TRUE(player.toggle_mute());
    EXPECT_EQ(Calls(first, {"PutVolume"}),
              (Lines{"PutVolume #1 -10000", "PutVolume #2 -10000", "PutVolume #2 -5000"}));
}

}  // namespace
}  // namespace qmtest
