// The music player's volume: linear values to the audio's figures
// (hundredths of a decibel), what is stored in "snd_musicvolume", what
// reading back gives, and mute.
#include <cmath>
#include <limits>

#include "game/musictestenv.h"

namespace qmtest {
namespace {

using qm::media::music;

class MusicVolume : public MusicTest {
protected:
    music& Open() {
        music& player = Player();
        EXPECT_TRUE(player.open(Song("sound/music/a.mp3")));
        player.play(false);
        return player;
    }
    // The figure of the last volume the player sent.
    static std::string LastSent() {
        const Lines sent = Calls(0, {"PutVolume"});
        return sent.empty() ? std::string() : sent.back();
    }
};

TEST_F(MusicVolume, LinearVolumesBecomeFiguresOnTheDecibelScale) {
    struct Case {
        float value;
        const char* sent;
    } cases[] = {
        {1.0f, "PutVolume #1 0"},
        {0.5f, "PutVolume #1 -1505"},
        {0.1f, "PutVolume #1 -5000"},
        {0.01f, "PutVolume #1 -10000"},
        // Below a hundredth the figure leaves the system's range; it is sent
        // as it is, and the system refuses it.
        {0.001f, "PutVolume #1 -15000 -> 0x80070057"},
        {1.5f, "PutVolume #1 0"},
        {0.0f, "PutVolume #1 -10000"},
        {-2.0f, "PutVolume #1 -10000"},
        {std::numeric_limits<float>::quiet_NaN(), "PutVolume #1 -10000"},
    };
    music& player = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        player.set_volume(c.value, false);
        EXPECT_EQ(LastSent(), c.sent);
    }
    EXPECT_EQ(StoredVolume(), 1.0f);  // none of them stored
}

TEST_F(MusicVolume, StoringKeepsTheClampedValueAndReadingStepsInWholeHundredths) {
    struct Case {
        float value;
        float stored;
        float read;
    } cases[] = {
        {0.0f, 0.0f, 0.01f},  // -10000 reads as 10^0 hundredths
        {0.97f, 0.97f, 0.97f}, {0.5f, 0.5f, 0.5f},   {0.555f, 0.555f, 0.55f},
        {1.5f, 1.0f, 1.0f},    {-1.0f, 0.0f, 0.01f},
    };
    music& player = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        player.set_and_store_volume(c.value);
        EXPECT_FLOAT_EQ(StoredVolume(), c.stored);
        EXPECT_FLOAT_EQ(player.get_volume(), c.read);
    }
}

TEST_F(MusicVolume, WithoutASongThereIsNoVolumeToSetOrRead) {
    music& player = Player();
    const int32_t first = os::standin::LogCount();
    player.set_and_store_volume(0.3f);
    EXPECT_EQ(player.get_volume(), 0.0f);
    EXPECT_TRUE(player.toggle_mute());
    EXPECT_TRUE(player.is_muted());
    EXPECT_EQ(os::standin::LogCount(), first);
    EXPECT_EQ(StoredVolume(), 1.0f);
}

TEST_F(MusicVolume, UnmutingRestoresTheStoredVolumeUnclampedSoTooMuchIsRefused) {
    music& player = Open();
    host::EngineMusicVolume().SetFloatValue(0.1f);
    EXPECT_TRUE(player.toggle_mute());
    EXPECT_EQ(Graph().volume, os::kMediaVolumeSilent);
    EXPECT_TRUE(player.toggle_mute());
    EXPECT_EQ(Graph().volume, -5000);
    host::EngineMusicVolume().SetFloatValue(2.0f);
    EXPECT_TRUE(player.toggle_mute());
    EXPECT_FALSE(player.toggle_mute());
    EXPECT_EQ(LastSent(), "PutVolume #1 1505 -> 0x80070057");
    EXPECT_FALSE(player.is_muted());
}

}  // namespace
}  // namespace qmtest
