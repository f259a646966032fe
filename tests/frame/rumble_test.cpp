// The rumble waveform table built at load, the stop at a level's end and the
// screen-shake hand-over.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/rumble.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"

extern ConVar cl_rumblescale, cl_debugrumble;

namespace {

const RumbleWaveform& Wave(int32_t index) { return g_RumbleEffects.waveforms[index]; }

TEST(RumbleTable, IsBuiltAtLoadWithItsChannelsClear) {
    EXPECT_TRUE(g_RumbleEffects.initialised);
    for (const RumbleChannel& channel : g_RumbleEffects.channels) {
        EXPECT_EQ(channel.value, 0);
        EXPECT_FALSE(channel.inUse);
    }
    // The saw is the one row no flat fill could produce: the static build ran.
    EXPECT_EQ(Wave(10).firstRow[1], 0.25f);
}

// The cycle is three samples long, so samples 0 to 3 are 0, 0.25, 0.5 and 0 again. The second row
// stays flat at 0.4.
TEST(RumbleTable, SawOfWaveform10RisesInQuartersToHalfAndStartsAgain) {
    const float cycle[3] = {0.0f, 0.25f, 0.5f};
    for (int32_t i = 0; i < RUMBLE_SAMPLES; ++i) {
        EXPECT_EQ(Wave(10).firstRow[i], cycle[i % 3]) << "sample " << i;
        EXPECT_EQ(Wave(10).secondRow[i], 0.4f) << "sample " << i;
    }
}

// Two low samples are followed by two high ones. 28 % 4 is 0 and 29 % 4 is 1, so the last two
// samples fall in the low half of a cycle.
TEST(RumbleTable, SquareOfWaveform20AlternatesPairsAndEndsLow) {
    for (int32_t i = 0; i < RUMBLE_SAMPLES; ++i) {
        const float expected = (i % 4) < 2 ? 0.0f : 0.25f;
        EXPECT_EQ(Wave(20).secondRow[i], expected) << "sample " << i;
        EXPECT_EQ(Wave(20).firstRow[i], 0.2f) << "sample " << i;
    }
    EXPECT_EQ(Wave(20).secondRow[28], 0.0f);
    EXPECT_EQ(Wave(20).secondRow[29], 0.0f);
}

TEST(RumbleTable, SineOfWaveform18IsCappedExceptWhereTheAngleCrossesZero) {
    // The angle runs 216, 252, ... degrees: every fifth sample lands on a
    // multiple of 180, where the sine vanishes.
    for (int32_t i = 0; i < RUMBLE_SAMPLES; ++i) {
        // The angle for sample i is 216 + 36 * i degrees, so i = 4 gives 360 and i = 9 gives 540.
        // At i = 0 the sine is about -0.59, yet 0.12 is expected, so the sign must be gone before
        // the cap applies. The crossings are checked against a small bound because the sine of a
        // rounded angle need not be exactly 0.
        const float sample = Wave(18).secondRow[i];
        if (i % 5 == 4) {
            EXPECT_LT(sample, 1e-4f) << "sample " << i;
            EXPECT_GE(sample, 0.0f) << "sample " << i;
        } else {
            EXPECT_EQ(sample, 0.12f) << "sample " << i;
        }
        EXPECT_EQ(Wave(18).firstRow[i], 0.1f) << "sample " << i;
    }
}

// Sample i is 0.3 * (29 - i) / 30, which is 0.29 at i = 0, 0.19 at i = 10 and 0 at i = 29.
TEST(RumbleTable, FadeOutOfWaveform8RunsFromNearly03DownToNothing) {
    EXPECT_NEAR(Wave(8).secondRow[0], 0.29f, 1e-6f);
    EXPECT_EQ(Wave(8).secondRow[29], 0.0f);
    for (int32_t i = 1; i < RUMBLE_SAMPLES; ++i) {
        EXPECT_LT(Wave(8).secondRow[i], Wave(8).secondRow[i - 1]) << "sample " << i;
        EXPECT_NEAR(Wave(8).secondRow[i], 0.3f * static_cast<float>(29 - i) / 30.0f, 1e-6f) << i;
        EXPECT_EQ(Wave(8).firstRow[i], 0.0f);
    }
}

TEST(RumbleTable, FlatEffectsFadesAndSampleCounts) {
    // Sample 10 stands for the flat part of each row.
    const struct {
        int32_t index;
        int32_t count;
        float first;
        float second;
    } cases[] = {
        {0, 30, 0.0f, 0.0f},
        {1, 3, 0.0f, 0.5f},
        {2, 2, 0.75f, 0.75f},
        {3, 3, 0.2f, 0.4f},
        {4, 3, 0.5f, 0.3f},
        {5, 3, 0.8f, 0.8f},
        {6, 3, 1.0f, 1.0f},
        {7, 7, 0.5f, 0.7f},
        {9, 4, 0.0f, 0.35f * 19.0f / 30.0f},
        {11, 30, 0.0f, 0.15f},
        {12, 30, 1.0f, 0.0f},
        {13, 30, 0.0f, 1.0f},
        {14, 30, 1.0f, 1.0f},
        {15, 30, 0.0f, 0.0f},
        {16, 30, 0.0f, 0.0f},
        {17, 30, 0.0f, 0.0f},
        {19, 30, 0.0f, 0.0f},
        {21, 30, 0.0f, 0.0f},
        {22, 30, 0.0f, 0.0f},
        {8, 6, 0.0f, 0.3f * 19.0f / 30.0f},
        {10, 30, 0.25f, 0.4f},
        {18, 30, 0.1f, 0.12f},
        {20, 30, 0.2f, 0.25f},
    };
    bool seen[RUMBLE_WAVEFORMS] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "waveform " << c.index);
        // Marks the waveform as covered, so one added to the table without a row in cases fails
        // the loop below.
        seen[c.index] = true;
        EXPECT_EQ(Wave(c.index).sampleCount, c.count);
        EXPECT_NEAR(Wave(c.index).firstRow[10], c.first, 1e-6f);
        EXPECT_NEAR(Wave(c.index).secondRow[10], c.second, 1e-6f);
    }
    for (int32_t i = 0; i < RUMBLE_WAVEFORMS; ++i) EXPECT_TRUE(seen[i]) << "waveform " << i << " not checked";

    // Waveform 7 swells in over its first five samples on both rows.
    const float ramp[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    // Each sample is the row's flat level times the ramp: sample 3 is 0.5 * 0.6 = 0.3 in the first
    // row and 0.7 * 0.6 = 0.42 in the second.
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(Wave(7).firstRow[i], 0.5f * ramp[i], 1e-6f) << i;
        EXPECT_NEAR(Wave(7).secondRow[i], 0.7f * ramp[i], 1e-6f) << i;
    }
}

TEST(RumbleTable, SettingsAreRegisteredWithTheirTexts) {
    EXPECT_STREQ(cl_rumblescale.GetDefault(), "1.0");
    // Registration with the engine adds the module's own mark.
    EXPECT_EQ(cl_rumblescale.Flags() & ~CVFLAG_CLIENT_MODULE, 0x1000080);
    EXPECT_STREQ(cl_rumblescale.HelpString(), "Scale sensitivity of rumble effects (0 to 1.0)");
    EXPECT_STREQ(cl_debugrumble.GetDefault(), "0");
    EXPECT_EQ(cl_debugrumble.Flags() & ~CVFLAG_CLIENT_MODULE, 0x80);
    EXPECT_STREQ(cl_debugrumble.HelpString(), "Turn on rumble debugging spew");
}

// Saves and restores the whole global state, because the waveform table is built at load and other
// tests read it. A change such as initialised = false would otherwise carry over into them.
class RumbleEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_RumbleEffects;
        g_pEngineInputSystem = &m_inputSystem;
    }
    void TearDown() override {
        // Neither pointer may outlast the test: the input system is a member of the fixture, and
        // the player is a local of the test body.
        g_pEngineInputSystem = nullptr;
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_RumbleEffects = m_saved;
    }

    host::FakeInputSystem m_inputSystem;
    RumbleEffects m_saved{};
};

TEST_F(RumbleEffectsTest, StopClearsTheChannelsAndShakeAndStopsTheControllers) {
    for (RumbleChannel& channel : g_RumbleEffects.channels) channel = {7, true};
    g_RumbleEffects.screenShake = 0.6f;

    RumbleEffects_StopAll();
    for (const RumbleChannel& channel : g_RumbleEffects.channels) EXPECT_FALSE(channel.inUse);
    EXPECT_EQ(g_RumbleEffects.screenShake, 0.0f);
    EXPECT_EQ(m_inputSystem.StopRumbles(), 1);
    EXPECT_EQ(Wave(10).firstRow[1], 0.25f) << "the table survives a stop";

    // Nothing playing: the controllers are stopped all the same.
    RumbleEffects_StopAll();
    EXPECT_EQ(m_inputSystem.StopRumbles(), 2);

    g_pEngineInputSystem = nullptr;
    g_RumbleEffects.channels[1].inUse = true;
    RumbleEffects_StopAll();
    EXPECT_FALSE(g_RumbleEffects.channels[1].inUse) << "without an input system the channels still stop";
}

// Three outcomes are told apart: without a living local player the old shake of 0.3 stays, with
// one the new value of 0.9 replaces it, and without a built table the shake is set to 0 instead of
// being kept.
TEST_F(RumbleEffectsTest, ScreenShakeIsTakenOnlyFromALivingLocalPlayer) {
    g_RumbleEffects.screenShake = 0.3f;
    RumbleEffects_SetScreenShake(0.9f);
    EXPECT_EQ(g_RumbleEffects.screenShake, 0.3f) << "no local player: left alone";

    C_BasePlayer player;
    C_BasePlayer::SetLocalPlayer(&player);
    player.m_lifeState = 2;
    RumbleEffects_SetScreenShake(0.9f);
    EXPECT_EQ(g_RumbleEffects.screenShake, 0.3f) << "a dead player: left alone";

    player.m_lifeState = 0;
    RumbleEffects_SetScreenShake(0.9f);
    EXPECT_EQ(g_RumbleEffects.screenShake, 0.9f);

    g_RumbleEffects.initialised = false;
    RumbleEffects_SetScreenShake(0.9f);
    EXPECT_EQ(g_RumbleEffects.screenShake, 0.0f) << "no table: no shake";
}

}  // namespace
