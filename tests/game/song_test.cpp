// A map's song and the loading music: when the song starts after the
// pre-round countdown, that it loops, waits for the player's own music and
// stops at game over or with the entity; names the server may not use; and
// the loading music the centre print's draw check starts and ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "frame/clientthinklist.h"
#include "game/ui/music.h"
#include "game/ui/song.h"
#include "host/enginecvars.h"
#include "host/hostmedia.h"
#include "host/rulesproxy.h"
#include "hud/centerprint.h"
#include "lattice/convar.h"
#include "plinth/osstandins.h"
#include "support/filesandbox.h"
#include "tessel/toolkit.h"
#include "world/mapworld.h"

namespace {

using Music = qm::common::singleton<qm::media::music>;
using host::ServerProp;

// Must match the directory part of kLevelSong, which is spelled out there.
constexpr const char* kGameDirectory = "qmgame";

// Runs song entities on a fake map with a hand-driven clock. Think passes decide when music starts
// or stops, and Frames then lets the player carry out its fades; the two advance separately, so a
// test that checks for silence needs both.
class SongTest : public qmtest::MapWorld {
protected:
    void SetUp() override {
        MapWorld::SetUp();
        // Any viewport an earlier test made in this process made the music
        // player for its music dialogs; the song must start from none.
        if (qm::media::music* player = Music::get()) {
            Music::clear();
            delete player;
        }
        // Tests compare GraphsMade() with fixed numbers, so the count has to start fresh.
        os::standin::Reset();
        m_media = std::make_unique<host::HostMediaFiles>(m_sandbox.files);
        m_engine->engineClient.AttachFileSystem(&m_sandbox.files);
        m_engine->engineClient.SetGameDirectory(kGameDirectory);
        host::RegisterEngineCvars(m_engine->console);
        m_savedCvar = g_pCVar;
        g_pCVar = &m_engine->console;
        music_enable.SetString("1");
        m_engine->globals.tickcount = 100;
        // One tick is 15 ms, the same step Frames gives the message loop, so Frames(2000) stands
        // for 30 seconds.
        m_engine->globals.interval_per_tick = 0.015f;
        sv_pre_round_duration.SetString("5");
        m_sandbox.Write(std::string(kGameDirectory) + "/sound/music/level.mp3", "song");
        // This file lies outside the game directory. The player may open it as the user's own
        // music, but a song entity may not name it.
        m_sandbox.Write("outside/own.mp3", "song");
    }
    void TearDown() override {
        // The world goes first, while the music player still exists; the player is then deleted
        // before the media files it plays from.
        MapWorld::TearDown();
        if (qm::media::music* player = Music::get()) {
            Music::clear();
            delete player;
        }
        sv_pre_round_duration.ResetToDefault();
        g_pCVar = m_savedCvar;
        m_media.reset();
        os::standin::Reset();
    }

    // The round's countdown ran from `start` for five seconds.
    void StartCountdown(float start) {
        // Both times hold the start of the countdown. Its end follows from sv_pre_round_duration,
        // so a start of 100 gives a round that begins at 105.
        m_rules->m_pre_round_start = start;
        m_rules->m_round_start = start;
    }
    song* MakeSong(const char* name) {
        // Index 5 is the one the tests later pass to ReleaseEntity, and the name arrives as a
        // networked property, as from a server.
        return As<song>(Create("song", 5, {ServerProp::String("m_song_name", name)}));
    }
    // The think passes of every whole second up to `time`.
    void ThinkUntil(float time) {
        // The small tolerance keeps the last whole second in the loop despite rounding. The extra
        // pass after the loop covers times between seconds: going from 105 to 119.5 thinks at 105,
        // 106 and so on to 119, then at 119.5.
        for (float t = m_engine->globals.curtime; t <= time + 0.001f; t += 1.0f) {
            SetTime(t);
            ClientThinkList()->PerformThinks();
        }
        SetTime(time);
        ClientThinkList()->PerformThinks();
    }
    // Engine frames: fades run on the tick count and the message loop.
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            ++m_engine->globals.tickcount;
            host::PumpPlatformMessages(15);
        }
    }
    // False when no player exists yet, so it can be used before any music was made.
    static bool Playing(const char* file) {
        qm::media::music* player = Music::get();
        return player && player->is_playing() && std::string(player->get_current_file()) == file;
    }
    // The entity joins directory, "sound" and name with backslashes but leaves the slash inside
    // the name; the full path checked in the first test has backslashes throughout.
    static constexpr const char* kLevelSong = "qmgame\\sound\\music/level.mp3";

    qmtest::FileSandbox m_sandbox{"qm_song_"};
    std::unique_ptr<host::HostMediaFiles> m_media;
    ICvar* m_savedCvar = nullptr;
};

TEST_F(SongTest, TheSongStarts15SecondsAfterTheCountdownLoopsAndStopsAtGameOver) {
    SetTime(100.0f);
    // The server's rules proxy sets the times, and later the game over.
    constexpr int32_t kProxyIndex = 3;
    host::RulesState rules;
    rules.roundStart = rules.preRoundStart = 100.0f;
    ASSERT_TRUE(host::SendRulesState(m_net, kProxyIndex, rules));
    ASSERT_TRUE(m_rules->has_round_start());
    song* e = MakeSong("music/level.mp3");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetClassTypeName(), "song");
    EXPECT_STREQ(e->GetTypeLabel(), "c_song");
    EXPECT_STREQ(e->m_song_name, "music/level.mp3");
    // Until the countdown is over the entity looks again every second, so its first think is at
    // 101.
    EXPECT_FLOAT_EQ(ClientThinkList()->GetNextThinkTime(e->GetThinkSlot()), 101.0f);

    ThinkUntil(104.0f);
    EXPECT_FALSE(e->ready) << "one second of the countdown is left";
    ThinkUntil(105.0f);
    EXPECT_TRUE(e->ready);
    // Once ready at 105 it schedules a single think 15 seconds on instead of polling, which is why
    // the passes up to 119.5 do nothing.
    EXPECT_FLOAT_EQ(ClientThinkList()->GetNextThinkTime(e->GetThinkSlot()), 120.0f);
    ThinkUntil(119.5f);
    // The entity makes the player only when it has something to play.
    EXPECT_EQ(Music::get(), nullptr);
    ThinkUntil(120.0f);
    EXPECT_TRUE(e->started);
    EXPECT_TRUE(Playing(kLevelSong));
    EXPECT_STREQ(Music::get()->get_current_path(), "qmgame\\sound\\music\\level.mp3");

    // Its end starts it again.
    os::standin::PostGraphEvent(os::kMediaEventComplete);
    os::standin::DeliverPostedMessages();
    EXPECT_TRUE(Playing(kLevelSong));

    ThinkUntil(130.0f);
    // Looping restarts the same graph; a second one would mean that a later think had opened the
    // song again.
    EXPECT_EQ(os::standin::GraphsMade(), 1) << "started once";
    rules.gameOver = 1;
    ASSERT_TRUE(host::SendRulesState(m_net, kProxyIndex, rules));
    ASSERT_TRUE(m_rules->is_game_over());
    ThinkUntil(131.0f);
    // At game over the entity asks for its music to stop and never thinks again. The music fades,
    // so silence is checked only after the frames below.
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(e->GetThinkSlot()), CLIENT_THINK_NEVER);
    Frames(2000);
    EXPECT_FALSE(Music::get()->is_playing());
}

TEST_F(SongTest, AnEmptyNameNeverStartsMusic) {
    SetTime(100.0f);
    // The countdown ended at 95, before the entity exists. It is therefore ready at its first
    // think at 101, and its song is due at 116.
    StartCountdown(90.0f);
    song* e = MakeSong("");
    ASSERT_NE(e, nullptr);
    ThinkUntil(200.0f);
    EXPECT_TRUE(e->ready);
    EXPECT_FALSE(e->started);
    EXPECT_EQ(Music::get(), nullptr);
    EXPECT_EQ(os::standin::GraphsMade(), 0);
}

TEST_F(SongTest, ThePlayersOwnMusicIsNotInterruptedAndTheSongFollowsWithinASecond) {
    SetTime(100.0f);
    StartCountdown(90.0f);
    qm::media::music& player = Music::instance();
    ASSERT_TRUE(player.open("outside/own.mp3"));
    player.play(true);
    song* e = MakeSong("music/level.mp3");
    // Well past the due time of 116, so only the other music holds the song back.
    ThinkUntil(150.0f);
    EXPECT_TRUE(e->ready);
    EXPECT_FALSE(e->started);
    EXPECT_TRUE(Playing("outside/own.mp3"));

    player.stop();
    // stop() fades out, and the player counts as playing until the fade ends. Think time stands
    // still meanwhile, so the entity cannot start its song early.
    Frames(2000);
    ASSERT_FALSE(player.is_playing());
    ThinkUntil(151.0f);
    EXPECT_TRUE(e->started);
    EXPECT_TRUE(Playing(kLevelSong));
}

TEST_F(SongTest, TheSongStopsWithItsEntityButLeavesOtherMusicAlone) {
    SetTime(100.0f);
    StartCountdown(90.0f);
    MakeSong("music/level.mp3");
    ThinkUntil(120.0f);
    ASSERT_TRUE(Playing(kLevelSong));
    // Removing the entity is a second way to stop its song, apart from game over.
    m_net.ReleaseEntity(5);
    Frames(2000);
    EXPECT_FALSE(Music::get()->is_playing());

    // Game over with the player's own music on: the song's entity stops
    // nothing.
    MakeSong("music/level.mp3");
    // The new entity is made at 120, so it is ready at 121 and starts its song at 136.
    ThinkUntil(140.0f);
    ASSERT_TRUE(Playing(kLevelSong));
    ASSERT_TRUE(Music::get()->open("outside/own.mp3"));
    Music::get()->play(true);
    m_rules->m_game_over = 1;
    // This pass takes the game-over path and the release below takes the removal path. Both have
    // to notice that the player now has another file open.
    ThinkUntil(142.0f);
    m_net.ReleaseEntity(5);
    Frames(2000);
    EXPECT_TRUE(Playing("outside/own.mp3"));
}

TEST_F(SongTest, NamesOutsideTheSoundFolderOrOfOtherFilesAreNeverPlayed) {
    struct Case {
        const char* name;
        bool playable;
    };
    // The extension is compared without regard to case and must come last. ".." is refused as a
    // whole path component, with either slash, but is allowed at the start of a longer name such
    // as "..hidden.mp3".
    const Case cases[] = {
        {"music/level.mp3", true},
        {"level.WAV", true},
        {"a/b/c.Mp3", true},
        {"music/..hidden.mp3", true},
        {"", false},
        {"../level.mp3", false},
        {"music/../../cfg/autoexec.mp3", false},
        {"music\\..\\x.mp3", false},
        {"/abs/level.mp3", false},
        {"\\abs\\level.mp3", false},
        {"C:/level.mp3", false},
        {"music/level.ogg", false},
        {"music/level.mp3.exe", false},
        {"mp3", false},
    };
    char name[song::kNameBytes];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(name, sizeof name, "%s", c.name);
        EXPECT_EQ(song::IsPlayableName(name, kGameDirectory), c.playable);
    }
    // "<directory>\sound\<name>" must fit 260 characters with its end.
    const std::string directory(200, 'd');
    // 48 letters and ".mp3" make 52 characters. With 200 for the directory and 7 for "\sound\"
    // that is 259, plus the terminator 260; one more letter is too many.
    const std::string fits = std::string(259 - 200 - 7 - 4, 'n') + ".mp3";
    std::snprintf(name, sizeof name, "%s", fits.c_str());
    EXPECT_TRUE(song::IsPlayableName(name, directory.c_str()));
    const std::string tooLong = "n" + fits;
    std::snprintf(name, sizeof name, "%s", tooLong.c_str());
    EXPECT_FALSE(song::IsPlayableName(name, directory.c_str()));
    // A name that fills its field without an end is refused.
    std::memset(name, 'a', sizeof name);
    EXPECT_FALSE(song::IsPlayableName(name, ""));

    // An entity with a refused name plays nothing, however long it waits.
    SetTime(100.0f);
    StartCountdown(90.0f);
    song* e = MakeSong("../../../outside/own.mp3");
    ThinkUntil(130.0f);
    EXPECT_FALSE(e->started);
    EXPECT_EQ(os::standin::GraphsMade(), 0);
}

TEST_F(SongTest, LevelStartAfterTheEntitiesEndsOnlyAPlayingLoadingSong) {
    m_sandbox.Write(std::string(kGameDirectory) + "/sound/music/qm_loading.mp3", "song");
    qm::media::music& player = Music::instance();
    ASSERT_TRUE(player.open("sound/music/qm_loading.mp3"));
    player.play(true);
    ClientThinkList()->LevelInitBeforeEntities();
    // Thirty seconds of frames would be enough for a fade to finish, so music still playing here
    // was not told to stop at all.
    Frames(2000);
    EXPECT_TRUE(player.is_playing()) << "not before the entities";
    ClientThinkList()->LevelInitAfterEntities();
    Frames(2000);
    EXPECT_FALSE(player.is_playing());
}

// ---------------------------------------------------------------------------
// The loading music, run by the centre print's draw check

class LoadingSongTest : public SongTest {
protected:
    // The interfaces are connected before the label is made and cut only after it is gone. The
    // loading mark outlives a label, so it is reset on both sides of a test.
    void SetUp() override {
        SongTest::SetUp();
        m_engine->MakeCurrent();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        CenterPrint_ResetLoadingMark();
        m_label = std::make_unique<CCenterStringLabel>(0);
        m_sandbox.Write(std::string(kGameDirectory) + "/sound/music/qm_loading.mp3", "song");
        m_sandbox.Write(std::string(kGameDirectory) + "/sound/music/qm_theme.mp3", "song");
    }
    void TearDown() override {
        m_label.reset();
        m_engine->engineClient.drawingLoadingImage = false;
        CenterPrint_ResetLoadingMark();
        tessel::ConnectInterfaces("CLIENT", nullptr, 0);
        SongTest::TearDown();
    }
    // The draw check does two jobs: its answer says whether a centre print shows, and as a side
    // effect it starts or ends the loading music. Some tests call it for the side effect alone.
    bool DrawAt(float time) {
        SetTime(time);
        return m_label->ShouldDraw();
    }
    static constexpr const char* kLoading = "sound/music/qm_loading.mp3";

    std::unique_ptr<CCenterStringLabel> m_label;
};

TEST_F(LoadingSongTest, TheLoadingScreenStartsTheLoadingSongOnceAndItEndsFiveSecondsAfter) {
    // Without a player the check makes none.
    m_engine->engineClient.drawingLoadingImage = true;
    // The loading song needs both conditions, a loading image on screen and no game running.
    m_engine->engineClient.SetInGame(false);
    EXPECT_FALSE(DrawAt(1.0f));
    EXPECT_EQ(Music::get(), nullptr);

    Music::instance();
    // Checks run every half second from 2 to 9.5, and each moves the loading mark to its own time,
    // so the mark ends at 9.5.
    for (float t = 2.0f; t < 10.0f; t += 0.5f) EXPECT_FALSE(DrawAt(t));
    EXPECT_TRUE(Playing(kLoading));
    EXPECT_EQ(os::standin::GraphsMade(), 1) << "not restarted on every check";
    EXPECT_FLOAT_EQ(CenterPrint_LoadingMark(), 9.5f);

    m_engine->engineClient.drawingLoadingImage = false;
    m_engine->engineClient.SetInGame(true);
    m_label->Print(u"welcome");
    EXPECT_TRUE(DrawAt(11.0f));
    EXPECT_FALSE(DrawAt(14.5f)) << "the print ran out at 13";
    // 14.5 is exactly 5 seconds after the mark of 9.5, and the wait has to be longer than that, so
    // the song ends only at 14.6.
    EXPECT_TRUE(Playing(kLoading)) << "five seconds have not passed";
    DrawAt(14.6f);
    // The mark is set 10 seconds ahead of 14.6. With the usual 5 second wait on top, the next
    // check falls at 29.6.
    EXPECT_FLOAT_EQ(CenterPrint_LoadingMark(), 24.6f) << "the next check comes 15 s on";
    Frames(2000);
    EXPECT_FALSE(Music::get()->is_playing());
}

TEST_F(LoadingSongTest, InAGameOrWithAnotherSongOnTheLoadingSongIsLeftAlone) {
    qm::media::music& player = Music::instance();
    m_engine->engineClient.drawingLoadingImage = true;
    m_engine->engineClient.SetInGame(true);
    EXPECT_FALSE(DrawAt(1.0f));
    EXPECT_EQ(os::standin::GraphsMade(), 0) << "already in a game";

    // A paused loading song is started again.
    m_engine->engineClient.SetInGame(false);
    ASSERT_TRUE(player.open("sound/music/qm_loading.mp3"));
    player.play(true);
    // The right file is open but not playing, so a check that compared only file names would leave
    // it silent.
    player.pause();
    EXPECT_FALSE(DrawAt(2.0f));
    EXPECT_TRUE(player.is_playing());

    // Another song five seconds after the loading screen stays on.
    m_engine->engineClient.drawingLoadingImage = false;
    ASSERT_TRUE(player.open("sound/music/qm_theme.mp3"));
    player.play(true);
    // 28 seconds after the last loading check the ending step is due, but it stops the player only
    // if the loading song is the current file.
    DrawAt(30.0f);
    Frames(2000);
    EXPECT_TRUE(Playing("sound/music/qm_theme.mp3"));
}

}  // namespace
