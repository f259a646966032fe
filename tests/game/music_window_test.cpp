// The music player's hidden window: how it is made and given back, the
// graph's events it drains, and the seven media keys it answers.
#include <string>

#include "game/musictestenv.h"

namespace qmtest {
namespace {

using qm::media::music;

class MusicWindow : public MusicTest {
protected:
    // The assertion sits in a void helper, so a refused event ends only Post and records the
    // failure; the calling test runs on.
    static void Post(int32_t code) {
        ASSERT_TRUE(os::standin::PostGraphEvent(code));
        os::standin::DeliverPostedMessages();
    }
    // Song writes each file and gives back the pointer it got. The pointers are the callers'
    // string literals and stay valid, while the vector holding them is gone when List returns.
    void List(std::initializer_list<const char*> names) {
        std::vector<const char*> songs;
        for (const char* name : names) songs.push_back(Song(name));
        Player().set_play_list(songs.data(), static_cast<int32_t>(songs.size()));
    }
};

TEST_F(MusicWindow, TheWindowIsMadeHiddenAndTheSevenKeysRegisteredOnItInOrder) {
    Player();
    Lines expected = {
        "RegisterWindowClass Quellmark 0 client.dll arrow black",
        "MakeWindow Quellmark Quellmark 13238272 -2147483648 -2147483648 32 32 client.dll = 65552"};
    // Atoms count up from 0xC000, which is 49152, so the seven keys take 49152 to 49158. The
    // atom's name ends in the key's decimal value: the first, 0xB3, gives
    // "qm_input_hotkey_655520179".
    uint16_t atom = 0xC000;
    for (uint32_t key :
         {kPlayPauseKey, kStopKey, kNextKey, kPreviousKey, kVolumeUpKey, kVolumeDownKey, kMuteKey}) {
        const std::string id = std::to_string(atom++);
        expected.push_back("AddGlobalAtom qm_input_hotkey_655520" + std::to_string(key) + " = " + id);
        expected.push_back("RegisterHotKey 65552 " + id + " 0 " + std::to_string(key));
    }
    EXPECT_EQ(os::standin::LogLines(), expected);
}

TEST_F(MusicWindow, WithoutItsClassThePlayerHasNoWindowAndNoKeys) {
    // This has to come before Player(), which makes the window as it constructs the player. The
    // single log line then shows that neither a window nor an atom nor a hot key was tried.
    os::standin::FailWindowClasses(true);
    Player();
    EXPECT_EQ(os::standin::LogLines(),
              (Lines{"RegisterWindowClass Quellmark 0 client.dll arrow black -> failed"}));
}

TEST_F(MusicWindow, AKeyAnotherProgramHoldsIsLeftOutAndTheOthersStillWork) {
    // The mute key is taken before the player registers its own, so six of the seven remain. Press
    // returns false for it because no window in this program holds it.
    os::standin::HoldKeyElsewhere(0, kMuteKey);
    music& player = Player();
    EXPECT_EQ(os::standin::HotKeyCount(), 6);
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(false);
    EXPECT_FALSE(Press(kMuteKey));
    EXPECT_TRUE(Press(kPlayPauseKey));
    EXPECT_TRUE(player.is_paused());
}

TEST_F(MusicWindow, DestructionGivesBackTheKeysThenTheSongThenTheWindow) {
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(true);
    const int32_t first = os::standin::LogCount();
    // The singleton is emptied before the delete, so Music::get() gives null and TearDown does not
    // delete the player a second time.
    Music::clear();
    delete &player;
    Lines expected;
    for (int32_t atom = 0xC000; atom < 0xC007; ++atom)
        expected.push_back("UnregisterHotKey 65552 " + std::to_string(atom));
    // No fade is under way, so there is no timer to kill and that call fails harmlessly. The
    // graph's interfaces go before the graph itself, and the window last.
    for (const char* line :
         {"KillTimer 65552 0 -> failed", "Stop #1", "Release seeking #1", "Release control #1",
          "Release events #1", "Release audio #1", "Release graph #1", "DestroyWindow 65552"})
        expected.push_back(line);
    EXPECT_EQ(os::standin::LogLines(first), expected);
    EXPECT_EQ(Music::get(), nullptr);
    EXPECT_EQ(os::standin::Misuses(), 0);
}

TEST_F(MusicWindow, TheEndOfASongLoopsFollowsTheListOrStops) {
    struct Case {
        bool loop;
        int32_t entries;   // 0: no list
        const char* open;  // afterwards
        int32_t state;
        bool rewound;
    } cases[] = {
        {true, 0, "sound/music/a.mp3", os::kMediaRunning, true},  // seek to the start
        {true, 1, "sound/music/a.mp3", os::kMediaRunning, true},
        {true, 2, "sound/music/b.mp3", os::kMediaRunning, true},  // the next entry
        {false, 1, "sound/music/a.mp3", os::kMediaStopped, false},
        {false, 2, "sound/music/b.mp3", os::kMediaRunning, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loop) + " " + std::to_string(c.entries));
        // The song lasts one second and 70 ticks of 0.015 make 1.05 seconds, just enough to pass
        // the end once.
        os::standin::SetDuration("sound/music/a.mp3", os::kMediaUnitsPerSecond);
        music& player = Player();
        if (c.entries == 1) List({"sound/music/a.mp3"});
        if (c.entries == 2) List({"sound/music/a.mp3", "sound/music/b.mp3"});
        ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
        player.play(c.loop);
        const int32_t first = os::standin::LogCount();
        Frames(70);  // past the end: the graph announces its completion
        EXPECT_STREQ(player.get_current_file(), c.open);
        EXPECT_EQ(Graph().state, c.state);
        // A position short of one second means playback began again, in the same song or the next.
        // A song left at its end stands at the full second.
        EXPECT_EQ(Graph().position < os::kMediaUnitsPerSecond, c.rewound);
        // The event was fetched with no wait and its parameters freed.
        const Lines drained = Calls(first, {"GetEvent", "FreeEventParams"});
        // Three lines ask for at least one more call after the first event is freed: the player
        // goes on fetching rather than stopping at one.
        ASSERT_GE(drained.size(), 3u);
        EXPECT_EQ(drained[0], "GetEvent #1 0 = 1");
        EXPECT_EQ(drained[1], "FreeEventParams #1 1");
        EXPECT_EQ(os::standin::Misuses(), 0);
        Music::clear();
        delete &player;
        m_media.reset();
        os::standin::Reset();
        m_media = std::make_unique<host::HostMediaFiles>(m_sandbox.files);
    }
}

TEST_F(MusicWindow, AfterASwitchTheDrainingGoesOnWithTheNewSongsGraph) {
    List({"sound/music/a.mp3", "sound/music/b.mp3"});
    music& player = Player();
    // Nothing was opened, so play takes the list's first entry, which becomes graph #1.
    player.play(true);
    const int32_t first = os::standin::LogCount();
    Post(os::kMediaEventComplete);
    // Handling the completion replaces graph #1 by #2 in the middle of the drain. The next fetch
    // must ask #2, whose empty queue ends the loop, and only then does the message reach the
    // default procedure.
    EXPECT_EQ(
        Calls(first, {"GetEvent", "DefaultProcedure"}),
        (Lines{"GetEvent #1 0 = 1", "GetEvent #2 0 -> 0x80004004", "DefaultProcedure 65552 33469 0 0"}));
    EXPECT_EQ(os::standin::Misuses(), 0);
}

TEST_F(MusicWindow, AnAbortedSongIsStopped) {
    for (int32_t code : {os::kMediaEventUserAbort, os::kMediaEventErrorAbort}) {
        SCOPED_TRACE(code);
        music& player = Player();
        ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
        player.play(true);
        Post(code);
        // The fade runs on the tick count, so frames must pass before the graph is stopped and
        // rewound.
        Frames(2000);  // stopping a running song fades it out
        EXPECT_EQ(Graph().state, os::kMediaStopped);
        EXPECT_EQ(Graph().position, 0);
        // Other codes are drained and left alone.
        player.play(true);
        Post(14);
        EXPECT_TRUE(player.is_playing());
    }
}

TEST_F(MusicWindow, DisabledMusicDoesNotLoop) {
    os::standin::SetDuration("sound/music/a.mp3", os::kMediaUnitsPerSecond);
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(true);
    // Switched off only after the song has started, so that the end of a running song is what
    // meets the setting. TearDown switches it on again for later tests.
    music_enable.SetString("0");
    const int32_t first = os::standin::LogCount();
    Frames(70);
    EXPECT_EQ(Calls(first, {"SetCurrentPosition", "Run"}), Lines{});
    EXPECT_EQ(Graph().position, os::kMediaUnitsPerSecond);
}

TEST_F(MusicWindow, WithoutASongTheWindowsMessagesGoToTheDefaultProcedure) {
    Player();
    const int32_t first = os::standin::LogCount();
    for (uint32_t key :
         {kPlayPauseKey, kStopKey, kNextKey, kPreviousKey, kVolumeUpKey, kVolumeDownKey, kMuteKey})
        EXPECT_TRUE(Press(key));
    // With no song there is no graph to post the event, so the message goes to the window
    // directly.
    os::standin::PostWindowMessage(os::standin::NewestWindow(), music::kGraphEventMessage, 0, 0);
    os::standin::DeliverPostedMessages();
    const Lines lines = os::standin::LogLines(first);
    ASSERT_EQ(lines.size(), 8u);
    // The first key carries atom 49152, and its virtual key stands in the upper 16 bits of the
    // last parameter: 179 << 16 is 11730944.
    EXPECT_EQ(lines[0], "DefaultProcedure 65552 786 49152 " + std::to_string(kPlayPauseKey << 16));
    EXPECT_EQ(lines[7], "DefaultProcedure 65552 33469 0 0");
}

TEST_F(MusicWindow, DisabledMusicTakesTheKeysAndDoesNothing) {
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(false);
    music_enable.SetString("0");
    const int32_t first = os::standin::LogCount();
    for (uint32_t key :
         {kPlayPauseKey, kStopKey, kNextKey, kPreviousKey, kVolumeUpKey, kVolumeDownKey, kMuteKey})
        EXPECT_TRUE(Press(key));
    // Unlike the case without a song, not even the default procedure is called: the window takes
    // the message and drops it.
    EXPECT_EQ(os::standin::LogLines(first), Lines{});
    EXPECT_TRUE(player.is_playing());
    EXPECT_FALSE(player.is_muted());
}

TEST_F(MusicWindow, PlayPauseStopAndMuteKeys) {
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    Press(kPlayPauseKey);  // stopped: nothing
    EXPECT_FALSE(player.is_playing());
    player.play(false);
    Press(kPlayPauseKey);
    EXPECT_TRUE(player.is_paused());
    Press(kPlayPauseKey);
    EXPECT_TRUE(player.is_playing());
    Press(kMuteKey);
    EXPECT_EQ(Graph().volume, os::kMediaVolumeSilent);
    Press(kMuteKey);
    EXPECT_EQ(Graph().volume, 0);
    Press(kStopKey);  // fades
    EXPECT_TRUE(player.is_playing());
    EXPECT_TRUE(os::standin::HasTimer(os::standin::NewestWindow(), 0));
    // No frame passes between the two presses, so the fade cannot have ended by itself; the second
    // press cuts it short.
    Press(kStopKey);
    EXPECT_EQ(Graph().state, os::kMediaStopped);
}

TEST_F(MusicWindow, NextAndPreviousKeysFollowTheListWithThePlayersLoop) {
    List({"sound/music/a.mp3", "sound/music/b.mp3"});
    music& player = Player();
    player.play(true);
    Press(kNextKey);
    EXPECT_STREQ(player.get_current_file(), "sound/music/b.mp3");
    Press(kNextKey);  // the last entry: looping wraps
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    // Playing again without the loop changes what the keys do at the list's ends: the previous key
    // no longer wraps.
    player.play(false);
    Press(kPreviousKey);  // the first entry, not looping: stays
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
}

TEST_F(MusicWindow, VolumeKeysStepByFiveHundredthsStopAtTheEndsAndAreStored) {
    struct Case {
        float start;
        uint32_t key;
        // 0.97 + 0.05 would be 1.02 and is held at 1; 0.04 - 0.05 would be -0.01 and is held at 0.
        float stored;
    } cases[] = {{0.97f, kVolumeUpKey, 1.0f},   {0.5f, kVolumeUpKey, 0.55f},   {1.0f, kVolumeUpKey, 1.0f},
                 {0.04f, kVolumeDownKey, 0.0f}, {0.5f, kVolumeDownKey, 0.45f}, {0.05f, kVolumeDownKey, 0.0f}};
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        player.set_and_store_volume(c.start);
        Press(c.key);
        EXPECT_FLOAT_EQ(StoredVolume(), c.stored);
    }
}

TEST_F(MusicWindow, VolumeKeysActOnlyWhileRunningAndNotMuted) {
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(false);
    player.set_and_store_volume(0.5f);
    player.pause();
    const int32_t first = os::standin::LogCount();
    Press(kVolumeUpKey);
    player.resume();
    player.toggle_mute();
    Press(kVolumeDownKey);
    EXPECT_EQ(StoredVolume(), 0.5f);
    // These two calls come from resuming and muting: -1505 is the figure for 0.5 and -10000 is
    // silence. A working key would have added a third call and stored 0.55 or 0.45.
    EXPECT_EQ(Calls(first, {"PutVolume"}), (Lines{"PutVolume #1 -1505", "PutVolume #1 -10000"}));
}

}  // namespace
}  // namespace qmtest
