// The music player's remote: its commands, the sliders acting on release of
// the first button, the per-frame update of its sliders, labels and buttons,
// and the play list shown and hidden with it.
#include <gtest/gtest.h>

#include <string>

#include "game/ui/button.h"
#include "game/ui/music_play_list.h"
#include "game/ui/music_player.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "zentraworld.h"

namespace qmtest {
namespace {

using qm::dialog::music_play_list;
using qm::dialog::music_player;

// Drives the remote through its command strings, mouse events on its sliders and its update, then
// checks the result on the shared player. Control runs both ways: commands and slider releases
// change the player, while update_controls and RunFrame copy the player's state back into sliders,
// labels and buttons. Song time and fades move on when Frames pumps the platform, so a test that
// pumps nothing sees positions stand still. The two-song play list, long then short, is what next,
// previous and the loop walk through.
class MusicPlayerDialogTest : public ZentraWorld {
protected:
    // The songs and the play list file are in place before the viewport starts, and the dialog is
    // fetched after that. A null dialog is a fatal failure here, so gtest skips the test body,
    // which uses m_dialog unchecked.
    void SetUp() override {
        ZentraWorld::SetUp();
        Song("sound/music/long.mp3", 600);
        Song("sound/music/short.mp3", 2);
        m_sandbox.Write("playlist.txt",
                        "\"sound/music/long.mp3\" \"10:00\"\n\"sound/music/short.mp3\" \"0:02\"\n");
        StartViewport();
        m_dialog = music_player::get();
        ASSERT_NE(m_dialog, nullptr);
    }
    // Engine frames of 15 ms: the fade clock and the media stand-ins move on.
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // The tick is raised before the pump, so whatever the pump runs already sees the new
            // tick. Frames(60) is 60 ticks and 900 ms of song.
            ++m_engine->globals.tickcount;
            host::PumpPlatformMessages(15);
        }
    }
    static std::string Text(tessel::Label* label) {
        char text[256];
        label->GetText(text, sizeof text);
        return text;
    }
    // A failed open returns from this helper, not from the test calling it. Loop is left off, so a
    // test that sees a loop knows the dialog turned it on.
    void PlaySong(const char* name) {
        ASSERT_TRUE(Player().open(name));
        Player().play(false);
    }

    music_player* m_dialog = nullptr;
};

TEST_F(MusicPlayerDialogTest, PlayRestartsFromTheStartWithLoopOnAndPauseToggles) {
    PlaySong("sound/music/short.mp3");
    // 900 ms of a 2-second song is about 0.45, well past the 0.2 checked next.
    Frames(60);
    EXPECT_GT(Player().get_position(), 0.2f);
    m_dialog->Command("play");
    EXPECT_TRUE(Player().is_playing());
    EXPECT_FLOAT_EQ(Player().get_position(), 0.0f);
    // Loop on: the last song of the list runs on into the first.
    Frames(200);
    // 200 frames are 3 s, more than the 2 s of short.mp3. It is the last entry, so reaching
    // long.mp3 takes a wrap.
    EXPECT_STREQ(Player().get_current_file(), "sound/music/long.mp3");
    EXPECT_TRUE(Player().is_playing());

    Frames(100);
    const float at = Player().get_position();
    m_dialog->Command("pause");
    EXPECT_TRUE(Player().is_paused());
    // Another 750 ms pass; a song still running would have moved off the position kept in "at".
    Frames(50);
    EXPECT_FLOAT_EQ(Player().get_position(), at);
    m_dialog->Command("pause");
    EXPECT_TRUE(Player().is_playing());
    // "play" on a paused song resumes it rather than rewinding.
    m_dialog->Command("pause");
    m_dialog->Command("play");
    EXPECT_TRUE(Player().is_playing());
    EXPECT_GE(Player().get_position(), at);

    m_dialog->Command("next");
    EXPECT_STREQ(Player().get_current_file(), "sound/music/short.mp3");
    m_dialog->Command("previous");
    EXPECT_STREQ(Player().get_current_file(), "sound/music/long.mp3");
    m_dialog->Command("mute");
    EXPECT_TRUE(Player().is_muted());
    m_dialog->Command("mute");
    EXPECT_FALSE(Player().is_muted());
    // The first stop of a running song starts its fade and the second ends it at once, so no
    // frames are needed before the check.
    m_dialog->Command("stop");
    m_dialog->Command("stop");
    EXPECT_FALSE(Player().is_playing());
}

TEST_F(MusicPlayerDialogTest, TheSlidersActOnlyWhenTheFirstButtonIsReleased) {
    PlaySong("sound/music/long.mp3");
    music_player::slider_volume* volume = m_dialog->volume();
    music_player::slider_position* position = m_dialog->position();
    // Starting at -1 shows that GetRange wrote both ends.
    int32_t low = -1, high = -1;
    volume->GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1000);
    EXPECT_EQ(volume->GetCurrentValue(), 1000);  // "snd_musicvolume" at start

    // The slider runs in thousandths: 456 becomes a volume of 0.456. Releasing button 1 must leave
    // the volume at 1.0, and button 0 then applies it.
    volume->SetCurrentValue(456, false);
    volume->HandleMouseReleased(1);
    EXPECT_FLOAT_EQ(host::EngineMusicVolume().GetFloat(), 1.0f);
    volume->HandleMouseReleased(0);
    EXPECT_NEAR(host::EngineMusicVolume().GetFloat(), 0.456f, 1e-6f);

    position->SetCurrentValue(500, false);
    position->HandleMouseReleased(1);
    EXPECT_LT(Player().get_position(), 0.01f);
    position->HandleMouseReleased(0);
    EXPECT_NEAR(Player().get_position(), 0.5f, 0.001f);
}

TEST_F(MusicPlayerDialogTest, TheUpdateFollowsThePlayerButNotADraggedSlider) {
    m_engine->localize.AddString("MusicPlayer_Volume", u"Volume", "");
    PlaySong("sound/music/long.mp3");
    Player().set_position(0.25f);
    host::EngineMusicVolume().SetFloatValue(0.456f);
    m_dialog->update_controls();
    EXPECT_EQ(m_dialog->position()->GetCurrentValue(), 250);
    EXPECT_EQ(m_dialog->volume()->GetCurrentValue(), 456);
    // A quarter of 600 s is 150 s, shown as 02:30.
    EXPECT_EQ(Text(m_dialog->time_label()), "02:30");
    // 0.456 is 45.6 percent; the label drops the fraction instead of rounding up to 46.
    EXPECT_EQ(Text(m_dialog->volume_label()), "Volume - 45%");
    EXPECT_EQ(Text(m_dialog->info_label()), "long.mp3");

    // Held with the first button, the sliders keep what the user drags.
    m_dialog->position()->HandleMousePressed(0);
    m_dialog->volume()->HandleMousePressed(0);
    ASSERT_TRUE(m_dialog->position()->is_dragging());
    m_dialog->position()->SetCurrentValue(900, false);
    m_dialog->volume()->SetCurrentValue(100, false);
    // Without the drag check this update would put back 250 and 456 from the player.
    m_dialog->update_controls();
    EXPECT_EQ(m_dialog->position()->GetCurrentValue(), 900);
    EXPECT_EQ(m_dialog->volume()->GetCurrentValue(), 100);
    m_dialog->position()->HandleMouseReleased(0);
    EXPECT_NEAR(Player().get_position(), 0.9f, 0.001f);

    // A name that looks like a token is shown as it is.
    Song("sound/music/#MusicPlayer_Volume", 30);
    // The localized string added above has this very token, so a label that looked names up would
    // read "Volume".
    PlaySong("sound/music/#MusicPlayer_Volume");
    m_dialog->update_controls();
    EXPECT_EQ(Text(m_dialog->info_label()), "#MusicPlayer_Volume");
}

TEST_F(MusicPlayerDialogTest, TheMuteButtonFollowsAMuteFromTheKeyboardWithinOneUpdate) {
    PlaySong("sound/music/long.mp3");
    m_dialog->ShowPanel(true);
    qm::control::button* mute = m_dialog->mute_button();
    EXPECT_FALSE(mute->IsArmedState());
    // The key press is merely posted; the player is muted once the messages are delivered.
    ASSERT_TRUE(os::standin::PressHotKey(0, 0xAD));
    os::standin::DeliverPostedMessages();
    ASSERT_TRUE(Player().is_muted());
    // One frame of the toolkit runs the dialog's think.
    m_dialog->RunFrame();
    EXPECT_TRUE(mute->IsArmedState());
    // The mouse leaving does not unarm it while muted.
    mute->SetArmed(false);
    m_dialog->RunFrame();
    EXPECT_TRUE(mute->IsArmedState());
    os::standin::PressHotKey(0, 0xAD);
    os::standin::DeliverPostedMessages();
    m_dialog->RunFrame();
    EXPECT_FALSE(mute->IsArmedState());
    // Hidden, the dialog follows nothing.
    m_dialog->ShowPanel(false);
    // The player is muted again, yet the button stays unarmed because the hidden dialog's frame
    // does not update it.
    Player().toggle_mute();
    m_dialog->RunFrame();
    EXPECT_FALSE(mute->IsArmedState());
}

TEST_F(MusicPlayerDialogTest, ThePlayListShowsAndHidesWithTheRemoteAndByItsButton) {
    music_play_list* list = music_play_list::get();
    ASSERT_NE(list, nullptr);
    m_dialog->ShowPanel(true);
    EXPECT_TRUE(list->IsVisible());
    m_dialog->Command("play_list");
    EXPECT_FALSE(list->IsVisible());
    m_dialog->update_controls();
    EXPECT_FALSE(m_dialog->play_list_button()->IsArmedState());
    m_dialog->Command("play_list");
    EXPECT_TRUE(list->IsVisible());
    m_dialog->update_controls();
    EXPECT_TRUE(m_dialog->play_list_button()->IsArmedState());

    // The list was visible just before, so its hiding comes from the Escape key closing the
    // remote.
    m_dialog->HandleKeyCodePressed(tessel::KEY_ESCAPE);
    EXPECT_FALSE(m_dialog->IsVisible());
    EXPECT_FALSE(list->IsVisible());
}

}  // namespace
}  // namespace qmtest
