// Songs of the music player: resolving names, opening (the platform calls in
// order, failures, the same song again), names too long for the buffers,
// lengths and positions, and the play list.
#include <string>

#include "game/musictestenv.h"

namespace qmtest {
namespace {

using qm::media::music;

class MusicSongs : public MusicTest {};

TEST_F(MusicSongs, OpenBuildsTheGraphInTheSystemsOrderWithoutPlaying) {
    music& player = Player();
    // Taken after Player(), so the calls made while creating the player stay out of the
    // comparison.
    const int32_t first = os::standin::LogCount();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    // Whole lines are compared in order, so an extra, absent or swapped call fails. There is no
    // Run among them, which is why the song is open but stopped.
    EXPECT_EQ(os::standin::LogLines(first),
              (Lines{"KillTimer 65552 0 -> failed",  // close ends any fade
                     "CreateGraph #1", "QueryControl #1", "QueryEvents #1", "QuerySeeking #1",
                     "QueryAudio #1", "SetNotifyWindow #1 65552 33469 0", "SetNotifyFlags #1 0",
                     "RenderFile #1 sound\\music\\a.mp3", "PutVolume #1 0"}));
    // The file getter keeps the name as it was asked for; the path getter gives the resolved form
    // with backslashes.
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    EXPECT_STREQ(player.get_current_path(), "sound\\music\\a.mp3");
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(Graph().state, os::kMediaStopped);
}

TEST_F(MusicSongs, AFailingStepWarnsWithItsCodeClosesAndLeavesNothingOpen) {
    struct Case {
        const char* failing;  // null: the file is missing
        uint32_t code;
    } cases[] = {
        {nullptr, 0x80070002u},           {"CreateGraph", 0x80040154u},    {"QueryControl", 0x80004002u},
        {"QueryEvents", 0x80004001u},     {"QuerySeeking", 0x8007000Eu},   {"QueryAudio", 0x80004005u},
        {"SetNotifyWindow", 0x80070005u}, {"SetNotifyFlags", 0x80070057u}, {"RenderFile", 0x80040265u}};
    music& player = Player();
    Song("sound/music/a.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing ? c.failing : "missing file");
        // A good song is opened anew in each round, so the failing open has a graph to close and
        // the count of zero below covers both.
        ASSERT_TRUE(player.open("sound/music/a.mp3"));
        if (c.failing) os::standin::FailCall(c.failing, static_cast<os::MediaResult>(c.code));
        // Created after the good open and inside the loop, so it holds the one warning of this
        // round.
        SpewCapture capture;
        // A different name is needed, since opening a.mp3 again would keep its graph and run none
        // of the steps.
        EXPECT_FALSE(player.open(c.failing ? "sound/music/b.mp3" : "sound/music/gone.mp3"));
        // Lifts the failure, or the next round could not open a.mp3.
        if (c.failing) os::standin::FailCall(c.failing, 0);
        char expected[32];
        std::snprintf(expected, sizeof expected, "music fail: 0x%x\n", c.code);
        EXPECT_EQ(capture.Text(SpewType::Warning), expected);
        EXPECT_EQ(os::standin::LiveGraphs(), 0);
        EXPECT_STREQ(player.get_current_path(), "");
        EXPECT_EQ(os::standin::Misuses(), 0);
    }
}

TEST_F(MusicSongs, TheSameSongInAnotherCaseKeepsItsGraphAndItsName) {
    // The engine names the game folder; the path below it is compared
    // without regard to case, as the system's file names are.
    m_client.SetGameDirectory("game");
    m_sandbox.Write("game/sound/music/a.mp3", "song");
    music& player = Player();
    ASSERT_TRUE(player.open("sound/music/a.mp3"));
    EXPECT_STREQ(player.get_current_path(), "game\\sound\\music\\a.mp3");
    player.play(false);
    // Both the case and the slashes differ, yet it resolves to the open path. Open returns true
    // without a second graph, and playback and the first spelling stay.
    EXPECT_TRUE(player.open("SOUND\\Music/A.MP3"));
    EXPECT_EQ(os::standin::GraphsMade(), 1);
    EXPECT_TRUE(player.is_playing());
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    // Another song closes this one first.
    ASSERT_TRUE(player.open(Song("sound/music/b.mp3")));
    // Two graphs were made but one lives: the first was released when the song changed.
    EXPECT_EQ(os::standin::GraphsMade(), 2);
    EXPECT_EQ(os::standin::LiveGraphs(), 1);
    EXPECT_STREQ(player.get_current_file(), "sound/music/b.mp3");
}

TEST_F(MusicSongs, NamesArePathsBelowTheGameDirectoryOrThemselvesWhenTheyExist) {
    m_client.SetGameDirectory("game");
    m_sandbox.Write("game/sound/in_game.mp3", "song");
    m_sandbox.Write("sound/at_root.mp3", "song");
    // One place of the buffer belongs to the terminator, so this is the longest name that fits and
    // one more character is refused.
    const std::string longest(music::kPathSize - 1, 'x');
    // Fits on its own, but not behind the game directory.
    const std::string rootLong = "sound/" + std::string(music::kPathSize - 9, 'r');
    // At a kPathSize of 260 this name has 257 characters; "game\" in front would make 262, over
    // the 259 that fit, so it is found at the root as itself.
    m_sandbox.Write(rootLong, "song");
    struct Case {
        std::string name;
        bool search;
        bool found;
        std::string path;
    } cases[] = {
        {"sound/a/b.mp3", false, true, "sound\\a\\b.mp3"},
        {"C:/music/x.mp3", true, true, "C:\\music\\x.mp3"},  // drive paths are taken as they are
        {"sound/in_game.mp3", true, true, "game\\sound\\in_game.mp3"},
        {"sound/at_root.mp3", true, true, "sound\\at_root.mp3"},
        {"sound/nowhere.mp3", true, false, "game\\sound\\nowhere.mp3"},
        {rootLong, true, true, "sound\\" + rootLong.substr(6)},
        {longest, false, true, longest},
        {longest + "y", false, false, ""},
    };
    music& player = Player();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        char out[music::kPathSize];
        // Without a search, true means that the name fits, not that the file exists: sound/a/b.mp3
        // is never written. A failed search still fills in the path below the game directory,
        // while a name too long leaves it empty.
        EXPECT_EQ(player.resolve_path(out, c.name.c_str(), c.search), c.found);
        EXPECT_EQ(std::string(out), c.path);
    }
}

TEST_F(MusicSongs, NamesTooLongForTheBuffersAreRefusedNotCut) {
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(true);
    // 12 characters of folder, 260 of z and 4 of extension make the 276 named in the warning.
    const std::string tooLong = "sound/music/" + std::string(music::kPathSize, 'z') + ".mp3";
    SpewCapture capture;
    EXPECT_FALSE(player.open(tooLong.c_str()));
    player.fade_to(tooLong.c_str(), false);
    char length[music::kTimeTextSize];
    EXPECT_FALSE(player.get_duration_text(length, tooLong.c_str()));
    EXPECT_STREQ(length, "00:00");
    // One warning each from open, fade_to and get_duration_text.
    EXPECT_EQ(capture.Count(SpewType::Warning), 3);
    EXPECT_NE(capture.Text(SpewType::Warning).find("refused a song name of 276 characters"),
              std::string::npos);
    // The playing song was left alone: no fade, no new graph.
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    EXPECT_TRUE(player.is_playing());
    EXPECT_EQ(os::standin::GraphsMade(), 1);
    // A fade would have left timer 0 on the window, so fade_to refused the name before starting
    // one.
    EXPECT_FALSE(os::standin::HasTimer(os::standin::NewestWindow(), 0));
}

TEST_F(MusicSongs, ASongsLengthIsMeasuredOnAGraphOfItsOwn) {
    // 3725 s are 62 minutes and 5 seconds; the text lets minutes pass 59 and has no hours.
    os::standin::SetDuration("sound/music/long.mp3", 3725 * os::kMediaUnitsPerSecond);
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(false);
    const int32_t first = os::standin::LogCount();
    char length[music::kTimeTextSize];
    EXPECT_TRUE(player.get_duration_text(length, Song("sound/music/long.mp3")));
    EXPECT_STREQ(length, "62:05");
    // "Query" covers all the query calls, so the single line shows that measuring needs seeking
    // but no control, events or audio. The seeking interface is released before its graph.
    EXPECT_EQ(Calls(first, {"CreateGraph", "Query", "RenderFile", "GetDuration", "Release"}),
              (Lines{"CreateGraph #2", "QuerySeeking #2", "RenderFile #2 sound\\music\\long.mp3",
                     "GetDuration #2", "Release seeking #2", "Release graph #2"}));
    EXPECT_EQ(os::standin::LiveGraphs(), 1);
    EXPECT_TRUE(player.is_playing());
}

TEST_F(MusicSongs, AFailedMeasurementClosesTheOpenSongAsTheGameAlwaysHas) {
    music& player = Player();
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.play(false);
    SpewCapture capture;
    // Filled beforehand, so "00:00" proves that the failure wrote the text.
    char length[music::kTimeTextSize] = "99:99";
    // Unlike a name refused for its length, a failure on the platform's side also closes the song
    // that was playing.
    EXPECT_FALSE(player.get_duration_text(length, "sound/music/gone.mp3"));
    EXPECT_STREQ(length, "00:00");
    EXPECT_EQ(capture.Text(SpewType::Warning), "music fail: 0x80070002\n");
    EXPECT_EQ(os::standin::LiveGraphs(), 0);
    EXPECT_FALSE(player.is_playing());
    EXPECT_STREQ(player.get_current_path(), "");
}

TEST_F(MusicSongs, PositionsAreFractionsOfTheDurationAndTextsAreMinutesAndSeconds) {
    music& player = Player();
    char text[music::kTimeTextSize] = "xx";
    // With no song open there is no duration to divide by, and the position is plain zero.
    EXPECT_EQ(player.get_position(), 0.0f);
    player.get_position_text(text);
    EXPECT_STREQ(text, "00:00");
    os::standin::SetDuration("sound/music/a.mp3", 200 * os::kMediaUnitsPerSecond);
    ASSERT_TRUE(player.open(Song("sound/music/a.mp3")));
    player.set_position(0.25f);
    EXPECT_EQ(Graph().position, 50 * os::kMediaUnitsPerSecond);
    EXPECT_FLOAT_EQ(player.get_position(), 0.25f);
    player.get_position_text(text);
    EXPECT_STREQ(text, "00:50");
    // Playing starts from the beginning, so the 50 s set above are gone and 1000 frames of 15 ms
    // give 00:15, not 01:05.
    player.play(false);
    Frames(1000);  // 15 s
    player.get_position_text(text);
    EXPECT_STREQ(text, "00:15");
    // Twice the duration would be 400 s; the position is held at the song's 200 s.
    player.set_position(2.0f);  // no further than the end
    EXPECT_EQ(Graph().position, 200 * os::kMediaUnitsPerSecond);
}

TEST_F(MusicSongs, APlayListOpensItsFirstSongOnlyWhenNoneIsOpen) {
    music& player = Player();
    const char* const list[] = {Song("sound/music/a.mp3"), Song("sound/music/b.mp3")};
    player.set_play_list(list, 2);
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    EXPECT_FALSE(player.is_playing());
    const char* const other[] = {"sound/music/b.mp3"};
    // The new list no longer holds a.mp3, but the open song stays and no second graph is made.
    player.set_play_list(other, 1);
    EXPECT_STREQ(player.get_current_file(), "sound/music/a.mp3");
    EXPECT_EQ(os::standin::GraphsMade(), 1);
}

// Entries are found by containing the current song's name anywhere in their
// text, case-sensitively; next and previous wrap only when both the flag
// and the player's loop are set.
TEST_F(MusicSongs, NextAndPreviousFindTheEntryThatContainsTheCurrentName) {
    m_client.SetGameDirectory("game");
    m_sandbox.Write("game/sound/music/a.mp3", "song");
    const char* const list[] = {"game/sound/music/a.mp3", Song("sound/music/b.mp3"),
                                Song("sound/music/c.mp3")};
    struct Case {
        const char* current;
        bool previous;
        bool flag;
        bool looping;          // the player's loop while the current song plays
        const char* expected;  // the file open afterwards
    } cases[] = {
        {"sound/music/a.mp3", false, false, false, "sound/music/b.mp3"},  // contained in the first entry
        {"sound/music/b.mp3", false, false, false, "sound/music/c.mp3"},
        {"sound/music/c.mp3", false, false, true, "sound/music/c.mp3"},  // last: no wrap without the flag
        {"sound/music/c.mp3", false, true, false, "sound/music/c.mp3"},  // nor without the loop
        {"sound/music/c.mp3", false, true, true, "game/sound/music/a.mp3"},
        {"sound/music/c.mp3", true, false, false, "sound/music/b.mp3"},
        {"sound/music/a.mp3", true, false, true, "sound/music/a.mp3"},  // first: no wrap
        {"sound/music/a.mp3", true, true, true, "sound/music/c.mp3"},
        {"SOUND/MUSIC/B.MP3", false, false, false, "SOUND/MUSIC/B.MP3"},  // found nowhere: nothing
    };
    Song("SOUND/MUSIC/B.MP3");
    music& player = Player();
    player.set_play_list(list, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + (c.previous ? " previous" : " next"));
        ASSERT_TRUE(player.open(c.current));
        // The loop set here is what next and previous read, so play has to come before them.
        player.play(c.looping);
        if (c.previous)
            player.previous(c.flag);
        else
            player.next(c.flag);
        char expectedPath[music::kPathSize];
        player.resolve_path(expectedPath, c.expected, true);
        // Paths are compared, not names: "sound/music/a.mp3" and "game/sound/music/a.mp3" both
        // resolve to game\sound\music\a.mp3.
        EXPECT_STREQ(player.get_current_path(), expectedPath);
    }
}

TEST_F(MusicSongs, AOneSongListWrapsOntoItselfWithTheFlagAndTheLoop) {
    const char* const list[] = {Song("sound/music/a.mp3")};
    music& player = Player();
    player.set_play_list(list, 1);
    player.play(false);
    // 1.5 s of song, so that a restart can be told from a song left alone.
    Frames(100);
    player.next(true);  // loop off: nothing
    EXPECT_GT(Graph().position, 0);
    player.play(true);
    Frames(100);
    player.next(true);
    EXPECT_EQ(os::standin::GraphsMade(), 1);  // the same song keeps its graph
    // The limit is 0.2 s. Had next not restarted the song, it would stand at about 1.5 s.
    EXPECT_LT(Graph().position, 2 * os::kMediaUnitsPerSecond / 10);
    EXPECT_TRUE(player.is_playing());
}

}  // namespace
}  // namespace qmtest
